// Photos from a damaged or hostile disk through the Windows platform layer's property reader:
// any bytes open without a crash or an overrun, every listed item reads back at its stated
// size, and the metadata keeps no item of 64 KiB or more and none of the ignored tags.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "PlatformImage.h"
#include "WindowsMetaData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<win::CPlatformBitmap> bitmap = win::CPlatformBitmap::FromStream(data, size);
  if (!bitmap) return 0;
  for (uint32_t id : bitmap->GetPropertyIdList()) {
    win::PropertyItem item;
    if (!bitmap->GetPropertyItem(id, SIZE_MAX, &item) || item.value.size() != bitmap->GetPropertyItemSize(id))
      __builtin_trap();
  }
  win::CMetaData meta;
  meta.FromBitmap(*bitmap);
  for (const MetaDataItemPtr& item : meta.m_rgpItems) {
    if (item->m_nSize >= win::CMetaData::kMaxItemSize) __builtin_trap();
    if (std::find(std::begin(g_IgnoreExifID), std::end(g_IgnoreExifID), item->m_nTag) != std::end(g_IgnoreExifID))
      __builtin_trap();
  }
  return 0;
}
