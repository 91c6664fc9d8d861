#pragma once
// Photo database records made by hand, for tests and benchmarks that need a database without
// photo files: the caller sets the head's metadata, the record gets its marker, path hash,
// lengths and valid size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PhotoCache.h"

inline std::vector<unsigned char> PhotoRecord(PHOTO_DATA head, const std::wstring& path,
                                              const std::wstring& tags = L"") {
  head.dwMarker = PHOTO_DATA::kMarker;
  head.nPathHash = CPhotoCache::GetPathVerifyCode(path.c_str());
  head.wPathLength = uint16_t(path.size() * sizeof(wchar_t));
  head.wTagsLength = uint16_t(tags.size() * sizeof(wchar_t));
  head.wSize = uint16_t(sizeof head + head.wPathLength + head.wTagsLength) | PHOTO_DATA::kValid;
  std::vector<unsigned char> record(head.Size());
  head.Write(record.data());
  std::memcpy(record.data() + sizeof head, path.data(), head.wPathLength);
  std::memcpy(record.data() + sizeof head + head.wPathLength, tags.data(), head.wTagsLength);
  return record;
}

// The packed date of a head: bit 0 camera metadata, then month, day and year.
inline uint32_t PackedPhotoDate(unsigned year, unsigned month, unsigned day, bool exif) {
  return uint32_t(exif ? 1 : 0) | month << 1 | day << 5 | year << 10;
}

// Every record of the database superseded, then dropped: the global database starts empty.
inline void EmptyPhotoDatabase(CPhotoCache& db) {
  db.Lock(true);
  for (uint32_t at = 0; at + sizeof(PHOTO_DATA) <= db.GetBufLen();) {
    PHOTO_DATA head = PHOTO_DATA::Read(db.GetData() + at);
    if (head.Size() == 0) break;
    head.wSize &= PHOTO_DATA::kSizeMask;
    head.Write(db.GetData() + at);
    at += head.Size();
  }
  db.Maintance();
  db.Lock(false);
}
