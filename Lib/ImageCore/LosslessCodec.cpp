#include "LosslessCodec.h"

#include <zlib.h>
#include <zstd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "CPU.h"
#include "ParallelFor.h"
#include "TarnholtNew.h"

namespace {
constexpr uint32_t kMaxSide = 65535;
// Pixel words are converted and written this many at a time, so writing needs no copy of
// the image.
constexpr uint32_t kRunWords = 10240;
// Deflate cannot expand a stream by more than this factor; a plane that would need more is
// not what the stream holds, whatever its head says.
constexpr uint64_t kMaxInflateRatio = 1032;
// The banded form's bands hold about this many bytes of pixels: many more bands than
// processors, so that a processor slowed by other work holds up little, each large enough for
// zstd's window to find what repeats. zstd's fastest level compresses photos as well as zlib's
// at several times its speed.
constexpr uint64_t kBandBytes = 1 << 20;
constexpr int kBandLevel = 1;
// A band that can be stopped is compressed in pieces of zstd's block size, the writer's stop
// asked before each: a write stopped under load ends within a piece's time on every thread
// instead of a band's. One that cannot goes in one call, which streams less.
constexpr size_t kPieceBytes = 128 << 10;
// No zstd frame holds more than this many times its own size (one byte and a block head per
// 128 KiB block); a record whose pixels would need more is not what its bands hold.
constexpr uint64_t kMaxFrameRatio = 1 << 15;

using Block = std::unique_ptr<unsigned char[]>;

// Work blocks come from the image allocator; null when memory runs out or n is out of reach.
Block NewBlock(uint64_t n) {
  if (n == 0 || n >= 0x80000000ull) return nullptr;
  return Block(TarnholtNew(uint32_t(n)));
}

struct COMPRESSED {
  Block data;
  uint64_t size = 0;
};

// One zlib stream of n bytes, into a buffer that always holds it.
bool Compress(const void* src, uint64_t n, COMPRESSED* out) {
  uLongf size = compressBound(uLong(n));
  out->data = NewBlock(size);
  if (!out->data) return false;
  if (compress2(out->data.get(), &size, static_cast<const Bytef*>(src), uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  out->size = size;
  return true;
}

// Whether a stream of m bytes can be read here and can hold a plane of n bytes.
bool PlausibleStream(const CRecordReader* file, uint64_t m, uint64_t n) {
  return m > 0 && m <= file->Remaining() && m <= compressBound(uLong(n)) + 256 && n <= m * kMaxInflateRatio;
}

// Reads a stream of m bytes and inflates it into dst, which must come out exactly n bytes
// long from the whole stream.
bool ReadStream(CRecordReader* file, uint64_t m, void* dst, uint64_t n) {
  if (!PlausibleStream(file, m, n)) return false;
  Block src = NewBlock(m);
  if (!src || !file->Read(src.get(), size_t(m))) return false;
  uLongf produced = uLongf(n);
  uLong consumed = uLong(m);
  return uncompress2(static_cast<Bytef*>(dst), &produced, src.get(), &consumed) == Z_OK && produced == n &&
         consumed == m;
}

// A banded record's rows of rowBytes bytes each: band b starts at row b * nRows; the last one
// holds the rows left.
struct BANDS {
  BANDS(uint64_t rowBytes, uint32_t h, uint32_t rows)
      : nHeight(h), nRows(rows), nCount((h + rows - 1) / rows), nRowBytes(rowBytes) {}
  // The writers' bands, of about kBandBytes each.
  static BANDS Written(uint64_t rowBytes, uint32_t h) {
    return BANDS(rowBytes, h, uint32_t(std::clamp<uint64_t>(kBandBytes / rowBytes, 1, h)));
  }
  uint64_t Offset(uint32_t band) const { return uint64_t(band) * nRows * nRowBytes; }
  uint32_t Rows(uint32_t band) const { return std::min(nRows, nHeight - band * nRows); }
  uint64_t Bytes(uint32_t band) const { return uint64_t(Rows(band)) * nRowBytes; }

  uint32_t nHeight, nRows, nCount;
  uint64_t nRowBytes;
};

// The planes form of rows of w pixels: each 16-bit value less the same channel's one pixel to
// the left (a row's first pixel as it is), modulo 65536; the low bytes of all the values, then
// their high bytes. A photo's neighbours differ little, so the high bytes are nearly all 0 or
// 255 and the compressor halves the band where the pixels as they are would barely shrink.
constexpr size_t kChannels = sizeof(CPixel16) / sizeof(uint16_t);

#if defined(__SSE2__)
__m128i LoadLanes(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void StoreLanes(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
#endif

// With SSE2 four pixels (16 values) a step: the differences of two pixels a register, their low
// and high bytes packed apart; the values left, one at a time.
void ToPlanes(const uint16_t* values, uint32_t w, uint32_t rows, uint8_t* out) {
  const size_t rowValues = size_t(w) * kChannels, n = rowValues * rows;
#if defined(__SSE2__)
  const __m128i lowByte = _mm_set1_epi16(0xFF);
#endif
  for (size_t at = 0; at < n; at += rowValues) {
    const uint16_t* v = values + at;
    uint8_t *low = out + at, *high = out + n + at;
    for (size_t i = 0; i < kChannels; ++i) {
      low[i] = uint8_t(v[i]);
      high[i] = uint8_t(v[i] >> 8);
    }
    size_t i = kChannels;
#if defined(__SSE2__)
    for (; i + 16 <= rowValues; i += 16) {
      const __m128i d0 = _mm_sub_epi16(LoadLanes(v + i), LoadLanes(v + i - kChannels));
      const __m128i d1 = _mm_sub_epi16(LoadLanes(v + i + 8), LoadLanes(v + i + 8 - kChannels));
      StoreLanes(low + i, _mm_packus_epi16(_mm_and_si128(d0, lowByte), _mm_and_si128(d1, lowByte)));
      StoreLanes(high + i, _mm_packus_epi16(_mm_srli_epi16(d0, 8), _mm_srli_epi16(d1, 8)));
    }
#endif
    for (; i < rowValues; ++i) {
      const uint16_t d = uint16_t(v[i] - v[i - kChannels]);
      low[i] = uint8_t(d);
      high[i] = uint8_t(d >> 8);
    }
  }
}

// A row's first pixel is its differences to a pixel of zeros. With SSE2 four pixels a step: each
// register of two pixels' differences is summed across its halves, then the pixel to the left
// of the pair is added to both; the values left, one at a time.
void FromPlanes(const uint8_t* in, uint32_t w, uint32_t rows, uint16_t* values) {
  const size_t rowValues = size_t(w) * kChannels, n = rowValues * rows;
  for (size_t at = 0; at < n; at += rowValues) {
    uint16_t* v = values + at;
    const uint8_t *low = in + at, *high = in + n + at;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i left = _mm_setzero_si128();  // the pixel to the left, in both halves
    for (; i + 16 <= rowValues; i += 16) {
      const __m128i lo = LoadLanes(low + i), hi = LoadLanes(high + i);
      __m128i a = _mm_unpacklo_epi8(lo, hi), b = _mm_unpackhi_epi8(lo, hi);
      a = _mm_add_epi16(_mm_add_epi16(a, _mm_slli_si128(a, 8)), left);
      left = _mm_unpackhi_epi64(a, a);
      b = _mm_add_epi16(_mm_add_epi16(b, _mm_slli_si128(b, 8)), left);
      left = _mm_unpackhi_epi64(b, b);
      StoreLanes(v + i, a);
      StoreLanes(v + i + 8, b);
    }
#endif
    for (; i < rowValues; ++i) v[i] = uint16_t((i < kChannels ? 0 : v[i - kChannels]) + (low[i] | high[i] << 8));
  }
}

struct FreeZstd {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// The threads that work on count bands: the calling thread and the helpers, one per other
// processor, never more than there are bands. The calling thread works on bands too, so an
// image of one band (every small one) starts no thread.
int BandThreads(uint32_t count) { return int(std::min<uint32_t>(uint32_t(std::max(ProcessorCount(), 2)), count)); }

// Hands out bands to the threads and tells the calling thread, the lead, when each is done.
// A band may be worked on only once the lead has released the one a window before it, so the
// blocks of a window serve every band in turn.
class CBandQueue {
 public:
  CBandQueue(uint32_t count, uint32_t window) : m_done(count, 0), m_nCount(count), m_nWindow(window) {}
  // A helper's next band, once it may be worked on; the count when none is left or the lead
  // has stopped.
  uint32_t Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (m_bStop || m_nNext >= m_nCount) return m_nCount;
      if (m_nNext < m_nReleased + m_nWindow) return m_nNext++;
      m_wake.wait(lock);
    }
  }
  void Finish(uint32_t band, bool ok) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done[band] = ok ? 1 : 2;
    }
    m_wake.notify_all();
  }
  // The lead waits until band is done, working with work on the bands that may be worked on
  // meanwhile: were no helper to start, it does them all. Whether band succeeded.
  template <class F>
  bool WaitFor(uint32_t band, F&& work) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (m_done[band] != 0) return m_done[band] == 1;
      if (m_nNext < m_nCount && m_nNext < m_nReleased + m_nWindow) {
        const uint32_t taken = m_nNext++;
        lock.unlock();
        const bool ok = work(taken);
        lock.lock();
        m_done[taken] = ok ? 1 : 2;
        m_wake.notify_all();
        continue;
      }
      m_wake.wait(lock);
    }
  }
  // The lead is done with the bands below count.
  void Release(uint32_t count) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nReleased = count;
    }
    m_wake.notify_all();
  }
  // The lead has returned: the helpers take nothing more.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_wake.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  // By m_mutex, all of them.
  std::vector<uint8_t> m_done;  // 0 in work or waiting, 1 done, 2 failed
  uint32_t m_nNext = 0, m_nReleased = 0;
  bool m_bStop = false;
  const uint32_t m_nCount, m_nWindow;
};

