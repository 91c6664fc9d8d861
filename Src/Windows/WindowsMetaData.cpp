#include "WindowsMetaData.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ExifWriter.h"
#include "ImageCodec.h"
#include "PlatformImage.h"
#include "WideString.h"

namespace win {

namespace {

constexpr uint32_t kTagShutterSpeedValue = 0x9201;
constexpr uint32_t kTagApertureValue = 0x9202;

// A text value (with its terminating zero) cut to the platform's limit, never inside a
// character: UTF-8 continuation bytes are 10xxxxxx.
void CutText(std::vector<unsigned char>& value) {
  size_t length = std::find(value.begin(), value.end(), 0) - value.begin();
  if (length > CMetaData::kMaxTextBytes) {
    length = CMetaData::kMaxTextBytes;
    while (length > 0 && (value[length] & 0xC0) == 0x80) --length;
  }
  value.resize(length);
  value.push_back(0);
}

PropertyItem TextItem(uint32_t id, const std::wstring& text) {
  const std::string utf8 = WideToUtf8(text);
  PropertyItem item{id, EXIF_FORMAT_ASCII, std::vector<unsigned char>(utf8.begin(), utf8.end())};
  CutText(item.value);
  return item;
}

// The encoder of the file's own format, as the platform picks it by type; null for a type
// whose files hold no metadata.
const ImageCodecInfo* EncoderFor(const wchar_t* path) {
  switch (::CImageCodec::GetImageType(path)) {
    case IMAGE_TYPE_JPEG: return FindEncoder(L"image/jpeg");
    case IMAGE_TYPE_PNG: return FindEncoder(L"image/png");
    case IMAGE_TYPE_TIFF: return FindEncoder(L"image/tiff");
    default: return nullptr;
  }
}

bool SaveAsJpeg(const CPlatformBitmap& bitmap, const wchar_t* path) {
  const ImageCodecInfo* encoder = FindEncoder(L"image/jpeg");
  return encoder && bitmap.Save(path, encoder);
}

}  // namespace

std::unique_ptr<CPlatformBitmap> CMetaData::ReadPlatformFile(const wchar_t* path) {
  Free();
  std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
  if (!bitmap) return nullptr;
  FromBitmap(*bitmap);
  return GetFileInfo(path) ? std::move(bitmap) : nullptr;
}

bool CMetaData::FromFile(const wchar_t* path) {
  if (!path) return false;
  const int type = ::CImageCodec::GetImageType(path);
  if (type == IMAGE_TYPE_RAW || type == IMAGE_TYPE_TGA) return ::CMetaData::FromFile(path);
  return ReadPlatformFile(path) != nullptr;
}

void CMetaData::FromBitmap(const CPlatformBitmap& bitmap) {
  Free();
  m_ExifInfo.m_wWidth = uint16_t(std::min<uint32_t>(bitmap.GetWidth(), 0xFFFF));
  m_ExifInfo.m_wHeight = uint16_t(std::min<uint32_t>(bitmap.GetHeight(), 0xFFFF));
  for (uint32_t id : bitmap.GetPropertyIdList()) {
    PropertyItem item;
    if (!bitmap.GetPropertyItem(id, kMaxItemSize - 1, &item)) continue;
    // The item rules of the EXIF reader, applied to an entry that lends it the item's bytes.
    ExifEntry entry{};
    entry.tag = ExifTag(id);
    entry.format = ExifFormat(item.type);
    entry.data = item.value.data();
    entry.size = unsigned(item.value.size());
    entry.components = entry.size / std::max(1u, unsigned(exif_format_get_size(entry.format)));
    get_exif_entry(&entry, &m_rgpItems);
  }
  UpdateExifFromMeta();
}

bool CMetaData::SetExifToImage(const EXIF_INFO* info, CPlatformBitmap* image) {
  if (!info || !image) return false;
  ExifData* fields = exif_data_new();
  if (!fields) return false;
  ::CMetaData::SetExifToImage(info, fields);
  bool set = true;
  for (ExifContent* ifd : fields->ifd) {
    for (unsigned i = 0; ifd && i < ifd->count; ++i) {
      const ExifEntry* entry = ifd->entries[i];
      PropertyItem item{entry->tag, uint16_t(entry->format),
                        std::vector<unsigned char>(entry->data, entry->data + entry->size)};
      if (entry->format == EXIF_FORMAT_ASCII) CutText(item.value);
      set = image->SetPropertyItem(item) && set;
    }
  }
  // The APEX forms would contradict a written exposure time or f-number.
  if (info->m_ExposureTime.denominator) image->RemovePropertyItem(kTagShutterSpeedValue);
  if (info->m_FNumber.denominator) image->RemovePropertyItem(kTagApertureValue);
  exif_data_unref(fields);
  return set;
}

bool CMetaData::SaveAllMetaToFile(const wchar_t* path) {
  const ImageCodecInfo* encoder = path ? EncoderFor(path) : nullptr;
  if (!encoder) return true;
  const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
  if (!bitmap) return false;
  for (const MetaDataItemPtr& item : m_rgpItems) {
    const unsigned char* value = item->GetData();
    bitmap->SetPropertyItem({item->m_nTag, item->m_wFormat, std::vector<unsigned char>(value, value + item->m_nSize)});
  }
  for (uint32_t id : {PropertyTagThumbnailOffset, PropertyTagThumbnailLength, PropertyTagThumbnailData})
    bitmap->RemovePropertyItem(id);
  SetExifToImage(&m_ExifInfo, bitmap.get());
  return bitmap->Save(path, encoder);
}

bool CMetaData::SaveExifToFile(const wchar_t* path, EXIF_INFO* info) {
  const ImageCodecInfo* encoder = path && info ? EncoderFor(path) : nullptr;
  if (!encoder) return false;
  const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
  return bitmap && SetExifToImage(info, bitmap.get()) && bitmap->Save(path, encoder);
}

bool CMetaData::AddTagToFile(const wchar_t* path, const wchar_t* tag) {
  if (!path || ::CImageCodec::GetImageType(path) != IMAGE_TYPE_JPEG) return false;
  const std::unique_ptr<CPlatformBitmap> bitmap = ReadPlatformFile(path);
  std::wstring list;
  if (!bitmap || !AddKeywordToList(m_ExifInfo.m_strTags.m_pStr, tag, &list)) return false;
  // Only the keyword tag changes: the other fields of the record would come back as the
  // record holds them (the colour space as sRGB, dates without their fractions).
  if (!bitmap->SetPropertyItem(TextItem(uint32_t(kExifTagKeywords), list)) || !SaveAsJpeg(*bitmap, path)) return false;
  m_ExifInfo.m_strTags = list.c_str();
  return true;
}

}  // namespace win
