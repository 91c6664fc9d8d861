#include "CxImagePNG.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "CPU.h"
#include "CrashTrace.h"
#include "CxByteReader.h"
#include "CxFile.h"
#include "EncodeProgress.h"
#include "SafeFile.h"

// libpng reports errors through longjmp: as in the JPEG codec, setjmp is armed inside a lambda
// and everything it owns lives in an object of the enclosing function.
namespace {
// Text, profiles and other chunks besides the pixels may not make libpng allocate more.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;
constexpr png_uint_32 kMaxChunkCount = 1000;

struct PngError {
  char message[256];
};

[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  auto* err = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(err->message, sizeof(err->message), "%s", text);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<CxFile*>(png_get_io_ptr(png));
  if (file->Read(data, 1, length) != length) png_error(png, "truncated PNG file");
}

void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<CxFile*>(png_get_io_ptr(png));
  if (file->Write(data, 1, length) != length) png_error(png, "write error");
}

void FlushData(png_structp png) {
  if (!static_cast<CxFile*>(png_get_io_ptr(png))->Flush()) png_error(png, "write error");
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngError err{};
  std::unique_ptr<uint8_t[]> pixels;
  std::unique_ptr<png_bytep[]> rows;

  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  bool Create(CxFile* file) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
    if (!info) return false;
    png_set_read_fn(png, file, ReadData);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxChunkCount);
    return true;
  }
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngError err{};

  ~PngWriter() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// The image data is filtered and compressed here rather than in libpng, so that a big picture
// compresses in bands of rows on several threads. Each band is a deflate stream of its own,
// ended on a byte boundary (a sync flush), so the bands follow each other as one zlib stream
// whose checksum is the bands' checksums combined. Where the bands start depends on the row
// size alone: the file is the same on any number of threads.

// Bands of about this many bytes of rows: a band starts without the history of the one before,
// which costs well under a percent of the file at this size, and eight of them in flight hold
// a small share of a photo.
constexpr size_t kBandBytes = size_t(512) << 10;
// What one deflate stream holds at libpng's settings (32 KB window, memory level 8).
constexpr size_t kDeflateStateBytes = size_t(272) << 10;
// The image data chunks (libpng writes 8 KB ones).
constexpr size_t kIdatBytes = size_t(64) << 10;
// The most zlib takes or gives in one call.
constexpr size_t kMaxZlibPass = size_t(1) << 30;

// The zlib stream's first two bytes: deflate with a 32 KB window, the level's class, and the
// check that makes them a multiple of 31.
constexpr uint16_t ZlibHeader(int level) {
  const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int head = 0x7800 | levelClass << 6;
  return uint16_t(head + (31 - head % 31) % 31);
}