// Runs lead(queue) on the calling thread while the helpers (BandThreads(count) - 1 of them)
// take bands off the queue and run worker(band, thread) on each, thread 1 and up; the lead's
// own work runs as thread 0. Once the lead returns the helpers finish what they took and take
// nothing more. The lead's result.
template <class Work, class Lead>
bool RunBands(uint32_t count, uint32_t window, Work&& worker, Lead&& lead) {
  CBandQueue queue(count, window);
  bool ok = false;
  const int threads = BandThreads(count);
  ParallelFor(0, threads, threads, 1, [&](int first, int last) {
    for (int t = first; t < last; ++t) {
      if (t == 0) {
        ok = lead(queue);
        queue.Stop();
      } else {
        for (uint32_t band; (band = queue.Take()) < count;) queue.Finish(band, worker(band, t));
      }
    }
  });
  return ok;
}

// Writes a banded record's rows per band and its bands after writeHead() has written what
// comes before them: each band a 32-bit length and a zstd frame with its checksum of the bytes
// source(b, work) gives for band b (work: a block of the first band's size for the thread's own
// use, with withWork), compressed on every processor while the lead writes them in order. Every
// block and context is taken before writeHead runs, so running out of memory writes nothing.
template <class Head, class Source>
bool WriteBands(const BANDS& bands, bool withWork, CRecordWriter* file, Head&& writeHead, Source&& source) {
  const int threads = BandThreads(bands.nCount);
  // Bands are written in order as soon as they are compressed; a band waits for the block of
  // the one a window before it, so a few blocks per thread serve the whole record.
  const uint32_t window = std::min<uint32_t>(bands.nCount, uint32_t(threads) * 3);
  const size_t capacity = ZSTD_compressBound(size_t(bands.Bytes(0)));
  std::vector<COMPRESSED> blocks(window);
  std::vector<Block> work(withWork ? static_cast<size_t>(threads) : 0);
  std::vector<std::unique_ptr<ZSTD_CCtx, FreeZstd>> contexts(static_cast<size_t>(threads));
  for (COMPRESSED& block : blocks) {
    if (!(block.data = NewBlock(capacity))) return false;
  }
  for (Block& block : work) {
    if (!(block = NewBlock(bands.Bytes(0)))) return false;
  }
  for (auto& context : contexts) {
    context.reset(ZSTD_createCCtx());
    // The frame's checksum catches a damaged band, as zlib's does a damaged stream.
    if (!context || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kBandLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))) {
      return false;
    }
  }
  auto compress = [&](uint32_t b, int thread) {
    COMPRESSED& block = blocks[b % window];
    block.size = 0;
    if (file->StopAsked()) return false;
    const unsigned char* data = source(b, withWork ? work[size_t(thread)].get() : nullptr);
    ZSTD_CCtx* const context = contexts[size_t(thread)].get();
    const size_t bytes = size_t(bands.Bytes(b));
    // The frame's head holds the band's size, which the reader requires.
    if (ZSTD_isError(ZSTD_CCtx_reset(context, ZSTD_reset_session_only)) ||
        ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context, bytes))) {
      return false;
    }
    ZSTD_inBuffer in{data, 0, 0};
    ZSTD_outBuffer out{block.data.get(), capacity, 0};
    const size_t piece = file->CanStop() ? kPieceBytes : bytes;
    while (in.pos < bytes) {
      if (file->StopAsked()) return false;
      in.size = std::min(bytes, in.pos + piece);
      const ZSTD_EndDirective mode = in.size == bytes ? ZSTD_e_end : ZSTD_e_continue;
      size_t left = 0;
      do {
        left = ZSTD_compressStream2(context, &out, &in, mode);
        // The block holds the bound of the whole frame: a full one with more to come is an error.
        if (ZSTD_isError(left) || (left != 0 && out.pos == out.size)) return false;
      } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
    }
    block.size = out.pos;
    return out.pos <= 0xFFFFFFFFu;
  };
  return RunBands(bands.nCount, window, compress, [&](CBandQueue& queue) {
    if (!writeHead() || !file->WriteValue(bands.nRows)) return false;
    for (uint32_t b = 0; b < bands.nCount; ++b) {
      // A stopped write waits for no band: the helpers leave theirs at their next piece.
      if (file->StopAsked() || !queue.WaitFor(b, [&](uint32_t band) { return compress(band, 0); })) return false;
      const COMPRESSED& block = blocks[b % window];
      if (!file->WriteValue(uint32_t(block.size)) || !file->Write(block.data.get(), size_t(block.size))) return false;
      queue.Release(b + 1);
    }
    return true;
  });
}

