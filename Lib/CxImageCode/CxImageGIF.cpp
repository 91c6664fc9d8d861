/*
 * Moves GIF pictures between a CxFile and the CxImage bitmap, with giflib doing the compression
 * and calling back for its bytes. Decode walks the records up to the first image, remembers the
 * transparent index met on the way and paints the frame over a filled screen. Encode first builds
 * an Indexed, by copying an existing palette or by reducing true colour, then writes screen,
 * extension, image and trailer in that order. giflib counts rows from the top and the bitmap from
 * the bottom, hence h - 1 - y wherever they meet.
 */
#include "CxImageGIF.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>

#include "CxFile.h"

namespace {
// UserData is the CxFile handed to DGifOpen. Items of size 1 make the result a byte count, and a
// count below n is how giflib learns that the data ran out.
int ReadFn(GifFileType* gif, GifByteType* data, int n) {
  // A negative n would turn into a huge size_t, so it is answered with 0 before the cast.
  return n <= 0 ? 0 : int(static_cast<CxFile*>(gif->UserData)->Read(data, 1, size_t(n)));
}

int WriteFn(GifFileType* gif, const GifByteType* data, int n) {
  return n <= 0 ? 0 : int(static_cast<CxFile*>(gif->UserData)->Write(data, 1, size_t(n)));
}

struct GifReader {
  // Stays null when DGifOpen fails; otherwise the destructor closes the handle on every return
  // from Decode.
  GifFileType* gif = nullptr;
  ~GifReader() {
    if (gif) DGifCloseFile(gif, nullptr);
  }
};

// Interlaced frames store rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
uint32_t InterlacedRow(uint32_t i, uint32_t h) {
  // Each pass size is the number of rows it holds, rounded up. For h = 10 they are 2 (rows 0, 8),
  // 1 (row 4) and 2 (rows 2, 6), leaving five odd rows; i = 5 passes all three and gives row 1.
  const uint32_t pass1 = (h + 7) / 8, pass2 = (h + 3) / 8, pass3 = (h + 1) / 4;
  if (i < pass1) return i * 8;
  i -= pass1;
  if (i < pass2) return 4 + i * 8;
  i -= pass2;
  if (i < pass3) return 2 + i * 4;
  return 1 + (i - pass3) * 2;
}

// The palette and the top-down index rows of a picture to be written.
struct Indexed {
  std::vector<GifColorType> palette;
  std::vector<GifByteType> pixels;
  // Palette index of the transparent colour, or -1 for none.
  int transparent = -1;
};

// Tries an exact palette first and falls back to giflib's quantiser as soon as one colour too many
// turns up. Transparent pixels are settled last, so both ways share that step.
bool Quantise(const CxImage& image, Indexed& out) {
  const uint32_t w = image.GetWidth(), h = image.GetHeight();
  const size_t n = size_t(w) * h;
  out.pixels.resize(n);
  std::vector<uint8_t> bgr(size_t(w) * 3);
  // One flag per pixel in top-down order; an empty vector means that no pixel is transparent.
  std::vector<bool> clear;
  if (image.HasAlpha()) {
    clear.resize(n);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* a = image.GetAlpha() + size_t(h - 1 - y) * w;
      for (uint32_t x = 0; x < w; ++x) clear[size_t(y) * w + x] = a[x] < 128;
    }
    // An alpha channel without a pixel below 128 costs no palette entry, so all 256 colours stay
    // available.
    if (std::find(clear.begin(), clear.end(), true) == clear.end()) clear.clear();
  }
  // One of the 256 indices is kept back when a transparent colour has to be added.
  const size_t limit = clear.empty() ? 256 : 255;

