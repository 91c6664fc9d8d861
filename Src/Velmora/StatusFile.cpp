/*
 * Turns undo histories into the bytes of a status file and back. Writing goes from histories to
 * STATUS_DOCUMENT entries, from those to one byte vector, and from there through a safe replace.
 * Reading rebuilds the entries and lets one through only after its path and the extents of its
 * steps were checked against the history file on disk. Steps pass through CBVHistory::StoredRecord
 * in both directions, so neither side relies on the other having cleaned them. Counts are laid out
 * byte by byte, while paths and step records are copied as they lie in memory.
 */
#include "StatusFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <cstring>
#include <string_view>

#include "SafeFile.h"
#include "WideString.h"

namespace {
constexpr size_t kPathBytes = sizeof(wchar_t) * STATUS_DOCUMENT::kPathChars;

// Keeps the low 16 bits, low byte first: the largest count, 256, goes out as 0 and then 1.
void PutU16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

bool ReadU32(FILE* file, uint32_t& value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, file) != 4) return false;
  value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

// The bytes after the read position.
uint64_t Remaining(FILE* file) {
  // Measures by seeking to the end and back, so the read position is unchanged on success. A
  // failure gives 0, which makes the reader refuse the document, since even one step needs more
  // than that.
  const off_t at = ftello(file);
  if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file);
  if (fseeko(file, at, SEEK_SET) != 0 || end < at) return 0;
  return uint64_t(end - at);
}

// The steps that rebuild the current one: from its whole-document step to it.
std::pair<size_t, size_t> RebuildingSteps(const CBVHistory& history) {
  const int current = history.m_nCurStep;
  if (current < 0 || size_t(current) >= history.m_rgSteps.size()) return {0, 0};
  // The result is a half-open range. With step 5 current and step 3 the nearest that stands alone
  // it is {3, 6}; when none does, the walk stops at step 0.
  int first = current;
  while (first > 0 && !history.m_rgSteps[size_t(first)].StandsAlone()) --first;
  return {size_t(first), size_t(current) + 1};
}

bool ReadExactly(FILE* file, void* data, size_t size) { return std::fread(data, 1, size, file) == size; }

bool ReadU16(FILE* file, uint16_t& value) {
  uint8_t bytes[2];
  if (!ReadExactly(file, bytes, 2)) return false;
  value = uint16_t(bytes[0] | bytes[1] << 8);
  return true;
}

bool ValidCount(uint16_t n) { return n >= 1 && n <= STATUS_DOCUMENT::kMaxCount; }
}  // namespace

std::vector<uint8_t> EncodeStatusFile(const std::vector<const CBVHistory*>& histories) {
  std::vector<STATUS_DOCUMENT> documents;
  for (const CBVHistory* history : histories) {
    const auto [first, end] = RebuildingSteps(*history);
    if (end == first || end - first > STATUS_DOCUMENT::kMaxSteps || !history->m_szTempFile[0]) continue;
    if (documents.size() == STATUS_DOCUMENT::kMaxCount) break;
    STATUS_DOCUMENT& document = documents.emplace_back();
    const wchar_t* const path = history->m_szTempFile;
    // The search ends one character short of the field, so an unterminated path is cut to 511
    // characters, the longest that EncodeStatusDocuments accepts.
    document.strHistoryFile.assign(path, std::find(path, path + STATUS_DOCUMENT::kPathChars - 1, L'\0'));
    for (size_t i = first; i < end; ++i) document.rgSteps.push_back(CBVHistory::StoredRecord(history->m_rgSteps[i]));
    HIS_HEAD saved;
    if (history->SavedSelectionsStep(&saved)) document.rgSteps.push_back(saved);
  }
  return EncodeStatusDocuments(documents);
}

std::vector<uint8_t> EncodeStatusDocuments(const std::vector<STATUS_DOCUMENT>& documents) {
  // The count comes first in the file, so the documents are chosen in one pass and written in a
  // second. The pointers refer into the caller's vector.
  std::vector<const STATUS_DOCUMENT*> listed;
  size_t total = 2;
  for (const STATUS_DOCUMENT& document : documents) {
    const size_t steps = document.rgSteps.size();
    if (steps == 0 || steps > STATUS_DOCUMENT::kMaxSteps || document.strHistoryFile.empty() ||
        document.strHistoryFile.size() >= STATUS_DOCUMENT::kPathChars) {
      continue;
    }
    if (listed.size() == STATUS_DOCUMENT::kMaxCount) break;
    listed.push_back(&document);
    // One document of three steps makes 2 + 2048 + 4 + 3 * 1184 = 5606 bytes.
    total += kPathBytes + 4 + steps * sizeof(HIS_HEAD);
  }
  std::vector<uint8_t> out;
  if (listed.empty()) return out;
  out.reserve(total);
  PutU16(out, listed.size());
  for (const STATUS_DOCUMENT* document : listed) {
    const size_t at = out.size();
    // The resize fills the field with zeros. As the path is shorter than the field, at least one
    // zero character remains behind it as the terminator.
    out.resize(at + kPathBytes);
    std::memcpy(out.data() + at, document->strHistoryFile.data(), document->strHistoryFile.size() * sizeof(wchar_t));
    PutU32(out, document->rgSteps.size());
    for (const HIS_HEAD& step : document->rgSteps) {
      const HIS_HEAD stored = CBVHistory::StoredRecord(step);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&stored);
      out.insert(out.end(), bytes, bytes + sizeof(stored));
    }
  }
  return out;
}

