/*
 * Holds a picture as the bytes of its file plus a libexif block parsed from them, and serves size,
 * pixels, thumbnail and property items from the two. FromFile and FromStream both end in
 * FromBytes, which settles format, size and EXIF block. After that m_data stays as read: LockBits
 * decodes from it, while SetPropertyItem and RemovePropertyItem edit only the block and raise
 * m_bChanged. Save brings both together, writing the bytes as they are when nothing changed and
 * putting the block into them otherwise. The thumbnail's id is routed to the block's data and
 * size, other ids to the entries of the four item directories.
 */
#include "PlatformImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <libexif/exif-utils.h>

#include "CxFile.h"
#include "CxImage.h"
#include "CxImageJPG.h"
#include "ImageCodec.h"
#include "SafeFile.h"
#include "TarnholtImage.h"
#include "WideString.h"
#include "WorkFile.h"

namespace win {

namespace {

// The largest side a whole decode accepts, as everywhere in the program.
constexpr uint32_t kMaxDecodeSide = 20000;
// Nothing bigger is read as a picture: the platform's library refuses such files too.
constexpr std::streamoff kMaxFileSize = std::streamoff(1) << 30;
const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The directories whose entries are items; IFD 1 holds only the thumbnail's structure.
constexpr ExifIfd kItemIfds[] = {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY};

const ImageCodecInfo kEncoders[] = {
    {L"image/jpeg", CXIMAGE_FORMAT_JPG}, {L"image/png", CXIMAGE_FORMAT_PNG}, {L"image/tiff", CXIMAGE_FORMAT_TIF}};

bool PlatformReads(int format) {
  return format == CXIMAGE_FORMAT_BMP || format == CXIMAGE_FORMAT_GIF || format == CXIMAGE_FORMAT_JPG ||
         format == CXIMAGE_FORMAT_PNG || format == CXIMAGE_FORMAT_TIF;
}

// The size from the header alone: with a limit of one pixel every decoder stops there.
bool HeaderSize(CxFile* file, int format, uint32_t* width, uint32_t* height) {
  if (format == CXIMAGE_FORMAT_JPG) {
    unsigned short h = 0, w = 0;
    if (!CxImageJPG::DecodeImageSize(file, &h, &w)) return false;
    *width = w;
    *height = h;
    return true;
  }
  CxImage codec;
  codec.SetDecodeLimits(1, 1);
  // A picture of 1 by 1 passes the limit and is really decoded. A larger one fails with
  // IsOversized set, and its size then comes from the header fields; a failure of any other kind
  // refuses the picture.
  if (codec.Decode(file, format)) {
    *width = codec.GetWidth();
    *height = codec.GetHeight();
  } else if (codec.IsOversized()) {
    *width = codec.GetHeaderWidth();
    *height = codec.GetHeaderHeight();
  } else {
    return false;
  }
  return *width && *height;
}

// The EXIF block as the APP1 payload carries it: a JPEG's EXIF segment, or a TIFF file's own
// structure behind the segment's header. Empty when there is none.
std::vector<unsigned char> ExifPayload(const std::vector<unsigned char>& data, int format) {
  std::vector<unsigned char> payload;
  if (format == CXIMAGE_FORMAT_TIF) {
    // libexif reads no further than 64 KiB into a block: tags stored beyond are not seen.
    const size_t size = std::min<size_t>(data.size(), 0xFFFF);
    // libexif expects the six header bytes before the TIFF structure, so a TIFF file gets them put
    // in front. A file of 100000 bytes gives a payload of 6 + 65535 = 65541.
    payload.resize(sizeof(kExifHeader) + size);
    std::memcpy(payload.data(), kExifHeader, sizeof(kExifHeader));
    std::memcpy(payload.data() + sizeof(kExifHeader), data.data(), size);
  } else if (format == CXIMAGE_FORMAT_JPG) {
    FILE* stream = fmemopen(const_cast<unsigned char*>(data.data()), data.size(), "rb");
    bool found = false;
    // A read that fails half way may have left bytes in payload; clearing found makes sure they
    // are dropped below.
    if (stream && !ReadExifSegment(stream, &payload, &found)) found = false;
    if (stream) std::fclose(stream);
    if (!found) payload.clear();
  }
  return payload;
}

// An empty block that keeps what it is given: unknown tags stay, nothing mandatory is added,
// and known maker notes are not rewritten.
ExifData* NewBlock() {
  ExifData* exif = exif_data_new();
  if (!exif) return nullptr;
  exif_data_unset_option(exif, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(exif, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  return exif;
}

// A block with no entries still counts when it carries a thumbnail.
bool HasContent(const ExifData* exif) {
  for (ExifContent* ifd : exif->ifd)
    if (ifd && ifd->count) return true;
  return exif->data && exif->size;
}

// Searches the directories in the order of kItemIfds and returns the first match, the same order
// GetPropertyIdList uses, so a listed id and its value come from the same directory. Tags have 16
// bits; a larger id is refused before the cast.
ExifEntry* FindItemEntry(ExifData* exif, uint32_t id) {
  if (!exif || id > 0xFFFF) return nullptr;
  for (ExifIfd ifd : kItemIfds)
    if (ExifEntry* entry = exif->ifd[ifd] ? exif_content_get_entry(exif->ifd[ifd], ExifTag(id)) : nullptr) return entry;
  return nullptr;
}

// Numbers between the block's byte order and the items' little-endian one.
void ConvertNumbers(ExifFormat format, unsigned char* value, size_t size, ExifByteOrder from, ExifByteOrder to) {
  const unsigned component = exif_format_get_size(format);
  // Single bytes and text have no byte order. The test on component also keeps an unknown format,
  // whose size is 0, away from the division.
  if (from != to && component > 1) exif_array_set_byte_order(format, value, unsigned(size / component), from, to);
}

bool WriteBytes(const std::string& utf8Path, const unsigned char* data, size_t size) {
  CSafeFileWriter writer;
  return writer.Open(utf8Path) && writer.Write(data, size) && writer.Commit();
}

}  // namespace

// The comparison is exact, case included. The result points into the static table, so the caller
// must not free it.
const ImageCodecInfo* FindEncoder(const wchar_t* mimeType) {
  if (!mimeType) return nullptr;
  for (const ImageCodecInfo& encoder : kEncoders)
    if (std::wcscmp(encoder.MimeType, mimeType) == 0) return &encoder;
  return nullptr;
}

std::unique_ptr<CPlatformBitmap> CPlatformBitmap::FromFile(const wchar_t* path) {
  if (!path) return nullptr;
  std::ifstream in(WideToUtf8(path), std::ios::binary | std::ios::ate);
  // The file is opened at its end, so tellg gives its size; a failed open or tellg gives -1 and is
  // refused with the empty file. The limit is checked before the buffer is allocated.
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size <= 0 || size > kMaxFileSize || !in.seekg(0)) return nullptr;
  std::vector<unsigned char> data(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), size)) return nullptr;
  return FromBytes(std::move(data));
}

