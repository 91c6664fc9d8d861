#pragma once
// The 8-bit image (screen canvases, skin images, thumbnails, file input and output) and the
// 16-bit image (linear light in Adobe RGB primaries: every layer's and algorithm's format).
// Pixels are one 16-byte-aligned block, rows top-down without padding. Not thread-safe: the
// owner of a shared image (a layer, a document) guards it with its own lock.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include <wx/sharedptr.h>

#include "Pixel.h"
#include "PlaneBlock.h"

// Copies bytes between two blocks that do not overlap. A block of many megabytes is copied in
// bands on the helper pool, so that the copy and the first touch of a fresh block's pages spread
// over the processors.
void CopyPixelBlock(void* to, const void* from, uint64_t bytes);

template <class PIXEL>
class CTarnholtImageT {
 public:
  using Pixel = PIXEL;

  CTarnholtImageT() = default;
  ~CTarnholtImageT() { Free(); }
  CTarnholtImageT(const CTarnholtImageT&) = delete;
  CTarnholtImageT& operator=(const CTarnholtImageT&) = delete;

  // CreatePlane's rules; a 0 width or height becomes 1.
  bool Create(uint32_t w, uint32_t h) { return CreatePlane(*this, w, h, EmptySide::OnePixel); }
  void Free() { FreePlane(*this); }

  // No range check. On an empty image (0, 0) gives null, which is how callers test for pixels.
  PIXEL* GetBuffer(uint32_t x, uint32_t y) const { return m_pBuffer + (size_t(y) * m_nWidth + x); }
  PIXEL GetPixel(uint32_t x, uint32_t y) const { return *GetBuffer(x, y); }
  void PutPixel(uint32_t x, uint32_t y, PIXEL p) { *GetBuffer(x, y) = p; }
  // Edge pixels repeat outside the image.
  PIXEL GetPixelSafe(int x, int y) const {
    x = std::clamp(x, 0, int(m_nWidth) - 1);
    y = std::clamp(y, 0, int(m_nHeight) - 1);
    return *GetBuffer(uint32_t(x), uint32_t(y));
  }
  bool IsInside(int x, int y) const { return x >= 0 && y >= 0 && x < int(m_nWidth) && y < int(m_nHeight); }

  // Copies the source's pixels. The block is reused whenever its byte size matches, even
  // for another shape. Copying an image into itself changes nothing.
  bool DuplicateFrom(const CTarnholtImageT* source) {
    if (source == this) return true;
    if (!source || !source->m_pBuffer) return false;
    // The same shape writes nothing but the pixels: a view may read the size meanwhile.
    if (!m_pBuffer || m_nWidth != source->m_nWidth || m_nHeight != source->m_nHeight) {
      if (m_pBuffer && m_nBufferSize == source->m_nBufferSize) {
        m_nWidth = source->m_nWidth;
        m_nHeight = source->m_nHeight;
        m_nTotalPixel = source->m_nTotalPixel;
      } else if (!Create(source->m_nWidth, source->m_nHeight)) {
        return false;
      }
      m_nBufferSize = source->m_nWidth * source->m_nHeight * uint32_t(sizeof(PIXEL));
    }
    CopyPixelBlock(m_pBuffer, source->m_pBuffer, m_nBufferSize);
    return true;
  }

  // Exchanges the pixels and sizes of two images without copying.
  void Swap(CTarnholtImageT& other) { SwapPlanes(*this, other); }

  unsigned char* m_pMem = nullptr;
  PIXEL* m_pBuffer = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBufferSize = 0;
  uint32_t m_nTotalPixel = 0;
};

class CTarnholtImage8 : public CTarnholtImageT<CPixel8> {
 public:
  // Stores only inside the image.
  void PutPixelSafe(int x, int y, CPixel8 p) {
    if (IsInside(x, y)) PutPixel(uint32_t(x), uint32_t(y), p);
  }
  uint32_t GetLongSide() const { return std::max(m_nWidth, m_nHeight); }
  // This image becomes the source turned 90 degrees clockwise.
  bool RotateCW90From(const CTarnholtImage8* source);
  // This image becomes the source turned 90 degrees counter-clockwise: pixel (x, y) is the
  // source's (source width - 1 - y, x).
  bool RotateCCW90From(const CTarnholtImage8* source);
  void ToYUV();
  void ToRGB();
  // The same for rows [top, top + rows) alone.
  void ToYUV(uint32_t top, uint32_t rows);
  void ToRGB(uint32_t top, uint32_t rows);
  // Puts GetGray2 of every pixel into its alpha byte.
  void BuildGrayChannel();
  // The headerless raw file of the print cache: width, height (32-bit little-endian), then
  // rows of blue, green, red bytes.
  bool SaveAsData(const wchar_t* path) const;
  bool LoadFromData(const wchar_t* path);

  // Colour space and sampling (ColorSpace.cpp, Resample.cpp).
  // 8-bit Adobe RGB pixels become 8-bit sRGB; alpha stays.
  void ConvertFromAdobeRGB();
  // Bilinear sample at a fractional point; the all-zero pixel outside the image.
  CPixel8 GetPixelLiner(double x, double y) const;

