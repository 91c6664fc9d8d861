#include "LosslessCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ColorSpace.h"
#include "TarnholtNew.h"

namespace {
using Bytes = std::vector<uint8_t>;

template <class T>
void Append(Bytes& bytes, const T& value) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof(T));
}

Bytes Deflate(const Bytes& plain) {
  uLongf size = compressBound(uLong(plain.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, plain.data(), uLong(plain.size())), Z_OK);
  out.resize(size);
  return out;
}

Bytes WithoutLast(Bytes bytes, size_t n) {
  bytes.resize(bytes.size() - n);
  return bytes;
}

uint32_t WordAt(const Bytes& bytes, size_t offset) {
  uint32_t word;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}

void Fill(CTarnholtImage16& image, uint32_t w, uint32_t h, std::initializer_list<CPixel16> pixels) {
  ASSERT_TRUE(image.Create(w, h));
  ASSERT_EQ(pixels.size(), size_t(w) * h);
  std::copy(pixels.begin(), pixels.end(), image.m_pBuffer);
}

Bytes EncodeImage(const CTarnholtImage16& image) {
  Bytes bytes;
  CRecordWriter out(&bytes);
  EXPECT_TRUE(CLosslessCodec().Encode(&image, &out));
  return bytes;
}

// The exact form as writers before the banded one made it: the pixels as one zlib stream.
Bytes ExactRecord(const CTarnholtImage16& image) {
  Bytes bytes;
  Append(bytes, IMAGE16_RECORD_HEAD{0, IMAGE16_RECORD_HEAD::kExactMark});
  Append(bytes, IMAGE16_RECORD_HEAD{uint16_t(image.m_nWidth), uint16_t(image.m_nHeight)});
  const auto* pixels = reinterpret_cast<const uint8_t*>(image.m_pBuffer);
  const Bytes stream = Deflate(Bytes(pixels, pixels + image.m_nTotalPixel * sizeof(CPixel16)));
  Append(bytes, uint64_t(stream.size()));
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

// Pixels that differ everywhere and change from row to row, as a photo's do.
void FillVaried(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h));
  uint32_t state = 7;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    state = state * 1664525u + 1013904223u;
    image.m_pBuffer[i] = CPixel16(uint16_t(i * 3 + (state >> 28)), uint16_t(i / w * 11), uint16_t(state >> 16),
                                  uint16_t(i % 5 == 0 ? 65535 : state >> 8));
  }
}

bool DecodeImage(const Bytes& bytes, CTarnholtImage16* image) {
  CRecordReader in(bytes.data(), bytes.size());
  return CLosslessCodec().Decode(&in, image) && in.Remaining() == 0;
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// A file holding the record behind a head of other bytes, as histories and projects hold it,
// at the record's start; null when it cannot be written. Its bands are fetched on several
// threads.
FilePtr RecordFile(const Bytes& bytes) {
  FilePtr f(std::tmpfile(), &std::fclose);
  const char head[] = "other";
  if (!f || std::fwrite(head, 1, 5, f.get()) != 5 || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
      std::fseek(f.get(), 5, SEEK_SET) != 0) {
    return FilePtr(nullptr, &std::fclose);
  }
  return f;
}

bool DecodeImageFromFile(const Bytes& bytes, CTarnholtImage16* image) {
  const FilePtr f = RecordFile(bytes);
  if (!f) return false;
  CRecordReader in(f.get());
  return CLosslessCodec().Decode(&in, image) && in.Remaining() == 0;
}

// A zstd frame with its checksum, as the writers make them.
Bytes Frame(const void* data, size_t size) {
  Bytes out(ZSTD_compressBound(size));
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
  EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1)));
  out.resize(ZSTD_compress2(context.get(), out.data(), out.size(), data, size));
  return out;
}

// The planes form's frame content of rows top .. top + rows - 1, from its definition: every
// value less the same channel's value one pixel to the left (none left of a row's first),
// modulo 65536, the low bytes of the band, then its high bytes.
Bytes PlanesOf(const CTarnholtImage16& image, uint32_t top, uint32_t rows) {
  const size_t n = size_t(rows) * image.m_nWidth * 4;
  const auto* v = reinterpret_cast<const uint16_t*>(image.GetBuffer(0, top));
  Bytes planes(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const bool first = i % (size_t(image.m_nWidth) * 4) < 4;
    const uint16_t d = uint16_t(v[i] - (first ? 0 : v[i - 4]));
    planes[i] = uint8_t(d);
    planes[n + i] = uint8_t(d >> 8);
  }
  return planes;
}