  // Few colours: an exact palette.
  std::unordered_map<uint32_t, GifByteType> colours;
  bool exact = true;
  for (uint32_t y = 0; exact && y < h; ++y) {
    image.GetRowBGR(h - 1 - y, bgr.data());
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      // The colour under a transparent pixel must not use up an entry; its index is filled in at
      // the end.
      if (!clear.empty() && clear[i]) continue;
      const uint32_t key = bgr[3 * x] | bgr[3 * x + 1] << 8 | uint32_t(bgr[3 * x + 2]) << 16;
      auto it = colours.find(key);
      if (it == colours.end()) {
        if (colours.size() == limit) {
          exact = false;
          break;
        }
        // The map's size before the insertion is the new index, and the palette grows in step with
        // it, so index and palette position agree.
        it = colours.emplace(key, GifByteType(colours.size())).first;
        out.palette.push_back({bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]});
      }
      out.pixels[i] = it->second;
    }
  }
  if (!exact) {
    std::vector<GifByteType> red(n), green(n), blue(n);
    for (uint32_t y = 0; y < h; ++y) {
      image.GetRowBGR(h - 1 - y, bgr.data());
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        blue[i] = bgr[3 * x];
        green[i] = bgr[3 * x + 1];
        red[i] = bgr[3 * x + 2];
      }
    }
    int size = int(limit);
    // Drops the entries left by the abandoned exact attempt and gives the quantiser room for a
    // full table.
    out.palette.assign(256, GifColorType{});
    // giflib's quantiser keeps its sort axis in a global: one quantisation at a time.
    static std::mutex quantiserLock;
    std::lock_guard<std::mutex> lock(quantiserLock);
    if (GifQuantizeBuffer(w, h, &size, red.data(), green.data(), blue.data(), out.pixels.data(),
                          out.palette.data()) != GIF_OK)
      return false;
    // The quantiser reports in size how many entries it used. Cutting the palette to at most limit
    // leaves index 255 or lower for the transparent colour.
    out.palette.resize(size_t(std::clamp(size, 1, int(limit))));
  }
  if (!clear.empty()) {
    out.transparent = int(out.palette.size());
    out.palette.push_back({0, 0, 0});
    for (size_t i = 0; i < n; ++i)
      if (clear[i]) out.pixels[i] = GifByteType(out.transparent);
  }
  return true;
}

// Keeps the indices of an 8-bit image as they are and copies only as much of the palette as they
// need.
void FromPalette(const CxImage& image, Indexed& out) {
  const uint32_t w = image.GetWidth(), h = image.GetHeight();
  out.pixels.resize(size_t(w) * h);
  int used = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = image.GetBits(h - 1 - y);
    std::copy_n(src, w, &out.pixels[size_t(y) * w]);
    used = std::max(used, int(*std::max_element(src, src + w)) + 1);
  }
  out.transparent = image.GetTransIndex();
  if (out.transparent > 255) out.transparent = -1;
  // The transparent index must lie inside the palette even if no pixel uses it: with 9 as the
  // highest pixel index and 20 as the transparent one, 21 entries are written.
  used = std::max(used, out.transparent + 1);
  for (int i = 0; i < used; ++i) {
    const CxRGBQuad& c = image.GetPalette()[i];
    out.palette.push_back({c.r, c.g, c.b});
  }
}
}  // namespace

