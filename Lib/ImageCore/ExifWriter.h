#pragma once
// Building EXIF blocks with libexif, and putting a block into a JPEG file as its EXIF segment.
// libexif's tag table does not know the program's keyword tag 0xCF61; here it belongs to
// IFD 0 and is written as text.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

// The TIFF structure of an EXIF block, read and patched in place in the block's own byte order.
// Every offset is checked against the block before it is used.
class CTiffBlock {
 public:
  CTiffBlock(unsigned char* data, size_t size) : m_p(data), m_n(size) {
    m_ok = size >= 8 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
    m_le = m_ok && data[0] == 'I';
  }
  bool IsValid() const { return m_ok; }
  bool Has(uint64_t offset, uint64_t bytes) const { return offset + bytes <= m_n; }
  uint32_t Get16(size_t at) const { return m_le ? m_p[at] | m_p[at + 1] << 8 : m_p[at] << 8 | m_p[at + 1]; }
  uint32_t Get32(size_t at) const {
    return m_le ? Get16(at) | Get16(at + 2) << 16 : Get16(at) << 16 | Get16(at + 2);
  }
  void Put16(size_t at, uint32_t v) {
    m_p[at + (m_le ? 0 : 1)] = uint8_t(v);
    m_p[at + (m_le ? 1 : 0)] = uint8_t(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at + (m_le ? 0 : 2), v & 0xFFFF);
    Put16(at + (m_le ? 2 : 0), v >> 16);
  }
  bool BigEndian() const { return !m_le; }
  // The first directory's offset.
  uint32_t FirstIfd() const { return Get32(4); }
  // The offset of the directory's link to the next one; 0 when the directory is damaged.
  size_t NextLink(uint32_t ifd) const {
    if (!Has(ifd, 2)) return 0;
    const uint64_t link = uint64_t(ifd) + 2 + 12 * uint64_t(Get16(ifd));
    return Has(link, 4) ? size_t(link) : 0;
  }
  // The offset of the tag's 12-byte entry in the directory, 0 when it has none.
  size_t Entry(uint32_t ifd, uint16_t tag) const {
    if (!NextLink(ifd)) return 0;
    for (uint32_t i = 0, count = Get16(ifd); i < count; ++i) {
      const size_t at = size_t(ifd) + 2 + 12 * size_t(i);
      if (Get16(at) == tag) return at;
    }
    return 0;
  }
  // A single SHORT or LONG value of an entry.
  bool Number(size_t entry, uint32_t* value) const {
    if (!entry || Get32(entry + 4) != 1) return false;
    const uint32_t type = Get16(entry + 2);
    if (type == 3) *value = Get16(entry + 8);
    else if (type == 4) *value = Get32(entry + 8);
    else return false;
    return true;
  }
  unsigned char* Data() const { return m_p; }
  size_t Size() const { return m_n; }

 private:
  unsigned char* m_p;
  size_t m_n;
  bool m_ok = false;
  bool m_le = false;
};

// Where a block's maker note lies: its offset from the TIFF header and its size (offset 0: no
// note), and the block's byte order.
struct MakerNotePlace {
  uint32_t offset = 0;
  uint32_t size = 0;
  bool bigEndian = false;
};
// The maker note of an EXIF block (the TIFF structure, or the APP1 payload from "Exif\0\0").
MakerNotePlace FindMakerNote(const unsigned char* block, size_t size);
// After a rebuild of the block that moved its maker note away from where it was (original),
// makes it valid again in payload (an APP1 payload): notes whose offsets count from their own
// start are left, the offsets inside notes that count from the TIFF header are moved with the
// note, and a note of a kind not understood goes back to its old offset. False when that
// cannot be done: the payload must then not be written.
bool KeepMakerNote(std::vector<unsigned char>& payload, const MakerNotePlace& original);

constexpr ExifTag kExifTagKeywords = ExifTag(0xCF61);
// The most an APP1 segment can carry: its 16-bit length counts itself too.
constexpr size_t kMaxExifSegmentPayload = 65533;