std::unique_ptr<CPlatformBitmap> CPlatformBitmap::FromStream(const unsigned char* data, size_t size) {
  if (!data || size == 0) return nullptr;
  return FromBytes(std::vector<unsigned char>(data, data + size));
}

std::unique_ptr<CPlatformBitmap> CPlatformBitmap::FromBytes(std::vector<unsigned char> data) {
  std::unique_ptr<CPlatformBitmap> bitmap(new CPlatformBitmap);
  bitmap->m_data = std::move(data);
  CxMemFile file(bitmap->m_data.data(), bitmap->m_data.size());
  bitmap->m_nFormat = ::CImageCodec::GetDataFormat(&file, CXIMAGE_FORMAT_UNKNOWN);
  if (!PlatformReads(bitmap->m_nFormat) || !HeaderSize(&file, bitmap->m_nFormat, &bitmap->m_nWidth, &bitmap->m_nHeight))
    return nullptr;
  const std::vector<unsigned char> payload = ExifPayload(bitmap->m_data, bitmap->m_nFormat);
  if (payload.empty()) return bitmap;
  ExifData* exif = NewBlock();
  if (!exif) return nullptr;
  // The load reports no result: data that libexif cannot parse shows only as a block without
  // content, and the picture then opens as one without EXIF.
  exif_data_load_data(exif, payload.data(), unsigned(payload.size()));
  if (!HasContent(exif)) {
    exif_data_unref(exif);
    return bitmap;
  }
  bitmap->m_pExif = exif;
  // The place is noted from the payload as read, because Save passes it to KeepMakerNote together
  // with the newly built payload.
  bitmap->m_note = FindMakerNote(payload.data(), payload.size());
  return bitmap;
}

CPlatformBitmap::~CPlatformBitmap() {
  if (m_pExif) exif_data_unref(m_pExif);
}