// Reads a banded record's rows per band and its bands, h rows of rowBytes bytes, into the block
// target() gives once the lengths are read (null when memory runs out). The lengths alone are
// read in order; the frames are fetched, checked for the size they must hold and decompressed
// on every processor at once, each into its place, or with withWork into a work block that
// place(rows, work, band) then puts there.
template <class Target, class Place>
bool ReadBands(CRecordReader* file, uint64_t rowBytes, uint32_t h, bool withWork, Target&& target, Place&& place) {
  uint32_t rows = 0;
  if (!file->ReadValue(&rows) || rows == 0 || rows > h) return false;
  const BANDS bands(rowBytes, h, rows);
  // Each band's length and its frame's magic number, at least.
  const uint64_t least = uint64_t(bands.nCount) * 2 * sizeof(uint32_t);
  if (least > file->Remaining() || rowBytes * h > file->Remaining() * kMaxFrameRatio) return false;
  std::vector<uint64_t> offsets(bands.nCount);
  std::vector<uint32_t> lengths(bands.nCount);
  for (uint32_t b = 0; b < bands.nCount; ++b) {
    if (!file->ReadValue(&lengths[b]) || lengths[b] == 0) return false;
    offsets[b] = file->Offset();
    if (!file->Skip(lengths[b])) return false;
  }
  unsigned char* const out = target();
  if (!out) return false;
  const size_t threads = size_t(BandThreads(bands.nCount));
  // Each thread's frame block grows to the longest frame it meets: the record's form does not
  // promise bands of one size.
  std::vector<COMPRESSED> frames(threads);
  std::vector<Block> work(withWork ? threads : 0);
  std::vector<std::unique_ptr<ZSTD_DCtx, FreeZstd>> contexts(threads);
  for (size_t t = 0; t < threads; ++t) {
    contexts[t].reset(ZSTD_createDCtx());
    if (!contexts[t] || (withWork && !(work[t] = NewBlock(bands.Bytes(0))))) return false;
  }
  auto decompress = [&](uint32_t b, int thread) {
    COMPRESSED& block = frames[size_t(thread)];
    const size_t length = lengths[b], bytes = size_t(bands.Bytes(b));
    if (block.size < length) {
      if (!(block.data = NewBlock(length))) return false;
      block.size = length;
    }
    unsigned char* frame = block.data.get();
    if (!file->ReadAt(offsets[b], frame, length) || ZSTD_getFrameContentSize(frame, length) != bytes ||
        ZSTD_findFrameCompressedSize(frame, length) != length) {
      return false;
    }
    unsigned char* band = out + bands.Offset(b);
    unsigned char* into = withWork ? work[size_t(thread)].get() : band;
    const size_t produced = ZSTD_decompressDCtx(contexts[size_t(thread)].get(), into, bytes, frame, length);
    if (ZSTD_isError(produced) || produced != bytes) return false;
    if (withWork) place(bands.Rows(b), into, band);
    return true;
  };
  return RunBands(bands.nCount, bands.nCount, decompress, [&](CBandQueue& queue) {
    bool ok = true;
    // Every band is waited for, also after a failure: the helpers are still at theirs.
    for (uint32_t b = 0; b < bands.nCount; ++b) {
      ok = queue.WaitFor(b, [&](uint32_t band) { return decompress(band, 0); }) && ok;
    }
    return ok;
  });
}

