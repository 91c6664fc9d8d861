#pragma once
// The Windows build's photo metadata: the toolkit build's model and record, read and written as
// the property items of the platform's imaging library.
#include <cstddef>
#include <memory>

#include "MetaData.h"

namespace win {

class CPlatformBitmap;

class CMetaData : public ::CMetaData {
 public:
  // A property item of this many bytes or more is not kept: items are read through a buffer of
  // 64 KiB.
  static constexpr size_t kMaxItemSize = 65536;
  // Texts go into property items as UTF-8 of at most this many bytes, then a zero.
  static constexpr size_t kMaxTextBytes = 2047;

  using ::CMetaData::CMetaData;

  // RAW and TGA files as the toolkit build reads them; any other file is read whole and opened
  // by the platform: its size, the file facts and the property items kept by the item rules.
  // False for a missing file or one the platform cannot open.
  bool FromFile(const wchar_t* path);
  // The size and the kept items of an opened picture, and the record derived from them.
  void FromBitmap(const CPlatformBitmap& bitmap);

  // JPEG: every kept item set as a property of the file, its embedded thumbnail dropped, the
  // record's fields written over them. Any other type succeeds without writing: PNG and TIFF
  // keep no properties through the platform layer.
  bool SaveAllMetaToFile(const wchar_t* path);
  // JPEG: the record's fields written over the file's own properties; every other property of
  // the file stays. PNG and TIFF succeed without writing, any other type fails.
  static bool SaveExifToFile(const wchar_t* path, EXIF_INFO* info);
  // Adds one keyword to a JPEG file's keyword tag by the rules of AddKeywordToList and writes
  // that tag alone. False for another type, a file that cannot be read, a keyword the rules
  // refuse (nothing is written then) and a failed write.
  bool AddTagToFile(const wchar_t* path, const wchar_t* tag);

  // The record's set fields as property items of the picture (as the toolkit build writes them
  // into a block), texts cut to kMaxTextBytes at a character boundary.
  static bool SetExifToImage(const EXIF_INFO* info, CPlatformBitmap* image);

 private:
  // The picture opened by the platform and read into this object; null when it cannot be.
  std::unique_ptr<CPlatformBitmap> ReadPlatformFile(const wchar_t* path);
};

}  // namespace win
