#pragma once
// Our stand-in for the platform's imaging library, as much of it as the Windows front end
// calls: a picture opened from a file or from memory, its pixels as 32-bit RGB, its embedded
// thumbnail, its EXIF block as property items, and JPEG saves that never encode the pixels
// again: the scans stay as they are, under an EXIF segment rebuilt from the items, or are
// turned losslessly. Like the platform's objects, a bitmap belongs to the one call that made it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <libexif/exif-data.h>

#include "ExifWriter.h"

class CTarnholtImage8;

namespace win {

constexpr uint32_t PropertyTagOrientation = 0x0112;
constexpr uint32_t PropertyTagThumbnailOffset = 0x0201;
constexpr uint32_t PropertyTagThumbnailLength = 0x0202;
// The embedded thumbnail's JPEG data (IFD 1 of the EXIF block), as one BYTE item.
constexpr uint32_t PropertyTagThumbnailData = 0x501B;

// One property item: the EXIF tag, its EXIF type (1 BYTE ... 10 SRATIONAL) and its value, every
// multi-byte number little-endian whatever the file's byte order.
struct PropertyItem {
  uint32_t id = 0;
  uint16_t type = 0;
  std::vector<unsigned char> value;

  bool operator==(const PropertyItem&) const = default;
};

// An encoder, found by its MIME type.
struct ImageCodecInfo {
  const wchar_t* MimeType;
  int format;  // CXIMAGE_FORMAT_*
};
// Null when there is none. Only "image/jpeg": JPEG is the one format whose properties the
// layer writes without encoding the pixels again.
const ImageCodecInfo* FindEncoder(const wchar_t* mimeType);

// The lossless turns a JPEG save can ask for.
constexpr uint32_t EncoderValueTransformRotate90 = 13;
constexpr uint32_t EncoderValueTransformRotate180 = 14;
constexpr uint32_t EncoderValueTransformRotate270 = 15;

class CPlatformBitmap {
 public:
  // Reads the picture's size and its property items; the pixels are decoded when first asked
  // for. Null for a file that cannot be read and for what the platform does not open: only
  // BMP, GIF, JPEG, PNG and TIFF data (TGA and PCX are not among them).
  static std::unique_ptr<CPlatformBitmap> FromFile(const wchar_t* path);
  static std::unique_ptr<CPlatformBitmap> FromStream(const unsigned char* data, size_t size);
  ~CPlatformBitmap();
  CPlatformBitmap(const CPlatformBitmap&) = delete;
  CPlatformBitmap& operator=(const CPlatformBitmap&) = delete;

  uint32_t GetWidth() const { return m_nWidth; }
  uint32_t GetHeight() const { return m_nHeight; }
  int GetFormat() const { return m_nFormat; }

  // The pixels copied row by row, every alpha 255. False when they cannot be decoded.
  bool LockBits(CTarnholtImage8* image) const;
  // The embedded EXIF thumbnail, its long side fitted to size. False when there is none or it
  // cannot be decoded.
  bool GetThumbnailImage(unsigned size, CTarnholtImage8* thumb) const;

  // Each tag once, in the order of the block (IFD 0, EXIF, GPS, interoperability), then the
  // thumbnail data. A tag two directories share is the first one's.
  std::vector<uint32_t> GetPropertyIdList() const;
  // The value's size in bytes; 0 when the tag is absent.
  size_t GetPropertyItemSize(uint32_t id) const;
  // False when the tag is absent or its value needs more than bufferSize bytes.
  bool GetPropertyItem(uint32_t id, size_t bufferSize, PropertyItem* item) const;
  // Replaces the tag's value, or adds it to its directory. False for a tag that belongs to no
  // directory, a type the value's size does not fit, or no memory.
  bool SetPropertyItem(const PropertyItem& item);
  // True when the tag was there.
  bool RemovePropertyItem(uint32_t id);

  // Writes a JPEG picture's own scans under an EXIF segment made of the items, turned first
  // when transformation is one of the EncoderValueTransform values (the orientation then
  // becomes 1, the pixel dimensions follow and the thumbnail is turned or dropped). A PNG or
  // TIFF picture is written as it was read, with the items as its eXIf chunk or its EXIF
  // directory; it is never turned. False for an encoder of another format than the picture's,
  // items that need more than a segment holds, a turn that cannot be done perfectly or a
  // failed write: the file at path is then as it was.
  bool Save(const wchar_t* path, const ImageCodecInfo* encoder, uint32_t transformation = 0) const;

 private:
  CPlatformBitmap() = default;
  static std::unique_ptr<CPlatformBitmap> FromBytes(std::vector<unsigned char> data);
  // The EXIF block, made empty when the picture had none.
  ExifData* Block();

  std::vector<unsigned char> m_data;  // the whole file
  int m_nFormat = -1;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  ExifData* m_pExif = nullptr;  // owned; null while the picture has no block
  MakerNotePlace m_note;        // where the maker note lay in the block as read
  bool m_bChanged = false;      // an item was set or removed since the block was read
};

}  // namespace win
