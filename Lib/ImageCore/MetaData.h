#pragma once
// The metadata of one photo file: the raw EXIF items worth keeping, in ascending tag order, and
// the decoded record that the album, the dialogs, the thumbnail loaders and the writers use.
// No lock: every thread reads into objects of its own.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <libexif/exif-data.h>
#include <wx/sharedptr.h>

#include "ExifWriter.h"
#include "VarStr.h"

class CRecordReader;
class CRecordWriter;
class wxFFile;
class wxString;

// A fraction of two signed 32-bit numbers; a denominator of 0 means not set.
struct RATIONAL {
  int32_t numerator = 0;
  int32_t denominator = 0;

  double GetDouble() const { return denominator ? double(numerator) / denominator : 0.0; }
  // Ten-thousandths: x × 10000 + 0.5 truncated toward zero, clamped to the 32-bit range.
  void SetDouble(double x);
  // The display form of an exposure time: a fraction below 1 that lies within 0.01 of 1/k in
  // its reciprocal becomes 1/k (10/2500 becomes 1/250); anything else stays as it is.
  void Optimize();
};
static_assert(sizeof(RATIONAL) == 8);

// One 16-bit EXIF value; 0xFFFF (-1) means not set. ISO speeds above 32767 are common, so the
// value is kept unsigned.
struct SHORTNUM {
  static constexpr uint16_t kNotSet = 0xFFFF;
  uint16_t value = kNotSet;

  bool IsSet() const { return value != kNotSet; }
};
static_assert(sizeof(SHORTNUM) == 2);

// A calendar time; a year of 0 means not set.
struct _SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;  // 1-12
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(_SYSTEMTIME) == 16);

// Value types of the items (there is no type 3).
enum {
  MDT_UNDEFINED = 0,  // raw bytes
  MDT_SHORT = 1,      // unsigned 16-bit values
  MDT_LONG = 2,       // 32-bit values
  MDT_RATIONAL = 4,   // numerator/denominator pairs of 32-bit values
  MDT_ASCII = 5,      // text
};

// One raw EXIF entry: its tag, the EXIF format it came in and its value bytes, multi-byte
// numbers little-endian. Values of 255 bytes or more live on the heap; every value is followed
// by a zero byte, so a text value can be read as a C string.
class CMetaDataItem {
 public:
  CMetaDataItem() = default;
  ~CMetaDataItem() { Free(); }
  CMetaDataItem(const CMetaDataItem&) = delete;
  CMetaDataItem& operator=(const CMetaDataItem&) = delete;

  // m_nType must be set first: the component count follows from it. False (and no value) when
  // the heap storage cannot be allocated.
  bool SetValue(const void* data, uint32_t size);
  unsigned char* GetData() { return m_pData ? m_pData : m_Data; }
  const unsigned char* GetData() const { return m_pData ? m_pData : m_Data; }
  // The value as an EXIF date; all zero unless the item is a text.
  _SYSTEMTIME GetTime() const;
  // out becomes the value's text (UTF-8, or Latin-1 where it is not valid UTF-8); returns it.
  const wchar_t* GetString(VAR_STR& out) const;
  RATIONAL GetExposureTimeAPEX() const;
  RATIONAL GetFNumberAPEX() const;
  void Free();

  unsigned char m_Data[256];
  unsigned char* m_pData = nullptr;
  uint32_t m_nTag = 0;
  uint32_t m_nType = MDT_UNDEFINED;
  uint16_t m_wFormat = 0;  // EXIF format code: 1 BYTE ... 12 DOUBLE
  uint32_t m_nCount = 0;
  uint32_t m_nSize = 0;
};

using MetaDataItemPtr = wxSharedPtr<CMetaDataItem>;

// The tags that never become items: image structure the program writes itself.
extern const uint16_t g_IgnoreExifID[22];

class CMetaData {
 public:
  struct EXIF_INFO {
    EXIF_INFO();
    // Every field of other except the user comment, which is cleared.
    void Copy(const EXIF_INFO& other);

