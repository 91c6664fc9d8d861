/*
 * Reads a scheme file into a list of steps and writes such a list back. On disk a step is a u32
 * record length followed by a u16 kind, a u32 byte count and the bytes. Load checks the path and
 * the file, has ReadSchemeRecords parse the records, and takes over path and name only after that
 * succeeds. WriteSchemeFile lays out the same records from the list. Nested-scheme steps are
 * skipped on reading and refused on writing.
 */
#include "AutoSchemeSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "Folders.h"
#include "PathNames.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {
constexpr uint32_t RECORD_HEAD = 6;  // u16 kind and u32 n after the u32 record length

// Copied bytewise because the count sits at offset 2 of a record, where a direct u32 read could be
// misaligned.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The file name of a path without its folder and its last extension.
std::wstring SchemeName(const std::wstring& path) {
  std::wstring name = LastPathComponent(path);
  // Only the last extension goes: "a.b.c" gives "a.b". A leading dot is kept, so ".abc" stays
  // whole and the name does not end up empty.
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}
}  // namespace

// Returns null for a length above MAX_LENGTH, for missing bytes or when memory runs out. Lengths
// below INLINE_LIMIT live in the step itself, longer ones and the limit itself on the heap. A zero
// length may come with a null pointer.
std::shared_ptr<AUTO_STEP> AUTO_STEP::Make(uint16_t nKind, const void* pBytes, uint32_t n) {
  if (n > MAX_LENGTH || (n && !pBytes)) return nullptr;
  std::shared_ptr<AUTO_STEP> step(new (std::nothrow) AUTO_STEP);
  if (!step) return nullptr;
  step->m_nKind = nKind;
  step->m_nLength = n;
  uint8_t* to = step->m_rgData;
  if (n >= INLINE_LIMIT) {
    step->m_pHeap.reset(new (std::nothrow) uint8_t[n]);
    if (!step->m_pHeap) return nullptr;
    to = step->m_pHeap.get();
  }
  if (n) std::memcpy(to, pBytes, n);
  return step;
}

bool CAutoSchemeSteps::Load(const wchar_t* path, std::string* pProblem) {
  std::string unasked;
  std::string& problem = pProblem ? *pProblem : unasked;
  problem.clear();
  if (!path || std::wcslen(path) >= std::size(m_szPath)) {
    problem = "the path is too long";
    return false;
  }
  // Opened without blocking so that a FIFO in a scheme's place is refused, not waited on.
  const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = fd < 0 ? "it cannot be opened" : "it is not a regular file";
    if (fd >= 0) ::close(fd);
    return false;
  }
  // From here the stream owns the descriptor; only when fdopen fails must it still be closed by
  // hand.
  FilePtr file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    problem = "it cannot be opened";
    return false;
  }
  if (!ReadSchemeRecords(file.get(), m_rgSteps, problem)) return false;
  CopyPath(m_szPath, std::wstring(path));
  const std::wstring name = SchemeName(path);
  // A long name is cut to leave room for the closing zero.
  const size_t n = std::min(name.size(), std::size(m_szName) - 1);
  std::wmemcpy(m_szName, name.c_str(), n);
  m_szName[n] = 0;
  m_bFolder = false;
  return true;
}

void CAutoSchemeSteps::Free() {
  while (!m_rgSteps.empty()) m_rgSteps.pop_back();
}

// Appends to steps. Damage ends the reading but still returns true: the steps before it are kept
// and problem says what was wrong and where. False means that the buffer could not be allocated.
bool ReadSchemeRecords(FILE* file, std::vector<AUTO_STEP_PTR>& steps, std::string& problem) {
  problem.clear();
  // One record at most: L never passes 65536.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[AUTO_STEP::MAX_LENGTH + RECORD_HEAD]);
  if (!buffer) {
    problem = "no memory";
    return false;
  }
  // Offset is where the current record starts, for the messages. A step of 10 bytes has L = 16 and
  // moves it by 20: L in the body, 4 for the length field here, also after a continue.
  for (uint64_t offset = 0;; offset += 4) {
    const auto damaged = [&](const char* what) { problem = what + (" at byte " + std::to_string(offset)); };
    uint8_t head[4];
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (got != sizeof head) {
      if (got) damaged("a record length cut short");
      break;
    }
    const uint32_t L = ReadU32(head);
    // The lower bound also keeps L - RECORD_HEAD below from wrapping round.
    if (L > AUTO_STEP::MAX_LENGTH + RECORD_HEAD || L < RECORD_HEAD) {
      damaged("a record length out of range");
      break;
    }
    if (std::fread(buffer.get(), 1, L, file) != L) {
      damaged("a record cut short");
      break;
    }
    uint16_t kind;
    std::memcpy(&kind, buffer.get(), sizeof kind);
    const uint32_t n = ReadU32(buffer.get() + 2);
    if (n > L - RECORD_HEAD) {
      damaged("a step longer than its record");
      break;
    }
    // A path from a file could point anywhere, itself included.
    if (kind == CAutoSchemeSteps::KIND_NESTED) {
      // The first skipped step is the one reported; later damage replaces that message.
      if (problem.empty()) damaged("a nested-scheme step left out");
      offset += L;
      continue;
    }
    AUTO_STEP_PTR step = AUTO_STEP::Make(kind, buffer.get() + RECORD_HEAD, n);
    if (!step) {
      damaged("no memory for a step");
      break;
    }
    steps.push_back(std::move(step));
    offset += L;
  }
  return true;
}

bool WriteSchemeFile(const wchar_t* path, const CAutoSchemeSteps& steps) {
  if (!path || std::wcslen(path) >= std::size(steps.m_szPath)) return false;
  // All steps are checked before the writer opens, so a refused list starts no file.
  for (const AUTO_STEP_PTR& step : steps.m_rgSteps) {
    if (!step || step->m_nKind == CAutoSchemeSteps::KIND_NESTED || step->m_nLength > AUTO_STEP::MAX_LENGTH) {
      return false;
    }
  }
  CSafeFileWriter writer;
  if (!writer.Open(WideToUtf8(path))) return false;
  for (const AUTO_STEP_PTR& step : steps.m_rgSteps) {
    const uint32_t n = step->m_nLength, L = RECORD_HEAD + n;
    writer.Write(&L, sizeof L);
    writer.Write(&step->m_nKind, sizeof step->m_nKind);
    writer.Write(&n, sizeof n);
    if (n) writer.Write(step->Bytes(), n);
  }
  // Commit refuses a file any of whose writes failed.
  return writer.Commit();
}
