/*
 * Reads and writes TIFF through libtiff, which reaches the CxFile by the small callback functions
 * below. TiffHandle owns an open libtiff handle and collects its error text, and ReadLayout turns
 * the first page's tags into a TiffLayout that both decoders use to pick their way. Decode copies
 * plain 8-bit scanlines itself and leaves other layouts to libtiff's RGBA conversion. Decode16
 * hands 16-bit rows to a CxSampleRows, with several helpers reading separate bands when the file
 * can be mapped. Encode builds an LZW file in memory and copies it out only once it is complete.
 */
#include "CxImageTIF.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "CPU.h"
#include "CxFile.h"
#include "EncodeProgress.h"
#include "ParallelFor.h"

namespace {
// With an item size of 1 the count CxFile returns is the byte count libtiff expects; a negative n
// is refused before the cast would make it huge.
tmsize_t ReadProc(thandle_t h, void* data, tmsize_t n) {
  return n < 0 ? -1 : tmsize_t(static_cast<CxFile*>(h)->Read(data, 1, size_t(n)));
}
tmsize_t WriteProc(thandle_t h, void* data, tmsize_t n) {
  return n < 0 ? -1 : tmsize_t(static_cast<CxFile*>(h)->Write(data, 1, size_t(n)));
}
// libtiff wants the new position back, not a success flag, hence the Tell after the Seek.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* file = static_cast<CxFile*>(h);
  return file->Seek(int64_t(offset), whence) ? toff_t(file->Tell()) : toff_t(-1);
}
// Closing a libtiff handle leaves the CxFile open, as it belongs to the caller; Encode relies on
// this to read its memory file after Close.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return toff_t(static_cast<CxFile*>(h)->Size()); }
// Giving 0 when there is no view makes libtiff fall back on ReadProc and SeekProc.
int MapProc(thandle_t h, void** base, toff_t* size) {
  size_t length = 0;
  const uint8_t* view = static_cast<CxFile*>(h)->Map(&length);
  if (!view) return 0;
  *base = const_cast<uint8_t*>(view);
  *size = toff_t(length);
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Messages go to the handle's own buffer, never to the terminal.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
  // The limit of 256 is the size of TiffHandle::message, which is what user points at. A later
  // error overwrites an earlier one.
  std::vsnprintf(static_cast<char*>(user), 256, format, args);
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The message outlives Close, so a failure can still be reported after the handle is gone. libtiff
// keeps a pointer to this buffer, so an open TiffHandle must not be copied or moved.
struct TiffHandle {
  TIFF* tif = nullptr;
  TIFFOpenOptions* options = nullptr;
  char message[256] = {};

  ~TiffHandle() { Close(); }
  // On false, message may still be empty, for instance when the options cannot be allocated;
  // callers then put in a text of their own.
  bool Open(CxFile* file, const char* mode, uint64_t maxAlloc) {
    options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, nullptr);
    // The clamp keeps the cast from turning negative: Encode passes UINT64_MAX to mean no limit.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<uint64_t>(maxAlloc, INT64_MAX)));
    tif = TIFFClientOpenExt("image", mode, file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                            MapProc, UnmapProc, options);
    return tif != nullptr;
  }
  // Both pointers are cleared so that the destructor does nothing after an explicit Close. For a
  // file being written, TIFFClose also writes what is still pending.
  void Close() {
    if (tif) TIFFClose(tif);
    if (options) TIFFOpenOptionsFree(options);
    tif = nullptr;
    options = nullptr;
  }
};

// Divides the alpha back out, rounding to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 =
// 128. Alpha 0 would divide by zero and 255 changes nothing, so both return c; the min covers
// damaged pixels whose colour exceeds their alpha.
uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  if (a == 0 || a == 255) return c;
  return uint8_t(std::min(255, (c * 255 + a / 2) / a));
}

