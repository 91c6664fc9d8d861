/*
 * Reads the size, file data and EXIF fields of a picture into one EXIF_INFO record. The full path
 * parses the file's EXIF block with libexif, switches it to little-endian, turns its entries into
 * tagged items through C callbacks, sorts them by tag and copies the known ones into the record.
 * That order matters: the value readers assume little-endian bytes, and the fallbacks for
 * exposure, f-number and ISO rely on the sort. Raw files go the other way, from a filled record to
 * a new libexif block. QuickLoad skips the items and reads a few entries straight from the block
 * in its own byte order.
 */
#include "MetaData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <libexif/exif-loader.h>
#include <libexif/exif-utils.h>
#include <wx/string.h>

#include "CxByteReader.h"
#include "CxImage.h"
#include "CxImageJPG.h"
#include "CxImagePNG.h"
#include "ExifWriter.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "PathNames.h"
#include "RAW.h"
#include "TarnholtImage.h"
#include "TarnholtNew.h"
#include "WideString.h"

// Tags that get_exif_entry drops. They get no item, but the libexif block kept in m_pExifData
// still holds them.
const uint16_t g_IgnoreExifID[22] = {
    0x0100, 0x0101, 0x011A, 0x011B, 0x0128, 0x0111, 0x0116, 0x0117, 0x0201, 0x0202, 0x012D,
    0x013E, 0x013F, 0x0211, 0x0214, 0x9000, 0xA000, 0x9101, 0x9102, 0xA002, 0xA003, 0xA005,
};