    uint16_t m_wWidth;  // 0 = unknown
    uint16_t m_wHeight;
    uint32_t m_nFileSize;    // low 32 bits
    _SYSTEMTIME m_timeFile;  // modification time, local, all eight fields
    wchar_t m_szName[256];   // file name without folder
    _SYSTEMTIME m_timeModify;
    VAR_STR m_strDescription;
    VAR_STR m_strMake;
    VAR_STR m_strModel;
    VAR_STR m_strSoftware;
    VAR_STR m_strArtist;
    VAR_STR m_strCopyright;
    VAR_STR m_strTags;       // keywords separated by blanks
    SHORTNUM m_nColorSpace;  // 1 sRGB, 2 Adobe RGB, 0xFFFE uncalibrated
    MetaDataItemPtr m_pUserComment;
    _SYSTEMTIME m_timeTaken;
    _SYSTEMTIME m_timeDigitized;
    RATIONAL m_FNumber;
    RATIONAL m_ExposureTime;  // seconds
    SHORTNUM m_nExposureProgram;
    SHORTNUM m_nISO;
    RATIONAL m_ExposureBias;  // signed
    RATIONAL m_SubjectDistance;
    SHORTNUM m_nMeteringMode;
    SHORTNUM m_nLightSource;
    SHORTNUM m_nFlash;
    RATIONAL m_FocalLength;
    RATIONAL m_FlashEnergy;
    // The GPS references are read only when their positions are set.
    uint32_t m_nLatitudeRef;  // 'N' or 'S'
    RATIONAL m_Latitude[3];   // degrees, minutes, seconds
    uint32_t m_nLongitudeRef;  // 'E' or 'W'
    RATIONAL m_Longitude[3];
    uint32_t m_nAltitudeRef;  // 0 above, 1 below sea level
    RATIONAL m_Altitude;      // metres
  };

  static constexpr uint16_t kColorSpaceUncalibrated = 0xFFFE;

  // The record's fields a user edits, as bits for UpdateExifInFile.
  enum EXIF_FIELD : uint32_t {
    FIELD_MAKE = 1u << 0,
    FIELD_MODEL = 1u << 1,
    FIELD_DESCRIPTION = 1u << 2,
    FIELD_ARTIST = 1u << 3,
    FIELD_COPYRIGHT = 1u << 4,
    FIELD_FNUMBER = 1u << 5,
    FIELD_EXPOSURE_TIME = 1u << 6,
    FIELD_ISO = 1u << 7,
    FIELD_EXPOSURE_PROGRAM = 1u << 8,
    FIELD_EXPOSURE_BIAS = 1u << 9,
    FIELD_METERING_MODE = 1u << 10,
    FIELD_FLASH = 1u << 11,
    FIELD_FOCAL_LENGTH = 1u << 12,
    FIELD_SUBJECT_DISTANCE = 1u << 13,
  };

  CMetaData(uint16_t height = 0, uint16_t width = 0);
  ~CMetaData() { Free(); }
  CMetaData(const CMetaData&) = delete;
  CMetaData& operator=(const CMetaData&) = delete;

  // Empties the item list and drops the EXIF block; m_ExifInfo stays as it is.
  void Free();

  // Reads a photo file's metadata. True when the file was read, also when it has no EXIF
  // block; false for a missing or unreadable file. Fields whose tags the file lacks keep their
  // values, so read each file into a fresh object.
  bool FromFile(const wchar_t* path);
  // Reads an EXIF block (the APP1 payload from "Exif\0\0" on, or a JPEG stream holding one)
  // into the item list and m_pExifData, then maps it into m_ExifInfo. False, with no items and
  // no block, when libexif finds nothing in it.
  bool FromExifBlock(const unsigned char* data, size_t size);
  // The file facts of m_ExifInfo: size when unknown, file size, modification time and name.
  // False, with the record untouched, for a missing file or one whose size cannot be read.
  bool GetFileInfo(const wchar_t* path);
  bool SaveExifFromImg(const wxString& path);
  // Only the size, the two capture dates, exposure time, f-number and ISO speed, with one
  // header probe and one EXIF parse. isRaw reports a RAW file, of which nothing is read.
  bool QuickLoad(const wchar_t* path, bool& isRaw);

  // Sorts the items by tag and maps them into m_ExifInfo and m_nEstimateSize.
  void UpdateExifFromMeta();
  // Looks for the ISO speed in a camera maker's note; sets m_ExifInfo.m_nISO only while it is
  // not set.
  void ParseMakerNote(const unsigned char* data, int32_t size);

  // Project files keep the item list as a run of metadata records that reaches the end of the
  // file (MetaRecord.h). Saving writes at the position and fails on any failed write; loading
  // replaces the list with the records from the position to the end and rebuilds m_ExifInfo
  // (the file facts keep their values). A damaged or truncated record ends the load, which
  // keeps the items before it and still succeeds.
  bool Serialize(wxFFile* file, bool load);
  bool SaveRecords(CRecordWriter* out) const;
  bool LoadRecords(CRecordReader* in);
  // What the metadata will add to a JPEG file: option 0 none, 1 the record's fields, 2 the
  // whole block.
  uint32_t GetEstimateMetaSizeInFile(int option) const;