// The first page's layout, from its tags.
struct TiffLayout {
  uint32_t w = 0, h = 0;
  uint16_t spp = 1, bps = 1, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  // A page without the photometric tag keeps 0xFFFF, which matches neither rgb nor gray.
  uint16_t photometric = 0xFFFF, compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
  bool alpha = false, premultiplied = false;
  bool rgb = false, gray = false;  // red, green, blue or gray, each with the alpha if any
};

// False, with the reason, for a page without a size.
bool ReadLayout(TIFF* tif, TiffLayout* l, const char** why) {
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->h)) {
    *why = "TIFF file without a size";
    return false;
  }
  // The defaulted getter supplies the standard's value for an absent tag; photometric has no
  // default and is fetched plainly.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l->planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l->orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l->compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l->sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric);
  // Only the first extra sample can be alpha. A page with further extra samples fails the exact
  // spp tests below, so it counts as neither rgb nor gray.
  l->alpha = extraCount > 0 && extraTypes &&
             (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
  l->premultiplied = l->alpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  l->rgb = l->photometric == PHOTOMETRIC_RGB && l->spp == (l->alpha ? 4 : 3);
  l->gray = l->photometric == PHOTOMETRIC_MINISBLACK && l->spp == (l->alpha ? 2 : 1);
  return true;
}

// Raw samples must all be in the file; compressed ones are checked strip by strip by libtiff.
bool HoldsItsSamples(const TiffLayout& l, CxFile* file) {
  // The bits are rounded up to bytes and compared with the whole file, headers included: 100 x 100
  // pixels of 3 x 8 bits need at least 30000 bytes.
  return l.compression != COMPRESSION_NONE ||
         (uint64_t(l.w) * l.h * l.spp * l.bps + 7) / 8 <= uint64_t(std::max<int64_t>(file->Size(), 0));
}

// The 16-bit twin of Unpremultiply. The arithmetic must be unsigned: 65535 * 65535 + 32767 is
// 4294868992, which fits in 32 bits unsigned but not signed.
uint16_t Unpremultiply16(uint16_t c, uint16_t a) {
  if (a == 0 || a == 65535) return c;
  return uint16_t(std::min<uint32_t>(65535, (uint32_t(c) * 65535 + a / 2) / a));
}

// libtiff's largest single block is a strip, at most the whole picture at 16-bit RGBA. The file
// is read mapped: libtiff 4.5 misreads uncompressed tiles otherwise.
uint64_t MaxTiffBlock(uint64_t maxPixels) { return maxPixels * 8 + (16 << 20); }

// The band buffers the helpers of a 16-bit read may hold together; one helper always reads.
constexpr uint64_t kParallelBytes = 64 << 20;
}  // namespace

