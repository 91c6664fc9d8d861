/*
 * Keeps registry keys and values in one binary file per hive. Queries load the whole file through
 * LoadHive and ParseHive and search the result; changes load it, edit the copy in memory and write
 * it back with WriteHiveFile. The public Registry functions hold g_registryLock around this, while
 * the load, parse and write helpers take no lock themselves. ValidValue guards both directions, so
 * what is written can be parsed again.
 */
#include "Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "Folders.h"
#include "PlatformServices.h"
#include "SafeFile.h"
#include "WideString.h"

namespace win {

namespace {
constexpr char kMagic[4] = {'V', 'R', 'H', 'V'};
constexpr uint32_t kVersion = 1;
// Names longer than the platform allows are refused as damage.
constexpr size_t kMaxNameBytes = 32767;
// Far above any hive of ours; a larger file reads as empty rather than filling memory.
constexpr off_t kMaxHiveBytes = 64 << 20;

// Serialises every read and every read-modify-replace of both hive files.
std::mutex g_registryLock;

// Folds only A to Z, one character at a time; other letters, accented ones included, must match
// exactly.
bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x += L'a' - L'A';
    if (y >= L'A' && y <= L'Z') y += L'a' - L'A';
    if (x != y) return false;
  }
  return true;
}

// The pointer leads into key.values and is good only until that vector changes.
REGISTRY_VALUE* FindValue(REGISTRY_KEY& key, const std::wstring& name) {
  for (REGISTRY_VALUE& value : key.values) {
    if (SameName(value.strName, name)) return &value;
  }
  return nullptr;
}

// A cursor over the hive's bytes. Each read checks its length against m_left before touching the
// data, so a damaged length ends in false instead of a read past the end.
class CReader {
 public:
  CReader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
  bool Bytes(void* out, size_t n) {
    if (n > m_left) return false;
    // An empty buffer may have a null pointer, which memcpy must not be given even for 0 bytes.
    if (n) std::memcpy(out, m_p, n);
    m_p += n;
    m_left -= n;
    return true;
  }
  bool U16(uint16_t* v) { return Bytes(v, 2); }
  bool U32(uint32_t* v) { return Bytes(v, 4); }
  // A name: its byte count, then UTF-8 that must decode.
  bool Name(std::wstring* out) {
    uint16_t n;
    if (!U16(&n) || n > m_left) return false;
    const std::string utf8(reinterpret_cast<const char*>(m_p), n);
    m_p += n;
    m_left -= n;
    *out = Utf8ToWide(utf8);
    // Converting back must give the same bytes; a name that does not survive the round trip counts
    // as damage.
    return WideToUtf8(*out) == utf8;
  }
  size_t Left() const { return m_left; }

 private:
  const uint8_t* m_p;
  size_t m_left;
};

// A string is UTF-16, so its byte count is even and its last two bytes are zero: "A" takes 4
// bytes, the empty string 2. Types other than these two are refused.
bool ValidValue(const REGISTRY_VALUE& value) {
  if (value.nType == kRegDword) return value.data.size() == 4;
  if (value.nType != kRegSz || value.data.size() < 2 || value.data.size() % 2) return false;
  const size_t n = value.data.size();
  return value.data[n - 1] == 0 && value.data[n - 2] == 0;
}