// A new block is little-endian like the items, so their numbers go in without swapping. Making it
// does not raise m_bChanged: if the item is then refused, a JPEG, PNG or TIFF save still writes
// the original bytes.
ExifData* CPlatformBitmap::Block() {
  if (!m_pExif) {
    m_pExif = NewBlock();
    if (m_pExif) {
      exif_data_set_byte_order(m_pExif, EXIF_BYTE_ORDER_INTEL);
      exif_data_set_data_type(m_pExif, EXIF_DATA_TYPE_COMPRESSED);
    }
  }
  return m_pExif;
}

bool CPlatformBitmap::LockBits(CTarnholtImage8* image) const {
  if (!image) return false;
  CxImage codec;
  codec.SetDecodeLimits(kMaxDecodeSide, uint64_t(kMaxDecodeSide) * kMaxDecodeSide);
  CxMemFile file(m_data.data(), m_data.size());
  // Nothing is cached, so each call decodes the whole picture again.
  if (!codec.Decode(&file, m_nFormat) || !image->ImgToBmp(&codec)) return false;
  // 32-bit RGB has no alpha: the fourth byte of every pixel is opaque.
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) image->m_pBuffer[i].a = 255;
  return true;
}

bool CPlatformBitmap::GetThumbnailImage(unsigned size, CTarnholtImage8* thumb) const {
  if (!m_pExif || !m_pExif->data || !m_pExif->size) return false;
  CTarnholtImage8 embedded;
  return ::CImageCodec::DecodeJpegMem(m_pExif->data, m_pExif->size, &embedded) &&
         ::CImageCodec::BmpToThumb(&embedded, thumb, size);
}