// Fills an 8-bit bitmap for gray without alpha on the direct path and a 24-bit one otherwise, with
// the alpha plane if the page has alpha. The bitmap is destroyed on every failure after Create, so
// no half-read picture remains.
bool CxImageTIF::Decode(CxFile* file) {
  BeginDecode();
  TiffHandle t;
  if (!t.Open(file, "r", MaxTiffBlock(GetMaxPixels()))) {
    SetError(t.message[0] ? t.message : "not a TIFF file");
    return false;
  }
  TIFF* tif = t.tif;
  TiffLayout layout;
  const char* why = nullptr;
  if (!ReadLayout(tif, &layout, &why)) {
    SetError(why);
    return false;
  }
  const uint32_t w = layout.w, h = layout.h;
  const uint16_t spp = layout.spp;
  if (!CheckHeaderSize(w, h)) return false;
  if (!HoldsItsSamples(layout, file)) {
    SetError("truncated TIFF file");
    return false;
  }
  const bool alpha = layout.alpha, premultiplied = layout.premultiplied, gray = layout.gray;
  // The direct path needs samples that can be copied byte for byte. The scanline size is compared
  // as well because TIFFReadScanline writes that many bytes into line, which holds w * spp.
  const bool exact = !TIFFIsTiled(tif) && layout.bps == 8 && layout.planar == PLANARCONFIG_CONTIG &&
                     layout.orientation == ORIENTATION_TOPLEFT && (layout.rgb || gray) &&
                     TIFFScanlineSize64(tif) == uint64_t(w) * spp;

  if (exact) {
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(w) * spp]);
    if (!line || !Create(w, h, gray && !alpha ? 8 : 24) || (alpha && !AlphaAllocate())) {
      Destroy();
      SetError("out of memory");
      return false;
    }
    // Scanlines are read from the top in file order, since compressed strips can only be decoded
    // forwards; the bottom-up bitmap takes them at h - 1 - y.
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, line.get(), y, 0) < 0) {
        Destroy();
        SetError(t.message[0] ? t.message : "damaged TIFF file");
        return false;
      }
      uint8_t* dst = GetBits(h - 1 - y);
      uint8_t* a = alpha ? GetAlpha() + size_t(h - 1 - y) * w : nullptr;
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &line[size_t(x) * spp];
        // Alpha is the last sample of the pixel: index 3 for RGBA, 1 for gray with alpha.
        const uint8_t alphaValue = alpha ? p[spp - 1] : 255;
        if (gray && !alpha) {
          dst[x] = p[0];
          continue;
        }
        const uint8_t r = p[0], g = gray ? p[0] : p[1], b = gray ? p[0] : p[2];
        dst[3 * x] = premultiplied ? Unpremultiply(b, alphaValue) : b;
        dst[3 * x + 1] = premultiplied ? Unpremultiply(g, alphaValue) : g;
        dst[3 * x + 2] = premultiplied ? Unpremultiply(r, alphaValue) : r;
        if (a) a[x] = alphaValue;
      }
    }
  } else {
    // libtiff writes its reason into this buffer and expects room for 1024 characters.
    char why[1024];
    if (!TIFFRGBAImageOK(tif, why)) {
      SetError(why);
      return false;
    }
    // One 32-bit pixel each for the whole picture, held in addition to the bitmap until the copy
    // is done.
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t(w) * h]);
    if (!raster || !Create(w, h, 24) || (alpha && !AlphaAllocate())) {
      Destroy();
      SetError("out of memory");
      return false;
    }
    // Bottom-left orientation puts raster row 0 at the bottom, as our rows are.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.get(), ORIENTATION_BOTLEFT, 1)) {
      Destroy();
      SetError(t.message[0] ? t.message : "damaged TIFF file");
      return false;
    }
    // libtiff hands out premultiplied colour whatever the file's alpha kind.
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* dst = GetBits(y);
      const uint32_t* src = &raster[size_t(y) * w];
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t av = uint8_t(TIFFGetA(src[x]));
        dst[3 * x] =
            alpha ? Unpremultiply(uint8_t(TIFFGetB(src[x])), av) : uint8_t(TIFFGetB(src[x]));
        dst[3 * x + 1] =
            alpha ? Unpremultiply(uint8_t(TIFFGetG(src[x])), av) : uint8_t(TIFFGetG(src[x]));
        dst[3 * x + 2] =
            alpha ? Unpremultiply(uint8_t(TIFFGetR(src[x])), av) : uint8_t(TIFFGetR(src[x]));
        if (alpha) GetAlpha()[size_t(y) * w + x] = av;
      }
    }
  }

  // Resolution is optional, so nothing here fails the decode. A value of 118.11 per centimetre
  // becomes 118.11 * 2.54 + 0.5, cut to 300 dpi; an unknown unit scales to 0 and fails the range
  // test, which also keeps the integer cast in range.
  float xRes = 0, yRes = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  const float scale = unit == RESUNIT_CENTIMETER ? 2.54f : unit == RESUNIT_INCH ? 1.0f : 0.0f;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) && xRes * scale >= 1 && xRes * scale < 1e6f)
    SetXDPI(int32_t(xRes * scale + 0.5f));
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes) && yRes * scale >= 1 && yRes * scale < 1e6f)
    SetYDPI(int32_t(yRes * scale + 0.5f));
  return true;
}

