// "BVStatus.flg" left by a crash, damaged or planted: any run of bytes reads without a crash or
// an overrun, every count stays within what the recovery accepts, and no record carries a
// pointer or an unterminated label into the histories. The folder does not exist, so no
// listed history can pass as recoverable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "StatusFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!file) return 0;
  const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file, "/nonexistent/velmora-fuzz");
  std::fclose(file);
  if (!documents.empty()) __builtin_trap();
  return 0;
}