// A record of bands of the given rows, each one zstd frame: with the banded mark the pixels as
// they are, as writers before the planes form made it; with the planes mark the planes form
// from its definition.
Bytes BandsRecord(const CTarnholtImage16& image, uint32_t rows, uint16_t mark) {
  Bytes bytes;
  Append(bytes, IMAGE16_RECORD_HEAD{0, mark});
  Append(bytes, IMAGE16_RECORD_HEAD{uint16_t(image.m_nWidth), uint16_t(image.m_nHeight)});
  Append(bytes, rows);
  for (uint32_t top = 0; top < image.m_nHeight; top += rows) {
    const uint32_t n = std::min(rows, image.m_nHeight - top);
    const auto* pixels = reinterpret_cast<const uint8_t*>(image.GetBuffer(0, top));
    const Bytes content = mark == IMAGE16_RECORD_HEAD::kPlanesMark
                              ? PlanesOf(image, top, n)
                              : Bytes(pixels, pixels + size_t(n) * image.m_nWidth * sizeof(CPixel16));
    const Bytes frame = Frame(content.data(), content.size());
    Append(bytes, uint32_t(frame.size()));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

bool SamePixels(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b.m_pBuffer);
}

// Values the packed form could not keep: odd levels, a red of 1000, alphas just off the steps.
TEST(LosslessCodec16, ImagesComeBackExactly) {
  CTarnholtImage16 image, back;
  Fill(image, 3, 2,
       {CPixel16(1000, 0, 0, 65535), CPixel16(1, 65534, 3, 65534), CPixel16(30001, 20003, 10007, 1),
        CPixel16(65535, 65535, 65535, 0), CPixel16(7, 7, 7, 32769), CPixel16(4097, 12345, 54321, 255)});
  const Bytes bytes = EncodeImage(image);
  // The mark, the sides, the rows per band (all of them, in a small image), then the one band's
  // length and its frame of the pixels' differences to their left, low bytes then high bytes.
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 0);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, IMAGE16_RECORD_HEAD::kPlanesMark);
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 3);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 2);
  EXPECT_EQ(WordAt(bytes, 8), 2u);
  const uint32_t length = WordAt(bytes, 12);
  EXPECT_EQ(bytes.size(), 16 + length);
  Bytes planes(6 * sizeof(CPixel16));
  ASSERT_EQ(ZSTD_decompress(planes.data(), planes.size(), bytes.data() + 16, length), planes.size());
  // The second row's red: 65535 as it is, then 7 - 65535 and 4097 - 7 modulo 65536.
  const uint16_t reds[] = {65535, 8, 4090};
  for (int x = 0; x < 3; ++x) {
    const size_t at = size_t(3 + x) * 4 + 2;  // b, g, r, a
    EXPECT_EQ(planes[at] | planes[24 + at] << 8, reds[x]) << x;
  }
  ASSERT_TRUE(DecodeImage(bytes, &back));
  ASSERT_EQ(back.m_nWidth, 3u);
  ASSERT_EQ(back.m_nHeight, 2u);
  EXPECT_TRUE(std::equal(image.m_pBuffer, image.m_pBuffer + 6, back.m_pBuffer));
}

// Whether a written banded record of h rows of rowBytes bytes holds, after its rows per band at
// offset 8 (where both records have it), at least least bands, each frame of its rows' bytes
// (the last one of the rows left), the last one ending the record.
::testing::AssertionResult HoldsBands(const Bytes& bytes, uint64_t rowBytes, uint32_t h, uint32_t least) {
  if (bytes.size() < 12) return ::testing::AssertionFailure() << "no rows per band";
  const uint32_t rows = WordAt(bytes, 8);
  if (rows == 0 || (h + rows - 1) / rows < least) return ::testing::AssertionFailure() << rows << " rows per band";
  size_t at = 12;
  for (uint32_t top = 0; top < h; top += rows) {
    if (at + 4 > bytes.size()) return ::testing::AssertionFailure() << "cut before the band at row " << top;
    const uint32_t length = WordAt(bytes, at);
    if (ZSTD_getFrameContentSize(bytes.data() + at + 4, length) != std::min(rows, h - top) * rowBytes) {
      return ::testing::AssertionFailure() << "the band at row " << top << " holds another size";
    }
    at += 4 + length;
  }
  if (at != bytes.size()) return ::testing::AssertionFailure() << "bytes after the last band";
  return ::testing::AssertionSuccess();
}

// A photo-sized image goes in several bands, each compressed and decompressed on its own
// processor; every band, the short last one too, comes back in its place.
TEST(LosslessCodec16, EveryBandOfALargeImageComesBackInItsPlace) {
  CTarnholtImage16 image, back;
  FillVaried(image, 700, 400);
  const Bytes bytes = EncodeImage(image);
  EXPECT_TRUE(HoldsBands(bytes, 700 * sizeof(CPixel16), 400, 3));
  ASSERT_TRUE(DecodeImage(bytes, &back));
  ASSERT_EQ(back.m_nTotalPixel, image.m_nTotalPixel);
  EXPECT_TRUE(std::equal(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, back.m_pBuffer));
}

// The writer's stop reaches the helpers that compress the bands: one that sees it starts no
// band, and leaves the band in hand between two of its pieces, so a stopped write ends at once
// on every thread. The lead's first ask waits for a helper to have asked that many times; that
// helper's ask turns the stop on.
TEST(LosslessCodec16, TheWritersStopEndsTheBandsTheHelpersHold) {
  CTarnholtImage16 image;
  FillVaried(image, 1024, 1024);
  for (const int helperAsks : {1, 3}) {  // before the helper's first band; inside it
    Bytes bytes;
    CRecordWriter out(&bytes);
    std::mutex mutex;
    std::condition_variable asked;
    std::map<std::thread::id, int> asks;
    bool stop = false, leadWaited = false;
    const std::thread::id lead = std::this_thread::get_id();
    out.StopWhen([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (std::this_thread::get_id() != lead) {
        stop = stop || ++asks[std::this_thread::get_id()] >= helperAsks;
        asked.notify_all();
      } else if (!leadWaited) {
        leadWaited = true;
        asked.wait_for(lock, std::chrono::seconds(20), [&] { return stop; });
      }
      return stop;
    });
    EXPECT_FALSE(CLosslessCodec().Encode(&image, &out)) << helperAsks;
    EXPECT_TRUE(stop) << helperAsks;
    CTarnholtImage16 back;
    EXPECT_FALSE(DecodeImage(bytes, &back)) << helperAsks;
  }
}