bool WriteChunk(CxFile* file, const char* type, const uint8_t* data, size_t length) {
  uint8_t head[8], tail[4];
  PutBE32(head, uint32_t(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32_z(0, head + 4, 4);
  if (length > 0) crc = crc32_z(crc, data, length);  // a null block would restart the CRC
  PutBE32(tail, uint32_t(crc));
  return file->Write(head, 1, 8) == 8 && (length == 0 || file->Write(data, 1, length) == length) &&
         file->Write(tail, 1, 4) == 4;
}

// The zlib stream cut into image data chunks of one size, then the end chunk.
class CIdatWriter {
 public:
  explicit CIdatWriter(CxFile* file) : m_file(file) { m_buffer.reserve(kIdatBytes); }
  bool Put(const uint8_t* data, size_t length) {
    while (length > 0) {
      const size_t take = std::min(length, kIdatBytes - m_buffer.size());
      m_buffer.insert(m_buffer.end(), data, data + take);
      data += take;
      length -= take;
      if (m_buffer.size() == kIdatBytes && !Flush()) return false;
    }
    return true;
  }
  // The stream's checksum ends it.
  bool Finish(uint32_t adler) {
    uint8_t trailer[4];
    PutBE32(trailer, adler);
    return Put(trailer, 4) && (m_buffer.empty() || Flush()) && WriteChunk(m_file, "IEND", nullptr, 0);
  }

 private:
  bool Flush() {
    const bool ok = WriteChunk(m_file, "IDAT", m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
  }

  CxFile* m_file;
  std::vector<uint8_t> m_buffer;
};

// libpng's measure of how well a filtered byte compresses: its size as a signed number.
inline uint32_t FilterCost(uint8_t v) { return std::min(v, uint8_t(-v)); }

// Filters a row against the one above (a: the byte a pixel to the left, b: the byte above,
// c: above the left one; 0 beyond the left edge) and sums the costs. A filter whose sum reaches
// limit is not chosen, so the row stops there, part filtered; it is looked at in blocks, the
// loop inside one as plain as the compiler vectorises.
template <class PREDICT>
uint64_t FilterRow(const uint8_t* __restrict row, const uint8_t* __restrict above, size_t length, size_t bpp,
                   uint64_t limit, uint8_t* __restrict out, PREDICT predict) {
  constexpr size_t kBlock = 256;
  uint64_t sum = 0;
  for (size_t i = 0; i < bpp; ++i) {
    out[i] = uint8_t(row[i] - predict(0, above[i], 0));
    sum += FilterCost(out[i]);
  }
  for (size_t start = bpp; start < length && sum < limit; start += kBlock) {
    const size_t end = std::min(length, start + kBlock);
    for (size_t i = start; i < end; ++i) {
      out[i] = uint8_t(row[i] - predict(row[i - bpp], above[i], above[i - bpp]));
      sum += FilterCost(out[i]);
    }
  }
  return sum;
}

int Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filters libpng 1.6 tries on a picture of this size: all five, but none that looks above
// in a single row or to the left in a single column.
uint8_t FiltersFor(uint32_t width, uint32_t height) {
  uint8_t filters = PNG_ALL_FILTERS;
  if (height == 1) filters &= uint8_t(~(PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH));
  if (width == 1) filters &= uint8_t(~(PNG_FILTER_SUB | PNG_FILTER_AVG | PNG_FILTER_PAETH));
  return filters ? filters : uint8_t(PNG_FILTER_NONE);
}

// Chooses each row's filter as libpng 1.6 does: None, Sub, Up, Average and Paeth in that order,
// each kept only when its cost is below the best one's so far; the row with no filter costs
// its own bytes.
class CRowFilter {
 public:
  CRowFilter(size_t length, size_t bpp, uint8_t filters)
      : m_nLength(length), m_nBpp(bpp), m_nFilters(filters), m_best(length), m_trial(length) {}
  // The chosen filter's type; *out points at the filtered bytes (the row itself for None).
  uint8_t Choose(const uint8_t* row, const uint8_t* above, const uint8_t** out) {
    uint64_t best = 0;
    for (size_t i = 0; i < m_nLength; ++i) best += FilterCost(row[i]);
    uint8_t type = PNG_FILTER_VALUE_NONE;
    *out = row;
    auto trial = [&](uint8_t filter, uint8_t value, auto predict) {
      if (!(m_nFilters & filter)) return;
      const uint64_t cost = FilterRow(row, above, m_nLength, m_nBpp, best, m_trial.data(), predict);
      if (cost >= best) return;
      best = cost;
      type = value;
      m_best.swap(m_trial);
      *out = m_best.data();
    };
    trial(PNG_FILTER_SUB, PNG_FILTER_VALUE_SUB, [](int a, int, int) { return a; });
    trial(PNG_FILTER_UP, PNG_FILTER_VALUE_UP, [](int, int b, int) { return b; });
    trial(PNG_FILTER_AVG, PNG_FILTER_VALUE_AVG, [](int a, int b, int) { return (a + b) >> 1; });
    trial(PNG_FILTER_PAETH, PNG_FILTER_VALUE_PAETH, Paeth);
    return type;
  }

 private:
  size_t m_nLength, m_nBpp;
  uint8_t m_nFilters;
  std::vector<uint8_t> m_best, m_trial;
};

// One band's deflate stream, without the zlib header and checksum (the file has one of each),
// and the checksum and length of what went in.
class CBandDeflater {
 public:
  CBandDeflater() {
    m_bOpen = deflateInit2(&m_z, CxImagePNG::kZlibLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) == Z_OK;
  }
  ~CBandDeflater() {
    if (m_bOpen) deflateEnd(&m_z);
  }
  CBandDeflater(const CBandDeflater&) = delete;
  CBandDeflater& operator=(const CBandDeflater&) = delete;

  bool Start() {
    m_nAdler = uint32_t(adler32_z(0, nullptr, 0));
    m_nLength = 0;
    return m_bOpen && deflateReset(&m_z) == Z_OK;
  }
  bool Add(const uint8_t* data, size_t length) {
    m_nAdler = uint32_t(adler32_z(m_nAdler, data, length));
    m_nLength += length;
    return Run(data, length, Z_NO_FLUSH);
  }
  // The picture's last band ends the stream; the others end on a byte boundary.
  bool End(bool last) { return Run(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH); }

  const uint8_t* Output() const { return m_out.data(); }
  size_t OutputLength() const { return m_nUsed; }
  void TakeOutput() { m_nUsed = 0; }
  uint32_t Adler() const { return m_nAdler; }
  uint64_t Length() const { return m_nLength; }

 private:
  bool Run(const uint8_t* data, size_t length, int flush) {
    do {
      const size_t pass = std::min(length, kMaxZlibPass);
      m_z.next_in = const_cast<Bytef*>(data);  // zlib's interface predates const
      m_z.avail_in = uInt(pass);
      data += pass;
      length -= pass;
      do {
        // Room for at least a chunk's worth each time.
        if (m_out.size() - m_nUsed < kIdatBytes) m_out.resize(std::max(m_out.size() * 3 / 2, m_nUsed + kIdatBytes));
        m_z.next_out = m_out.data() + m_nUsed;
        m_z.avail_out = uInt(std::min(m_out.size() - m_nUsed, kMaxZlibPass));
        const size_t room = m_z.avail_out;
        if (deflate(&m_z, length > 0 ? Z_NO_FLUSH : flush) == Z_STREAM_ERROR) return false;
        m_nUsed += room - m_z.avail_out;
      } while (m_z.avail_out == 0);
    } while (length > 0);
    return true;
  }

  z_stream m_z{};
  bool m_bOpen = false;
  std::vector<uint8_t> m_out;
  size_t m_nUsed = 0;
  uint32_t m_nAdler = 0;
  uint64_t m_nLength = 0;
};

// Source rows to filtered, compressed rows: the samples in the file's order (red first, 16-bit
// values big-endian), the filter chosen against the row above, the result deflated.
class CRowCoder {
 public:
  CRowCoder(const CxImagePNG::ROW_SOURCE& source, size_t rowBytes)
      : m_nChannels(source.channels),
        m_bDeep(source.depth == 16),
        m_row(rowBytes),
        m_above(rowBytes),
        m_filter(rowBytes, size_t(source.channels) * (source.depth / 8), FiltersFor(source.width, source.height)) {}

  // The source row above the next one, or null when the next is the picture's first.
  void SetAbove(const uint8_t* sourceRow) {
    if (sourceRow)
      ToFileOrder(sourceRow, m_above.data());
    else
      std::fill(m_above.begin(), m_above.end(), uint8_t(0));
  }
  bool Row(const uint8_t* sourceRow) {
    ToFileOrder(sourceRow, m_row.data());
    const uint8_t* filtered = nullptr;
    const uint8_t type = m_filter.Choose(m_row.data(), m_above.data(), &filtered);
    if (!deflater.Add(&type, 1) || !deflater.Add(filtered, m_row.size())) return false;
    m_row.swap(m_above);
    return true;
  }

  CBandDeflater deflater;

 private:
  void ToFileOrder(const uint8_t* in, uint8_t* out) const {
    const size_t n = m_row.size();
    if (m_bDeep) {
      for (size_t i = 0; i < n; i += 2) {
        uint16_t v;
        std::memcpy(&v, in + i, 2);
        out[i] = uint8_t(v >> 8);
        out[i + 1] = uint8_t(v);
      }
    } else if (m_nChannels == 1) {
      std::memcpy(out, in, n);
    } else {
      const size_t step = size_t(m_nChannels);
      for (size_t i = 0; i < n; i += step) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
        if (step == 4) out[i + 3] = in[i + 3];
      }
    }
  }

  int m_nChannels;
  bool m_bDeep;
  std::vector<uint8_t> m_row, m_above;
  CRowFilter m_filter;
};

// The last source row of each band in flight, which the band below filters its first row
// against: band b puts it in entry b % entries, where the band below waits for it. With one
// entry more than there are threads, band b's entry is taken again only by a band started
// after the band below b is done.
class CBandEdges {
 public:
  CBandEdges(size_t entries, size_t rowBytes) : m_rows(entries, std::vector<uint8_t>(rowBytes)), m_stamps(entries) {}
  void Put(uint32_t band, const uint8_t* row) {
    const size_t entry = band % m_rows.size();
    std::memcpy(m_rows[entry].data(), row, m_rows[entry].size());
    m_stamps[entry].store(band + 1, std::memory_order_release);
    m_stamps[entry].notify_all();
  }
  const uint8_t* Get(uint32_t band) const {
    const size_t entry = band % m_rows.size();
    for (uint32_t stamp = m_stamps[entry].load(std::memory_order_acquire); stamp != band + 1;
         stamp = m_stamps[entry].load(std::memory_order_acquire))
      m_stamps[entry].wait(stamp, std::memory_order_acquire);
    return m_rows[entry].data();
  }

 private:
  std::vector<std::vector<uint8_t>> m_rows;
  std::vector<std::atomic<uint32_t>> m_stamps;  // the band whose row an entry holds, plus one
};

// A band compressed on a thread of its own, from its source rows (a band source makes them
// there) and the row above.
struct CBand {
  CBand(const CxImagePNG::ROW_SOURCE& source, size_t rowBytes) : coder(source, rowBytes) {}
  ~CBand() { Wait(); }
  void Wait() {
    if (worker.joinable()) worker.join();
  }
  void Compress(const CxImagePNG::ROW_SOURCE& source, CBandEdges& edges, uint32_t index, size_t rowBytes, bool last) {
    failure = nullptr;
    try {
      if (source.band && !source.band(first, count, rows.data())) failure = "the picture could not be converted";
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
    // Even a band that failed hands on its last row, so that the band below comes to an end.
    edges.Put(index, rows.data() + size_t(count - 1) * rowBytes);
    if (failure) return;
    try {
      coder.SetAbove(index > 0 ? edges.Get(index - 1) : nullptr);
      bool ok = coder.deflater.Start();
      for (uint32_t i = 0; ok && i < count; ++i) ok = coder.Row(rows.data() + size_t(i) * rowBytes);
      if (!(ok && coder.deflater.End(last))) failure = "PNG encoding failed";
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }

  CRowCoder coder;
  std::vector<uint8_t> rows;  // the band's source rows
  uint32_t first = 0, count = 0;
  const char* failure = nullptr;
  std::thread worker;
};

// The image data chunks of a picture: rows reported and written on the calling thread, in
// bands compressed on up to nThreads threads while a row source's next rows are asked for.
class CPixelWriter {
 public:
  CPixelWriter(CxFile* file, const CxImagePNG::ROW_SOURCE& source, int nThreads)
      : m_source(source),
        m_idat(file),
        m_nRowBytes(size_t(source.width) * size_t(source.channels) * size_t(source.depth / 8)),
        m_nBandRows(CxImagePNG::BandRows(source)),
        m_nBands((source.height + m_nBandRows - 1) / m_nBandRows) {
    // The bands in flight (their rows, their output, their filter rows and deflate state) take
    // at most an eighth of what the picture's rows take.
    const size_t bandMemory = 2 * (size_t(m_nBandRows) + 3) * m_nRowBytes + kDeflateStateBytes;
    const size_t budget = size_t(source.height) * m_nRowBytes / 8;
    m_nThreads = int(std::min({size_t(std::max(nThreads, 1)), size_t(m_nBands), budget / bandMemory}));
  }

  bool Write(const char** why) {
    const uint16_t header = ZlibHeader(CxImagePNG::kZlibLevel);
    const uint8_t head[2] = {uint8_t(header >> 8), uint8_t(header)};
    if (!m_idat.Put(head, 2)) return Fail(why, "write error");
    if (!(m_nThreads < 2 ? WriteOnThisThread(why) : WriteInBands(why))) return false;
    return m_idat.Finish(m_nAdler) || Fail(why, "write error");
  }

 private:
  static bool Fail(const char** why, const char* reason) {
    *why = reason;
    return false;
  }
  uint32_t BandEnd(uint32_t band) const { return std::min(m_source.height, (band + 1) * m_nBandRows); }
  void AddBand(const CBandDeflater& band) {
    m_nAdler = uint32_t(adler32_combine(m_nAdler, band.Adler(), z_off_t(band.Length())));
  }

  bool WriteOnThisThread(const char** why) {
    CRowCoder coder(m_source, m_nRowBytes);
    coder.SetAbove(nullptr);
    CBandDeflater& deflater = coder.deflater;
    std::vector<uint8_t> bandRows(m_source.band ? size_t(m_nBandRows) * m_nRowBytes : 0);
    for (uint32_t band = 0, y = 0; band < m_nBands; ++band) {
      if (!deflater.Start()) return Fail(why, "out of memory");
      const uint32_t first = y;
      if (m_source.band && !m_source.band(first, BandEnd(band) - first, bandRows.data()))
        return Fail(why, "the picture could not be converted");
      for (; y < BandEnd(band); ++y) {
        const uint8_t* row = m_source.band ? bandRows.data() + size_t(y - first) * m_nRowBytes : m_source.row(y);
        if (!row) return Fail(why, "the picture could not be converted");
        if (!coder.Row(row)) return Fail(why, "PNG encoding failed");
        if (!m_idat.Put(deflater.Output(), deflater.OutputLength())) return Fail(why, "write error");
        deflater.TakeOutput();
        if (!CEncodeProgress::Rows(y + 1, m_source.height)) return Fail(why, "writing stopped");
      }
      if (!deflater.End(band + 1 == m_nBands)) return Fail(why, "PNG encoding failed");
      if (!m_idat.Put(deflater.Output(), deflater.OutputLength())) return Fail(why, "write error");
      deflater.TakeOutput();
      AddBand(deflater);
    }
    return true;
  }

  // Band b goes to slot b % threads; before a slot takes its next band, the band it had is
  // written, so the bands reach the file in order.
  bool WriteInBands(const char** why) {
    CBandEdges edges(size_t(m_nThreads) + 1, m_nRowBytes);
    std::vector<std::unique_ptr<CBand>> slots;
    for (int i = 0; i < m_nThreads; ++i) slots.push_back(std::make_unique<CBand>(m_source, m_nRowBytes));
    for (uint32_t b = 0; b < m_nBands + uint32_t(m_nThreads); ++b) {
      CBand& band = *slots[b % uint32_t(m_nThreads)];
      if (band.count > 0) {
        band.Wait();
        if (band.failure) return Fail(why, band.failure);
        const CBandDeflater& deflater = band.coder.deflater;
        if (!m_idat.Put(deflater.Output(), deflater.OutputLength())) return Fail(why, "write error");
        band.coder.deflater.TakeOutput();
        AddBand(deflater);
        const uint32_t done = band.first + band.count;
        band.count = 0;
        if (!CEncodeProgress::Rows(done, m_source.height)) return Fail(why, "writing stopped");
      }
      if (b >= m_nBands) continue;
      band.first = b * m_nBandRows;
      band.count = BandEnd(b) - band.first;
      band.rows.resize(size_t(band.count) * m_nRowBytes);
      for (uint32_t i = 0; !m_source.band && i < band.count; ++i) {
        const uint8_t* row = m_source.row(band.first + i);
        if (!row) return Fail(why, "the picture could not be converted");
        std::memcpy(band.rows.data() + size_t(i) * m_nRowBytes, row, m_nRowBytes);
      }
      const bool last = b + 1 == m_nBands;
      const auto compress = [&band, &edges, this, b, last] { band.Compress(m_source, edges, b, m_nRowBytes, last); };
      try {
        band.worker = std::thread([compress] {
          const CThreadSignalStack signalStack;
          compress();
        });
      } catch (const std::system_error&) {
        compress();  // no thread to be had: this one does it
      }
    }
    return true;
  }

  const CxImagePNG::ROW_SOURCE& m_source;
  CIdatWriter m_idat;
  const size_t m_nRowBytes;
  const uint32_t m_nBandRows, m_nBands;
  int m_nThreads = 1;
  uint32_t m_nAdler = 1;  // of no bytes
};
}  // namespace

bool CxImagePNG::Decode(CxFile* file) {
  BeginDecode();
  PngReader r;
  if (!r.Create(file)) {
    SetError("out of memory");
    return false;
  }
  const bool ok = [&]() -> bool {
    if (setjmp(png_jmpbuf(r.png))) return false;
    // Our own size check reports what the header claims; libpng's limit would refuse first.
    png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!CheckHeaderSize(w, h)) return false;
    const bool alpha =
        (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    // Palette, low-depth gray and transparency entries expand to 8-bit RGB(A).
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const size_t channels = alpha ? 4 : 3;
    if (png_get_channels(r.png, r.info) != channels) {
      SetError("unsupported PNG format");
      return false;
    }
    if (!Create(w, h, 24) || (alpha && !AlphaAllocate())) return false;
    const size_t rowBytes = size_t(w) * channels;
    auto split = [&](const uint8_t* src, uint32_t y) {
      uint8_t* dst = GetBits(h - 1 - y);
      uint8_t* a = GetAlpha() + size_t(h - 1 - y) * w;
      for (uint32_t x = 0; x < w; ++x) {
        std::memcpy(dst + 3 * x, src + 4 * x, 3);
        a[x] = src[4 * x + 3];
      }
    };
    if (alpha && passes == 1) {
      // One row at a time: no second copy of the picture.
      r.pixels.reset(new (std::nothrow) uint8_t[rowBytes]);
      if (!r.pixels) png_error(r.png, "out of memory");
      for (uint32_t y = 0; y < h; ++y) {
        png_read_row(r.png, r.pixels.get(), nullptr);
        split(r.pixels.get(), y);
      }
    } else {
      // Interlaced passes refine every row, so all rows must stay; without alpha they are the
      // image's own rows.
      r.rows.reset(new (std::nothrow) png_bytep[h]);
      if (alpha) r.pixels.reset(new (std::nothrow) uint8_t[rowBytes * h]);
      if (!r.rows || (alpha && !r.pixels)) png_error(r.png, "out of memory");
      for (uint32_t y = 0; y < h; ++y)
        r.rows[y] = alpha ? r.pixels.get() + rowBytes * y : GetBits(h - 1 - y);
      png_read_image(r.png, r.rows.get());
      if (alpha)
        for (uint32_t y = 0; y < h; ++y) split(r.rows[y], y);
    }
    png_read_end(r.png, nullptr);
    png_uint_32 xRes = 0, yRes = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER &&
        xRes > 0 && yRes > 0) {
      SetXDPI(DpiFromPixelsPerMetre(xRes));
      SetYDPI(DpiFromPixelsPerMetre(yRes));
    }
    return true;
  }();
  if (!ok) {
    Destroy();
    if (r.err.message[0]) SetError(r.err.message);
  }
  return ok;
}

CxDecode16 CxImagePNG::Decode16(CxFile* file, CxSampleRows* rows) {
  BeginDecode();
  PngReader r;
  if (!r.Create(file)) {
    SetError("out of memory");
    return CxDecode16::kFailed;
  }
  bool deep = true;
  const bool ok = [&]() -> bool {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, nullptr, nullptr, nullptr, nullptr);
    if (depth != 16) {
      deep = false;
      return false;
    }
    if (!CheckHeaderSize(w, h)) return false;
    // A 16-bit file has no palette; its transparent colour becomes an alpha sample.
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    png_set_swap(r.png);  // PNG's samples are big-endian
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const int channels = png_get_channels(r.png, r.info);
    if (!rows->Begin(w, h, channels)) png_error(r.png, "out of memory");
    const size_t rowBytes = size_t(w) * channels * 2;
    auto row = [&](uint32_t y) { return reinterpret_cast<const uint16_t*>(r.pixels.get() + rowBytes * y); };
    if (passes == 1) {
      r.pixels.reset(new (std::nothrow) uint8_t[rowBytes]);
      if (!r.pixels) png_error(r.png, "out of memory");
      for (uint32_t y = 0; y < h; ++y) {
        png_read_row(r.png, r.pixels.get(), nullptr);
        rows->Row(y, row(0));
      }
    } else {
      r.rows.reset(new (std::nothrow) png_bytep[h]);
      r.pixels.reset(new (std::nothrow) uint8_t[rowBytes * h]);
      if (!r.rows || !r.pixels) png_error(r.png, "out of memory");
      for (uint32_t y = 0; y < h; ++y) r.rows[y] = r.pixels.get() + rowBytes * y;
      png_read_image(r.png, r.rows.get());
      for (uint32_t y = 0; y < h; ++y) rows->Row(y, row(y));
    }
    png_read_end(r.png, nullptr);
    return true;
  }();
  if (ok) return CxDecode16::kRead;
  if (!deep) return CxDecode16::kNot16Bit;
  if (r.err.message[0]) SetError(r.err.message);
  return CxDecode16::kFailed;
}

bool CxImagePNG::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const uint32_t w = GetWidth(), h = GetHeight();
  const bool alpha = HasAlpha();
  const bool gray = !alpha && IsGrayScale();
  ROW_SOURCE source;
  source.width = w;
  source.height = h;
  source.channels = gray ? 1 : alpha ? 4 : 3;
  source.xDpi = GetXDPI();
  source.yDpi = GetYDPI();
  std::unique_ptr<uint8_t[]> bgr, bgra;
  if (!gray) bgr.reset(new (std::nothrow) uint8_t[size_t(w) * 3]);
  if (alpha) bgra.reset(new (std::nothrow) uint8_t[size_t(w) * 4]);
  if ((!gray && !bgr) || (alpha && !bgra)) {
    SetError("out of memory");
    return false;
  }
  // Our rows are stored from the bottom.
  source.row = [&](uint32_t y) -> const uint8_t* {
    const uint32_t row = h - 1 - y;
    if (gray) return GetBits(row);
    GetRowBGR(row, bgr.get());
    if (!alpha) return bgr.get();
    const uint8_t* a = GetAlpha() + size_t(row) * w;
    for (uint32_t x = 0; x < w; ++x) {
      std::memcpy(&bgra[4 * x], &bgr[3 * x], 3);
      bgra[4 * x + 3] = a[x];
    }
    return bgra.get();
  };
  std::string error;
  if (EncodeRows(file, source, &error)) return true;
  SetError(error.c_str());
  return false;
}

