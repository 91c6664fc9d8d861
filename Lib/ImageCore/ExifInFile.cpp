// EXIF blocks written into TIFF files (IFD 0's texts and libtiff's EXIF directory) and into PNG
// files (the eXIf chunk). Both build the new file in memory and replace the old one whole.
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <libexif/exif-utils.h>

#include "ExifWriter.h"
#include "MemoryTiff.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One component of an entry as a number.
double Component(const ExifEntry* entry, unsigned i, ExifByteOrder order) {
  const unsigned char* p = entry->data + i * exif_format_get_size(entry->format);
  switch (entry->format) {
    case EXIF_FORMAT_SHORT: return exif_get_short(p, order);
    case EXIF_FORMAT_SSHORT: return exif_get_sshort(p, order);
    case EXIF_FORMAT_LONG: return exif_get_long(p, order);
    case EXIF_FORMAT_SLONG: return exif_get_slong(p, order);
    case EXIF_FORMAT_RATIONAL: {
      const ExifRational r = exif_get_rational(p, order);
      return r.denominator ? double(r.numerator) / r.denominator : 0.0;
    }
    case EXIF_FORMAT_SRATIONAL: {
      const ExifSRational r = exif_get_srational(p, order);
      return r.denominator ? double(r.numerator) / r.denominator : 0.0;
    }
    case EXIF_FORMAT_SBYTE: return double(int8_t(*p));
    default: return *p;
  }
}

// Sets one entry of the block in the current directory as libtiff's field for its tag takes
// it. Tags libtiff does not know there, and values it cannot take, are left out.
void SetEntry(TIFF* tif, const ExifEntry* entry, ExifByteOrder order) {
  const TIFFField* field = TIFFFindField(tif, entry->tag, TIFF_ANY);
  if (!field || !entry->data || !entry->components) return;
  const uint32_t tag = entry->tag;
  const TIFFDataType type = TIFFFieldDataType(field);
  if (type == TIFF_ASCII) {
    if (entry->format != EXIF_FORMAT_ASCII) return;
    std::string text(reinterpret_cast<const char*>(entry->data), entry->size);
    text.resize(std::strlen(text.c_str()));
    TIFFSetField(tif, tag, text.c_str());
    return;
  }
  const int readCount = TIFFFieldReadCount(field);
  const bool passCount = TIFFFieldPassCount(field) != 0;
  const unsigned n = entry->components;
  if (!passCount && readCount > 0 && unsigned(readCount) != n) return;
  const bool bytes = type == TIFF_BYTE || type == TIFF_UNDEFINED || type == TIFF_SBYTE;
  if (bytes && exif_format_get_size(entry->format) != 1) return;
  const int size = TIFFFieldSetGetSize(field);
  const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
  // The values in libtiff's own storage type.
  Bytes values(size_t(n) * size_t(std::max(size, 1)));
  for (unsigned i = 0; i < n; ++i) {
    const double v = bytes ? entry->data[i] : Component(entry, i, order);
    unsigned char* at = values.data() + size_t(i) * size_t(size);
    if (size == 8 && real) {
      std::memcpy(at, &v, 8);
    } else if (size == 4 && real) {
      const float f = float(v);
      std::memcpy(at, &f, 4);
    } else if (size == 4) {
      const uint32_t u = uint32_t(int64_t(v));
      std::memcpy(at, &u, 4);
    } else if (size == 2) {
      const uint16_t u = uint16_t(int64_t(v));
      std::memcpy(at, &u, 2);
    } else if (size == 1) {
      *at = uint8_t(int64_t(v));
    } else {
      return;
    }
  }
  if (passCount) {
    if (TIFFFieldSetGetCountSize(field) == 4)
      TIFFSetField(tif, tag, uint32_t(n), values.data());
    else
      TIFFSetField(tif, tag, int(n), values.data());
  } else if (n > 1) {
    TIFFSetField(tif, tag, values.data());
  } else if (real) {
    double v;
    if (size == 8) std::memcpy(&v, values.data(), 8);
    else {
      float f;
      std::memcpy(&f, values.data(), 4);
      v = f;
    }
    TIFFSetField(tif, tag, v);
  } else if (size == 4) {
    uint32_t u;
    std::memcpy(&u, values.data(), 4);
    TIFFSetField(tif, tag, u);
  } else {
    TIFFSetField(tif, tag, int(size == 2 ? *reinterpret_cast<const uint16_t*>(values.data()) : values[0]));
  }
}