// Arithmetic shifts round the colour terms towards minus infinity.
CPixel16 UnpackPixel(uint32_t word) {
  const int y = int(word >> 20) << 4;
  const int u = (int((word >> 10) & 1023) - 512) * 64;
  const int v = (int(word & 1023) - 512) * 64;
  CPixel16 p(0, 0, 0);  // opaque until an alpha block says otherwise
  p.SafeSet(y + ((1437 * v) >> 10), y - ((352 * u + 731 * v) >> 10), y + ((1812 * u) >> 10));
  return p;
}

bool RectInside(const CTarnholtImage8& image, Rect rect) {
  return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
         int64_t(rect.x) + rect.width <= int64_t(image.m_nWidth) &&
         int64_t(rect.y) + rect.height <= int64_t(image.m_nHeight);
}
}  // namespace

bool CLosslessCodec::Encode(const CTarnholtImage16* image, CRecordWriter* file) {
  if (!image || !file) return false;
  IMAGE16_RECORD_HEAD head;
  if (!image->m_pBuffer) return file->WriteValue(head) && file->WriteValue(uint8_t(0));
  const uint32_t w = image->m_nWidth, h = image->m_nHeight;
  if (w > kMaxSide || h > kMaxSide) return false;
  const BANDS bands = BANDS::Written(uint64_t(w) * sizeof(CPixel16), h);
  const auto* pixels = reinterpret_cast<const unsigned char*>(image->m_pBuffer);
  head.nHeight = IMAGE16_RECORD_HEAD::kPlanesMark;
  const IMAGE16_RECORD_HEAD sides{uint16_t(w), uint16_t(h)};
  return WriteBands(
      bands, true, file, [&] { return file->WriteValue(head) && file->WriteValue(sides); },
      [&](uint32_t b, unsigned char* plane) {
        ToPlanes(reinterpret_cast<const uint16_t*>(pixels + bands.Offset(b)), w, bands.Rows(b), plane);
        return plane;
      });
}