bool CxImagePNG::EncodeRows(CxFile* file, const ROW_SOURCE& source, std::string* error, int nThreads) {
  const uint32_t w = source.width, h = source.height;
  const int channels = source.channels;
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!file || w == 0 || h == 0 || (!source.row && !source.band) || (channels != 1 && channels != 3 && channels != 4) ||
      (source.depth != 8 && source.depth != 16))
    return fail("no image");
  // libpng writes the chunks before the image data: the header and the resolution.
  PngWriter wr;
  wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &wr.err, OnError, OnWarning);
  if (wr.png) wr.info = png_create_info_struct(wr.png);
  if (!wr.info) return fail("out of memory");
  const bool ok = [&]() -> bool {
    if (setjmp(png_jmpbuf(wr.png))) return false;
    png_set_write_fn(wr.png, file, WriteData, FlushData);
    png_set_IHDR(wr.png, wr.info, w, h, source.depth,
                 channels == 1   ? PNG_COLOR_TYPE_GRAY
                 : channels == 4 ? PNG_COLOR_TYPE_RGBA
                                 : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (source.xDpi > 0 && source.yDpi > 0)
      png_set_pHYs(wr.png, wr.info, PixelsPerMetreFromDpi(source.xDpi), PixelsPerMetreFromDpi(source.yDpi),
                   PNG_RESOLUTION_METER);
    png_write_info(wr.png, wr.info);
    return true;
  }();
  if (!ok) return fail(wr.err.message[0] ? wr.err.message : "PNG encoding failed");
  const char* why = nullptr;
  try {
    CPixelWriter pixels(file, source, nThreads > 0 ? nThreads : ProcessorCount());
    if (pixels.Write(&why)) return true;
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  }
  return fail(why);
}

