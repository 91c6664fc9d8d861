// A preset file from a damaged or hostile disk: any run of bytes reads without a crash, a hang
// or an overrun; only records larger than the reader's are refused, every whole record loads,
// and the bytes a shorter writer did not know stay zero.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "StructFile.h"

namespace {
// As large as the aspect-ratio preset.
struct FUZZ_RECORD {
  uint8_t bytes[136];
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!file) return 0;
  std::vector<FUZZ_RECORD> items = {FUZZ_RECORD{}};
  const bool bRead = CStructFile<FUZZ_RECORD>::Read(file, &items);
  std::fclose(file);
  const size_t recordSize = size < 2 ? 0 : size_t(data[0]) | size_t(data[1]) << 8;
  if (bRead != (recordSize <= sizeof(FUZZ_RECORD))) __builtin_trap();
  if (!bRead) return 0;
  const size_t count = recordSize == 0 ? 0 : (size - 2) / recordSize;
  if (items.size() != count) __builtin_trap();
  for (size_t i = 0; i < count; ++i) {
    if (std::memcmp(items[i].bytes, data + 2 + i * recordSize, recordSize) != 0) __builtin_trap();
    for (size_t b = recordSize; b < sizeof(FUZZ_RECORD); ++b) {
      if (items[i].bytes[b] != 0) __builtin_trap();
    }
  }
  return 0;
}
