#pragma once
// A scheme: recorded adjustment steps that replay on other images, and its file ".bvscm".
// The file is a run of records {u32 L = 6 + n, u16 step kind, u32 n, n parameter bytes} in
// machine (little-endian) byte order, without header, count or trailer. Scheme files travel
// between users, so the reader believes nothing in them it has not checked against the bytes
// it holds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// One step: its kind and parameter bytes, held inline when short and on the heap otherwise.
// Shared by the lists that hold it; freed with its last holder.
struct AUTO_STEP {
  // From this many bytes on the parameter bytes live in m_pHeap.
  static constexpr uint32_t INLINE_LIMIT = 1024;
  // The most a file record carries: L is at most 65536.
  static constexpr uint32_t MAX_LENGTH = 0x10000 - 6;

  AUTO_STEP() = default;
  AUTO_STEP(const AUTO_STEP&) = delete;
  AUTO_STEP& operator=(const AUTO_STEP&) = delete;

  // A step of this kind holding a copy of n bytes; null when memory runs out or n is above
  // MAX_LENGTH.
  static std::shared_ptr<AUTO_STEP> Make(uint16_t nKind, const void* pBytes, uint32_t n);
  // Where the m_nLength parameter bytes are; nothing beyond them belongs to the step.
  const uint8_t* Bytes() const { return m_nLength < INLINE_LIMIT ? m_rgData : m_pHeap.get(); }

  uint16_t m_nKind = 0;
  uint8_t m_rgData[1026] = {};
  uint32_t m_nLength = 0;
  std::unique_ptr<uint8_t[]> m_pHeap;
};

using AUTO_STEP_PTR = std::shared_ptr<AUTO_STEP>;

// One scheme in memory, owned by whoever made it; a runner only borrows it.
class CAutoSchemeSteps {
 public:
  // A nested scheme: the full path of a scheme file in wide characters with its terminator.
  // Only ever built in memory: files never carry it, and the reader drops it.
  static constexpr uint16_t KIND_NESTED = 36;

  CAutoSchemeSteps() = default;
  ~CAutoSchemeSteps() { Free(); }
  CAutoSchemeSteps(const CAutoSchemeSteps&) = delete;
  CAutoSchemeSteps& operator=(const CAutoSchemeSteps&) = delete;

  // Appends the steps of the scheme file at path and sets the path, the name (the file name
  // without folder and extension) and a clear folder flag. False, with nothing changed, only
  // when the file does not open, is not a regular file (a FIFO would block the reader) or the
  // path does not fit m_szPath (or memory runs out); a damaged file gives the steps before the damage and true.
  // pProblem, when given, is set to why the file did not load, or to what the reader left out
  // of a damaged file or a nested-scheme step; it is empty for a file read whole.
  bool Load(const wchar_t* path, std::string* pProblem = nullptr);
  // Releases the steps, the last first; the path, flag and name stay.
  void Free();

  std::vector<AUTO_STEP_PTR> m_rgSteps;
  wchar_t m_szPath[1024] = {};  // empty for a scheme built in memory
  bool m_bFolder = false;       // a browser's folder entry: a runner copies its source
  wchar_t m_szName[256] = {};
};

// Reads scheme records from file (a scheme file's bytes from the start) up to its end or the
// first damage, appending the steps; nested-scheme steps are left out. problem is set as Load
// sets it for a file that opened: empty when every byte was read as a whole record. False,
// with nothing read, when there is no memory for a record.
bool ReadSchemeRecords(FILE* file, std::vector<AUTO_STEP_PTR>& steps, std::string& problem);

// Writes the steps as a scheme file at path, replacing a file of that name only once the new
// one is complete. False, with any old file kept, when a step is a nested scheme or too long
// for a record, the path does not fit, or a write fails.
bool WriteSchemeFile(const wchar_t* path, const CAutoSchemeSteps& steps);