std::vector<uint32_t> CPlatformBitmap::GetPropertyIdList() const {
  std::vector<uint32_t> ids;
  if (!m_pExif) return ids;
  for (ExifIfd ifd : kItemIfds) {
    const ExifContent* content = m_pExif->ifd[ifd];
    for (unsigned i = 0; content && i < content->count; ++i) {
      const uint32_t id = content->entries[i]->tag;
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  if (m_pExif->data && m_pExif->size) ids.push_back(PropertyTagThumbnailData);
  return ids;
}

size_t CPlatformBitmap::GetPropertyItemSize(uint32_t id) const {
  if (id == PropertyTagThumbnailData) return m_pExif && m_pExif->data ? m_pExif->size : 0;
  const ExifEntry* entry = FindItemEntry(m_pExif, id);
  // An entry without data counts as absent. GetPropertyItem relies on this: a size above 0 means
  // there is an entry with data to copy.
  return entry && entry->data ? entry->size : 0;
}

bool CPlatformBitmap::GetPropertyItem(uint32_t id, size_t bufferSize, PropertyItem* item) const {
  const size_t size = GetPropertyItemSize(id);
  if (!item || !size || size > bufferSize) return false;
  item->id = id;
  if (id == PropertyTagThumbnailData) {
    item->type = EXIF_FORMAT_BYTE;
    item->value.assign(m_pExif->data, m_pExif->data + size);
    return true;
  }
  const ExifEntry* entry = FindItemEntry(m_pExif, id);
  item->type = uint16_t(entry->format);
  item->value.assign(entry->data, entry->data + size);
  // Only the copy is converted; the block keeps its own order. An orientation of 1 in a big-endian
  // block is stored as 00 01 and handed out as 01 00.
  ConvertNumbers(entry->format, item->value.data(), size, exif_data_get_byte_order(m_pExif), EXIF_BYTE_ORDER_INTEL);
  return true;
}

bool CPlatformBitmap::SetPropertyItem(const PropertyItem& item) {
  ExifData* exif = Block();
  if (!exif || item.value.empty() || item.value.size() > 0xFFFFFFFFu) return false;
  const size_t size = item.value.size();
  if (item.id == PropertyTagThumbnailData) {
    // The block's data is released with free, here and by libexif with its default allocator, so
    // the copy has to come from malloc. The old thumbnail is freed only once the new one is ready.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size));
    if (!copy) return false;
    std::memcpy(copy, item.value.data(), size);
    std::free(exif->data);
    exif->data = copy;
    exif->size = unsigned(size);
    m_bChanged = true;
    return true;
  }
  const ExifFormat format = ExifFormat(item.type);
  const unsigned component = exif_format_get_size(format);
  // An unknown type has component size 0 and is refused. A SHORT takes 2 bytes, so a value of 3
  // bytes is refused and one of 4 bytes holds two numbers.
  if (!component || size % component || item.id > 0xFFFF) return false;
  // An entry already there keeps its place, also when libexif's table does not know its tag.
  ExifEntry* entry = FindItemEntry(exif, item.id);
  // A value of the same type and size is overwritten in place; any other needs an entry with a
  // buffer of the new size.
  if (!entry || entry->format != format || entry->size != size || !entry->data)
    entry = create_tag(exif, ExifTag(item.id), format, unsigned(size));
  if (!entry) return false;
  std::memcpy(entry->data, item.value.data(), size);
  // Three RATIONAL numbers of 8 bytes each make 24 bytes, so components becomes 3.
  entry->components = size / component;
  ConvertNumbers(format, entry->data, size, EXIF_BYTE_ORDER_INTEL, exif_data_get_byte_order(exif));
  m_bChanged = true;
  return true;
}

bool CPlatformBitmap::RemovePropertyItem(uint32_t id) {
  if (!m_pExif) return false;
  bool removed;
  if (id == PropertyTagThumbnailData) {
    removed = m_pExif->data != nullptr;
    // Pointer and size are cleared together, since the other methods test both to tell whether
    // there is a thumbnail.
    std::free(m_pExif->data);
    m_pExif->data = nullptr;
    m_pExif->size = 0;
  } else {
    removed = id <= 0xFFFF && exif_remove_tag(m_pExif, ExifTag(id));
  }
  // An earlier change stays recorded even when this removal finds nothing.
  m_bChanged = m_bChanged || removed;
  return removed;
}

bool CPlatformBitmap::Save(const wchar_t* path, const ImageCodecInfo* encoder, uint32_t transformation) const {
  // The pixels are never encoded again, so the encoder has to be of the picture's own format.
  if (!path || !encoder || encoder->format != m_nFormat) return false;
  if (m_nFormat == CXIMAGE_FORMAT_PNG || m_nFormat == CXIMAGE_FORMAT_TIF) {
    // The file's own bytes, then the items in the format's place for them, into a work file
    // that replaces the picture once both are in.
    if (transformation) return false;
    return WriteThroughWorkFile(path, [&](const wchar_t* work) {
      if (!WriteBytes(WideToUtf8(work), m_data.data(), m_data.size())) return false;
      if (!m_bChanged || !m_pExif) return true;
      return m_nFormat == CXIMAGE_FORMAT_PNG ? WriteExifToPng(work, m_pExif) : WriteExifToTiff(work, m_pExif);
    });
  }
  if (m_nFormat != CXIMAGE_FORMAT_JPG) return false;
  if (transformation &&
      (transformation < EncoderValueTransformRotate90 || transformation > EncoderValueTransformRotate270))
    return false;
  std::vector<unsigned char> payload;
  if (m_bChanged && m_pExif) {
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(m_pExif, &bytes, &size);
    payload.assign(bytes, bytes + (bytes ? size : 0));
    std::free(bytes);
    // This must fail before anything is written: in the code below an empty payload means that
    // nothing changed, and the original bytes would go out without the edits.
    if (payload.empty() || payload.size() > kMaxExifSegmentPayload || !KeepMakerNote(payload, m_note)) return false;
  }
  // The picture as it is written: its own bytes, or its scans under the rebuilt segment.
  const auto write = [&](const std::string& utf8Path) {
    if (payload.empty()) return WriteBytes(utf8Path, m_data.data(), m_data.size());
    FILE* in = fmemopen(const_cast<unsigned char*>(m_data.data()), m_data.size(), "rb");
    if (!in) return false;
    CSafeFileWriter writer;
    const bool spliced =
        writer.Open(utf8Path) && SpliceExifSegment(in, payload.data(), payload.size(), writer.Stream());
    std::fclose(in);
    // Commit comes only after a complete splice, so a failed one is never committed.
    return spliced && writer.Commit();
  };
  if (!transformation) return write(WideToUtf8(path));
  // The turn works on a private copy, so that the photo is replaced once, by the finished file.
  return WriteThroughWorkFile(path, [&](const wchar_t* work) {
    // The items go in first, so the transform works on a file that already has the new EXIF
    // segment. The turn's number is counted from 1: 13 for 90 degrees becomes 1, 14 becomes 2 and
    // 15 becomes 3.
    return write(WideToUtf8(work)) &&
           ::CImageCodec::LosslessJPGTransform(work, transformation - EncoderValueTransformRotate90 + 1);
  });
}

}  // namespace win
