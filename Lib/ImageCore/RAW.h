#pragma once
// Camera RAW files through LibRaw: developing into the 16-bit working image, the camera's
// embedded preview and the EXIF fields LibRaw parses. Development is always the same: the
// camera's white balance, AHD demosaicing, clipped highlights, Adobe RGB primaries, linear
// 16-bit values, the sensor's orientation.
//
// One global lock serialises every use of LibRaw in the program. Callers hold it (CRawLock)
// around an operation and around decoding what it returned; the operations take it too, so a
// caller that forgets cannot run two LibRaw calls at once. The lock is recursive.
#include <cstddef>

#include "MetaData.h"

class CTarnholtImage16;

class CRAW {
 public:
  // The RAW extensions LibRaw is asked to read (any letter case).
  static bool IsFileSupported(const char* path);
  // true enters the global RAW lock, false leaves it.
  static void LockDCRaw(bool lock);

  // Develops the file into image: LibRaw's developed size, alpha 65535. False for an
  // unsupported extension, a file LibRaw cannot open, unpack or develop, or no memory.
  static bool DevelopRAW(const wchar_t* path, CTarnholtImage16* image);
  // The same from a RAW file's bytes in memory.
  static bool DevelopRAW(const void* data, size_t size, CTarnholtImage16* image);
  // A copy of the embedded preview (free with delete[]), its length and its kind: 1 JPEG, 2 a
  // bitmap, 0 anything else. Null when there is none or the file cannot be opened.
  static unsigned char* LoadThumbnailData(const wchar_t* path, unsigned int* length, int* kind);
  // Fills the record's fields that LibRaw parses when it opens the file; fields the file has
  // no value for keep theirs. False for an unsupported extension or a file LibRaw cannot open.
  static bool LoadExifData(const wchar_t* path, CMetaData::EXIF_INFO* exif);
  static bool LoadExifData(const void* data, size_t size, CMetaData::EXIF_INFO* exif);
};

// Holds the global RAW lock for its lifetime.
class CRawLock {
 public:
  CRawLock() { CRAW::LockDCRaw(true); }
  ~CRawLock() { CRAW::LockDCRaw(false); }
  CRawLock(const CRawLock&) = delete;
  CRawLock& operator=(const CRawLock&) = delete;
};

// Copies at most n - 1 bytes of src into dst, one character per byte (bytes above 127 as
// Latin-1), and terminates it.
void sASCIIcpy(wchar_t* dst, int n, const char* src);