bool CLosslessCodec::Decode(CRecordReader* file, CTarnholtImage16* image) {
  if (!file || !image) return false;
  IMAGE16_RECORD_HEAD head;
  uint8_t hasAlpha = 0;
  if (!file->ReadValue(&head)) return false;
  if (head.nWidth == 0 && head.nHeight == IMAGE16_RECORD_HEAD::kPlanesMark) return DecodeBanded(file, image, true);
  if (head.nWidth == 0 && head.nHeight == IMAGE16_RECORD_HEAD::kBandedMark) return DecodeBanded(file, image, false);
  if (head.nWidth == 0 && head.nHeight == IMAGE16_RECORD_HEAD::kExactMark) return DecodeExact(file, image);
  const uint32_t w = head.nWidth, h = head.nHeight;
  const uint64_t n = uint64_t(w) * h;
  if (n == 0) {
    // Only an image without pixels is stored with a 0 side, and never with alpha.
    if (w != 0 || h != 0 || !file->ReadValue(&hasAlpha) || hasAlpha != 0) return false;
    image->Free();
    return true;
  }
  if (n * 4 + 1 > file->Remaining()) return false;
  CTarnholtImage16 decoded;
  Block row = NewBlock(uint64_t(w) * 4);
  if (!row || !decoded.Create(w, h)) return false;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(row.get());
  for (uint32_t y = 0; y < h; ++y) {
    if (!file->Read(row.get(), size_t(w) * 4)) return false;
    CPixel16* out = decoded.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) out[x] = UnpackPixel(words[x]);
  }
  if (!file->ReadValue(&hasAlpha) || hasAlpha > 1) return false;
  if (hasAlpha) {
    uint64_t length = 0;
    Block plane = NewBlock(n);
    if (!file->ReadValue(&length) || !plane || !ReadStream(file, length, plane.get(), n)) return false;
    // 255 means opaque; anything less keeps its high byte.
    for (uint64_t i = 0; i < n; ++i) decoded.m_pBuffer[i].a = plane[i] == 255 ? 65535 : uint16_t(plane[i] << 8);
  }
  image->Swap(decoded);
  return true;
}