namespace {

constexpr uint32_t kTagGPSLatitudeRef = 1;
constexpr uint32_t kTagGPSLatitude = 2;
constexpr uint32_t kTagGPSLongitudeRef = 3;
constexpr uint32_t kTagGPSLongitude = 4;
constexpr uint32_t kTagGPSAltitudeRef = 5;
constexpr uint32_t kTagGPSAltitude = 6;
constexpr uint32_t kTagDescription = 270;
constexpr uint32_t kTagMake = 271;
constexpr uint32_t kTagModel = 272;
constexpr uint32_t kTagOrientation = 274;
constexpr uint32_t kTagSoftware = 305;
constexpr uint32_t kTagDateTime = 306;
constexpr uint32_t kTagArtist = 315;
constexpr uint32_t kTagCopyright = 33432;
constexpr uint32_t kTagExposureTime = 33434;
constexpr uint32_t kTagFNumber = 33437;
constexpr uint32_t kTagExposureProgram = 34850;
constexpr uint32_t kTagISOSpeedRatings = 34855;
constexpr uint32_t kTagDateTimeOriginal = 36867;
constexpr uint32_t kTagDateTimeDigitized = 36868;
constexpr uint32_t kTagShutterSpeedValue = 37377;
constexpr uint32_t kTagApertureValue = 37378;
constexpr uint32_t kTagExposureBias = 37380;
constexpr uint32_t kTagSubjectDistance = 37382;
constexpr uint32_t kTagMeteringMode = 37383;
constexpr uint32_t kTagLightSource = 37384;
constexpr uint32_t kTagFlash = 37385;
constexpr uint32_t kTagFocalLength = 37386;
constexpr uint32_t kTagMakerNote = 37500;
constexpr uint32_t kTagUserComment = 37510;
constexpr uint32_t kTagColorSpace = 40961;
constexpr uint32_t kTagFlashEnergy = 41483;
constexpr uint32_t kTagKeywords = 0xCF61;

// Reads little-endian only, which holds for items because FromExifBlock converts the block first.
// Both parts become signed, so an unsigned part of 2^31 or more turns negative.
RATIONAL ReadRational(const unsigned char* p) {
  RATIONAL r;
  r.numerator = int32_t(GetLE32(p));
  r.denominator = int32_t(GetLE32(p + 4));
  return r;
}

// The APEX time value v stands for 2^-v seconds: 8/1 gives 0.00390625, stored by SetDouble as
// 39/10000. A zero denominator yields a default RATIONAL.
RATIONAL ExposureTimeFromAPEX(RATIONAL v) {
  RATIONAL r;
  if (v.denominator) r.SetDouble(1.0 / std::pow(2.0, v.GetDouble()));
  return r;
}

// The APEX aperture value v stands for the f-number 2^(v/2): 5/1 gives 5.65685, stored as
// 56569/10000.
RATIONAL FNumberFromAPEX(RATIONAL v) {
  RATIONAL r;
  if (v.denominator) r.SetDouble(std::pow(2.0, v.GetDouble() / 2.0));
  return r;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const unsigned char* p, size_t n) {
  // Each lead byte sets how many bytes follow, the bits it contributes itself and the smallest
  // code point that length may carry. The bytes C3 A9 start with v = 3 and end as 3 << 6 | 0x29 =
  // 0xE9.
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t extra;
    char32_t v, min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, v = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // The lead byte and its followers must all lie inside n, so a sequence cut off at the end is
    // refused before it is read.
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      v = v << 6 | (p[i + k] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Cameras and older programs write Latin-1 as often as UTF-8; a text that is not valid UTF-8
// is taken byte for byte.
std::wstring DecodeExifText(const unsigned char* p, size_t size) {
  // The text ends at its first zero byte or at size, so an entry without a terminator is not read
  // past its end.
  const size_t n = strnlen(reinterpret_cast<const char*>(p), size);
  if (IsUtf8(p, n)) return Utf8ToWide(std::string(reinterpret_cast<const char*>(p), n));
  return std::wstring(p, p + n);
}

// Copies the text first, because GetTimeFromString needs a terminating zero that an EXIF entry may
// lack.
_SYSTEMTIME TextTime(const unsigned char* p, size_t size) {
  const std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
  return GetTimeFromString(text.c_str());
}

// atoi of one date piece, saturated far outside every valid range.
int64_t PieceValue(const char* piece, size_t length) {
  // Leading control whitespace and one sign are accepted, and whatever follows the digits is
  // ignored. A piece without digits gives 0. Capping at 1000000 after each digit keeps the next
  // multiplication far from overflow.
  size_t i = 0;
  while (i < length && (piece[i] == '\t' || piece[i] == '\n' || piece[i] == '\r' ||
                        piece[i] == '\v' || piece[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < length && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  int64_t value = 0;
  for (; i < length && piece[i] >= '0' && piece[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (piece[i] - '0'), 1000000);
  return negative ? -value : value;
}

// The EXIF block of a file: a JPEG's EXIF segment found by our own marker walk (libexif's
// loader gives up at a stray byte between segments, which libjpeg skips), else what libexif's
// loader finds (the TIFF header of a TIFF file, ...). The bytes live as long as the object.
class CExifFileBlock {
 public:
  // A file starting with FF D8 is settled by ReadExifSegment alone: if that finds nothing, the
  // loader is not tried and the block stays empty. Other files, and those OpenRegularFile does not
  // open, go to libexif's loader.
  explicit CExifFileBlock(const wchar_t* path) {
    const std::string utf8 = WideToUtf8(path);
    if (FilePtr in = OpenRegularFile(utf8)) {
      unsigned char head[2] = {};
      if (std::fread(head, 1, 2, in.get()) == 2 && head[0] == 0xFF && head[1] == 0xD8) {
        bool found = false;
        if (!ReadExifSegment(in.get(), &m_segment, &found) || !found) m_segment.clear();
        return;
      }
    }
    m_pLoader = exif_loader_new();
    if (!m_pLoader) return;
    FeedExifLoader(m_pLoader, utf8);
    // The loader hands out a pointer into its own buffer, not a copy, so it is released only in
    // the destructor.
    exif_loader_get_buf(m_pLoader, &m_pData, &m_nSize);
  }
  ~CExifFileBlock() {
    if (m_pLoader) exif_loader_unref(m_pLoader);
  }
  // A copy would release the same loader a second time.
  CExifFileBlock(const CExifFileBlock&) = delete;
  CExifFileBlock& operator=(const CExifFileBlock&) = delete;

  // A non-empty segment wins; otherwise this is the loader's buffer, or null when neither source
  // gave anything.
  const unsigned char* Data() const { return m_segment.empty() ? m_pData : m_segment.data(); }
  size_t Size() const { return m_segment.empty() ? (m_pData ? m_nSize : 0) : m_segment.size(); }

 private:
  std::vector<unsigned char> m_segment;
  ExifLoader* m_pLoader = nullptr;
  const unsigned char* m_pData = nullptr;
  unsigned int m_nSize = 0;
};

// Every IFD must be without entries and there must be no thumbnail data; a block with a thumbnail
// alone counts as filled.
bool IsEmptyBlock(const ExifData* exif) {
  for (int i = 0; i < EXIF_IFD_COUNT; ++i)
    if (exif->ifd[i] && exif->ifd[i]->count) return false;
  return !exif->data;
}

// libexif's default options drop every tag its table does not know in an IFD (the keyword
// tag among them) and then strip the tags it ranks "not recorded"; the block is parsed with
// both switched off so that it keeps everything it holds. Null when nothing was found.
ExifData* ParseExifBlock(const unsigned char* data, size_t size) {
  // libexif takes the size as an unsigned int, so a larger block is refused instead of being cut
  // by the cast below.
  if (!data || size == 0 || size > 0xFFFFFFFFu) return nullptr;
  ExifData* exif = exif_data_new();
  if (!exif) return nullptr;
  // Both options act while the data is loaded, so they have to be cleared before that call.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data, unsigned(size));
  if (IsEmptyBlock(exif)) {
    exif_data_unref(exif);
    return nullptr;
  }
  return exif;
}

// The one default of libexif's fix-up that the colour-space rules rely on: an EXIF directory
// without ColorSpace is taken as uncalibrated.
void AddMissingColorSpace(ExifData* exif) {
  ExifContent* ifd = exif->ifd[EXIF_IFD_EXIF];
  if (!ifd || exif_content_get_entry(ifd, EXIF_TAG_COLOR_SPACE)) return;
  ExifEntry* entry = exif_entry_new();
  if (!entry) return;
  // The entry must belong to the directory before it is initialized, because libexif takes the
  // byte order from the parent and does nothing without one. The directory keeps its own
  // reference, so ours is dropped at the end.
  exif_content_add_entry(ifd, entry);
  exif_entry_initialize(entry, EXIF_TAG_COLOR_SPACE);
  exif_entry_unref(entry);
}

// QuickLoad's reads of one entry, in the block's own byte order.
bool EntryRational(const ExifEntry* e, ExifByteOrder order, RATIONAL* out) {
  // On failure out keeps its old value; QuickLoad then looks at the denominator to decide whether
  // a fallback is needed.
  if (!e || !e->data || e->size < 8 ||
      (e->format != EXIF_FORMAT_RATIONAL && e->format != EXIF_FORMAT_SRATIONAL))
    return false;
  out->numerator = int32_t(exif_get_long(e->data, order));
  out->denominator = int32_t(exif_get_long(e->data + 4, order));
  return true;
}

// A missing entry leaves out alone, while an entry of a format that is not text clears it.
void EntryTime(const ExifEntry* e, _SYSTEMTIME* out) {
  if (!e) return;
  if (e->data && (e->format == EXIF_FORMAT_ASCII || e->format == EXIF_FORMAT_BYTE))
    *out = TextTime(e->data, e->size);
  else
    *out = _SYSTEMTIME{};
}

}  // namespace

// --- values -----------------------------------------------------------------------------

void RATIONAL::SetDouble(double x) {
  // Stores x in ten-thousandths: 0.5 becomes 5000/10000. Values beyond the int32 range are
  // clamped. The tests are negated so that a NaN falls into the first branch and never reaches the
  // cast, which would be undefined for it.
  const double scaled = x * 10000 + 0.5;
  if (!(scaled > -2147483648.0))
    numerator = INT32_MIN;
  else if (!(scaled < 2147483647.0))
    numerator = INT32_MAX;
  else
    numerator = int32_t(scaled);
  denominator = 10000;
}

// Rewrites a fraction below one as 1/k when its inverse is within 0.01 of a whole number. 80/10000
// has the inverse 125 and becomes 1/125; 39/10000 has 256.41 and stays as it is. Zero parts and
// fractions of one or more are left alone.
void RATIONAL::Optimize() {
  if (!numerator || !denominator) return;
  // Widened before abs, since INT32_MIN has no positive counterpart in 32 bits.
  const int64_t n = std::abs(int64_t(numerator)), d = std::abs(int64_t(denominator));
  if (n >= d) return;
  const double q = double(d) / double(n);
  const int64_t k = int64_t(std::floor(q + 0.5));
  if (std::fabs(q - double(k)) > 0.01) return;
  // The numerator and the denominator each keep their own sign, so the value's sign is unchanged.
  numerator = numerator > 0 ? 1 : -1;
  denominator = int32_t(denominator > 0 ? k : -k);
}

// The weekday comes third, between month and day, following the field order of _SYSTEMTIME. A
// failed conversion gives all zeros, which SaveExifFromImg recognizes by the year 0.
_SYSTEMTIME LocalTimeFromFileTime(const timespec& time) {
  struct tm local;
  if (!localtime_r(&time.tv_sec, &local)) return _SYSTEMTIME{};
  return _SYSTEMTIME{uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1), uint16_t(local.tm_wday),
                     uint16_t(local.tm_mday), uint16_t(local.tm_hour), uint16_t(local.tm_min),
                     uint16_t(local.tm_sec), uint16_t(time.tv_nsec / 1000000)};
}

// Splits the text at runs of spaces and colons into up to six numbers: "2021:05:03 14:07:09" fills
// the fields with 2021, 5, 3, 14, 7 and 9. Null text or a value outside the ranges below gives an
// all-zero time. A leading separator makes an empty first piece, so the year is 0 and the text is
// refused.
_SYSTEMTIME GetTimeFromString(const char* text) {
  _SYSTEMTIME time{};
  if (!text) return time;
  // Pieces are stored by their position, the last one too: a date without a time leaves the
  // clock at zero instead of taking its day for the second.
  int64_t fields[6] = {};
  size_t position = 0;
  char piece[50];
  size_t length = 0;
  auto endPiece = [&] {
    // Pieces after the sixth are counted but not stored, so trailing text cannot write outside
    // fields.
    if (position < 6) fields[position] = PieceValue(piece, length);
    ++position;
    length = 0;
  };
  for (const char* p = text; *p;) {
    if (*p == ' ' || *p == ':') {
      endPiece();
      while (*p == ' ' || *p == ':') ++p;
      continue;
    }
    // A piece that outgrows the buffer ends the scan; the characters collected so far are still
    // evaluated by the last endPiece.
    if (length == sizeof(piece)) break;
    piece[length++] = *p++;
  }
  endPiece();
  const int64_t year = fields[0], month = fields[1], day = fields[2], hour = fields[3],
                minute = fields[4], second = fields[5];
  // The bounds are loose: day 0, hour 24, minute 60 and second 60 pass, so a consumer must not
  // assume a strictly valid calendar time.
  if (year < 1980 || year > 2100 || month < 1 || month > 12 || day < 0 || day > 31 || hour < 0 ||
      hour > 24 || minute < 0 || minute > 60 || second < 0 || second > 60)
    return _SYSTEMTIME{};
  time.wYear = uint16_t(year);
  time.wMonth = uint16_t(month);
  time.wDay = uint16_t(day);
  time.wHour = uint16_t(hour);
  time.wMinute = uint16_t(minute);
  time.wSecond = uint16_t(second);
  return time;
}

// value must point to at least 8 readable bytes, numerator then denominator, little-endian.
// Nothing is checked here; the item methods of the same name test the size first.
RATIONAL GetExposureTimeAPEX(const void* value) {
  return ExposureTimeFromAPEX(ReadRational(static_cast<const unsigned char*>(value)));
}

RATIONAL GetFNumberAPEX(const void* value) {
  return FNumberFromAPEX(ReadRational(static_cast<const unsigned char*>(value)));
}

// Compares the tag alone. With the stable sort in UpdateExifFromMeta, equal tags stay in the order
// they were found, so for fields that are simply assigned the last one wins.
bool compareCMetaDataItem(const MetaDataItemPtr& a, const MetaDataItemPtr& b) {
  return a->m_nTag < b->m_nTag;
}

// --- items ------------------------------------------------------------------------------

bool CMetaDataItem::SetValue(const void* data, uint32_t size) {
  Free();
  // Shorter values need no allocation; they and their terminator go into the storage GetData gives
  // while m_pData is null.
  if (size >= 255) {
    if (size >= 0x7FFFFFFF) return false;
    m_pData = TarnholtNew(size + 1);
    if (!m_pData) return false;
  }
  unsigned char* value = GetData();
  if (size) std::memcpy(value, data, size);
  value[size] = 0;
  // The count comes from the size, not from the file: 24 bytes of rationals give 3, the number the
  // GPS coordinates are tested for. Leftover bytes of a partial element are not counted.
  switch (m_nType) {
    case MDT_SHORT: m_nCount = size / 2; break;
    case MDT_LONG: m_nCount = size / 4; break;
    case MDT_RATIONAL: m_nCount = size / 8; break;
    default: m_nCount = size; break;
  }
  m_nSize = size;
  return true;
}

_SYSTEMTIME CMetaDataItem::GetTime() const {
  if (m_nType != MDT_ASCII) return _SYSTEMTIME{};
  return TextTime(GetData(), m_nSize);
}

// The returned pointer belongs to out and is good only as long as out keeps this string.
const wchar_t* CMetaDataItem::GetString(VAR_STR& out) const {
  out = DecodeExifText(GetData(), m_nSize).c_str();
  return out.m_pStr;
}

// A value too short for a whole rational gives a default RATIONAL instead of a read past its end.
RATIONAL CMetaDataItem::GetExposureTimeAPEX() const {
  return m_nSize >= 8 ? ::GetExposureTimeAPEX(GetData()) : RATIONAL();
}

RATIONAL CMetaDataItem::GetFNumberAPEX() const {
  return m_nSize >= 8 ? ::GetFNumberAPEX(GetData()) : RATIONAL();
}

// Drops only the value; tag, type and format remain.
void CMetaDataItem::Free() {
  delete[] m_pData;
  m_pData = nullptr;
  m_nCount = m_nSize = 0;
}

// --- the reader's visitors --------------------------------------------------------------

void enum_exif_content(ExifContent* content, void* items) {
  exif_content_foreach_entry(content, get_exif_entry, items);
}

// Turns one libexif entry into an item appended to the vector behind items. Entries that are
// ignored, broken or too large for memory are skipped without a sign to the caller, so the rest of
// the block still loads.
void get_exif_entry(ExifEntry* entry, void* items) {
  const uint16_t tag = uint16_t(entry->tag);
  if (std::find(std::begin(g_IgnoreExifID), std::end(g_IgnoreExifID), tag) != std::end(g_IgnoreExifID))
    return;
  uint32_t type;
  // Byte entries are treated as text, signed and unsigned rationals share one type, and 32-bit
  // integers get no item at all.
  switch (entry->format) {
    case EXIF_FORMAT_BYTE:
    case EXIF_FORMAT_ASCII: type = MDT_ASCII; break;
    case EXIF_FORMAT_SHORT: type = MDT_SHORT; break;
    case EXIF_FORMAT_RATIONAL:
    case EXIF_FORMAT_SRATIONAL: type = MDT_RATIONAL; break;
    case EXIF_FORMAT_LONG:
    case EXIF_FORMAT_SLONG: return;
    default: type = MDT_UNDEFINED; break;
  }
  if (!entry->data && entry->size) return;
  // Called from C: nothing may be thrown through libexif.
  try {
    MetaDataItemPtr item(new (std::nothrow) CMetaDataItem);
    if (!item) return;
    // All of this precedes SetValue, which derives the count from m_nType.
    item->m_wFormat = uint16_t(entry->format);
    item->m_nTag = entry->tag;
    item->m_nType = type;
    if (!item->SetValue(entry->data, entry->size)) return;
    static_cast<std::vector<MetaDataItemPtr>*>(items)->push_back(item);
  } catch (...) {
  }
}

// --- the record -------------------------------------------------------------------------

CMetaData::EXIF_INFO::EXIF_INFO() {
  m_wWidth = m_wHeight = 0;
  m_nFileSize = 0;
  m_timeFile = m_timeModify = m_timeTaken = m_timeDigitized = _SYSTEMTIME{};
  m_szName[0] = 0;
  m_nLatitudeRef = m_nLongitudeRef = m_nAltitudeRef = 0;
}

// Copies every field but the user comment: the target always ends up without one, even when a
// record is copied onto itself.
void CMetaData::EXIF_INFO::Copy(const EXIF_INFO& other) {
  if (&other == this) {
    m_pUserComment.reset();
    return;
  }
  m_wWidth = other.m_wWidth;
  m_wHeight = other.m_wHeight;
  m_nFileSize = other.m_nFileSize;
  m_timeFile = other.m_timeFile;
  sscpy(m_szName, 256, other.m_szName);
  m_timeModify = other.m_timeModify;
  m_strDescription = other.m_strDescription;
  m_strMake = other.m_strMake;
  m_strModel = other.m_strModel;
  m_strSoftware = other.m_strSoftware;
  m_strArtist = other.m_strArtist;
  m_strCopyright = other.m_strCopyright;
  m_strTags = other.m_strTags;
  m_nColorSpace = other.m_nColorSpace;
  m_pUserComment.reset();
  m_timeTaken = other.m_timeTaken;
  m_timeDigitized = other.m_timeDigitized;
  m_FNumber = other.m_FNumber;
  m_ExposureTime = other.m_ExposureTime;
  m_nExposureProgram = other.m_nExposureProgram;
  m_nISO = other.m_nISO;
  m_ExposureBias = other.m_ExposureBias;
  m_SubjectDistance = other.m_SubjectDistance;
  m_nMeteringMode = other.m_nMeteringMode;
  m_nLightSource = other.m_nLightSource;
  m_nFlash = other.m_nFlash;
  m_FocalLength = other.m_FocalLength;
  m_FlashEnergy = other.m_FlashEnergy;
  m_nLatitudeRef = other.m_nLatitudeRef;
  std::copy(std::begin(other.m_Latitude), std::end(other.m_Latitude), m_Latitude);
  m_nLongitudeRef = other.m_nLongitudeRef;
  std::copy(std::begin(other.m_Longitude), std::end(other.m_Longitude), m_Longitude);
  m_nAltitudeRef = other.m_nAltitudeRef;
  m_Altitude = other.m_Altitude;
}

// --- the metadata -----------------------------------------------------------------------

CMetaData::CMetaData(uint16_t height, uint16_t width) {
  m_ExifInfo.m_wHeight = height;
  m_ExifInfo.m_wWidth = width;
}

// Clears the items, the libexif block and the note's place. m_ExifInfo is not touched, so the size
// given to the constructor is still there when SaveExifFromImg looks for it.
void CMetaData::Free() {
  m_rgpItems.clear();
  if (m_pExifData) exif_data_unref(m_pExifData);
  m_pExifData = nullptr;
  m_storedNote = {};
}

// Success means the file data could be read; a picture without an EXIF block still returns true.
// Raw files take their own path, and a TGA file is not searched for EXIF.
bool CMetaData::FromFile(const wchar_t* path) {
  Free();
  struct stat st;
  if (!path || stat(WideToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int type = CImageCodec::GetImageType(path);
  if (type == IMAGE_TYPE_RAW) return FromRawFile(path);
  if (!GetFileInfo(path)) return false;
  if (type == IMAGE_TYPE_TGA) return true;
  const CExifFileBlock block(path);
  FromExifBlock(block.Data(), block.Size());
  return true;
}

bool CMetaData::FromRawFile(const wchar_t* path) {
  bool read;
  {
    // The lock covers only the raw library's read and is released before the block is built.
    CRawLock lock;
    read = CRAW::LoadExifData(path, &m_ExifInfo);
  }
  if (!read) return false;
  // Here the block is made from the record, the reverse of FromExifBlock. If it cannot be
  // allocated, m_pExifData stays null and the load still succeeds.
  m_pExifData = exif_data_new();
  if (m_pExifData) SetExifToImage(&m_ExifInfo, m_pExifData);
  return true;
}

// The caller owns the returned block and must unref it. It outlives the local file block because
// libexif copies the entry data while parsing.
ExifData* CMetaData::ReadStoredExifBlock(const wchar_t* path, MakerNotePlace* note) {
  const CExifFileBlock block(path);
  *note = FindMakerNote(block.Data(), block.Size());
  return ParseExifBlock(block.Data(), block.Size());
}

// Also runs UpdateExifFromMeta when there is no block, with an empty item list. The return value
// tells whether a block was found.
bool CMetaData::FromExifBlock(const unsigned char* data, size_t size) {
  Free();
  ExifData* exif = ParseExifBlock(data, size);
  if (exif) {
    // Added before the entries are visited, so the default becomes an item like a stored one. A
    // camera photo without ColorSpace therefore goes from uncalibrated to 2 at the end of this
    // method.
    AddMissingColorSpace(exif);
    // Must come before the visit: this converts the stored values, and ReadRational and GetLE16
    // read the items as little-endian.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    exif_data_foreach_content(exif, enum_exif_content, &m_rgpItems);
    m_pExifData = exif;
    // Searched in the original bytes, not in the converted block.
    m_storedNote = FindMakerNote(data, size);
  }
  UpdateExifFromMeta();
  // An uncalibrated photo from a camera is taken to be Adobe RGB: cameras mark Adobe RGB that
  // way (the colour space then lives in their own notes).
  if (m_ExifInfo.m_nColorSpace.value == kColorSpaceUncalibrated && m_ExifInfo.m_strMake.IsValid())
    m_ExifInfo.m_nColorSpace.value = 2;
  return exif != nullptr;
}

bool CMetaData::GetFileInfo(const wchar_t* path) { return SaveExifFromImg(wxString(path)); }

// Fills the record's file data from the picture at path; nothing is written to disk. False for
// anything but a regular file, for an unreadable size or for an unusable file time.
bool CMetaData::SaveExifFromImg(const wxString& path) {
  const wchar_t* wide = static_cast<const wchar_t*>(path.wc_str());
  struct stat st;
  if (stat(WideToUtf8(wide).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  EXIF_INFO& info = m_ExifInfo;
  // A size already known, for instance from the constructor, is kept and saves opening the
  // picture.
  if (!info.m_wWidth || !info.m_wHeight) {
    uint16_t height, width;
    if (!ReadImageSize(wide, &height, &width)) return false;
    info.m_wHeight = height;
    info.m_wWidth = width;
  }
  info.m_nFileSize = uint32_t(st.st_size);
  info.m_timeFile = LocalTimeFromFileTime(st.st_mtim);
  if (info.m_timeFile.wYear == 0) return false;
  sscpy(info.m_szName, 256, LastPathComponent(std::wstring(wide)).c_str());
  return true;
}

// Tries the cheap header readers for JPEG and PNG first; when they fail, the general decoder below
// gets its turn. The outputs are valid only on true.
bool CMetaData::ReadImageSize(const wchar_t* path, uint16_t* height, uint16_t* width) const {
  const std::string utf8 = WideToUtf8(path);
  const int type = CImageCodec::GetImageType(path);
  if (type == IMAGE_TYPE_JPEG && CxImageJPG::DecodeImageSize(utf8.c_str(), height, width)) return true;
  if (type == IMAGE_TYPE_PNG && CxImagePNG::DecodeImageSize(utf8.c_str(), height, width)) return true;
  const int format = CTarnholtImage8::GetFileType(path);
  if (format == CXIMAGE_FORMAT_UNKNOWN) return false;
  // With a limit of one pixel every decoder stops at the header and keeps the size it found
  // there, so no picture is decoded just to learn its size.
  CxImage image;
  image.SetDecodeLimits(1, 1);
  uint32_t w, h;
  // Loading succeeds outright only for a picture within the limit; a larger one fails but reports
  // itself oversized, and its header size is used.
  if (image.Load(utf8.c_str(), format)) {
    w = image.GetWidth();
    h = image.GetHeight();
  } else if (image.IsOversized()) {
    w = image.GetHeaderWidth();
    h = image.GetHeaderHeight();
  } else {
    return false;
  }
  // A zero side is refused, and a side above 65535 is clamped to fit the record: 70000 comes out
  // as 65535.
  if (!w || !h) return false;
  *width = uint16_t(std::min<uint32_t>(w, 0xFFFF));
  *height = uint16_t(std::min<uint32_t>(h, 0xFFFF));
  return true;
}

// Sorts the items and copies each known tag into the record, checking its size before reading it.
// Along the way it sums the space of the fields it counts into m_nEstimateSize.
void CMetaData::UpdateExifFromMeta() {
  std::stable_sort(m_rgpItems.begin(), m_rgpItems.end(), compareCMetaDataItem);
  EXIF_INFO& info = m_ExifInfo;
  uint64_t estimate = 0;
  for (const MetaDataItemPtr& item : m_rgpItems) {
    const unsigned char* v = item->GetData();
    const uint32_t size = item->m_nSize;
    // Cleared for unknown or unusable items and for some that are read but left out of the
    // estimate.
    bool counted = true;
    switch (item->m_nTag) {
      // The interoperability directory's tags 1 and 2 share their numbers with the GPS
      // references; only a compass letter is taken as one.
      case kTagGPSLatitudeRef:
        if (size >= 1 && (v[0] == 'N' || v[0] == 'S')) info.m_nLatitudeRef = v[0];
        else counted = false;
        break;
      case kTagGPSLatitude:
        // Both tests are needed: 24 bytes of text have a count of 24, and three shorts have the
        // right count but only 6 bytes.
        if (item->m_nCount == 3 && size >= 24)
          for (int i = 0; i < 3; ++i) info.m_Latitude[i] = ReadRational(v + 8 * i);
        else
          counted = false;
        break;
      case kTagGPSLongitudeRef:
        if (size >= 1 && (v[0] == 'E' || v[0] == 'W')) info.m_nLongitudeRef = v[0];
        else counted = false;
        break;
      case kTagGPSLongitude:
        if (item->m_nCount == 3 && size >= 24)
          for (int i = 0; i < 3; ++i) info.m_Longitude[i] = ReadRational(v + 8 * i);
        else
          counted = false;
        break;
      case kTagGPSAltitudeRef:
        if (size >= 1) info.m_nAltitudeRef = v[0];
        else counted = false;
        break;
      case kTagDescription: item->GetString(info.m_strDescription); break;
      case kTagMake: item->GetString(info.m_strMake); break;
      case kTagModel: item->GetString(info.m_strModel); break;
      case kTagSoftware: item->GetString(info.m_strSoftware); break;
      case kTagArtist: item->GetString(info.m_strArtist); break;
      case kTagCopyright: item->GetString(info.m_strCopyright); break;
      case kTagKeywords: item->GetString(info.m_strTags); break;
      case kTagOrientation:
        // Goes to m_nOrientation, outside the record, and does not count towards the estimate.
        if (size >= 2) m_nOrientation = GetLE16(v);
        counted = false;
        break;
      case kTagDateTime:
        info.m_timeModify = item->GetTime();
        counted = false;
        break;
      case kTagDateTimeOriginal: info.m_timeTaken = item->GetTime(); break;
      case kTagDateTimeDigitized: info.m_timeDigitized = item->GetTime(); break;
      case kTagGPSAltitude:
      case kTagExposureTime:
      case kTagFNumber:
      case kTagExposureBias:
      case kTagSubjectDistance:
      case kTagFocalLength:
      case kTagFlashEnergy: {
        if (size < 8) {
          counted = false;
          break;
        }
        const RATIONAL r = ReadRational(v);
        switch (item->m_nTag) {
          case kTagGPSAltitude: info.m_Altitude = r; break;
          case kTagExposureTime: info.m_ExposureTime = r; break;
          case kTagFNumber: info.m_FNumber = r; break;
          case kTagExposureBias: info.m_ExposureBias = r; break;
          case kTagSubjectDistance: info.m_SubjectDistance = r; break;
          case kTagFocalLength: info.m_FocalLength = r; break;
          // Only kTagFlashEnergy is left for this branch; it is stored but not counted.
          default:
            info.m_FlashEnergy = r;
            counted = false;
            break;
        }
        break;
      }
      case kTagExposureProgram:
      case kTagISOSpeedRatings:
      case kTagMeteringMode:
      case kTagLightSource:
      case kTagFlash:
      case kTagColorSpace: {
        if (size < 2) {
          counted = false;
          break;
        }
        const uint16_t s = GetLE16(v);
        switch (item->m_nTag) {
          case kTagExposureProgram: info.m_nExposureProgram.value = s; break;
          case kTagISOSpeedRatings: info.m_nISO.value = s; break;
          case kTagMeteringMode: info.m_nMeteringMode.value = s; break;
          case kTagLightSource: info.m_nLightSource.value = s; break;
          case kTagFlash: info.m_nFlash.value = s; break;
          default: info.m_nColorSpace.value = s == 0xFFFF ? kColorSpaceUncalibrated : s; break;
        }
        break;
      }
      // The direct tags sort first, so a file's own exposure time and f-number win.
      case kTagShutterSpeedValue:
        // A denominator of 0 means no exposure time has been stored. Tag 33434 has already been
        // handled when 37377 comes up, so the APEX value only fills a gap.
        if (!info.m_ExposureTime.denominator && size >= 8) info.m_ExposureTime = item->GetExposureTimeAPEX();
        else counted = false;
        break;
      case kTagApertureValue:
        if (!info.m_FNumber.denominator && size >= 8) info.m_FNumber = item->GetFNumberAPEX();
        else counted = false;
        break;
      case kTagMakerNote:
        // Tag 37500 sorts after the ISO tag 34855, so the note parser already sees the file's own
        // speed and supplies one only when none is set.
        ParseMakerNote(v, int32_t(std::min<uint32_t>(size, INT32_MAX)));
        counted = false;
        break;
      // Keeps the item itself, undecoded, instead of a string as for the other texts.
      case kTagUserComment: info.m_pUserComment = item; break;
      default: counted = false; break;
    }
    // Each counted field adds its bytes plus 12, the size of a TIFF directory entry: a 24-byte
    // latitude adds 36.
    if (counted) estimate += uint64_t(size) + 12;
  }
  m_nEstimateSize = uint32_t(std::min<uint64_t>(estimate, UINT32_MAX));
}

// Reads only the size, the times taken and digitized, exposure time, f-number and ISO. No items
// are built and m_pExifData stays null, so maker notes and colour space are not evaluated. A raw
// file just sets isRaw and returns true with nothing read.
bool CMetaData::QuickLoad(const wchar_t* path, bool& isRaw) {
  Free();
  isRaw = false;
  const int type = CImageCodec::GetImageType(path);
  if (type == IMAGE_TYPE_TGA) return SaveExifFromImg(wxString(path));
  if (type == IMAGE_TYPE_RAW) {
    isRaw = true;
    return true;
  }
  uint16_t height, width;
  if (!ReadImageSize(path, &height, &width)) return false;
  EXIF_INFO& info = m_ExifInfo;
  info.m_wHeight = height;
  info.m_wWidth = width;

  const CExifFileBlock block(path);
  ExifData* exif = ParseExifBlock(block.Data(), block.Size());
  // A picture without EXIF is still a success; its size is already in the record.
  if (!exif) return true;
  // The block is not converted here, so each number has to be read in this order.
  const ExifByteOrder order = exif_data_get_byte_order(exif);
  EntryTime(exif_data_get_entry(exif, EXIF_TAG_DATE_TIME_ORIGINAL), &info.m_timeTaken);
  EntryTime(exif_data_get_entry(exif, EXIF_TAG_DATE_TIME_DIGITIZED), &info.m_timeDigitized);
  EntryRational(exif_data_get_entry(exif, EXIF_TAG_EXPOSURE_TIME), order, &info.m_ExposureTime);
  RATIONAL apex;
  // The same preference as in UpdateExifFromMeta: the APEX entry is consulted only when the direct
  // one gave no denominator.
  if (!info.m_ExposureTime.denominator &&
      EntryRational(exif_data_get_entry(exif, EXIF_TAG_SHUTTER_SPEED_VALUE), order, &apex))
    info.m_ExposureTime = ExposureTimeFromAPEX(apex);
  EntryRational(exif_data_get_entry(exif, EXIF_TAG_FNUMBER), order, &info.m_FNumber);
  if (!info.m_FNumber.denominator &&
      EntryRational(exif_data_get_entry(exif, EXIF_TAG_APERTURE_VALUE), order, &apex))
    info.m_FNumber = FNumberFromAPEX(apex);
  const ExifEntry* iso = exif_data_get_entry(exif, EXIF_TAG_ISO_SPEED_RATINGS);
  if (iso && iso->data && iso->size >= 2 && iso->format == EXIF_FORMAT_SHORT)
    info.m_nISO.value = exif_get_short(iso->data, order);
  // Everything needed has been copied into the record by now; the entry pointers, iso included,
  // die with the block.
  exif_data_unref(exif);
  return true;
}
