#pragma once
// Building EXIF blocks with libexif, and putting a block into a JPEG file as its EXIF segment.
// libexif's tag table does not know the program's keyword tag 0xCF61; here it belongs to
// IFD 0 and is written as text.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <libexif/exif-data.h>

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
// Copies the JPEG stream in to out with its EXIF segment (the first APP1 whose payload starts
// with "Exif\0\0") replaced by an APP1 holding payload, or with that APP1 added right after the
// start-of-image marker when there is none. Every other byte is copied as it is. False when
// in is no JPEG whose markers can be followed up to the start of the scan, when payload is
// larger than a segment holds, or when a read or write fails. in must be seekable.
bool SpliceExifSegment(FILE* in, const unsigned char* payload, size_t size, FILE* out);
// The EXIF segment of the JPEG file at path replaced (or added) as above, through a safe
// replace: on any failure the file stays as it was.
bool WriteExifSegment(const std::string& utf8Path, const unsigned char* payload, size_t size);
// The block serialised by libexif and written as the file's EXIF segment.
bool WriteExifToJpeg(const wchar_t* path, ExifData* block);
