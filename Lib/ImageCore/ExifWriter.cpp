#include "ExifWriter.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include "Folders.h"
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

constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagMakerNote = 0x927C;
constexpr unsigned kTypeUndefined = 7;

// The offset of the maker note's entry in the block, 0 when it has none.
size_t MakerNoteEntry(const CTiffBlock& tiff) {
  uint32_t exifIfd = 0;
  if (!tiff.IsValid() || !tiff.Number(tiff.Entry(tiff.FirstIfd(), kTagExifIfd), &exifIfd)) return 0;
  const size_t entry = tiff.Entry(exifIfd, kTagMakerNote);
  if (!entry || tiff.Get16(entry + 2) != kTypeUndefined || tiff.Get32(entry + 4) <= 4) return 0;
  return tiff.Has(tiff.Get32(entry + 8), tiff.Get32(entry + 4)) ? entry : 0;
}

// How the offsets inside a maker note count, by its header (the makes the reader knows).
enum class NoteKind { kOwnOffsets, kTiffOffsets, kUnknown };

NoteKind KindOfNote(const unsigned char* note, size_t size, size_t* directory) {
  auto is = [&](const char* text, size_t bytes) { return size >= bytes && std::memcmp(note, text, bytes) == 0; };
  // Nikon's note carries its own TIFF header; Olympus' newer and Fujifilm's count from the
  // note's start.
  if (is("Nikon\0", 6) || is("OLYMPUS\0", 8) || is("FUJIFILM", 8)) return NoteKind::kOwnOffsets;
  *directory = 0;
  if (is("SONY", 4) || is("Panasonic\0", 10)) *directory = 12;
  else if (is("OLYMP\0", 6) || is("LEICA\0", 6) || is("Ricoh\0", 6) || is("EPSON\0", 6)) *directory = 8;
  else if (is("AOC\0", 4) || is("QVC\0", 4)) *directory = 6;
  else if (is("KDK", 3) || is("VER", 3) || is("IIII", 4) || is("MMMM", 4) || is("KC", 2) || is("MLY", 3))
    return NoteKind::kUnknown;
  // Anything else is a bare directory, as Canon writes them.
  return NoteKind::kTiffOffsets;
}

// Moves the value offsets of the note's directory (in the block's byte order) with the note,
// from oldAt to newAt. False, with nothing changed, for a directory that cannot be followed or
// a value outside the note.
bool MoveNoteOffsets(CTiffBlock& tiff, uint32_t oldAt, uint32_t newAt, uint32_t size, size_t directory) {
  const size_t dir = size_t(newAt) + directory;
  if (directory + 2 > size) return false;
  const uint32_t count = tiff.Get16(dir);
  if (directory + 2 + 12 * uint64_t(count) > size) return false;
  static constexpr uint8_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  std::vector<size_t> moved;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = dir + 2 + 12 * size_t(i);
    const uint32_t type = tiff.Get16(at + 2);
    if (type == 0 || type > 12) return false;
    const uint64_t bytes = uint64_t(kTypeBytes[type]) * tiff.Get32(at + 4);
    if (bytes <= 4) continue;
    const uint64_t value = tiff.Get32(at + 8);
    if (value < oldAt || value + bytes > uint64_t(oldAt) + size) return false;
    moved.push_back(at + 8);
  }
  for (size_t at : moved) tiff.Put32(at, tiff.Get32(at) - oldAt + newAt);
  // Canon ends its notes with a TIFF header naming the note's own offset.
  const size_t footer = size_t(newAt) + size - 8;
  if (size >= 8 && tiff.Get16(footer + 2) == 42 && tiff.Get32(footer + 4) == oldAt &&
      std::memcmp(tiff.Data() + footer, tiff.BigEndian() ? "MM" : "II", 2) == 0)
    tiff.Put32(footer + 4, newAt);
  return true;
}

}  // namespace

MakerNotePlace FindMakerNote(const unsigned char* block, size_t size) {
  if (size >= sizeof(kExifHeader) && std::memcmp(block, kExifHeader, sizeof(kExifHeader)) == 0) {
    block += sizeof(kExifHeader);
    size -= sizeof(kExifHeader);
  }
  const CTiffBlock tiff(const_cast<unsigned char*>(block), size);
  MakerNotePlace place;
  if (const size_t entry = MakerNoteEntry(tiff)) {
    place.offset = tiff.Get32(entry + 8);
    place.size = tiff.Get32(entry + 4);
    place.bigEndian = tiff.BigEndian();
  }
  return place;
}

bool KeepMakerNote(std::vector<unsigned char>& payload, const MakerNotePlace& original) {
  if (!original.offset || payload.size() < sizeof(kExifHeader)) return true;
  CTiffBlock tiff(payload.data() + sizeof(kExifHeader), payload.size() - sizeof(kExifHeader));
  const size_t entry = MakerNoteEntry(tiff);
  // A note dropped or replaced by the rebuild is no longer the one that was read.
  if (!entry || tiff.Get32(entry + 4) != original.size) return true;
  const uint32_t at = tiff.Get32(entry + 8);
  if (at == original.offset) return true;
  // The note's numbers are in the order of the block it was written in.
  if (tiff.BigEndian() != original.bigEndian) return false;
  size_t directory = 0;
  switch (KindOfNote(tiff.Data() + at, original.size, &directory)) {
    case NoteKind::kOwnOffsets:
      return true;
    case NoteKind::kTiffOffsets:
      if (MoveNoteOffsets(tiff, original.offset, at, original.size, directory)) return true;
      break;
    case NoteKind::kUnknown:
      break;
  }
  // Back where it was, byte for byte, when that lies past everything else of the new block.
  const size_t end = sizeof(kExifHeader) + size_t(original.offset);
  if (end < payload.size() || end + original.size > kMaxExifSegmentPayload) return false;
  const std::vector<unsigned char> note(payload.begin() + long(sizeof(kExifHeader) + at),
                                        payload.begin() + long(sizeof(kExifHeader) + at + original.size));
  payload.resize(end);
  payload.insert(payload.end(), note.begin(), note.end());
  CTiffBlock(payload.data() + sizeof(kExifHeader), payload.size() - sizeof(kExifHeader)).Put32(entry + 8, original.offset);
  return true;
}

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
  const FilePtr in = OpenRegularFile(utf8Path);
  if (!in) return false;
  CSafeFileWriter writer;
  return writer.Open(utf8Path) && SpliceExifSegment(in.get(), payload, size, writer.Stream()) && writer.Commit();
}

bool WriteExifToJpeg(const wchar_t* path, ExifData* block, const MakerNotePlace& original) {
  if (!path || !block) return false;
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(block, &bytes, &size);
  std::vector<unsigned char> payload(bytes, bytes + (bytes ? size : 0));
  std::free(bytes);
  return !payload.empty() && KeepMakerNote(payload, original) &&
         WriteExifSegment(WideToUtf8(path), payload.data(), payload.size());
}

bool FeedExifLoader(ExifLoader* loader, const std::string& utf8Path) {
  const FilePtr in = OpenRegularFile(utf8Path);
  if (!loader || !in) return false;
  unsigned char buffer[4096];
  size_t got;
  // The loader says when it has what it wants.
  while ((got = std::fread(buffer, 1, sizeof(buffer), in.get())) > 0 &&
         exif_loader_write(loader, buffer, unsigned(got))) {
  }
  return !std::ferror(in.get());
}
