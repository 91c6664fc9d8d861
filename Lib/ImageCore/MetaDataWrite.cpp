// Writing EXIF blocks into JPEG files (and the whole block into TIFF files): the record's fields, the edited fields into a file's own
// block, a file's whole block, and the program's keyword tag.
#include <cwchar>
#include <cwctype>
#include <string>

#include "ExifWriter.h"
#include "ImageCodec.h"
#include "MetaData.h"

namespace {

// The limits of the keyword list in the keyword tag, in characters.
constexpr size_t kMaxKeyword = 32;
// The length counts the blanks between keywords too. AddKeywordToList tests the sum before it
// builds the list: 250 characters plus a blank plus a 4-character keyword make 255 and pass, while
// a 5-character keyword makes 256 and is refused.
constexpr size_t kMaxKeywordList = 255;

// Like the three setters below, writes a set value or removes the tag, so a cleared field leaves
// no stale entry in a block read from a file. The pointer given to SetPropertyItem has to match
// the format: wide text for ASCII, a RATIONAL or a uint16_t for the numbers.
void SetText(ExifData* block, ExifTag tag, const VAR_STR& text) {
  if (text.IsValid())
    SetPropertyItem(block, tag, EXIF_FORMAT_ASCII, text.m_pStr, false, nullptr);
  else
    exif_remove_tag(block, tag);
}

// Only the denominator decides: 0/10, an exposure bias of zero for example, is a value and is
// written, while 10/0 removes the tag.
void SetRational(ExifData* block, ExifTag tag, const RATIONAL& value) {
  if (value.denominator)
    SetPropertyItem(block, tag, EXIF_FORMAT_RATIONAL, &value, false, nullptr);
  else
    exif_remove_tag(block, tag);
}

// Zero is a value and is written; only 0xFFFF removes the tag.
void SetShort(ExifData* block, ExifTag tag, const SHORTNUM& value) {
  if (value.IsSet())
    SetPropertyItem(block, tag, EXIF_FORMAT_SHORT, &value.value, false, nullptr);
  else
    exif_remove_tag(block, tag);
}

// Writes the form "2024:03:05 07:08:09"; the milliseconds and the day of the week are dropped.
void SetDate(ExifData* block, ExifTag tag, const _SYSTEMTIME& time) {
  if (!time.wYear) {
    exif_remove_tag(block, tag);
    return;
  }
  // Six 16-bit numbers of at most five digits and five separators need 35 characters and the
  // terminator, so even out-of-range fields fit.
  wchar_t text[64];
  std::swprintf(text, 64, L"%d:%02d:%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  SetPropertyItem(block, tag, EXIF_FORMAT_ASCII, text, false, nullptr);
}

bool IsBlank(wchar_t c) { return std::iswspace(wint_t(c)) != 0; }

// a is a word inside a longer list and ends after length characters, not at a zero; b is
// zero-terminated. The test of b[i] stops the loop at the end of a shorter b, and the last line
// refuses a longer one.
bool SameKeyword(const wchar_t* a, size_t length, const wchar_t* b) {
  for (size_t i = 0; i < length; ++i)
    if (!b[i] || std::towupper(wint_t(a[i])) != std::towupper(wint_t(b[i]))) return false;
  return b[length] == 0;
}

// Whole keywords, ignoring case: "sun" is not in "Beach Sunset".
bool ListHoldsKeyword(const wchar_t* list, const wchar_t* keyword) {
  for (const wchar_t* p = list; *p;) {
    while (*p && IsBlank(*p)) ++p;
    // Blanks at the end of the list leave start equal to p, an empty word that the length test
    // below skips.
    const wchar_t* start = p;
    while (*p && !IsBlank(*p)) ++p;
    if (p > start && SameKeyword(start, size_t(p - start), keyword)) return true;
  }
  return false;
}

}  // namespace

// False only for a null argument. The callers here pass a block fresh from exif_data_new.
bool CMetaData::SetExifToImage(const EXIF_INFO* pInfo, ExifData* pImage) {
  if (!pInfo || !pImage) return false;
  const EXIF_INFO& info = *pInfo;
  exif_data_set_option(pImage, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_data_type(pImage, EXIF_DATA_TYPE_COMPRESSED);
  // Set before the first field goes in: libexif converts the entries a block already holds when
  // its byte order changes.
  exif_data_set_byte_order(pImage, EXIF_BYTE_ORDER_INTEL);
  SetText(pImage, EXIF_TAG_MAKE, info.m_strMake);
  SetText(pImage, EXIF_TAG_SOFTWARE, info.m_strSoftware);
  SetText(pImage, EXIF_TAG_MODEL, info.m_strModel);
  SetText(pImage, EXIF_TAG_IMAGE_DESCRIPTION, info.m_strDescription);
  SetText(pImage, EXIF_TAG_ARTIST, info.m_strArtist);
  SetText(pImage, EXIF_TAG_COPYRIGHT, info.m_strCopyright);
  SetRational(pImage, EXIF_TAG_FNUMBER, info.m_FNumber);
  // The APEX forms would contradict an edited exposure time or f-number.
  exif_remove_tag(pImage, EXIF_TAG_APERTURE_VALUE);
  SetRational(pImage, EXIF_TAG_EXPOSURE_TIME, info.m_ExposureTime);
  exif_remove_tag(pImage, EXIF_TAG_SHUTTER_SPEED_VALUE);
  SetShort(pImage, EXIF_TAG_ISO_SPEED_RATINGS, info.m_nISO);
  SetShort(pImage, EXIF_TAG_EXPOSURE_PROGRAM, info.m_nExposureProgram);
  SetRational(pImage, EXIF_TAG_EXPOSURE_BIAS_VALUE, info.m_ExposureBias);
  SetShort(pImage, EXIF_TAG_METERING_MODE, info.m_nMeteringMode);
  SetShort(pImage, EXIF_TAG_FLASH, info.m_nFlash);
  SetRational(pImage, EXIF_TAG_FOCAL_LENGTH, info.m_FocalLength);
  SetRational(pImage, EXIF_TAG_SUBJECT_DISTANCE, info.m_SubjectDistance);
  SetText(pImage, kExifTagKeywords, info.m_strTags);
  SetDate(pImage, EXIF_TAG_DATE_TIME_DIGITIZED, info.m_timeDigitized);
  SetDate(pImage, EXIF_TAG_DATE_TIME_ORIGINAL, info.m_timeTaken);
  SetDate(pImage, EXIF_TAG_DATE_TIME, info.m_timeModify);
  // The record's own m_nColorSpace is not consulted. The value needs a variable because
  // SetPropertyItem takes an address.
  const uint16_t sRGB = 1;
  SetPropertyItem(pImage, EXIF_TAG_COLOR_SPACE, EXIF_FORMAT_SHORT, &sRGB, false, nullptr);
  return true;
}

// The file's present block is never read, which is why nothing of it survives. No maker note place
// is passed on, as the new block holds no maker note.
bool CMetaData::SaveExifToFile(const wchar_t* path, const EXIF_INFO& info) {
  if (!path || CImageCodec::GetImageType(path) != IMAGE_TYPE_JPEG) return false;
  ExifData* block = exif_data_new();
  if (!block) return false;
  SetExifToImage(&info, block);
  const bool written = WriteExifToJpeg(path, block);
  exif_data_unref(block);
  return written;
}

// Reads the stored block, changes the tags whose bits are in fields and writes the block back.
// Without a stored block fields plays no part: the whole record is written.
bool CMetaData::UpdateExifInFile(const wchar_t* path, const EXIF_INFO& info, uint32_t fields) {
  if (!path || CImageCodec::GetImageType(path) != IMAGE_TYPE_JPEG) return false;
  MakerNotePlace note;
  ExifData* block = ReadStoredExifBlock(path, &note);
  if (!block) {
    block = exif_data_new();
    if (!block) return false;
    SetExifToImage(&info, block);
  } else {
    // Must be set before the block is written, since libexif otherwise re-encodes a maker note it
    // knows while saving.
    exif_data_set_option(block, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    // Each row ties a field bit to its tag and to the record member that holds the value, so a new
    // editable text needs only a row here and its bit in EXIF_FIELD.
    const struct {
      uint32_t field;
      ExifTag tag;
      const VAR_STR EXIF_INFO::*text;
    } texts[] = {
        {FIELD_MAKE, EXIF_TAG_MAKE, &EXIF_INFO::m_strMake},
        {FIELD_MODEL, EXIF_TAG_MODEL, &EXIF_INFO::m_strModel},
        {FIELD_DESCRIPTION, EXIF_TAG_IMAGE_DESCRIPTION, &EXIF_INFO::m_strDescription},
        {FIELD_ARTIST, EXIF_TAG_ARTIST, &EXIF_INFO::m_strArtist},
        {FIELD_COPYRIGHT, EXIF_TAG_COPYRIGHT, &EXIF_INFO::m_strCopyright},
    };
    for (const auto& t : texts)
      if (fields & t.field) SetText(block, t.tag, info.*t.text);
    const struct {
      uint32_t field;
      ExifTag tag;
      const RATIONAL EXIF_INFO::*value;
      ExifTag apex;  // the other form of the value, which an edit would contradict
    } rationals[] = {
        {FIELD_FNUMBER, EXIF_TAG_FNUMBER, &EXIF_INFO::m_FNumber, EXIF_TAG_APERTURE_VALUE},
        {FIELD_EXPOSURE_TIME, EXIF_TAG_EXPOSURE_TIME, &EXIF_INFO::m_ExposureTime, EXIF_TAG_SHUTTER_SPEED_VALUE},
        {FIELD_EXPOSURE_BIAS, EXIF_TAG_EXPOSURE_BIAS_VALUE, &EXIF_INFO::m_ExposureBias, ExifTag(0)},
        {FIELD_FOCAL_LENGTH, EXIF_TAG_FOCAL_LENGTH, &EXIF_INFO::m_FocalLength, ExifTag(0)},
        {FIELD_SUBJECT_DISTANCE, EXIF_TAG_SUBJECT_DISTANCE, &EXIF_INFO::m_SubjectDistance, ExifTag(0)},
    };
    // Choosing FIELD_FNUMBER with 28/10 writes FNumber and drops ApertureValue; with a denominator
    // of 0 both tags go. When the bit is missing, both stay as stored.
    for (const auto& r : rationals) {
      if (!(fields & r.field)) continue;
      SetRational(block, r.tag, info.*r.value);
      if (r.apex) exif_remove_tag(block, r.apex);
    }
    const struct {
      uint32_t field;
      ExifTag tag;
      const SHORTNUM EXIF_INFO::*value;
    } shorts[] = {
        {FIELD_ISO, EXIF_TAG_ISO_SPEED_RATINGS, &EXIF_INFO::m_nISO},
        {FIELD_EXPOSURE_PROGRAM, EXIF_TAG_EXPOSURE_PROGRAM, &EXIF_INFO::m_nExposureProgram},
        {FIELD_METERING_MODE, EXIF_TAG_METERING_MODE, &EXIF_INFO::m_nMeteringMode},
        {FIELD_FLASH, EXIF_TAG_FLASH, &EXIF_INFO::m_nFlash},
    };
    for (const auto& n : shorts)
      if (fields & n.field) SetShort(block, n.tag, info.*n.value);
  }
  // note was filled while the block was read and tells the writer where the maker note lay. The
  // block is released whether or not the write succeeds.
  const bool written = WriteExifToJpeg(path, block, note);
  exif_data_unref(block);
  return written;
}

bool CMetaData::SaveAllMetaToFile(const wchar_t* path) {
  // Having nothing to write counts as success, so a caller may call this for any photo.
  if (!path || !m_pExifData) return true;
  const int type = CImageCodec::GetImageType(path);
  if (type == IMAGE_TYPE_TIFF) return WriteExifToTiff(path, m_pExifData);
  if (type != IMAGE_TYPE_JPEG) return true;
  // libexif rewrites the maker notes it knows when it saves (their version bytes and byte
  // order), which the cameras' own readers and ours then misread; the note goes back as read,
  // in a block of the byte order its numbers were written in.
  exif_data_set_option(m_pExifData, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  // The order is kept so that it can be put back below.
  const ExifByteOrder order = exif_data_get_byte_order(m_pExifData);
  const ExifByteOrder noteOrder = m_storedNote.bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
  // Changing the order converts the block's numbers. An Intel block with a Motorola maker note is
  // therefore written as Motorola; an offset of 0 means there is no note to follow, and the order
  // stays.
  if (m_storedNote.offset && noteOrder != order) exif_data_set_byte_order(m_pExifData, noteOrder);
  const bool written = WriteExifToJpeg(path, m_pExifData, m_storedNote);
  // Runs after a failed write too, so the block in memory ends in the order it had before.
  exif_data_set_byte_order(m_pExifData, order);
  return written;
}

// Neither list nor tag may point into *result, which is cleared before they are copied. A refused
// tag leaves *result untouched, whereas a list that is too long or already holds the keyword
// leaves it empty.
bool CMetaData::AddKeywordToList(const wchar_t* list, const wchar_t* tag, std::wstring* result) {
  if (!tag || !tag[0] || !result) return false;
  const size_t length = std::wcslen(tag);
  if (length > kMaxKeyword) return false;
  for (const wchar_t* p = tag; *p; ++p)
    if (IsBlank(*p)) return false;
  result->clear();
  if (list && list[0]) {
    if (std::wcslen(list) + 1 + length > kMaxKeywordList || ListHoldsKeyword(list, tag)) return false;
    *result = list;
    *result += L' ';
  }
  *result += tag;
  return true;
}

bool CMetaData::AddTagToFile(const wchar_t* path, const wchar_t* tag) {
  // FromFile supplies the current keyword list. The object should be fresh: a file without the
  // keyword tag would leave an earlier file's list in m_strTags, and that list would be written
  // into this one.
  if (!path || CImageCodec::GetImageType(path) != IMAGE_TYPE_JPEG || !FromFile(path)) return false;
  std::wstring list;
  return AddKeywordToList(m_ExifInfo.m_strTags.m_pStr, tag, &list) && WriteTagsToFile(path, list.c_str());
}

// An empty list is written as an empty text, and only a null one is refused.
bool CMetaData::WriteTagsToFile(const wchar_t* path, const wchar_t* list) {
  if (!path || !list || CImageCodec::GetImageType(path) != IMAGE_TYPE_JPEG) return false;
  // The file's own block, as stored, so that GPS, orientation, maker note, thumbnail and
  // colour space stay as they are. A file without one gets the block of its record: the
  // keywords and the sRGB that a JPEG without EXIF is taken to be.
  MakerNotePlace note;
  ExifData* block = ReadStoredExifBlock(path, &note);
  bool set;
  if (block) {
    exif_data_set_option(block, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    set = SetPropertyItem(block, kExifTagKeywords, EXIF_FORMAT_ASCII, list, false, nullptr);
  } else {
    block = exif_data_new();
    if (!block) return false;
    // The new list goes into a copy, so a failed write leaves m_ExifInfo with the keywords it had.
    EXIF_INFO record;
    record.Copy(m_ExifInfo);
    record.m_strTags = list;
    set = SetExifToImage(&record, block);
  }
  const bool written = set && WriteExifToJpeg(path, block, note);
  exif_data_unref(block);
  // Updated only after a successful write, so the record keeps matching the file.
  if (written) m_ExifInfo.m_strTags = list;
  return written;
}