// Reads the layout SerializeHive writes, in the same order. On failure the hive may hold the keys
// read so far; ParseHive clears them.
bool ParseBody(CReader& in, REGISTRY_HIVE* hive) {
  char magic[4];
  uint32_t version, keys;
  if (!in.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) || !in.U32(&version) || version != kVersion ||
      !in.U32(&keys)) {
    return false;
  }
  // A key takes at least its name length and value count.
  if (keys > in.Left() / 6) return false;
  // The count was held to the bytes left, so a damaged one cannot reserve huge memory: 60 bytes
  // left admit at most 10 keys.
  hive->keys.reserve(keys);
  for (uint32_t k = 0; k < keys; ++k) {
    REGISTRY_KEY key;
    uint32_t values;
    // A value takes at least 10 bytes: 2 for its name's length, 4 for its type and 4 for its size.
    if (!in.Name(&key.strPath) || !in.U32(&values) || values > in.Left() / 10) return false;
    key.values.reserve(values);
    for (uint32_t v = 0; v < values; ++v) {
      REGISTRY_VALUE value;
      uint32_t size;
      if (!in.Name(&value.strName) || !in.U32(&value.nType) || !in.U32(&size) || size > kMaxRegistryValueBytes ||
          size > in.Left()) {
        return false;
      }
      // The size was checked against both the value limit and the bytes left, so this allocation
      // is bounded.
      value.data.resize(size);
      if (!in.Bytes(value.data.data(), size) || !ValidValue(value)) return false;
      key.values.push_back(std::move(value));
    }
    hive->keys.push_back(std::move(key));
  }
  return in.Left() == 0;
}

// Low byte first: 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutName(std::vector<uint8_t>& out, const std::wstring& name) {
  const std::string utf8 = WideToUtf8(name);
  // The length field has 16 bits. RegistryCreateKey and RegistrySetValue call NameFits beforehand,
  // as a longer name would be cut here and spoil the rest of the file.
  PutU16(out, uint16_t(utf8.size()));
  out.insert(out.end(), utf8.begin(), utf8.end());
}

bool NameFits(const std::wstring& name) { return WideToUtf8(name).size() <= kMaxNameBytes; }

// The hive as its file holds it; a missing, unreadable or damaged file is an empty hive.
REGISTRY_HIVE LoadHive(RegistryHive which) {
  REGISTRY_HIVE hive;
  const std::string path = HiveFile(which);
  if (path.empty()) return hive;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return hive;
  struct stat st;
  std::vector<uint8_t> bytes;
  // Only a regular file has a size that can be relied on for the buffer; a folder or a pipe is
  // turned away.
  bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxHiveBytes;
  if (whole) {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      // A read error or an early end leaves got short, and the hive then stays empty.
      if (n <= 0) break;
      got += size_t(n);
    }
    whole = got == bytes.size();
  }
  close(fd);
  // The result can be ignored, since ParseHive empties the hive when it fails.
  if (whole) ParseHive(bytes.data(), bytes.size(), &hive);
  return hive;
}
}  // namespace

// Should a path occur twice, the first wins. The pointer is into keys, so adding a key may
// invalidate it.
REGISTRY_KEY* REGISTRY_HIVE::FindKey(const std::wstring& path) {
  for (REGISTRY_KEY& key : keys) {
    if (SameName(key.strPath, path)) return &key;
  }
  return nullptr;
}

bool ParseHive(const uint8_t* data, size_t size, REGISTRY_HIVE* hive) {
  hive->keys.clear();
  CReader in(data, size);
  if (ParseBody(in, hive)) return true;
  hive->keys.clear();
  return false;
}

// The layout is magic, version and key count; then for each key its path and value count; then for
// each value its name, type, size and data. An empty hive is 12 bytes, and one key "A" without
// values makes it 19. A change here needs the same change in ParseBody and a thought for kVersion.
std::vector<uint8_t> SerializeHive(const REGISTRY_HIVE& hive) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, kVersion);
  PutU32(out, uint32_t(hive.keys.size()));
  for (const REGISTRY_KEY& key : hive.keys) {
    PutName(out, key.strPath);
    PutU32(out, uint32_t(key.values.size()));
    for (const REGISTRY_VALUE& value : key.values) {
      PutName(out, value.strName);
      PutU32(out, value.nType);
      PutU32(out, uint32_t(value.data.size()));
      out.insert(out.end(), value.data.begin(), value.data.end());
    }
  }
  return out;
}

