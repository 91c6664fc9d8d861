#pragma once
// The registry as a typed key store in files, one file per hive: the per-user hive in the
// application-data folder, which the program writes, and the per-machine hive that an
// installation provides, which is only ever read. Keys are paths of names joined by
// backslashes; values are 32-bit integers (REG_DWORD) or UTF-16 strings with their terminator
// (REG_SZ). Key paths and value names compare without regard to ASCII case, as the platform's do.
//
// Every operation reads the hive file afresh under one process-wide lock, and a write replaces
// the file whole through the safe writer under the same lock, so the user-interface and server
// threads may call in at once and a value written is seen by the next read. A damaged hive reads
// as empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

enum class RegistryHive { CurrentUser, LocalMachine };

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegDword = 4;
// Larger values are neither written nor read.
constexpr uint32_t kMaxRegistryValueBytes = 1 << 20;

struct REGISTRY_VALUE {
  std::wstring strName;
  uint32_t nType = 0;
  std::vector<uint8_t> data;
};

struct REGISTRY_KEY {
  std::wstring strPath;
  std::vector<REGISTRY_VALUE> values;
};

struct REGISTRY_HIVE {
  std::vector<REGISTRY_KEY> keys;
  REGISTRY_KEY* FindKey(const std::wstring& path);
};

// The hive file's bytes. Parse is false, with the hive empty, for anything the writer does not
// produce: a wrong head, a count or length past the bytes there are, a value of another type,
// a REG_DWORD that is not 4 bytes, a REG_SZ without its terminator, bytes left over.
bool ParseHive(const uint8_t* data, size_t size, REGISTRY_HIVE* hive);
std::vector<uint8_t> SerializeHive(const REGISTRY_HIVE& hive);
// Writes a hive file through the safe writer, making its folder; for the per-user hive and for
// the per-machine hive an installer (or a test) provides.
bool WriteHiveFile(const std::string& path, const REGISTRY_HIVE& hive);

// The per-user hive: "Registry/HKEY_CURRENT_USER.hive" in the application-data folder.
std::string HiveFile(RegistryHive hive);

bool RegistryKeyExists(RegistryHive hive, const std::wstring& key);
// True when the key exists afterwards; the per-machine hive is never written.
bool RegistryCreateKey(RegistryHive hive, const std::wstring& key);
// Stores a value in an existing key of the per-user hive; false when the key is missing, the
// value is too large or the file cannot be replaced.
bool RegistrySetValue(RegistryHive hive, const std::wstring& key, const std::wstring& name, uint32_t type,
                      const void* data, size_t size);

enum class RegistryQuery { Found, NoKey, NoValue, MoreData };
// Copies the value into buffer when it fits in *size bytes; *size becomes the value's size and
// *type its type in every case where the value exists.
RegistryQuery RegistryQueryValue(RegistryHive hive, const std::wstring& key, const std::wstring& name,
                                 uint32_t* type, void* buffer, uint32_t* size);

}  // namespace win