bool CxImageGIF::Decode(CxFile* file) {
  BeginDecode();
  GifReader r;
  int error = 0;
  r.gif = DGifOpen(file, ReadFn, &error);
  if (!r.gif) {
    SetError(GifErrorString(error));
    return false;
  }
  GifFileType* gif = r.gif;
  int transparent = -1;
  // Drops a partly decoded bitmap and reports why, or giflib's own error when why is null.
  auto fail = [&](const char* why) {
    Destroy();
    SetError(why ? why : GifErrorString(gif->Error));
    return false;
  };
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return fail(nullptr);
    if (record == TERMINATE_RECORD_TYPE) return fail("GIF file without a picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail(nullptr);
      GraphicsControlBlock gcb;
      // block[0] is the length of the block and its data starts at block + 1. The length test
      // keeps the four control bytes within what was read.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
          DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      // The remaining sub-blocks have to be consumed, or the next record would be looked for in
      // the middle of this extension.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(nullptr);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(nullptr);
    const GifImageDesc& desc = gif->Image;
    // A frame's own colour map takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return fail("GIF file without a colour map");
    const uint32_t fw = uint32_t(std::max(desc.Width, 0)), fh = uint32_t(std::max(desc.Height, 0));
    int64_t left = desc.Left, top = desc.Top;
    uint32_t w = uint32_t(std::max(gif->SWidth, 0)), h = uint32_t(std::max(gif->SHeight, 0));
    // A broken logical screen that cannot hold the frame: show the frame alone.
    if (w == 0 || h == 0 || left >= w || top >= h) {
      w = fw;
      h = fh;
      left = top = 0;
    }
    if (!CheckHeaderSize(w, h)) return false;
    // Frame rows beyond the screen are decoded and dropped: bound that work too.
    if (fw > GetMaxSide() || fh > GetMaxSide() || uint64_t(fw) * fh > GetMaxPixels())
      return fail("GIF frame too large");
    if (!Create(w, h, 8)) return false;
    CxRGBQuad* pal = GetPalette();
    for (int i = 0; i < 256; ++i) {
      // Indices beyond the file's colour map show as black.
      const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
      pal[i] = {c.Blue, c.Green, c.Red, 0};
    }
    // Parts of the screen that the frame leaves uncovered become transparent if the file has a
    // transparent index.
    const int background = transparent >= 0 ? transparent : gif->SBackGroundColor;
    for (uint32_t y = 0; y < h; ++y) std::fill_n(GetBits(y), w, uint8_t(background & 0xFF));
    std::vector<GifPixelType> line(std::max<uint32_t>(fw, 1));
    for (uint32_t i = 0; i < fh && fw > 0; ++i) {
      if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return fail(nullptr);
      const int64_t y = top + (desc.Interlace ? InterlacedRow(i, fh) : i);
      // The row has been read by now, as it must be: the compressed data is sequential, and in an
      // interlaced frame later lines can lie higher up.
      if (y >= h) continue;
      uint8_t* dst = GetBits(h - 1 - uint32_t(y));
      for (uint32_t x = 0; x < fw && left + x < w; ++x) dst[left + x] = line[x];
    }
    SetTransIndex(transparent);
    return true;
  }
}

bool CxImageGIF::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const uint32_t w = GetWidth(), h = GetHeight();
  Indexed picture;
  if (GetBpp() == 8) {
    FromPalette(*this, picture);
  } else if (!Quantise(*this, picture)) {
    SetError("GIF colour quantisation failed");
    return false;
  }
  // GIF colour tables hold a power of two of entries, at least 2. Five colours give bits = 3 and a
  // table padded with black to 8.
  int bits = 1;
  while ((size_t(1) << bits) < picture.palette.size()) ++bits;
  picture.palette.resize(size_t(1) << bits);
  ColorMapObject* map = GifMakeMapObject(1 << bits, picture.palette.data());
  int error = 0;
  GifFileType* gif = map ? EGifOpen(file, WriteFn, &error) : nullptr;
  if (!gif) {
    GifFreeMapObject(map);
    SetError(map ? GifErrorString(error) : "out of memory");
    return false;
  }
  // The version goes out with the screen descriptor, so it is chosen first; the transparency
  // extension needs GIF89a.
  EGifSetGifVersion(gif, picture.transparent >= 0);
  bool ok = EGifPutScreenDesc(gif, int(w), int(h), 8, 0, map) == GIF_OK;
  if (ok && picture.transparent >= 0) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, picture.transparent};
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&gcb, block);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, nullptr) == GIF_OK;
  for (uint32_t y = 0; ok && y < h; ++y)
    ok = EGifPutLine(gif, &picture.pixels[size_t(y) * w], int(w)) == GIF_OK;
  // Fetched before the close, which frees the handle.
  if (!ok) error = gif->Error;
  // Closing writes the trailer and frees the handle, whatever happened before.
  if (EGifCloseFile(gif, ok ? &error : nullptr) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  ok = ok && file->Flush();
  if (!ok) SetError(error ? GifErrorString(error) : "write error");
  return ok;
}