  // Writes the record's fields into an empty libexif block: the texts, the keyword tag and
  // DateTime in IFD 0, the exposure tags, the two capture dates and ColorSpace 1 (the program
  // writes sRGB files) in the EXIF directory; a field that is not set removes its tag.
  static bool SetExifToImage(const EXIF_INFO* pInfo, ExifData* pImage);
  // Replaces the EXIF block of a JPEG file by one built from info: everything the record does
  // not hold (GPS, orientation, maker note, thumbnail) is gone afterwards, while every other
  // segment of the file stays byte for byte. False for other file types, an unreadable file or
  // a failed write, which leaves the file as it was.
  static bool SaveExifToFile(const wchar_t* path, const EXIF_INFO& info);
  // Writes the chosen fields of info into a JPEG file's own EXIF block and leaves every other
  // tag of it (GPS, orientation, maker note, thumbnail, the unedited fields) as it was; a field
  // that is not set removes its tag. A file without a readable block gets a block of the
  // record. False for other file types, an unreadable file or a failed write, which leaves the
  // file as it was.
  static bool UpdateExifInFile(const wchar_t* path, const EXIF_INFO& info, uint32_t fields);
  // Writes this object's whole EXIF block (the source file's, or the one made for a RAW photo)
  // into a JPEG or TIFF file. True without writing for other file types and when there is no
  // block.
  bool SaveAllMetaToFile(const wchar_t* path);
  // Reads a JPEG file and appends one keyword to the keyword tag of its own EXIF block; every
  // other tag of the block stays. False for other file types, an unreadable file, an empty
  // keyword, one longer than 32 characters or holding white space, a list that would grow
  // beyond 255 characters, a keyword the list already holds (ignoring case) and a failed write.
  bool AddTagToFile(const wchar_t* path, const wchar_t* tag);
  // list (null or empty: none yet) with tag added after one blank. False for an empty tag, one
  // longer than 32 characters or holding white space, a list that would grow beyond 255
  // characters and a tag the list holds already as a whole word, ignoring case.
  static bool AddKeywordToList(const wchar_t* list, const wchar_t* tag, std::wstring* result);
  // Puts a keyword list (an empty one too) into the keyword tag of a JPEG file's own EXIF
  // block and leaves every other tag of it as it was. A file without a readable block gets a
  // block of this object's record, which must have been read from the same file. False for
  // other file types or a failed write, which leaves the file as it was.
  bool WriteTagsToFile(const wchar_t* path, const wchar_t* list);

  EXIF_INFO m_ExifInfo;
  std::vector<MetaDataItemPtr> m_rgpItems;
  ExifData* m_pExifData = nullptr;  // owned; null when the file had none
  uint32_t m_nEstimateSize = 0;     // bytes of the items mapped into m_ExifInfo
  uint16_t m_nOrientation = 0;      // EXIF orientation 1-8, 0 when absent

 private:
  bool ReadImageSize(const wchar_t* path, uint16_t* height, uint16_t* width) const;
  // RAW photos are read by the RAW developer, which fills m_ExifInfo and builds the block that
  // is written back with the photo.
  bool FromRawFile(const wchar_t* path);
  // A file's EXIF block as stored: its own byte order, unknown tags kept, nothing added. Null
  // when there is none. The caller unrefs it.
  static ExifData* ReadStoredExifBlock(const wchar_t* path, MakerNotePlace* note);

  MakerNotePlace m_storedNote;  // where m_pExifData's maker note lay in the block it was read from
};

// The visitors of the EXIF reader; their user argument is the item list.
void enum_exif_content(ExifContent* content, void* items);
void get_exif_entry(ExifEntry* entry, void* items);
// An EXIF date "year:month:day hour:minute:second"; all zero when a field is out of range.
_SYSTEMTIME GetTimeFromString(const char* text);
// A file-system time as local time, down to the millisecond; all zero when it cannot be
// converted.
_SYSTEMTIME LocalTimeFromFileTime(const timespec& time);
// APEX values (8-byte rationals as stored, little-endian) to seconds and f-numbers.
RATIONAL GetExposureTimeAPEX(const void* value);
RATIONAL GetFNumberAPEX(const void* value);
bool compareCMetaDataItem(const MetaDataItemPtr& a, const MetaDataItemPtr& b);
