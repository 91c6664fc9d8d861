#pragma once
// The crash-recovery status file "BVStatus.flg": which undo histories the open edit pages
// have, so that a start after a crash can rebuild their documents as they stand. Little-endian:
//   u16 n, the documents (1 to 256);
//   per document: the history file's path as wchar_t[512] (UTF-32, zero-terminated, the whole
//   field written), u32 m, the steps (1 to kMaxSteps), then m HIS_HEAD records as stored: the
//   current step and those it is replayed on, from the one it stands on (a whole document, or
//   the photo file a step names, which is all a recovery needs of a photo just opened), and
//   last the record naming the file of the saved selections, when there are any.
// Written whole through a safe replace, private to its owner; read with every count, path and
// record checked.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BVHistory.h"

inline constexpr const char* kStatusFileName = "BVStatus.flg";
// Beside it while a start rebuilds the documents it listed: what is still to be rebuilt, which
// the next start offers too when this one ends before the rebuild does.
inline constexpr const char* kStatusAsideName = "BVStatus.aside.flg";
// Beside it: the trace a run writes when it dies on a fatal signal, and the last one, moved
// aside by the next start that offers the recovery.
inline constexpr const char* kCrashLogName = "BVCrash.log";
inline constexpr const char* kLastCrashLogName = "BVCrash.last.log";

struct STATUS_DOCUMENT {
  static constexpr size_t kPathChars = 512;
  static constexpr uint16_t kMaxCount = 256;
  // Steps of one document; far more than the history file's 4 GiB can hold.
  static constexpr uint32_t kMaxSteps = 1u << 22;

  std::wstring strHistoryFile;
  std::vector<HIS_HEAD> rgSteps;  // as stored: no pointer, label terminated
};
static_assert(sizeof(wchar_t) * STATUS_DOCUMENT::kPathChars == 2048);
static_assert(sizeof(HIS_HEAD) == 1184);

// The bytes of a status file for these histories, in their order. A history with nothing to
// rebuild (no current step, no file) is left out, and so is any beyond the 256th; empty when
// none is left.
std::vector<uint8_t> EncodeStatusFile(const std::vector<const CBVHistory*>& histories);
// The same for documents as a status file gave them.
std::vector<uint8_t> EncodeStatusDocuments(const std::vector<STATUS_DOCUMENT>& documents);
// Replaces the file at utf8Path with the encoded histories, readable by its owner only; with
// none to list the file is removed. False keeps what was there.
bool WriteStatusFile(const std::string& utf8Path, const std::vector<const CBVHistory*>& histories);
bool WriteStatusDocuments(const std::string& utf8Path, const std::vector<STATUS_DOCUMENT>& documents);

// The documents of a status file, in their order, up to the first damage: a count out of its
// range or beyond the file's end, or a cut record, ends the list there. A document whose path is
// not terminated in its field, or that fails the check below, is left out and the next one read.
std::vector<STATUS_DOCUMENT> ReadStatusFile(FILE* file, const std::string& privateFolder);
// Whether a stored history can be replayed: its path names a regular ".bvtmp" file (not a
// link) directly inside privateFolder, and every step's data lies within that file.
bool IsRecoverableHistory(const STATUS_DOCUMENT& document, const std::string& privateFolder);
