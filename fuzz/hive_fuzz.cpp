// A registry hive file from a damaged or hostile disk: any run of bytes parses without a crash
// or an overrun; what parses holds only well-formed values and writes back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  win::REGISTRY_HIVE hive;
  if (!win::ParseHive(data, size, &hive)) {
    if (!hive.keys.empty()) __builtin_trap();
    return 0;
  }
  for (const win::REGISTRY_KEY& key : hive.keys) {
    for (const win::REGISTRY_VALUE& value : key.values) {
      const size_t n = value.data.size();
      if (value.nType == win::kRegDword ? n != 4 : (n < 2 || n % 2 || value.data[n - 1] || value.data[n - 2])) {
        __builtin_trap();
      }
    }
  }
  if (win::SerializeHive(hive) != std::vector<uint8_t>(data, data + size)) __builtin_trap();
  return 0;
}
