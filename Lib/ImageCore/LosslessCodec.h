#pragma once
// The payload records inside documents, histories and saved filter states.
// - 16-bit image record, written in its planes form: a head of width 0 and height kPlanesMark,
//   the sides, the rows per band, then each band of rows as one zstd frame after its length,
//   the frame holding the band's values (b, g, r, a, 16 bits each, rows from the top) as their
//   differences from the pixel to the left, low bytes then high bytes. The bands are
//   independent, so they are compressed, fetched and decompressed on every processor at once:
//   a photo-sized history step is written while the user waits. Readers also take the three
//   older forms: the banded form, the same bands holding the values as they are in memory;
//   the exact form, those values as one zlib stream; and the packed form, the
//   sides, one 32-bit word per pixel (12 bits of luma, 10 of each colour difference), then the
//   high byte of each alpha as a zlib stream when any pixel is not opaque (that form was not
//   lossless).
// - 8-bit image record of a rectangle: the low bits of Y, U and V raw, their high bits as a
//   zlib stream, then the alpha bytes as another; no sides, the reader knows the rectangle.
// - Channel record: the sides, then the bytes in bands of rows, each a zstd frame, compressed
//   and decompressed on every processor at once as the 16-bit record's are; exact. Readers
//   also take the older form, the bytes as one zlib stream.
// Numbers are little-endian. Writers refuse what a record cannot hold (a side above 65535, a
// rectangle outside its image) and take all the memory they need before they write, so a
// refusal or running out of memory writes nothing. Readers check every length against the bytes left before they
// allocate, require each stream to inflate to exactly the size it must have, and change the
// target only once the whole record has decoded.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Channel.h"
#include "Rect.h"
#include "RecordStream.h"
#include "TarnholtImage.h"

// Head of the 16-bit image record. The planes form: this head with width 0 and height
// kPlanesMark, a second head with the sides, a 32-bit count of rows per band (at least 1), then
// for each band from the top a 32-bit length and a zstd frame of 8 * w * rows bytes with its
// checksum (the last band holds the rows left): of the band's n = 4 * w * rows 16-bit values,
// each less the value 4 before it in its row (the first 4 of a row as they are) modulo 65536,
// the n low bytes, then the n high bytes. The banded form: the same with height kBandedMark and
// the values as they are, in their order. The exact form: this head with width 0 and
// height kExactMark, a second head with the sides, a 64-bit stream length and the zlib stream
// of 8 * w * h bytes. The packed form: 4 * w * h bytes of pixel words after the sides, rows
// from the top; a has-alpha byte; with alpha a 64-bit stream length and the stream of w * h
// bytes. An image without pixels: sides 0 x 0 and a has-alpha byte of 0.
struct IMAGE16_RECORD_HEAD {
  // A height that the packed form never has with width 0, so older readers refuse the record.
  static constexpr uint16_t kExactMark = 0xE8AC;
  // Likewise; readers that know only the exact form refuse it too.
  static constexpr uint16_t kBandedMark = 0xE8AD;
  // Likewise; readers that know only the banded form refuse it too.
  static constexpr uint16_t kPlanesMark = 0xE8AE;

  uint16_t nWidth = 0;
  uint16_t nHeight = 0;
};
static_assert(std::is_standard_layout_v<IMAGE16_RECORD_HEAD>);
static_assert(sizeof(IMAGE16_RECORD_HEAD) == 4);
static_assert(offsetof(IMAGE16_RECORD_HEAD, nHeight) == 2);

// Head of the channel record. The banded form: this head with a length of kBandedLength, a
// 32-bit count of rows per band (at least 1), then for each band from the top a 32-bit length
// and a zstd frame of w * rows bytes with its checksum (the last band holds the rows left), the
// bytes as they are. The stream form: the head, then the zlib stream of w * h bytes. An empty
// channel is stored as its first four bytes alone, both sides 0.
struct CHANNEL_RECORD_HEAD {
  // A length no zlib stream has, so readers that know only the stream form refuse the record.
  static constexpr uint32_t kBandedLength = 0;

  uint16_t nWidth = 0;
  uint16_t nHeight = 0;
  uint32_t nLength = 0;  // of the stream
};
static_assert(std::is_standard_layout_v<CHANNEL_RECORD_HEAD>);
static_assert(sizeof(CHANNEL_RECORD_HEAD) == 8);
static_assert(offsetof(CHANNEL_RECORD_HEAD, nHeight) == 2);
static_assert(offsetof(CHANNEL_RECORD_HEAD, nLength) == 4);

class CLosslessCodec {
 public:
  // The whole image; an image without pixels is stored as 0 x 0.
  bool Encode(const CTarnholtImage16* image, CRecordWriter* file);
  // The image takes the stored size (0 x 0 leaves it without pixels).
  bool Decode(CRecordReader* file, CTarnholtImage16* image);

  // The pixels of image inside rect, which must lie inside it; withAlpha (0 or 1) adds the alpha.
  bool Encode(const CTarnholtImage8* image, CRecordWriter* file, Rect rect, unsigned char withAlpha);
  // Into the pixels of image inside rect, which must hold pixels and contain rect; without a
  // stored alpha the rectangle's alpha becomes 255.
  bool Decode(CRecordReader* file, CTarnholtImage8* image, Rect rect);

  // The 8-bit record of the whole image converted to 8-bit sRGB; alpha only when some pixel
  // is not opaque at 8 bits.
  bool EncodeAs8(const CTarnholtImage16* image, CRecordWriter* file);
  // image must already have the stored size; its pixels are replaced.
  bool DecodeAs8(CRecordReader* file, CTarnholtImage16* image);

  bool EncodeChannel(const CChannel8* channel, CRecordWriter* file);
  // A stored empty channel leaves channel empty.
  bool DecodeChannel(CRecordReader* file, CChannel8* channel);

 private:
  // The rest of the exact and the banded forms, after their first head.
  bool DecodeExact(CRecordReader* file, CTarnholtImage16* image);
  // planes: the planes form, else the banded one.
  bool DecodeBanded(CRecordReader* file, CTarnholtImage16* image, bool planes);
};