// However a record splits the image into bands, and whether it comes from memory or from a
// file whose bands are fetched on several threads, the same pixels come back: the form
// written now, and the older banded form with one band, bands of one row and of a few.
TEST(LosslessCodec16, EverySplitIntoBandsReadsBackTheSamePixels) {
  CTarnholtImage16 image;
  FillVaried(image, 700, 400);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"written now", EncodeImage(image)},
      {"planes, bands of 7 rows", BandsRecord(image, 7, IMAGE16_RECORD_HEAD::kPlanesMark)},
      {"banded, one band", BandsRecord(image, 400, IMAGE16_RECORD_HEAD::kBandedMark)},
      {"banded, bands of one row", BandsRecord(image, 1, IMAGE16_RECORD_HEAD::kBandedMark)},
      {"banded, bands of 7 rows", BandsRecord(image, 7, IMAGE16_RECORD_HEAD::kBandedMark)},
  };
  for (const Case& k : cases) {
    for (auto decode : {DecodeImage, DecodeImageFromFile}) {
      CTarnholtImage16 back;
      ASSERT_TRUE(decode(k.bytes, &back)) << k.what;
      EXPECT_TRUE(SamePixels(back, image)) << k.what;
    }
  }
}

// Rows of every width up to a few steps of four pixels and one past, so that the rows' ends
// fall at every place of a step: the writer's bands hold the differences as defined, and a
// record made from the definition reads back as the pixels.
TEST(LosslessCodec16, DifferencesOfEveryRowWidthAreTheDefinedOnes) {
  for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 16u, 17u}) {
    CTarnholtImage16 image, back;
    FillVaried(image, w, 5);
    const Bytes bytes = EncodeImage(image);
    ASSERT_GT(bytes.size(), 16u) << w;
    ASSERT_EQ(WordAt(bytes, 8), 5u) << w;  // one band
    const uint32_t length = WordAt(bytes, 12);
    ASSERT_EQ(bytes.size(), 16 + length) << w;
    const Bytes expected = PlanesOf(image, 0, 5);
    Bytes planes(expected.size());
    ASSERT_EQ(ZSTD_decompress(planes.data(), planes.size(), bytes.data() + 16, length), planes.size()) << w;
    EXPECT_EQ(planes, expected) << w;
    ASSERT_TRUE(DecodeImage(BandsRecord(image, 2, IMAGE16_RECORD_HEAD::kPlanesMark), &back)) << w;
    EXPECT_TRUE(SamePixels(back, image)) << w;
  }
}

// A record in a file that was cut short or damaged in one band fails and leaves the target.
TEST(LosslessCodec16, DamagedRecordsInAFileFailAndLeaveTheTarget) {
  CTarnholtImage16 image;
  FillVaried(image, 700, 400);
  const Bytes good = EncodeImage(image);
  Bytes damaged = good;
  damaged[good.size() / 2] ^= 0x40;
  Bytes lastBand = good;
  lastBand[good.size() - 9] ^= 0x01;
  const Bytes cases[] = {WithoutLast(good, 1), WithoutLast(good, good.size() / 2), damaged, lastBand,
                         Bytes(good.begin(), good.begin() + 12)};
  for (size_t i = 0; i < std::size(cases); ++i) {
    CTarnholtImage16 target;
    Fill(target, 1, 1, {CPixel16(1, 2, 3)});
    EXPECT_FALSE(DecodeImageFromFile(cases[i], &target)) << i;
    ASSERT_EQ(target.m_nTotalPixel, 1u) << i;
    EXPECT_EQ(target.GetPixel(0, 0), CPixel16(1, 2, 3)) << i;
  }
}

// Records of the exact form that writers made before the banded one still read, to the pixel.
TEST(LosslessCodec16, SingleStreamRecordsReadBackAsBefore) {
  CTarnholtImage16 image, back;
  FillVaried(image, 300, 7);
  ASSERT_TRUE(DecodeImage(ExactRecord(image), &back));
  ASSERT_EQ(back.m_nWidth, 300u);
  ASSERT_EQ(back.m_nHeight, 7u);
  EXPECT_TRUE(std::equal(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, back.m_pBuffer));
}

// Records of the older packed form, as files made before hold them, still read.
TEST(LosslessCodec16, PackedRecordsReadBackAsBefore) {
  struct Case {
    uint32_t word;
    CPixel16 out;
  };
  const Case cases[] = {
      {0xFFF80200, CPixel16(65520, 65520, 65520)},
      {0x4C754FFF, CPixel16(65462, 28, 0)},
      {0x5556625A, CPixel16(29923, 20017, 10062)},
      {0x00080200, CPixel16(0, 0, 0)},
      {0x10080200, CPixel16(4096, 4096, 4096)},
  };
  for (const Case& k : cases) {
    Bytes bytes;
    Append(bytes, uint16_t(1));
    Append(bytes, uint16_t(1));
    Append(bytes, k.word);
    bytes.push_back(0);
    CTarnholtImage16 back;
    ASSERT_TRUE(DecodeImage(bytes, &back));
    EXPECT_EQ(back.GetPixel(0, 0), k.out) << std::hex << k.word;
  }
}