  // File input and output through the codec layer (TarnholtImageFile.cpp). Paths reach the
  // C libraries as UTF-8.
  // The codec format identifier (CXIMAGE_FORMAT_*) of a file name's extension, or -1.
  static int GetFileType(const wchar_t* name);
  // The largest side of a picture the program opens.
  static constexpr uint32_t kMaxFileSide = 20000;
  // Decodes the file with the codec its extension names. False, with this image unchanged,
  // for an unknown extension or a file that cannot be read or decoded. A picture wider or
  // higher than kMaxFileSide or of more than CxImage::kMaxPixels pixels is refused from its
  // header: false, this image emptied, and fileSize (when given) receives the file's size.
  bool LoadFile(const wchar_t* path, struct Size* fileSize = nullptr);
  bool LoadFile(const class wxString& path, struct Size* fileSize = nullptr);
  // Encodes with the codec the extension names (JPEG at quality 75, 4:2:0); withAlpha keeps
  // the alpha in the formats that store it. False for an unknown extension (nothing is
  // written) or when encoding or writing fails (an existing file stays as it was).
  bool SaveToFile(const wchar_t* path, bool withAlpha) const;
  bool SaveToFile(const class wxString& path, bool withAlpha) const;
  // This image becomes a copy of a codec image: palette colours with alpha 0 at the
  // transparent index, 24-bit pixels with the alpha plane's values (255 without one).
  bool ImgToBmp(const class CxImage* image);
  // The codec image becomes a 24-bit copy of this image at 72 dots per inch, with an alpha
  // plane when withAlpha is set. False for an empty image.
  bool BmpToImg(class CxImage* image, bool withAlpha) const;
};

class CChannel8;

class CTarnholtImage16 : public CTarnholtImageT<CPixel16> {
 public:
  using CTarnholtImageT<CPixel16>::DuplicateFrom;
  bool DuplicateFrom(const wxSharedPtr<CTarnholtImage16>& source) { return DuplicateFrom(source.get()); }
  // Transparent black outside the image.
  CPixel16 GetPixelWithNull(int x, int y) const {
    return IsInside(x, y) ? GetPixel(uint32_t(x), uint32_t(y)) : CPixel16(0, 0, 0, 0);
  }
  // Whether every pixel is fully opaque; an empty image is.
  bool IsOpaque() const;
  // Y in the red slot, U in the green, V in the blue; alpha stays.
  void ToYUV();
  void ToRGB();

  // Bit depth and colour space (ColorSpace.cpp); type as in CColorSpace.
  // Both size the target first; false when the source holds no pixels or the target cannot
  // be created.
  bool From8Bit(const CTarnholtImage8* src, int type);
  bool To8Bit(CTarnholtImage8* dst, int type) const;
  // Spreads each pixel's rounding error over its right, lower and lower-right neighbours in
  // this image, so the image itself changes.
  bool To8BitWithDither(CTarnholtImage8* dst, int type);
  // The same picture, with the error spread through working rows: this image stays as it is
  // (saving or copying a layer must not change it).
  bool DitherTo8Bit(CTarnholtImage8* dst, int type) const;
  // Writes DitherTo8Bit's picture as an 8-bit sRGB PNG with alpha at 72 dots per inch, each
  // band of rows dithered on the encoder's thread that compresses it, so no second copy of the
  // image is held; the rows are reported to CEncodeProgress. The file is replaced only once it
  // is whole.
  bool SaveDitheredPng(const wchar_t* path) const;
  // A 16-bit PNG or TIFF file (by its extension, within the 8-bit image's file limits) read
  // whole into this image, its samples converted as type says; alpha 65535 where the file has
  // none. 1 read; 0 a file of another depth or kind, for the 8-bit decoders (nothing changed);
  // -1 a file that cannot be read: damaged, too large or out of memory (the image is empty).
  int Load16BitFile(const wchar_t* path, int type);
  // The sRGB-coded gray of every pixel.
  bool BuildGrayChannel(CChannel8* dst) const;
  // Writes the image as an 8-bit sRGB picture file for inspection.
  void Dump(const wchar_t* path) const;

 private:
  // spreadInto: the image the error is written back into, or none.
  bool DitherRows(CTarnholtImage8* dst, int type, CTarnholtImage16* spreadInto) const;
};

// The 8-bit picture of a 16-bit image with each pixel's rounding error spread over its right,
// lower and lower-right neighbours, made in bands of rows that may run at once on several
// threads. A band is made a strip of columns at a time, each strip once the band above has made
// that strip of its last row (a wavefront); every pixel takes the same errors in the same order
// however the rows are banded, so the picture is the same as one band's. The errors live in a
// few rows per band in flight, however large the image.
class CDitheredBands {
 public:
  // type as in CColorSpace; bandRows rows a band, the last band taking what is left. The image
  // must hold pixels and outlive this object.
  CDitheredBands(const CTarnholtImage16& image, int type, uint32_t bandRows);
  uint32_t Bands() const { return m_nBands; }
  // Band b's rows into out, one after the other, width pixels each; spread, when given, receives
  // them as 16-bit pixels with the error they took (it may be the image's own rows: each pixel
  // is read before it is written). Once each band; a band waits as it goes for the one above
  // it, so each call must start only once the call of the band above it has.
  void Band(uint32_t b, CPixel8* out, CPixel16* spread = nullptr);

 private:
  struct Error {
    int r = 0, g = 0, b = 0;
  };
  // What a band works in: its last row's errors, which the band below reads, the errors of the
  // strip's row above and its own, and each row's error at the strip's left edge.
  struct Slot {
    std::vector<Error> last, rows[2], edge;
  };
  void Span(uint32_t y, uint32_t x0, uint32_t x1, const Error* up, Error upLeft, Error left, Error* errors,
            CPixel8* out, CPixel16* spread) const;
  void WaitFor(uint32_t band, uint32_t strips) const;

  const CTarnholtImage16& m_image;
  const bool m_bToSRGB;
  const uint32_t m_nBandRows, m_nBands, m_nStrips;
  std::vector<Slot> m_slots;  // band b works in slot b % size
  std::vector<std::atomic<uint32_t>> m_strips;  // how many strips each band has finished
};
