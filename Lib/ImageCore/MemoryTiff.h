#pragma once
// libtiff on a whole file in memory, for the writers that build a TIFF file before it replaces
// the old one (libtiff seeks while it writes; the safe writer's stream does not). Messages are
// dropped. Files are read and written whole, of at most kMaxFileBytes.
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t kMaxMemoryTiffBytes = int64_t(1) << 30;

struct CMemoryTiff {
  std::vector<unsigned char> data;
  uint64_t at = 0;
  // A libtiff handle over data in mode ("r", "r+", "w"); null when libtiff refuses it. The
  // caller closes it with TIFFClose.
  TIFF* Open(const char* mode);
};

// The file's bytes; false for a missing, empty or larger file.
bool ReadWhole(const std::string& utf8Path, std::vector<unsigned char>* out);
// The bytes through the safe writer: the old file stays unless all of them are in.
bool WriteWhole(const std::string& utf8Path, const std::vector<unsigned char>& data);
