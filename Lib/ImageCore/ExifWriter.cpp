#include "ExifWriter.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include "SafeFile.h"
#include "WideString.h"

namespace {

constexpr int kMarkerSOI = 0xD8;
constexpr int kMarkerEOI = 0xD9;
constexpr int kMarkerSOS = 0xDA;
constexpr int kMarkerAPP1 = 0xE1;
const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

ExifEntry* FindEntry(ExifData* data, ExifTag tag) {
  for (ExifContent* ifd : data->ifd)
    if (ExifEntry* entry = ifd ? exif_content_get_entry(ifd, tag) : nullptr) return entry;
  return nullptr;
}

// A new entry of size bytes in the directory; the directory keeps the only reference.
ExifEntry* AddEntry(ExifContent* ifd, ExifTag tag, ExifFormat format, unsigned int size) {
  ExifMem* mem = exif_mem_new_default();
  if (!mem) return nullptr;
  ExifEntry* entry = exif_entry_new_mem(mem);
  void* buffer = entry && size ? exif_mem_alloc(mem, size) : nullptr;
  exif_mem_unref(mem);
  if (!entry || (size && !buffer)) {
    if (entry) exif_entry_unref(entry);
    return nullptr;
  }
  entry->tag = tag;
  entry->format = format;
  entry->components = size / std::max(1u, unsigned(exif_format_get_size(format)));
  entry->data = static_cast<unsigned char*>(buffer);
  entry->size = size;
  exif_content_add_entry(ifd, entry);
  exif_entry_unref(entry);
  return entry;
}

// Copies count bytes (all that is left when count is negative); false on a read or write
// failure or when fewer than count bytes are left.
bool CopyBytes(FILE* in, FILE* out, off_t count) {
  char buffer[65536];
  while (count != 0) {
    const size_t want = count < 0 ? sizeof(buffer) : size_t(std::min<off_t>(count, sizeof(buffer)));
    const size_t got = std::fread(buffer, 1, want, in);
    if (got && std::fwrite(buffer, 1, got, out) != got) return false;
    if (count > 0) count -= off_t(got);
    if (got < want) return !std::ferror(in) && count <= 0;
  }
  return true;
}

}  // namespace

int NextJpegMarker(FILE* in, off_t* at) {
  int c;
  do {
    // Stray bytes before a marker are skipped, as libjpeg does (with a warning).
    while ((c = std::getc(in)) != EOF && c != 0xFF) {
    }
    if (c == EOF) return -1;
    *at = ftello(in) - 1;
    while ((c = std::getc(in)) == 0xFF) {
    }
    if (c == EOF) return -1;
    // 0xFF 0x00 is a stuffed byte of entropy data, not a marker.
  } while (c == 0);
  return c;
}

bool FindExifSegment(FILE* in, off_t* start, off_t* end) {
  unsigned char soi[2];
  if (std::fread(soi, 1, 2, in) != 2 || soi[0] != 0xFF || soi[1] != kMarkerSOI) return false;
  *start = *end = -1;
  for (;;) {
    off_t at;
    const int marker = NextJpegMarker(in, &at);
    if (marker < 0 || marker == kMarkerSOI) return false;
    if (marker == kMarkerSOS || marker == kMarkerEOI) return true;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length field
    unsigned char field[2];
    if (std::fread(field, 1, 2, in) != 2) return false;
    const unsigned length = unsigned(field[0]) << 8 | field[1];
    if (length < 2) return false;
    off_t body = off_t(length - 2);
    if (marker == kMarkerAPP1 && *start < 0 && body >= off_t(sizeof(kExifHeader))) {
      unsigned char head[sizeof(kExifHeader)];
      if (std::fread(head, 1, sizeof(head), in) != sizeof(head)) return false;
      body -= off_t(sizeof(head));
      if (std::memcmp(head, kExifHeader, sizeof(head)) == 0) {
        *start = at;
        *end = ftello(in) + body;
      }
    }
    // Seeking past the end succeeds; the next marker read then finds the stream cut short.
    if (fseeko(in, body, SEEK_CUR) != 0) return false;
  }
}

bool ReadExifSegment(FILE* in, std::vector<unsigned char>* payload, bool* found) {
  off_t start = -1, end = -1;
  *found = false;
  if (fseeko(in, 0, SEEK_SET) != 0 || !FindExifSegment(in, &start, &end)) return false;
  if (start < 0) return true;
  // Past the marker and the length field.
  payload->resize(size_t(end - start - 4));
  *found = fseeko(in, start + 4, SEEK_SET) == 0 &&
           std::fread(payload->data(), 1, payload->size(), in) == payload->size();
  return *found;
}

int getExifIfdByTag(ExifTag tag) {
  if (tag == kExifTagKeywords) return EXIF_IFD_0;
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
    const ExifSupportLevel level =
        exif_tag_get_support_level_in_ifd(tag, ExifIfd(ifd), EXIF_DATA_TYPE_UNCOMPRESSED_CHUNKY);
    if (level != EXIF_SUPPORT_LEVEL_MANDATORY && level != EXIF_SUPPORT_LEVEL_OPTIONAL) continue;
    bool alike = true;
    for (int type = 0; type < EXIF_DATA_TYPE_COUNT; ++type)
      alike = alike && exif_tag_get_support_level_in_ifd(tag, ExifIfd(ifd), ExifDataType(type)) == level;
    if (alike) return ifd;
  }
  return EXIF_IFD_COUNT;
}