bool WriteHiveFile(const std::string& path, const REGISTRY_HIVE& hive) {
  const size_t slash = path.rfind('/');
  // The path needs a slash, because the part before the last one is the folder to make.
  if (slash == std::string::npos || !MakeFolders(path.substr(0, slash), 0700)) return false;
  const std::vector<uint8_t> bytes = SerializeHive(hive);
  CSafeFileWriter out;
  // Commit is reached only after the whole content was written, so a failed write is not
  // committed.
  return out.Open(path) && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

std::string HiveFile(RegistryHive hive) {
  if (hive == RegistryHive::LocalMachine) return MachineHiveFile();
  const std::string folder = AppDataFolder();
  return folder.empty() ? std::string() : folder + "/Registry/HKEY_CURRENT_USER.hive";
}

bool RegistryKeyExists(RegistryHive hive, const std::wstring& key) {
  const std::lock_guard<std::mutex> lock(g_registryLock);
  return LoadHive(hive).FindKey(key) != nullptr;
}

bool RegistryCreateKey(RegistryHive hive, const std::wstring& key) {
  // The per-machine hive is refused before any file is touched.
  if (hive != RegistryHive::CurrentUser || key.empty() || !NameFits(key)) return false;
  const std::lock_guard<std::mutex> lock(g_registryLock);
  // The lock spans load and write; if it were released between them, two threads could each save a
  // copy lacking the other's change.
  REGISTRY_HIVE content = LoadHive(hive);
  if (content.FindKey(key)) return true;
  // Keys are a flat list of full paths: creating "A\B" adds that one entry and no "A".
  content.keys.push_back(REGISTRY_KEY{key, {}});
  return WriteHiveFile(HiveFile(hive), content);
}

bool RegistrySetValue(RegistryHive hive, const std::wstring& key, const std::wstring& name, uint32_t type,
                      const void* data, size_t size) {
  if (hive != RegistryHive::CurrentUser || !NameFits(name)) return false;
  REGISTRY_VALUE value{name, type, std::vector<uint8_t>(size)};
  if (size > kMaxRegistryValueBytes) return false;
  if (size) std::memcpy(value.data.data(), data, size);
  // One invalid value would make the whole hive unreadable at the next load, so it is stopped
  // before the file is opened.
  if (!ValidValue(value)) return false;
  const std::lock_guard<std::mutex> lock(g_registryLock);
  REGISTRY_HIVE content = LoadHive(hive);
  REGISTRY_KEY* found = content.FindKey(key);
  if (!found) return false;
  // Replacing takes over the new spelling of the name as well, and keeps the value's place in the
  // list.
  if (REGISTRY_VALUE* old = FindValue(*found, name)) {
    *old = std::move(value);
  } else {
    found->values.push_back(std::move(value));
  }
  return WriteHiveFile(HiveFile(hive), content);
}

RegistryQuery RegistryQueryValue(RegistryHive hive, const std::wstring& key, const std::wstring& name,
                                 uint32_t* type, void* buffer, uint32_t* size) {
  const std::lock_guard<std::mutex> lock(g_registryLock);
  REGISTRY_HIVE content = LoadHive(hive);
  REGISTRY_KEY* found = content.FindKey(key);
  // When the key or the value is missing, *type and *size keep what the caller put there.
  if (!found) return RegistryQuery::NoKey;
  const REGISTRY_VALUE* value = FindValue(*found, name);
  if (!value) return RegistryQuery::NoValue;
  // *size carries the buffer's capacity in and the value's size out, so it is saved before being
  // overwritten. A 4-byte value asked for with *size = 2 gives MoreData, *size = 4 and an
  // untouched buffer; the caller can then retry with enough room.
  const uint32_t capacity = *size;
  *type = value->nType;
  *size = uint32_t(value->data.size());
  if (value->data.size() > capacity) return RegistryQuery::MoreData;
  if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
  return RegistryQuery::Found;
}

}  // namespace win