// Gives kNot16Bit without setting an error, so that the caller can turn to Decode, and kFailed
// with a reason. Rows go out numbered from the top, but with several helpers they do not arrive in
// that order.
CxDecode16 CxImageTIF::Decode16(CxFile* file, CxSampleRows* rows) {
  BeginDecode();
  TiffHandle t;
  const uint64_t maxBlock = MaxTiffBlock(GetMaxPixels());
  TiffLayout l;
  const char* why = nullptr;
  if (!t.Open(file, "r", maxBlock) || !ReadLayout(t.tif, &l, &why)) {
    SetError(why ? why : t.message[0] ? t.message : "not a TIFF file");
    return CxDecode16::kFailed;
  }
  TIFF* tif = t.tif;
  // Other kinds (YCbCr, Lab, signed or floating samples, turned pages) go the 8-bit way.
  if (l.bps != 16 || l.sampleFormat != SAMPLEFORMAT_UINT || !(l.rgb || l.gray) ||
      l.orientation < ORIENTATION_TOPLEFT || l.orientation > ORIENTATION_BOTLEFT)
    return CxDecode16::kNot16Bit;
  if (!CheckHeaderSize(l.w, l.h)) return CxDecode16::kFailed;
  if (!HoldsItsSamples(l, file)) {
    SetError("truncated TIFF file");
    return CxDecode16::kFailed;
  }
  // libtiff's own message is preferred to the general reason.
  auto fail = [&](const char* reason) {
    SetError(t.message[0] ? t.message : reason);
    return CxDecode16::kFailed;
  };
  // The picture is read in bands of one strip's or one tile row's height; each piece (a strip
  // or a tile, of one sample in planar files) is decoded whole and put in place in the band.
  const bool tiled = TIFFIsTiled(tif), planar = l.planar == PLANARCONFIG_SEPARATE;
  const uint32_t w = l.w, h = l.h, spp = l.spp;
  // A strip spans the full width. Its default height is the largest 32-bit number, meaning one
  // strip for everything, so it is cut to h; a tile's height is not cut, because tiles are decoded
  // whole.
  uint32_t pieceWidth = w, bandRows = h;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::min(bandRows, h);
  }
  const uint32_t pieceSamples = planar ? 1 : spp;
  // Either product fits in 64 bits: a tile's sides are checked before its bytes.
  const uint64_t pieceBytes = uint64_t(pieceWidth) * bandRows * pieceSamples * 2;
  // A zero width would keep the piece loop in readBand from advancing, and zero rows would divide
  // by zero in the band count.
  if (pieceWidth == 0 || bandRows == 0 || uint64_t(pieceWidth) * bandRows > maxBlock || pieceBytes > maxBlock) return fail("damaged TIFF file");
  // Only rows inside the picture are kept: tiles 256 high over a picture of 300 x 100 RGB need 300
  // * 100 * 3 = 90000 samples.
  const uint64_t bandSamples = uint64_t(w) * std::min(bandRows, h) * spp;
  if (!rows->Begin(w, h, int(spp))) return fail("out of memory");
  const bool flipRows = l.orientation == ORIENTATION_BOTRIGHT || l.orientation == ORIENTATION_BOTLEFT;
  const bool mirror = l.orientation == ORIENTATION_TOPRIGHT || l.orientation == ORIENTATION_BOTRIGHT;
  // The band at top through handle into band, its pieces through piece, then handed out.
  auto readBand = [&](TIFF* handle, uint32_t top, uint16_t* band, uint16_t* piece) {
    const uint32_t count = std::min(bandRows, h - top);
    for (uint32_t left = 0; left < w; left += pieceWidth) {
      // The last tile may stick out on the right: at w = 300 and tiles of 256 only 44 columns of
      // the second are used.
      const uint32_t across = std::min(pieceWidth, w - left);
      // Interleaved pieces carry all samples and take one pass; planar files take one pass per
      // sample.
      for (uint32_t s = 0; s < spp; s += pieceSamples) {
        // Strips end with the picture; tiles are always whole.
        const tmsize_t wanted = tmsize_t(uint64_t(pieceWidth) * (tiled ? bandRows : count) * pieceSamples * 2);
        const tmsize_t got =
            tiled ? TIFFReadEncodedTile(handle, TIFFComputeTile(handle, left, top, 0, uint16_t(s)), piece, wanted)
                  : TIFFReadEncodedStrip(handle, TIFFComputeStrip(handle, top, uint16_t(s)), piece, wanted);
        // A short piece counts as damage just as an error does, otherwise stale samples in the
        // buffer would pass as picture.
        if (got != wanted) return false;
        for (uint32_t y = 0; y < count; ++y) {
          // Rows in the piece are pieceWidth apart even where fewer columns are used.
          const uint16_t* from = &piece[size_t(y) * pieceWidth * pieceSamples];
          uint16_t* to = &band[(size_t(y) * w + left) * spp];
          if (!planar) {
            std::copy_n(from, size_t(across) * spp, to);
            continue;
          }
          for (uint32_t x = 0; x < across; ++x) to[size_t(x) * spp + s] = from[x];
        }
      }
    }
    // This waits until all pieces are in place, because in a planar file the alpha plane is the
    // last to arrive.
    for (uint32_t y = 0; y < count; ++y) {
      uint16_t* row = &band[size_t(y) * w * spp];
      if (l.premultiplied)
        for (uint32_t x = 0; x < w; ++x)
          for (uint32_t c = 0; c + 1 < spp; ++c)
            row[size_t(x) * spp + c] = Unpremultiply16(row[size_t(x) * spp + c], row[size_t(x) * spp + spp - 1]);
      // Whole pixels are swapped, not samples, so the channel order holds; in an odd width the
      // middle pixel stays.
      if (mirror)
        for (uint32_t x = 0; x < w / 2; ++x)
          std::swap_ranges(row + size_t(x) * spp, row + size_t(x + 1) * spp, row + size_t(w - 1 - x) * spp);
      // A file stored bottom first is renumbered: with h = 100, row 64 is delivered as row 35.
      rows->Row(flipRows ? h - 1 - (top + y) : top + y, row);
    }
    return true;
  };
  // The bands are read on several processors when the rows may come from several threads and
  // the file is mapped: each helper reads the same bytes through a libtiff handle of its own.
  const uint32_t bands = (h + bandRows - 1) / bandRows;
  size_t mapped = 0;
  const uint8_t* view = rows->RowsInParallel() && bands > 1 ? file->Map(&mapped) : nullptr;
  const uint64_t helperBytes = bandSamples * 2 + pieceBytes;
  // The memory budget divided by one helper's buffers caps the number: at 10 MB each, 64 MB allow
  // 6. The lower bound of 1 lets a picture with larger buffers still be read.
  const int helpers =
      view ? int(std::clamp<uint64_t>(std::min<uint64_t>(bands, kParallelBytes / helperBytes), 1, ProcessorCount())) : 1;
  // Each helper takes its next band by raising this counter, so no band is read twice.
  std::atomic<uint32_t> next = 0;
  std::atomic<bool> failed = false;
  // Guards reason and helperMessage, which several helpers may want to set.
  std::mutex failure;
  const char* reason = nullptr;
  char helperMessage[sizeof t.message] = {};  // libtiff's reason at a helper's failure
  ParallelFor(0, helpers, helpers, 1, [&](int first, int) {
    // A helper that cannot start leaves its bands to the others; the first one reads through
    // the caller's handle and reads them all if it must.
    TiffHandle own;
    // A memory file per helper gives each its own read position over the shared view.
    CxMemFile bytes(view, mapped);
    if (first > 0 && !own.Open(&bytes, "r", maxBlock)) return;
    std::unique_ptr<uint16_t[]> band(new (std::nothrow) uint16_t[bandSamples]);
    std::unique_ptr<uint16_t[]> piece(new (std::nothrow) uint16_t[pieceBytes / 2]);
    if (!band || !piece) {
      // Only helper 0 reports this as a failure, because no other helper is certain to have
      // started.
      if (first > 0) return;
      std::lock_guard lock(failure);
      reason = "out of memory";
      failed = true;
    }
    TIFF* handle = first > 0 ? own.tif : t.tif;
    // A failure stops helpers from starting further bands; those already under way run to their
    // end.
    for (uint32_t b = next++; !failed && b < bands; b = next++) {
      if (readBand(handle, b * bandRows, band.get(), piece.get())) continue;
      std::lock_guard lock(failure);
      // The text is copied because own dies with this helper. Helper 0 needs no copy: its message
      // is in t, where fail looks first.
      if (first > 0 && !helperMessage[0]) std::copy_n(own.message, sizeof own.message, helperMessage);
      failed = true;
    }
  });
  if (failed) return fail(reason ? reason : helperMessage[0] ? helperMessage : "damaged TIFF file");
  return CxDecode16::kRead;
}