// The first of IFD 0, IFD 1, EXIF, GPS and interoperability (in this order) where the tag
// table records the tag (mandatory or optional) alike for every data type; EXIF_IFD_COUNT when
// there is none.
int getExifIfdByTag(ExifTag tag);
// The tag's entry wherever the block holds it, else a new entry of that format and byte size
// in the tag's IFD. An existing entry of another format or size is replaced by a fresh one in
// its directory, so the caller can always fill size bytes. Null when the tag belongs to no IFD
// or memory runs out.
ExifEntry* create_tag(ExifData* data, ExifTag tag, ExifFormat format, unsigned int size);
// The tag's entry wherever the block holds it, else a new entry in the tag's IFD with libexif's
// default format, count and value. Null when the tag belongs to no IFD or memory runs out.
ExifEntry* init_tag(ExifData* data, ExifTag tag);
// Removes the tag from every directory that holds it; true when an entry was removed.
bool exif_remove_tag(ExifData* pExifData, ExifTag tag);
// Sets one tag from a value in memory. A text (ASCII, force false) is a wide string written
// as UTF-8; SHORT/SSHORT take a uint16_t, LONG/SLONG a uint32_t, RATIONAL/SRATIONAL two
// 32-bit numbers, any other format the entry's size in bytes. Multi-byte numbers are written in
// the block's byte order. out is not used. False when no entry can be had or the entry is too
// small for the value.
bool SetPropertyItem(ExifData* data, ExifTag tag, ExifFormat format, const void* value, bool force, void* out);

// The next marker's code from the stream's position, skipping fill bytes (0xFF runs) and
// stray bytes before it, as libjpeg does; *at is the offset of the
// first 0xFF of the run before the code.
// -1 at the end of the stream.
int NextJpegMarker(FILE* in, off_t* at);
// Follows the JPEG's markers from the start of the stream to the start of the scan (or the end
// of the image) and finds the first APP1 segment that carries an EXIF block: *start is the
// offset of its marker, *end the offset just past it, both -1 when there is none. False when
// the markers cannot be followed.
bool FindExifSegment(FILE* in, off_t* start, off_t* end);
// The payload of the JPEG stream's EXIF segment ("Exif\0\0" and the TIFF structure); found
// false when it has none. False when the markers cannot be followed or the segment is cut short.
bool ReadExifSegment(FILE* in, std::vector<unsigned char>* payload, bool* found);
// Gives libexif's loader the bytes of a file read through OpenRegularFile (its own open would
// wait on a FIFO for ever). False when the file cannot be read.
bool FeedExifLoader(ExifLoader* loader, const std::string& utf8Path);
// Copies the JPEG stream in to out with its EXIF segment (the first APP1 whose payload starts
// with "Exif\0\0") replaced by an APP1 holding payload, or with that APP1 added right after the
// start-of-image marker when there is none. Every other byte is copied as it is. False when
// in is no JPEG whose markers can be followed up to the start of the scan, when payload is
// larger than a segment holds, or when a read or write fails. in must be seekable.
bool SpliceExifSegment(FILE* in, const unsigned char* payload, size_t size, FILE* out);
// The EXIF segment of the JPEG file at path replaced (or added) as above, through a safe
// replace: on any failure the file stays as it was.
bool WriteExifSegment(const std::string& utf8Path, const unsigned char* payload, size_t size);
// The block serialised by libexif and written as the file's EXIF segment. original is where
// the block's maker note lay when it was read (KeepMakerNote); false, with the file as it was,
// when the note cannot be kept valid.
bool WriteExifToJpeg(const wchar_t* path, ExifData* block, const MakerNotePlace& original = {});
// The block's EXIF directory and the photo's texts of IFD 0 (make, model, date and the like)
// written into the TIFF file at path through libtiff's EXIF directory; the file is replaced
// whole, or stays as it was on any failure.
bool WriteExifToTiff(const wchar_t* path, ExifData* block);
// The block written as the PNG file's eXIf chunk (an old one replaced), before its image
// data; the file is replaced whole, or stays as it was on any failure.
bool WriteExifToPng(const wchar_t* path, ExifData* block);