TEST(LosslessCodec16, ImageWithoutPixelsIsStoredAsNothing) {
  CTarnholtImage16 empty, back;
  Fill(back, 1, 1, {CPixel16(1, 2, 3)});
  const Bytes bytes = EncodeImage(empty);
  EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 0}));
  ASSERT_TRUE(DecodeImage(bytes, &back));
  EXPECT_EQ(back.m_pBuffer, nullptr);
}

TEST(LosslessCodec16, SidesBeyondSixteenBitsAreRefusedBeforeWriting) {
  CTarnholtImage16 wide, high;
  ASSERT_TRUE(wide.Create(65536, 1));
  ASSERT_TRUE(high.Create(1, 65536));
  for (CTarnholtImage16* image : {&wide, &high}) {
    std::fill(image->m_pBuffer, image->m_pBuffer + image->m_nTotalPixel, CPixel16(0, 0, 0));
    Bytes bytes;
    CRecordWriter out(&bytes);
    EXPECT_FALSE(CLosslessCodec().Encode(image, &out));
    EXPECT_TRUE(bytes.empty());
  }
}

// Damaged 16-bit records, each made from a good 2 x 1 record with alpha: the decode fails
// and the target keeps its pixels.
TEST(LosslessCodec16, DamagedRecordsFailAndLeaveTheTarget) {
  const Bytes alphaPlane = {0, 128};
  auto record = [](uint16_t w, uint16_t h, uint8_t hasAlpha, const Bytes* stream, uint64_t length) {
    Bytes bytes;
    Append(bytes, w);
    Append(bytes, h);
    for (int i = 0; i < 2; ++i) Append(bytes, uint32_t(0x10080200));
    bytes.push_back(hasAlpha);
    if (stream) {
      Append(bytes, length);
      bytes.insert(bytes.end(), stream->begin(), stream->end());
    }
    return bytes;
  };
  const Bytes good = Deflate(alphaPlane), shorter = Deflate({0}), longer = Deflate({0, 128, 7});
  Bytes withTail = good;
  withTail.push_back(0);
  Bytes corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0xFF;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"sides say far more pixels than remain", record(65535, 65535, 0, nullptr, 0)},
      {"has-alpha byte missing", WithoutLast(record(2, 1, 0, nullptr, 0), 1)},
      {"has-alpha byte 2", record(2, 1, 2, nullptr, 0)},
      {"a zero side with pixels", record(0, 1, 0, nullptr, 0)},
      {"alpha length 0", record(2, 1, 1, &good, 0)},
      {"alpha length beyond the file", record(2, 1, 1, &good, good.size() + 1)},
      {"alpha length near 2^64", record(2, 1, 1, &good, ~uint64_t(0) - 3)},
      {"alpha stream of one byte too few", record(2, 1, 1, &shorter, shorter.size())},
      {"alpha stream of one byte too many", record(2, 1, 1, &longer, longer.size())},
      {"alpha stream with a byte after its end", record(2, 1, 1, &withTail, withTail.size())},
      {"alpha stream damaged", record(2, 1, 1, &corrupt, corrupt.size())},
      {"alpha stream cut short", WithoutLast(record(2, 1, 1, &good, good.size()), 1)},
  };
  CTarnholtImage16 check;
  ASSERT_TRUE(DecodeImage(record(2, 1, 1, &good, good.size()), &check));  // the base record is sound
  EXPECT_EQ(check.m_pBuffer[1].a, 32768);
  ASSERT_TRUE(DecodeImage(ExactRecord(check), &check));
  CTarnholtImage16 image;
  Fill(image, 2, 1, {CPixel16(1, 2, 3, 4), CPixel16(5, 6, 7, 8)});
  const Bytes exact = ExactRecord(image);
  auto with = [](const Bytes& good, size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + ptrdiff_t(at));
    return damaged;
  };
  auto exactWith = [&](size_t at, std::initializer_list<uint8_t> bytes) { return with(exact, at, bytes); };
  // Two bands of one row each, as a writer with bands of one row would make them.
  CTarnholtImage16 tall;
  Fill(tall, 1, 2, {CPixel16(1, 2, 3, 4), CPixel16(5, 6, 7, 8)});
  auto banded = [](uint16_t w, uint16_t h, uint32_t rows, const std::vector<Bytes>& frames, int lengthChange = 0) {
    Bytes bytes;
    Append(bytes, IMAGE16_RECORD_HEAD{0, IMAGE16_RECORD_HEAD::kBandedMark});
    Append(bytes, IMAGE16_RECORD_HEAD{w, h});
    Append(bytes, rows);
    for (const Bytes& f : frames) {
      Append(bytes, uint32_t(int64_t(f.size()) + lengthChange));
      bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
  };
  const Bytes top = Frame(tall.m_pBuffer, sizeof(CPixel16)), bottom = Frame(tall.m_pBuffer + 1, sizeof(CPixel16)),
              both = Frame(tall.m_pBuffer, 2 * sizeof(CPixel16));
  Bytes bottomWithTail = bottom;
  bottomWithTail.push_back(0);
  const Bytes twoBands = banded(1, 2, 1, {top, bottom});
  ASSERT_TRUE(DecodeImage(twoBands, &check));  // the base record is sound
  EXPECT_EQ(check.GetPixel(0, 1), CPixel16(5, 6, 7, 8));
  ASSERT_TRUE(DecodeImage(banded(1, 2, 2, {both}), &check));
  cases.insert(cases.end(), {
      {"exact: sides 0 x 1", exactWith(4, {0, 0})},
      {"exact: sides of more pixels than the stream holds", exactWith(4, {3, 0})},
      {"exact: stream length 0", exactWith(8, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"exact: stream length beyond the file", exactWith(8, {uint8_t(exact.size()), 1})},
      {"exact: stream damaged", exactWith(20, {0xFF, 0xFF, 0xFF})},
      {"exact: cut short", WithoutLast(exact, 1)},
      {"exact: no sides", Bytes(exact.begin(), exact.begin() + 6)},
      {"banded: no rows per band", Bytes(twoBands.begin(), twoBands.begin() + 10)},
      {"banded: rows per band 0", banded(1, 2, 0, {top, bottom})},
      {"banded: more rows per band than the image has", banded(1, 2, 3, {both})},
      {"banded: sides 0 x 2", with(twoBands, 4, {0, 0})},
      {"banded: sides of more bands than the record holds", with(twoBands, 6, {3, 0})},
      {"banded: sides of far more pixels than the bands could hold", with(twoBands, 4, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"banded: a band missing", banded(1, 2, 1, {top})},
      {"banded: a band length 0", with(twoBands, 12, {0, 0, 0, 0})},
      {"banded: a band length beyond the file", banded(1, 2, 1, {top, bottom}, 1)},
      {"banded: a band length one short of its frame", banded(1, 2, 1, {top, bottom}, -1)},
      {"banded: a band with a byte after its frame", banded(1, 2, 1, {top, bottomWithTail})},
      {"banded: a frame of the wrong size", banded(1, 2, 1, {both, bottom})},
      {"banded: a pixel damaged under the frame's checksum", with(twoBands, twoBands.size() - 8, {0xFF})},
      {"banded: cut short", WithoutLast(twoBands, 1)},
      {"planes: a pixel damaged under the frame's checksum", with(EncodeImage(tall), EncodeImage(tall).size() - 8, {0xFF})},
      {"planes: cut short", WithoutLast(EncodeImage(tall), 1)},
  });
  for (const Case& k : cases) {
    CTarnholtImage16 target;
    Fill(target, 1, 1, {CPixel16(1, 2, 3)});
    CRecordReader in(k.bytes.data(), k.bytes.size());
    EXPECT_FALSE(CLosslessCodec().Decode(&in, &target)) << k.what;
    ASSERT_EQ(target.m_nTotalPixel, 1u) << k.what;
    EXPECT_EQ(target.GetPixel(0, 0), CPixel16(1, 2, 3)) << k.what;
  }
}

// Every allocation an encoder needs comes before its first write, so running out of memory
// (compression included) leaves nothing half written.
TEST(LosslessCodec, RunningOutOfMemoryWritesNothing) {
  InitImageCore();
  CTarnholtImage16 image;
  Fill(image, 2, 1, {CPixel16(100, 200, 300, 1000), CPixel16(0, 0, 0, 65535)});
  CTarnholtImage8 image8;
  ASSERT_TRUE(image.To8Bit(&image8, 1));
  CChannel8 channel;
  ASSERT_TRUE(channel.Create(3, 3));
  std::fill(channel.m_pBuffer, channel.m_pBuffer + 9, uint8_t(9));
  CLosslessCodec codec;
  const std::function<bool(CRecordWriter*)> encoders[] = {
      [&](CRecordWriter* out) { return codec.Encode(&image, out); },
      [&](CRecordWriter* out) { return codec.Encode(&image8, out, Rect(0, 0, 2, 1), 1); },
      [&](CRecordWriter* out) { return codec.EncodeChannel(&channel, out); },
  };
  for (size_t e = 0; e < std::size(encoders); ++e) {
    int failures = 0;
    for (int nth = 1;; ++nth) {
      Bytes bytes;
      CRecordWriter out(&bytes);
      TarnholtFailAllocationForTest(nth);
      const bool ok = encoders[e](&out);
      TarnholtFailAllocationForTest(0);
      if (ok) break;
      ++failures;
      EXPECT_TRUE(bytes.empty()) << "encoder " << e << ", allocation " << nth;
    }
    EXPECT_GT(failures, 0) << "encoder " << e;
  }
}

// The 8-bit record of a rectangle, written from one image and read into another.
class LosslessCodec8 : public testing::Test {
 protected:
  static Bytes Encode(const CTarnholtImage8& image, Rect rect, unsigned char withAlpha) {
    Bytes bytes;
    CRecordWriter out(&bytes);
    EXPECT_TRUE(CLosslessCodec().Encode(&image, &out, rect, withAlpha));
    return bytes;
  }
  static void Fill(CTarnholtImage8& image, uint32_t w, uint32_t h, CPixel8 p) {
    ASSERT_TRUE(image.Create(w, h));
    std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, p);
  }
};

TEST_F(LosslessCodec8, ColoursReadBackThroughTheIntegerTransform) {
  struct Case {
    CPixel8 in, out;
  };
  const Case cases[] = {
      {CPixel8(255, 0, 0, 255), CPixel8(254, 1, 0, 255)},      {CPixel8(10, 200, 30, 255), CPixel8(9, 200, 29, 255)},
      {CPixel8(128, 128, 128, 255), CPixel8(128, 128, 128, 255)}, {CPixel8(0, 0, 0, 255), CPixel8(0, 0, 0, 255)},
      {CPixel8(255, 255, 255, 255), CPixel8(255, 255, 255, 255)},
  };
  // One pixel each: the smallest rectangles compress to more than they hold.
  for (const Case& k : cases) {
    CTarnholtImage8 image, back;
    Fill(image, 1, 1, k.in);
    Fill(back, 1, 1, CPixel8(7, 7, 7, 7));
    const Bytes bytes = Encode(image, Rect(0, 0, 1, 1), 0);
    CRecordReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(CLosslessCodec().Decode(&in, &back, Rect(0, 0, 1, 1)));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back.GetPixel(0, 0), k.out) << int(k.in.r) << "," << int(k.in.g) << "," << int(k.in.b);
  }
}

