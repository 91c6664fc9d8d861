// "config.dat" from a damaged or hostile disk: any run of bytes reads without a crash or an
// overrun, within the limits a start accepts, and an incomplete file keeps nothing of itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "GlobalData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!file) return 0;
  const CONFIG_CONTENT content = ReadConfig(file);
  std::fclose(file);
  if (content.vFavFolders.size() > CGlobalData::kMaxFavFolders) __builtin_trap();
  if (!content.bComplete && (!content.vFavFolders.empty() || !content.vSearchPaths.empty() || content.szAlbumFolder[0])) {
    __builtin_trap();
  }
  if (std::wmemchr(content.szAlbumFolder, 0, std::size(content.szAlbumFolder)) == nullptr) __builtin_trap();
  for (const _FAV_FOLDER_& folder : content.vFavFolders) {
    if (!std::wmemchr(folder.szName, 0, std::size(folder.szName)) || !std::wmemchr(folder.szPath, 0, std::size(folder.szPath))) {
      __builtin_trap();
    }
  }
  for (const _SEARCH_PATH_& path : content.vSearchPaths) {
    if (!std::wmemchr(path.szPath, 0, std::size(path.szPath))) __builtin_trap();
  }
  return 0;
}