bool CLosslessCodec::DecodeExact(CRecordReader* file, CTarnholtImage16* image) {
  IMAGE16_RECORD_HEAD sides;
  uint64_t length = 0;
  if (!file->ReadValue(&sides) || !file->ReadValue(&length)) return false;
  const uint64_t n = uint64_t(sides.nWidth) * sides.nHeight;
  // An image without pixels has the short form only.
  if (n == 0 || !PlausibleStream(file, length, n * sizeof(CPixel16))) return false;
  CTarnholtImage16 decoded;
  if (!decoded.Create(sides.nWidth, sides.nHeight) ||
      !ReadStream(file, length, decoded.m_pBuffer, n * sizeof(CPixel16))) {
    return false;
  }
  image->Swap(decoded);
  return true;
}

bool CLosslessCodec::DecodeBanded(CRecordReader* file, CTarnholtImage16* image, bool planes) {
  IMAGE16_RECORD_HEAD sides;
  if (!file->ReadValue(&sides)) return false;
  const uint32_t w = sides.nWidth, h = sides.nHeight;
  // An image without pixels has the short form only.
  if (w == 0 || h == 0) return false;
  CTarnholtImage16 decoded;
  const bool whole = ReadBands(
      file, uint64_t(w) * sizeof(CPixel16), h, planes,
      [&]() { return decoded.Create(w, h) ? reinterpret_cast<unsigned char*>(decoded.m_pBuffer) : nullptr; },
      [&](uint32_t rows, const unsigned char* plane, unsigned char* band) {
        FromPlanes(plane, w, rows, reinterpret_cast<uint16_t*>(band));
      });
  if (!whole) return false;
  image->Swap(decoded);
  return true;
}