TEST_F(LosslessCodec8, RectangleGoesWhereTheReaderPutsItWithItsAlpha) {
  CTarnholtImage8 source, target;
  Fill(source, 5, 4, CPixel8(0, 0, 0, 255));
  for (uint32_t y = 1; y < 3; ++y) {
    for (uint32_t x = 2; x < 5; ++x) source.PutPixel(x, y, CPixel8(128, 128, 128, uint8_t(x * 40 + y)));
  }
  const CPixel8 background(50, 60, 70, 80);
  for (unsigned char withAlpha : {0, 1}) {
    Fill(target, 4, 4, background);
    const Bytes bytes = Encode(source, Rect(2, 1, 3, 2), withAlpha);
    CRecordReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(CLosslessCodec().Decode(&in, &target, Rect(0, 2, 3, 2)));
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        const bool inside = x < 3 && y >= 2;
        const uint8_t alpha = withAlpha ? uint8_t((x + 2) * 40 + (y - 1)) : 255;
        EXPECT_EQ(target.GetPixel(x, y), inside ? CPixel8(128, 128, 128, alpha) : background) << x << "," << y;
      }
    }
  }
}

TEST_F(LosslessCodec8, RectanglesOutsideTheImageAreRefused) {
  CTarnholtImage8 image;
  Fill(image, 4, 3, CPixel8(1, 2, 3, 4));
  const Bytes good = Encode(image, Rect(0, 0, 2, 1), 0);
  for (const Rect& rect : {Rect(3, 0, 2, 1), Rect(0, 2, 1, 2), Rect(-1, 0, 2, 1), Rect(0, 0, 0, 1), Rect(0, 0, 5, 1)}) {
    Bytes bytes;
    CRecordWriter out(&bytes);
    EXPECT_FALSE(CLosslessCodec().Encode(&image, &out, rect, 0)) << rect.x << "," << rect.y;
    EXPECT_TRUE(bytes.empty());
    CRecordReader in(good.data(), good.size());
    EXPECT_FALSE(CLosslessCodec().Decode(&in, &image, rect)) << rect.x << "," << rect.y;
  }
  EXPECT_EQ(image.GetPixel(3, 2), CPixel8(1, 2, 3, 4));
}