uint32_t CxImagePNG::BandRows(const ROW_SOURCE& source) {
  const size_t rowBytes = size_t(source.width) * size_t(source.channels) * size_t(source.depth / 8);
  return uint32_t(std::clamp<size_t>(kBandBytes / std::max<size_t>(rowBytes, 1), 1, std::max(source.height, 1u)));
}

bool CxImagePNG::WriteRows(const std::string& utf8Path, const ROW_SOURCE& source, std::string* error) {
  CSafeFileWriter out;
  if (!out.Open(utf8Path)) {
    if (error) *error = "cannot create the file";
    return false;
  }
  CxIOFile file(out.Stream());
  if (!EncodeRows(&file, source, error)) return false;
  if (out.Commit()) return true;
  if (error) *error = "write error";
  return false;
}

bool CxImagePNG::DecodeImageSize(CxFile* file, unsigned short* height, unsigned short* width) {
  if (!file) return false;
  PngReader r;
  if (!r.Create(file)) return false;
  return [&]() -> bool {
    if (setjmp(png_jmpbuf(r.png))) return false;
    // Any size the format allows is reported, cut to 16 bits.
    png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(r.png, r.info);
    const png_uint_32 w = png_get_image_width(r.png, r.info);
    const png_uint_32 h = png_get_image_height(r.png, r.info);
    if (w == 0 || h == 0) return false;
    if (height) *height = static_cast<unsigned short>(h);
    if (width) *width = static_cast<unsigned short>(w);
    return true;
  }();
}

bool CxImagePNG::DecodeImageSize(const char* utf8Path, unsigned short* height,
                                 unsigned short* width) {
  CxIOFile file;
  return file.Open(utf8Path, "rb") && DecodeImageSize(&file, height, width);
}