// Writes gray as one sample, other pictures as RGB or RGBA with unassociated alpha, top row first.
bool CxImageTIF::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const uint32_t w = GetWidth(), h = GetHeight();
  const bool alpha = HasAlpha();
  const bool gray = !alpha && IsGrayScale();
  const uint16_t spp = gray ? 1 : alpha ? 4 : 3;
  // libtiff seeks back to patch offsets while writing; the file we are given may be a stream,
  // so the file is built in memory first.
  CxMemFile memory;
  TiffHandle t;
  std::unique_ptr<uint8_t[]> bgr(new (std::nothrow) uint8_t[size_t(w) * 3]);
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(w) * spp]);
  if (!bgr || !line || !t.Open(&memory, "w", UINT64_MAX)) {
    SetError(t.message[0] ? t.message : "out of memory");
    return false;
  }
  TIFF* tif = t.tif;
  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  // The order counts: the predictor tag exists only once LZW has been chosen, and the default
  // strip size is worked out from the width, depth and sample count already set.
  bool ok =
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
      TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
      TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) &&
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(std::max(GetXDPI(), 1))) &&
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(std::max(GetYDPI(), 1))) &&
      (!alpha || TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra));
  for (uint32_t y = 0; ok && y < h; ++y) {
    // The file runs from the top and the bitmap from the bottom; scanlines must be written in
    // order for the compressor.
    const uint32_t row = h - 1 - y;
    if (gray) {
      std::copy_n(GetBits(row), w, line.get());
    } else {
      GetRowBGR(row, bgr.get());
      const uint8_t* a = alpha ? GetAlpha() + size_t(row) * w : nullptr;
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &line[size_t(x) * spp];
        // The bitmap's blue-green-red becomes the file's red-green-blue.
        p[0] = bgr[3 * x + 2];
        p[1] = bgr[3 * x + 1];
        p[2] = bgr[3 * x];
        if (a) p[3] = a[x];
      }
    }
    // A false from the progress report ends the loop and fails the encoding just as a write error
    // does.
    ok = TIFFWriteScanline(tif, line.get(), y, 0) >= 0 && CEncodeProgress::Rows(y + 1, h);
  }
  ok = ok && TIFFFlush(tif);
  // Closing comes before the size is taken, since it may still write to memory. TIFFClose returns
  // nothing, so memory.Error() is asked afterwards.
  t.Close();
  ok = ok && !memory.Error();
  const size_t size = size_t(memory.Size());
  // The caller's file is touched only here, so an earlier failure writes nothing to it.
  if (ok) ok = file->Write(memory.GetBuffer(), 1, size) == size && file->Flush();
  if (!ok) SetError(t.message[0] ? t.message : "TIFF encoding failed");
  return ok;
}