TEST_F(LosslessCodec8, DamagedRecordsLeaveTheImageAsItWas) {
  CTarnholtImage8 source;
  Fill(source, 2, 1, CPixel8(9, 99, 199, 90));
  const Bytes good = Encode(source, Rect(0, 0, 2, 1), 1);
  // Low plane (2), high length (8) at 2, high stream, has alpha, alpha length (4), alpha stream.
  uint64_t highLength;
  std::memcpy(&highLength, good.data() + 2, 8);
  const size_t flag = 10 + size_t(highLength);
  auto changed = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes copy = good;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + long(at));
    return copy;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"high length 0", changed(2, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"high length beyond the file", changed(2, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"high stream damaged", changed(12, {0xFF, 0xFF})},
      {"has-alpha byte 3", changed(flag, {3})},
      {"alpha length 0", changed(flag + 1, {0, 0, 0, 0})},
      {"cut inside the alpha stream", WithoutLast(good, 1)},
      {"cut before the has-alpha byte", WithoutLast(good, good.size() - flag)},
  };
  for (const Case& k : cases) {
    CTarnholtImage8 target;
    Fill(target, 2, 1, CPixel8(1, 2, 3, 4));
    CRecordReader in(k.bytes.data(), k.bytes.size());
    EXPECT_FALSE(CLosslessCodec().Decode(&in, &target, Rect(0, 0, 2, 1))) << k.what;
    EXPECT_EQ(target.GetPixel(0, 0), CPixel8(1, 2, 3, 4)) << k.what;
    EXPECT_EQ(target.GetPixel(1, 0), CPixel8(1, 2, 3, 4)) << k.what;
  }
}