// The texts of IFD 0 that describe the photo; the structure tags of the file stay libtiff's.
constexpr ExifTag kTextTags[] = {EXIF_TAG_MAKE,   EXIF_TAG_MODEL,  EXIF_TAG_SOFTWARE,         EXIF_TAG_DATE_TIME,
                                 EXIF_TAG_ARTIST, EXIF_TAG_COPYRIGHT, EXIF_TAG_IMAGE_DESCRIPTION};

bool AddExifToTiff(CMemoryTiff* file, ExifData* block) {
  TIFF* tif = file->Open("r+");
  if (!tif) return false;
  const ExifByteOrder order = exif_data_get_byte_order(block);
  bool ok = true;
  uint64_t exifAt = 0;
  if (ExifContent* exif = block->ifd[EXIF_IFD_EXIF]; exif && exif->count) {
    // libtiff 4.5 leaves the directory read at the open allocated when a custom one replaces it.
    TIFFFreeDirectory(tif);
    ok = TIFFCreateEXIFDirectory(tif) == 0;
    for (unsigned i = 0; ok && i < exif->count; ++i) SetEntry(tif, exif->entries[i], order);
    ok = ok && TIFFWriteCustomDirectory(tif, &exifAt);
  }
  ok = ok && TIFFSetDirectory(tif, 0);
  if (ok) {
    for (ExifTag tag : kTextTags) {
      if (ExifEntry* entry = block->ifd[EXIF_IFD_0] ? exif_content_get_entry(block->ifd[EXIF_IFD_0], tag) : nullptr)
        SetEntry(tif, entry, order);
    }
    if (exifAt) ok = TIFFSetField(tif, TIFFTAG_EXIFIFD, exifAt) != 0;
    ok = ok && TIFFRewriteDirectory(tif);
  }
  TIFFClose(tif);
  return ok;
}

// ---- PNG: the eXIf chunk before the first image data

uint32_t Get32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The PNG with its eXIf chunk (an old one dropped) holding tiff, a TIFF structure. Empty when
// the chunks cannot be followed.
Bytes WithExifChunk(const Bytes& png, const unsigned char* tiff, size_t size) {
  if (png.size() < 8 || std::memcmp(png.data(), kPngSignature, 8) != 0 || size > 0x7FFFFFFF) return {};
  Bytes out(png.begin(), png.begin() + 8);
  bool added = false;
  for (size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) return {};
    const uint32_t length = Get32(&png[at]);
    if (length > png.size() - at - 12) return {};
    const unsigned char* type = &png[at + 4];
    const size_t whole = size_t(length) + 12;
    if (!added && (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)) {
      Put32(out, uint32_t(size));
      const size_t start = out.size();
      out.insert(out.end(), {'e', 'X', 'I', 'f'});
      out.insert(out.end(), tiff, tiff + size);
      Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
      added = true;
    }
    if (std::memcmp(type, "eXIf", 4) != 0) out.insert(out.end(), png.begin() + long(at), png.begin() + long(at + whole));
    at += whole;
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  return added ? out : Bytes();
}

// The block as libexif writes it, without the APP1 header.
Bytes TiffStructure(ExifData* block) {
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(block, &bytes, &size);
  Bytes out;
  constexpr size_t kHeader = 6;  // "Exif\0\0"
  if (bytes && size > kHeader) out.assign(bytes + kHeader, bytes + size);
  std::free(bytes);
  return out;
}

}  // namespace

bool WriteExifToTiff(const wchar_t* path, ExifData* block) {
  if (!path || !block) return false;
  const std::string file = WideToUtf8(path);
  CMemoryTiff tiff;
  return ReadWhole(file, &tiff.data) && AddExifToTiff(&tiff, block) && WriteWhole(file, tiff.data);
}

bool WriteExifToPng(const wchar_t* path, ExifData* block) {
  if (!path || !block) return false;
  const std::string file = WideToUtf8(path);
  Bytes png;
  const Bytes tiff = TiffStructure(block);
  if (tiff.empty() || !ReadWhole(file, &png)) return false;
  const Bytes out = WithExifChunk(png, tiff.data(), tiff.size());
  return !out.empty() && WriteWhole(file, out);
}