bool CLosslessCodec::Encode(const CTarnholtImage8* image, CRecordWriter* file, Rect rect, unsigned char withAlpha) {
  if (!image || !image->m_pBuffer || !file || !RectInside(*image, rect)) return false;
  const uint32_t w = uint32_t(rect.width), h = uint32_t(rect.height);
  const uint64_t n = uint64_t(w) * h;
  CTarnholtImage8 work;
  if (!work.Create(w, h)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    std::copy_n(image->GetBuffer(uint32_t(rect.x), uint32_t(rect.y) + y), w, work.GetBuffer(0, y));
  }
  work.ToYUV();  // alpha stays where it was
  Block low = NewBlock(n), high = NewBlock(n * 2), alphaPlane = withAlpha ? NewBlock(n) : nullptr;
  if (!low || !high || (withAlpha && !alphaPlane)) return false;
  uint16_t* highWords = reinterpret_cast<uint16_t*>(high.get());
  for (uint64_t i = 0; i < n; ++i) {
    const CPixel8 p = work.m_pBuffer[i];
    low[i] = uint8_t((p.r & 15) << 4 | (p.g & 3) << 2 | (p.b & 3));
    highWords[i] = uint16_t((p.r >> 4) << 12 | (p.g >> 2) << 6 | (p.b >> 2));
    if (alphaPlane) alphaPlane[i] = p.a;
  }
  COMPRESSED highStream, alphaStream;
  if (!Compress(high.get(), n * 2, &highStream) || (alphaPlane && !Compress(alphaPlane.get(), n, &alphaStream))) {
    return false;
  }
  if (!file->Write(low.get(), size_t(n)) || !file->WriteValue(uint64_t(highStream.size)) ||
      !file->Write(highStream.data.get(), size_t(highStream.size)) ||
      !file->WriteValue(uint8_t(withAlpha ? 1 : 0))) {
    return false;
  }
  return !withAlpha ||
         (file->WriteValue(uint32_t(alphaStream.size)) && file->Write(alphaStream.data.get(), size_t(alphaStream.size)));
}

bool CLosslessCodec::Decode(CRecordReader* file, CTarnholtImage8* image, Rect rect) {
  if (!file || !image || !image->m_pBuffer || !RectInside(*image, rect)) return false;
  const uint32_t w = uint32_t(rect.width), h = uint32_t(rect.height);
  const uint64_t n = uint64_t(w) * h;
  if (n > file->Remaining()) return false;
  Block low = NewBlock(n), high = NewBlock(n * 2);
  CTarnholtImage8 work;
  uint64_t highLength = 0;
  if (!low || !high || !work.Create(w, h) || !file->Read(low.get(), size_t(n)) || !file->ReadValue(&highLength) ||
      !ReadStream(file, highLength, high.get(), n * 2)) {
    return false;
  }
  const uint16_t* highWords = reinterpret_cast<const uint16_t*>(high.get());
  for (uint64_t i = 0; i < n; ++i) {
    const unsigned hi = highWords[i], lo = low[i];
    work.m_pBuffer[i] = CPixel8(uint8_t(((hi >> 8) & 0xF0) | (lo >> 4)), uint8_t(((hi >> 6) & 63) << 2 | ((lo >> 2) & 3)),
                                uint8_t((hi & 63) << 2 | (lo & 3)), 255);
  }
  work.ToRGB();
  uint8_t hasAlpha = 0;
  if (!file->ReadValue(&hasAlpha) || hasAlpha > 1) return false;
  if (hasAlpha) {
    uint32_t length = 0;
    Block alpha = NewBlock(n);
    if (!file->ReadValue(&length) || !alpha || !ReadStream(file, length, alpha.get(), n)) return false;
    for (uint64_t i = 0; i < n; ++i) work.m_pBuffer[i].a = alpha[i];
  }
  for (uint32_t y = 0; y < h; ++y) {
    std::copy_n(work.GetBuffer(0, y), w, image->GetBuffer(uint32_t(rect.x), uint32_t(rect.y) + y));
  }
  return true;
}