ExifEntry* create_tag(ExifData* data, ExifTag tag, ExifFormat format, unsigned int size) {
  const int ifd = getExifIfdByTag(tag);
  if (!data || ifd == EXIF_IFD_COUNT) return nullptr;
  if (ExifEntry* entry = FindEntry(data, tag)) {
    if (entry->format == format && entry->size == size && (entry->data || !size)) return entry;
    // A shorter or longer value would not fit the old entry's buffer.
    ExifContent* parent = entry->parent;
    exif_content_remove_entry(parent, entry);
    return AddEntry(parent, tag, format, size);
  }
  return data->ifd[ifd] ? AddEntry(data->ifd[ifd], tag, format, size) : nullptr;
}

ExifEntry* init_tag(ExifData* data, ExifTag tag) {
  const int ifd = getExifIfdByTag(tag);
  if (!data || ifd == EXIF_IFD_COUNT) return nullptr;
  if (ExifEntry* entry = FindEntry(data, tag)) return entry;
  if (!data->ifd[ifd]) return nullptr;
  ExifEntry* entry = exif_entry_new();
  if (!entry) return nullptr;
  // libexif's defaults depend on the directory and the block's byte order, so the entry is
  // placed before it is initialised.
  exif_content_add_entry(data->ifd[ifd], entry);
  exif_entry_initialize(entry, tag);
  exif_entry_unref(entry);
  return entry;
}

bool exif_remove_tag(ExifData* pExifData, ExifTag tag) {
  if (!pExifData) return false;
  bool removed = false;
  for (ExifContent* ifd : pExifData->ifd) {
    while (ExifEntry* entry = ifd ? exif_content_get_entry(ifd, tag) : nullptr) {
      exif_content_remove_entry(ifd, entry);
      removed = true;
    }
  }
  return removed;
}

bool SetPropertyItem(ExifData* data, ExifTag tag, ExifFormat format, const void* value, bool force, void* out) {
  (void)out;
  if (!data) return false;
  if (format == EXIF_FORMAT_ASCII && !force) {
    const std::string text = value ? WideToUtf8(static_cast<const wchar_t*>(value)) : std::string();
    ExifEntry* entry = create_tag(data, tag, EXIF_FORMAT_ASCII, unsigned(text.size() + 1));
    if (!entry) return false;
    std::memcpy(entry->data, text.c_str(), text.size() + 1);
    return true;
  }
  ExifEntry* entry = init_tag(data, tag);
  if (!entry || !entry->data || !value) return false;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  switch (format) {
    case EXIF_FORMAT_SHORT:
    case EXIF_FORMAT_SSHORT:
      if (entry->size < 2) return false;
      exif_set_short(entry->data, order, *static_cast<const uint16_t*>(value));
      break;
    case EXIF_FORMAT_LONG:
    case EXIF_FORMAT_SLONG:
      if (entry->size < 4) return false;
      exif_set_long(entry->data, order, *static_cast<const uint32_t*>(value));
      break;
    case EXIF_FORMAT_RATIONAL:
    case EXIF_FORMAT_SRATIONAL: {
      if (entry->size < 8) return false;
      const int32_t* pair = static_cast<const int32_t*>(value);
      exif_set_long(entry->data, order, uint32_t(pair[0]));
      exif_set_long(entry->data + 4, order, uint32_t(pair[1]));
      break;
    }
    default:
      std::memcpy(entry->data, value, entry->size);
      exif_entry_fix(entry);
      break;
  }
  return true;
}

bool SpliceExifSegment(FILE* in, const unsigned char* payload, size_t size, FILE* out) {
  if (!in || !out || (!payload && size) || size > kMaxExifSegmentPayload) return false;
  off_t start, end;
  if (fseeko(in, 0, SEEK_SET) != 0 || !FindExifSegment(in, &start, &end)) return false;
  if (start < 0) start = end = 2;  // right after the start-of-image marker
  const unsigned char head[4] = {0xFF, kMarkerAPP1, uint8_t((size + 2) >> 8), uint8_t(size + 2)};
  return fseeko(in, 0, SEEK_SET) == 0 && CopyBytes(in, out, start) &&
         std::fwrite(head, 1, sizeof(head), out) == sizeof(head) &&
         (!size || std::fwrite(payload, 1, size, out) == size) && fseeko(in, end, SEEK_SET) == 0 &&
         CopyBytes(in, out, -1);
}

bool WriteExifSegment(const std::string& utf8Path, const unsigned char* payload, size_t size) {
  if (size > kMaxExifSegmentPayload) return false;
  FILE* in = std::fopen(utf8Path.c_str(), "rb");
  if (!in) return false;
  CSafeFileWriter writer;
  const bool spliced = writer.Open(utf8Path) && SpliceExifSegment(in, payload, size, writer.Stream());
  std::fclose(in);
  return spliced && writer.Commit();
}

bool WriteExifToJpeg(const wchar_t* path, ExifData* block) {
  if (!path || !block) return false;
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(block, &bytes, &size);
  const bool written = bytes && size && WriteExifSegment(WideToUtf8(path), bytes, size);
  std::free(bytes);
  return written;
}