TEST(LosslessCodecAs8, SixteenBitImagesTravelAsEightBitSRGB) {
  InitImageCore();
  CTarnholtImage16 image, expected, back;
  Fill(image, 3, 1, {CPixel16(0, 0, 0), CPixel16(65535, 65535, 65535), CPixel16(20000, 30000, 40000, 32768)});
  CTarnholtImage8 eight;
  ASSERT_TRUE(image.To8Bit(&eight, 1));
  ASSERT_TRUE(expected.From8Bit(&eight, 1));

  Bytes bytes;
  CRecordWriter out(&bytes);
  ASSERT_TRUE(CLosslessCodec().EncodeAs8(&image, &out));
  EXPECT_EQ(bytes[3 + 8 + WordAt(bytes, 3)], 1);  // alpha stored: one pixel is not opaque
  ASSERT_TRUE(back.Create(3, 1));
  CRecordReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(CLosslessCodec().DecodeAs8(&in, &back));
  EXPECT_EQ(back.GetPixel(0, 0), expected.GetPixel(0, 0));
  EXPECT_EQ(back.GetPixel(1, 0), expected.GetPixel(1, 0));
  EXPECT_EQ(back.GetPixel(2, 0).a, expected.GetPixel(2, 0).a);
  // Black and white pass the integer transform unchanged; a colour comes within a code or two.
  CTarnholtImage8 backAs8;
  ASSERT_TRUE(back.To8Bit(&backAs8, 1));
  EXPECT_NEAR(backAs8.GetPixel(2, 0).r, eight.GetPixel(2, 0).r, 2);
  EXPECT_NEAR(backAs8.GetPixel(2, 0).g, eight.GetPixel(2, 0).g, 2);
  EXPECT_NEAR(backAs8.GetPixel(2, 0).b, eight.GetPixel(2, 0).b, 2);

  CTarnholtImage16 empty;
  CRecordReader again(bytes.data(), bytes.size());
  EXPECT_FALSE(CLosslessCodec().DecodeAs8(&again, &empty));  // the reader must know the size
}

Bytes EncodeChannel(const CChannel8& channel) {
  Bytes bytes;
  CRecordWriter out(&bytes);
  EXPECT_TRUE(CLosslessCodec().EncodeChannel(&channel, &out));
  return bytes;
}

bool DecodeChannel(const Bytes& bytes, CChannel8* channel) {
  CRecordReader in(bytes.data(), bytes.size());
  return CLosslessCodec().DecodeChannel(&in, channel) && in.Remaining() == 0;
}

bool DecodeChannelFromFile(const Bytes& bytes, CChannel8* channel) {
  const FilePtr f = RecordFile(bytes);
  if (!f) return false;
  CRecordReader in(f.get());
  return CLosslessCodec().DecodeChannel(&in, channel) && in.Remaining() == 0;
}

bool SameBytes(const CChannel8& a, const CChannel8& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b.m_pBuffer);
}

// A mask's bytes: flat runs of 0 and 255 with ramps between them, and noise now and then.
void FillMask(CChannel8& channel, uint32_t w, uint32_t h) {
  ASSERT_TRUE(channel.Create(w, h));
  uint32_t state = 11;
  for (uint32_t i = 0; i < channel.m_nTotalPixel; ++i) {
    state = state * 1664525u + 1013904223u;
    const uint32_t x = i % w, y = i / w;
    channel.m_pBuffer[i] = (x + y) % 97 < 40 ? 0 : (x + y) % 97 < 60 ? uint8_t(state >> 24) : uint8_t(255 - x % 7);
  }
}