bool CLosslessCodec::EncodeAs8(const CTarnholtImage16* image, CRecordWriter* file) {
  CTarnholtImage8 work;
  if (!image || !image->m_pBuffer || !image->To8Bit(&work, 1)) return false;
  const bool withAlpha =
      std::any_of(work.m_pBuffer, work.m_pBuffer + work.m_nTotalPixel, [](CPixel8 p) { return p.a != 255; });
  return Encode(&work, file, Rect(0, 0, int(work.m_nWidth), int(work.m_nHeight)), withAlpha ? 1 : 0);
}

bool CLosslessCodec::DecodeAs8(CRecordReader* file, CTarnholtImage16* image) {
  CTarnholtImage8 work;
  if (!image || !image->m_pBuffer || !work.Create(image->m_nWidth, image->m_nHeight)) return false;
  return Decode(file, &work, Rect(0, 0, int(work.m_nWidth), int(work.m_nHeight))) && image->From8Bit(&work, 1);
}

bool CLosslessCodec::EncodeChannel(const CChannel8* channel, CRecordWriter* file) {
  if (!channel || !file) return false;
  CHANNEL_RECORD_HEAD head;
  if (!channel->m_pBuffer) return file->Write(&head, offsetof(CHANNEL_RECORD_HEAD, nLength));
  const uint32_t w = channel->m_nWidth, h = channel->m_nHeight;
  if (w > kMaxSide || h > kMaxSide) return false;
  head.nWidth = uint16_t(w);
  head.nHeight = uint16_t(h);
  head.nLength = CHANNEL_RECORD_HEAD::kBandedLength;
  const BANDS bands = BANDS::Written(w, h);
  return WriteBands(
      bands, false, file, [&] { return file->WriteValue(head); },
      [&](uint32_t b, unsigned char*) -> const unsigned char* { return channel->m_pBuffer + bands.Offset(b); });
}

bool CLosslessCodec::DecodeChannel(CRecordReader* file, CChannel8* channel) {
  if (!file || !channel) return false;
  CHANNEL_RECORD_HEAD head;
  if (!file->Read(&head, offsetof(CHANNEL_RECORD_HEAD, nLength))) return false;
  if (head.nWidth == 0 || head.nHeight == 0) {
    channel->Free();
    return true;
  }
  const uint64_t n = uint64_t(head.nWidth) * head.nHeight;
  CChannel8 decoded;
  if (!file->ReadValue(&head.nLength)) return false;
  if (head.nLength == CHANNEL_RECORD_HEAD::kBandedLength) {
    auto target = [&]() { return decoded.Create(head.nWidth, head.nHeight) ? decoded.m_pBuffer : nullptr; };
    if (!ReadBands(file, head.nWidth, head.nHeight, false, target, [](uint32_t, const unsigned char*, unsigned char*) {})) {
      return false;
    }
  } else if (!PlausibleStream(file, head.nLength, n) || !decoded.Create(head.nWidth, head.nHeight) ||
             !ReadStream(file, head.nLength, decoded.m_pBuffer, n)) {
    return false;
  }
  channel->Swap(decoded);
  return true;
}
