#include "CxImagePNG.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "CxByteReader.h"
#include "CxFile.h"
#include "EncodeProgress.h"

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

bool CxImagePNG::EncodeRows(CxFile* file, const ROW_SOURCE& source, std::string* error) {
  const uint32_t w = source.width, h = source.height;
  const int channels = source.channels;
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!file || w == 0 || h == 0 || !source.row || (channels != 1 && channels != 3 && channels != 4))
    return fail("no image");
  PngWriter wr;
  wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &wr.err, OnError, OnWarning);
  if (wr.png) wr.info = png_create_info_struct(wr.png);
  if (!wr.info) return fail("out of memory");
  const char* stop = nullptr;
  const bool ok = [&]() -> bool {
    if (setjmp(png_jmpbuf(wr.png))) return false;
    png_set_write_fn(wr.png, file, WriteData, FlushData);
    png_set_compression_level(wr.png, kZlibLevel);
    png_set_filter(wr.png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(wr.png, wr.info, w, h, 8,
                 channels == 1   ? PNG_COLOR_TYPE_GRAY
                 : channels == 4 ? PNG_COLOR_TYPE_RGBA
                                 : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (source.xDpi > 0 && source.yDpi > 0)
      png_set_pHYs(wr.png, wr.info, PixelsPerMetreFromDpi(source.xDpi), PixelsPerMetreFromDpi(source.yDpi),
                   PNG_RESOLUTION_METER);
    png_write_info(wr.png, wr.info);
    if (channels != 1) png_set_bgr(wr.png);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = source.row(y);
      if (!row) {
        stop = "the picture could not be converted";
        return false;
      }
      png_write_row(wr.png, row);
      if (!CEncodeProgress::Rows(y + 1, h)) {
        stop = "writing stopped";
        return false;
      }
    }
    png_write_end(wr.png, wr.info);
    return true;
  }();
  if (ok) return true;
  return fail(stop ? stop : wr.err.message[0] ? wr.err.message : "PNG encoding failed");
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
