// A file list on the clipboard from another program: any block decodes without a crash or an
// overrun, and what decodes is a list that writes back as a wide list of the same paths.
#include <cstddef>
#include <cstdint>

#include "ClipboardCoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::wstring> paths;
  if (!win::DecodeDropFiles(data, size, &paths)) {
    if (!paths.empty()) __builtin_trap();
    return 0;
  }
  for (const std::wstring& path : paths) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) __builtin_trap();
  }
  const std::vector<uint8_t> again = win::EncodeDropFiles(paths);
  std::vector<std::wstring> back;
  if (!win::DecodeDropFiles(again.data(), again.size(), &back) || back != paths) __builtin_trap();
  return 0;
}