// The banded form by hand: the head with the banded length, the rows per band, each band's
// length and a zstd frame of its bytes as they are.
Bytes BandedChannelRecord(const CChannel8& channel, uint32_t rows) {
  Bytes bytes;
  Append(bytes, CHANNEL_RECORD_HEAD{uint16_t(channel.m_nWidth), uint16_t(channel.m_nHeight),
                                    CHANNEL_RECORD_HEAD::kBandedLength});
  Append(bytes, rows);
  for (uint32_t top = 0; top < channel.m_nHeight; top += rows) {
    const Bytes frame = Frame(channel.GetBuffer(0, top), size_t(std::min(rows, channel.m_nHeight - top)) * channel.m_nWidth);
    Append(bytes, uint32_t(frame.size()));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

// The stream form, as writers before the banded one made it.
Bytes StreamChannelRecord(const CChannel8& channel) {
  const Bytes stream = Deflate(Bytes(channel.m_pBuffer, channel.m_pBuffer + channel.m_nTotalPixel));
  Bytes bytes;
  Append(bytes, CHANNEL_RECORD_HEAD{uint16_t(channel.m_nWidth), uint16_t(channel.m_nHeight), uint32_t(stream.size())});
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

TEST(LosslessCodecChannel, RoundTripIsExactAndEmptyIsFourZeroBytes) {
  CChannel8 channel, back;
  ASSERT_TRUE(channel.Create(37, 3));
  for (uint32_t i = 0; i < channel.m_nBufferSize; ++i) channel.m_pBuffer[i] = uint8_t(i * 7);
  // The sides, the banded length, the rows per band (all of them, in a small channel), then the
  // one band's length and its frame of the bytes as they are.
  const Bytes bytes = EncodeChannel(channel);
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_EQ(WordAt(bytes, 0), 37u | 3u << 16);
  EXPECT_EQ(WordAt(bytes, 4), CHANNEL_RECORD_HEAD::kBandedLength);
  EXPECT_EQ(WordAt(bytes, 8), 3u);
  const uint32_t length = WordAt(bytes, 12);
  ASSERT_EQ(bytes.size(), 16 + length);
  Bytes plain(channel.m_nBufferSize);
  ASSERT_EQ(ZSTD_decompress(plain.data(), plain.size(), bytes.data() + 16, length), plain.size());
  EXPECT_EQ(std::memcmp(plain.data(), channel.m_pBuffer, plain.size()), 0);
  ASSERT_TRUE(DecodeChannel(bytes, &back));
  EXPECT_TRUE(SameBytes(back, channel));

  CChannel8 empty;
  const Bytes emptyBytes = EncodeChannel(empty);
  EXPECT_EQ(emptyBytes, (Bytes{0, 0, 0, 0}));
  ASSERT_TRUE(DecodeChannel(emptyBytes, &back));
  EXPECT_EQ(back.m_pBuffer, nullptr);

  CChannel8 wide;
  ASSERT_TRUE(wide.Create(65536, 1));
  Bytes wideBytes;
  CRecordWriter wideOut(&wideBytes);
  EXPECT_FALSE(CLosslessCodec().EncodeChannel(&wide, &wideOut));
  EXPECT_TRUE(wideBytes.empty());
}

// A photo-sized mask goes in several bands, the short last one too; whatever the split, from
// memory or from a file, and in the stream form of earlier files, the same bytes come back.
TEST(LosslessCodecChannel, EverySplitAndTheStreamFormReadBackTheSameBytes) {
  CChannel8 mask;
  FillMask(mask, 1100, 1000);
  const Bytes written = EncodeChannel(mask);
  EXPECT_TRUE(HoldsBands(written, 1100, 1000, 2));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"written now", written},
      {"bands of one row", BandedChannelRecord(mask, 1)},
      {"bands of 7 rows", BandedChannelRecord(mask, 7)},
      {"one band", BandedChannelRecord(mask, 1000)},
      {"one zlib stream", StreamChannelRecord(mask)},
  };
  for (const Case& k : cases) {
    for (auto decode : {DecodeChannel, DecodeChannelFromFile}) {
      CChannel8 back;
      ASSERT_TRUE(decode(k.bytes, &back)) << k.what;
      EXPECT_TRUE(SameBytes(back, mask)) << k.what;
    }
  }
}

TEST(LosslessCodecChannel, DamagedRecordsFailAndLeaveTheChannel) {
  const Bytes plane = {200, 3, 77, 0, 255, 9, 128, 64, 1, 2, 250, 30};  // no run for zstd to shorten
  auto record = [](uint16_t w, uint16_t h, uint32_t length, const Bytes& stream) {
    Bytes bytes;
    Append(bytes, w);
    Append(bytes, h);
    Append(bytes, length);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
  };
  const Bytes good = Deflate(plane);
  const Bytes zeros = Deflate(Bytes(1 << 20, 0));  // a megabyte in about a kilobyte
  // Bands of a 4 x 3 channel: one row each, and the whole channel in one.
  const Bytes row = Frame(plane.data(), 4), whole = Frame(plane.data(), 12);
  auto banded = [](uint16_t w, uint16_t h, uint32_t rows, const std::vector<Bytes>& frames, int lengthChange = 0) {
    Bytes bytes;
    Append(bytes, CHANNEL_RECORD_HEAD{w, h, CHANNEL_RECORD_HEAD::kBandedLength});
    Append(bytes, rows);
    for (const Bytes& f : frames) {
      Append(bytes, uint32_t(int64_t(f.size()) + lengthChange));
      bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
  };
  const Bytes threeBands = banded(4, 3, 1, {row, row, row});
  CChannel8 check;
  ASSERT_TRUE(DecodeChannel(threeBands, &check));  // the base records are sound
  ASSERT_TRUE(DecodeChannel(record(4, 3, uint32_t(good.size()), good), &check));
  Bytes rowWithTail = row;
  rowWithTail.push_back(0);
  Bytes damaged = threeBands;
  damaged[damaged.size() - 5] ^= 0xFF;  // the last band's last byte, before the frame's checksum
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"length 0xFFFFFFFF", record(4, 3, 0xFFFFFFFF, good)},
      {"stream cut short", WithoutLast(record(4, 3, uint32_t(good.size()), good), 1)},
      {"stream for fewer bytes", record(4, 4, uint32_t(good.size()), good)},
      {"stream for more bytes", record(4, 2, uint32_t(good.size()), good)},
      {"sides far beyond what the stream can inflate to", record(65535, 65535, uint32_t(zeros.size()), zeros)},
      {"length field missing", Bytes{4, 0, 3, 0, 12}},
      {"banded: no rows per band", Bytes(threeBands.begin(), threeBands.begin() + 10)},
      {"banded: rows per band 0", banded(4, 3, 0, {row, row, row})},
      {"banded: more rows per band than the channel has", banded(4, 3, 4, {whole})},
      {"banded: a band missing", banded(4, 3, 1, {row, row})},
      {"banded: a band length 0", banded(4, 3, 1, {row, row, row}, -int(row.size()))},
      {"banded: a band length one short of its frame", banded(4, 3, 1, {row, row, row}, -1)},
      {"banded: a band with a byte after its frame", banded(4, 3, 1, {row, row, rowWithTail})},
      {"banded: a frame of the wrong size", banded(4, 3, 1, {whole, row, row})},
      {"banded: sides of far more bytes than the bands could hold", banded(65535, 65535, 1, {row})},
      {"banded: a byte damaged under the frame's checksum", damaged},
      {"banded: cut short", WithoutLast(threeBands, 1)},
  };
  for (const Case& k : cases) {
    CChannel8 channel;
    ASSERT_TRUE(channel.Create(1, 1));
    channel.m_pBuffer[0] = 42;
    CRecordReader in(k.bytes.data(), k.bytes.size());
    EXPECT_FALSE(CLosslessCodec().DecodeChannel(&in, &channel)) << k.what;
    ASSERT_NE(channel.m_pBuffer, nullptr) << k.what;
    EXPECT_EQ(channel.m_pBuffer[0], 42) << k.what;
  }
}
}  // namespace
