#include "StatusFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "SafeFile.h"
#include "WideString.h"

namespace {
constexpr size_t kPathBytes = sizeof(wchar_t) * STATUS_DOCUMENT::kPathChars;

void PutU16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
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
  std::vector<const CBVHistory*> listed;
  size_t total = 2;
  for (const CBVHistory* history : histories) {
    const size_t steps = history->m_rgSteps.size();
    if (steps < 1 || steps > STATUS_DOCUMENT::kMaxCount || !history->m_szTempFile[0]) continue;
    if (listed.size() == STATUS_DOCUMENT::kMaxCount) break;
    listed.push_back(history);
    total += kPathBytes + 2 + steps * sizeof(HIS_HEAD);
  }
  std::vector<uint8_t> out;
  if (listed.empty()) return out;
  out.reserve(total);
  PutU16(out, listed.size());
  for (const CBVHistory* history : listed) {
    const size_t at = out.size();
    out.resize(at + kPathBytes);
    const wchar_t* const path = history->m_szTempFile;
    const size_t chars = size_t(std::find(path, path + STATUS_DOCUMENT::kPathChars - 1, L'\0') - path);
    std::memcpy(out.data() + at, path, chars * sizeof(wchar_t));
    PutU16(out, history->m_rgSteps.size());
    for (const HIS_HEAD& step : history->m_rgSteps) {
      const HIS_HEAD stored = CBVHistory::StoredRecord(step);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&stored);
      out.insert(out.end(), bytes, bytes + sizeof(stored));
    }
  }
  return out;
}

bool WriteStatusFile(const std::string& utf8Path, const std::vector<const CBVHistory*>& histories) {
  const std::vector<uint8_t> bytes = EncodeStatusFile(histories);
  if (bytes.empty()) return false;
  CSafeFileWriter writer;
  return writer.Open(utf8Path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

bool IsRecoverableHistory(const STATUS_DOCUMENT& document, const std::string& privateFolder) {
  if (privateFolder.empty() || document.rgSteps.empty()) return false;
  const std::string path = WideToUtf8(document.strHistoryFile);
  const std::string prefix = privateFolder.back() == '/' ? privateFolder : privateFolder + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string name = path.substr(prefix.size());
  // Directly inside: no further folder, and no way back out of it.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
  static constexpr std::string_view kExtension = ".bvtmp";
  if (name.size() <= kExtension.size() || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension))
    return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const uint64_t size = uint64_t(st.st_size);
  for (const HIS_HEAD& step : document.rgSteps) {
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
    uint16_t steps = 0;
    if (!ReadExactly(file, path, sizeof(path)) || !ReadU16(file, steps) || !ValidCount(steps)) break;
    STATUS_DOCUMENT document;
    document.rgSteps.reserve(steps);
    bool cut = false;
    for (uint16_t s = 0; s < steps && !cut; ++s) {
      HIS_HEAD head;
      cut = !ReadExactly(file, &head, sizeof(head));
      if (!cut) document.rgSteps.push_back(CBVHistory::StoredRecord(head));
    }
    if (cut) break;
    const wchar_t* const end = std::find(path, path + STATUS_DOCUMENT::kPathChars, L'\0');
    if (end == path + STATUS_DOCUMENT::kPathChars) continue;
    document.strHistoryFile.assign(static_cast<const wchar_t*>(path), end);
    if (IsRecoverableHistory(document, privateFolder)) documents.push_back(std::move(document));
  }
  return documents;
}