namespace {
bool WriteStatusBytes(const std::string& utf8Path, const std::vector<uint8_t>& bytes) {
  // Nothing to rebuild: a file left from before would bring back what is gone.
  if (bytes.empty()) return unlink(utf8Path.c_str()) == 0 || errno == ENOENT;
  CSafeFileWriter writer;
  if (!writer.Open(utf8Path) || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) return false;
  // The steps name this user's pictures.
  return chmod(utf8Path.c_str(), S_IRUSR | S_IWUSR) == 0;
}
}  // namespace

bool WriteStatusFile(const std::string& utf8Path, const std::vector<const CBVHistory*>& histories) {
  return WriteStatusBytes(utf8Path, EncodeStatusFile(histories));
}

bool WriteStatusDocuments(const std::string& utf8Path, const std::vector<STATUS_DOCUMENT>& documents) {
  return WriteStatusBytes(utf8Path, EncodeStatusDocuments(documents));
}

bool IsRecoverableHistory(const STATUS_DOCUMENT& document, const std::string& privateFolder) {
  if (privateFolder.empty() || document.rgSteps.empty()) return false;
  const std::string path = WideToUtf8(document.strHistoryFile);
  // The closing slash is part of the comparison: without it the folder /a/b would also match a
  // file in /a/bc.
  const std::string prefix = privateFolder.back() == '/' ? privateFolder : privateFolder + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string name = path.substr(prefix.size());
  // Directly inside: no further folder, and no way back out of it.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
  static constexpr std::string_view kExtension = ".bvtmp";
  // A bare ".bvtmp" is refused too, as the name must be longer than its extension.
  if (name.size() <= kExtension.size() || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension))
    return false;
  struct stat st;
  // lstat describes a link itself and not its target, so a link to a regular file fails the
  // S_ISREG test.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const uint64_t size = uint64_t(st.st_size);
  for (const HIS_HEAD& step : document.rgSteps) {
    // Added in 64 bits, offset 4294967040 and size 512 give 4294967552; a 32-bit sum would wrap to
    // 256 and pass.
    if (uint64_t(step.nOffset) + step.nSize > size) return false;
  }
  return true;
}

std::vector<STATUS_DOCUMENT> ReadStatusFile(FILE* file, const std::string& privateFolder) {
  std::vector<STATUS_DOCUMENT> documents;
  uint16_t count = 0;
  if (!file || !ReadU16(file, count) || !ValidCount(count)) return documents;
  for (uint16_t i = 0; i < count; ++i) {
    wchar_t path[STATUS_DOCUMENT::kPathChars];
    uint32_t steps = 0;
    if (!ReadExactly(file, path, sizeof(path)) || !ReadU32(file, steps) || steps < 1 ||
        steps > STATUS_DOCUMENT::kMaxSteps || uint64_t(steps) * sizeof(HIS_HEAD) > Remaining(file)) {
      break;
    }
    STATUS_DOCUMENT document;
    // The step count was compared with the bytes left in the file before this, so a damaged count
    // cannot ask for memory that the file has no data for.
    document.rgSteps.reserve(steps);
    bool cut = false;
    for (uint32_t s = 0; s < steps && !cut; ++s) {
      HIS_HEAD head;
      cut = !ReadExactly(file, &head, sizeof(head));
      if (!cut) document.rgSteps.push_back(CBVHistory::StoredRecord(head));
    }
    if (cut) break;
    const wchar_t* const end = std::find(path, path + STATUS_DOCUMENT::kPathChars, L'\0');
    // The records of this document have been read already, so the file stands at the next one and
    // reading can go on. The breaks above are for damage after which that position is unknown.
    if (end == path + STATUS_DOCUMENT::kPathChars) continue;
    document.strHistoryFile.assign(static_cast<const wchar_t*>(path), end);
    if (IsRecoverableHistory(document, privateFolder)) documents.push_back(std::move(document));
  }
  return documents;
}
