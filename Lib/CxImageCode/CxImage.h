#pragma once
// The program's raster codec layer: one decoded picture in the layout every codec shares, and
// the choice of codec by format identifier. Rows are stored bottom-up (row 0 is the bottom of
// the picture) and padded to a multiple of 4 bytes; a pixel is a blue-green-red triple (24 bits)
// or an index into a 256-entry palette (8 bits). An optional alpha plane holds one byte per
// pixel, bottom row first, without padding. Every object is independent: codecs may run on
// several threads at once on different objects.
#include <cstddef>
#include <cstdint>
#include <memory>

class CxFile;

// Codec format identifiers. The numbering leaves 4 and 8 free, as the program's format table
// expects; no decoder answers to them.
enum ENUM_CXIMAGE_FORMATS : int32_t {
  CXIMAGE_FORMAT_UNKNOWN = -1,
  CXIMAGE_FORMAT_BMP = 0,
  CXIMAGE_FORMAT_GIF = 1,
  CXIMAGE_FORMAT_JPG = 2,
  CXIMAGE_FORMAT_PNG = 3,
  CXIMAGE_FORMAT_TIF = 5,
  CXIMAGE_FORMAT_TGA = 6,
  CXIMAGE_FORMAT_PCX = 7,
};

struct CxRGBQuad {
  uint8_t b = 0, g = 0, r = 0, reserved = 0;
};
static_assert(sizeof(CxRGBQuad) == 4);

// Where the 16-bit decoders (Decode16 of CxImagePNG and CxImageTIF) put a picture's samples as
// the file holds them: colour in the file's own encoding, alpha not premultiplied.
class CxSampleRows {
 public:
  virtual ~CxSampleRows() = default;
  // Once, before any row: the size and the samples of a pixel (1 gray, 2 gray and alpha, 3 red,
  // green and blue, 4 with alpha). False refuses the picture (no memory).
  virtual bool Begin(uint32_t width, uint32_t height, int channels) = 0;
  // Row y counted from the top: width × channels samples in machine order, valid for the call.
  // Every row comes once, in any order.
  virtual void Row(uint32_t y, const uint16_t* samples) = 0;
  // True lets a decoder hand out rows from several threads at once.
  virtual bool RowsInParallel() const { return false; }
};

// Where a row-by-row 8-bit decoder (CxImageJPG::DecodeRows) writes a picture, top row first:
// 4-byte pixels of blue, green, red and alpha (255), as the program's own 8-bit pixels are.
class CxPixelRows {
 public:
  virtual ~CxPixelRows() = default;
  // Once, before any row. False refuses the picture (no memory).
  virtual bool Begin(uint32_t width, uint32_t height) = 0;
  // The memory of row y, width pixels. Rows are asked for in order, and the call for row y
  // means every row above it is written.
  virtual uint8_t* Row(uint32_t y) = 0;
};

// What a 16-bit decoder made of a file: the picture read, a picture of another depth or kind
// that the 8-bit decoder reads (nothing was handed out), or a damaged or refused file (the
// reason in GetLastError; rows may have been handed out).
enum class CxDecode16 { kRead, kNot16Bit, kFailed };

class CxImage {
 public:
  // Beyond these every decoder refuses from the header, whatever the caller's limits. A picture
  // is opened into a document layer of 8 bytes a pixel in one block below 2^31 bytes
  // (TarnholtNew): a bigger one could only be decoded to be thrown away.
  static constexpr uint32_t kMaxSide = 65535;
  static constexpr uint64_t kMaxPixels = ((uint64_t(1) << 31) - 17) / 8;

  CxImage() { Startup(); }
  virtual ~CxImage() = default;
  CxImage(const CxImage&) = delete;
  CxImage& operator=(const CxImage&) = delete;

  // Empties the image and restores the settings a new codec image starts with: JPEG quality
  // 75, 72 dots per inch, 4:2:0 chroma, no custom luminance table, no transparent index, the
  // widest decode limits.
  void Startup();

  // bpp is 8 (palette, set to a gray ramp) or 24. New pixels are zero; the memory of a big
  // picture is committed only as its rows are written, so a decoder that refuses a damaged
  // file early has cost little. False (and an empty image) for another depth, a zero or too
  // large side, or when memory runs out.
  bool Create(uint32_t width, uint32_t height, uint32_t bpp);
  // Frees pixels and alpha; settings stay.
  void Destroy();
  bool IsValid() const { return m_pBits != nullptr; }
  // Takes over the other image's pixels, alpha, palette and settings; the other becomes empty.
  void Transfer(CxImage& from);

  uint32_t GetWidth() const { return m_nWidth; }
  uint32_t GetHeight() const { return m_nHeight; }
  uint32_t GetBpp() const { return m_nBpp; }
  // Bytes per stored row, padding included.
  uint32_t GetEffWidth() const { return m_nEffWidth; }
  // Row counted from the bottom; null outside the image.
  uint8_t* GetBits(uint32_t row = 0) const;
  // Blue-green-red triples of one row (counted from the bottom), looked up through the palette
  // for 8-bit images. bgr holds 3 × width bytes.
  void GetRowBGR(uint32_t row, uint8_t* bgr) const;

  // The 256-entry palette of 8-bit images (null for 24-bit ones).
  CxRGBQuad* GetPalette() const { return m_nBpp == 8 ? m_palette.get() : nullptr; }
  void SetGrayPalette();
  // True for 8-bit images whose palette is the gray ramp 0..255.
  bool IsGrayScale() const;
  // The palette index that stands for a transparent pixel, or -1 for none.
  int32_t GetTransIndex() const { return m_nTransIndex; }
  void SetTransIndex(int32_t index) { m_nTransIndex = index; }

  // Adds an alpha plane, all opaque (255). False without pixels or memory.
  bool AlphaCreate();
  void AlphaDelete() { m_pAlpha.reset(); }
  bool HasAlpha() const { return m_pAlpha != nullptr; }
  uint8_t* GetAlpha() const { return m_pAlpha.get(); }

  int32_t GetXDPI() const { return m_nXDPI; }
  int32_t GetYDPI() const { return m_nYDPI; }
  void SetXDPI(int32_t dpi) { m_nXDPI = dpi; }
  void SetYDPI(int32_t dpi) { m_nYDPI = dpi; }

  // JPEG encoder settings. A non-zero chroma flag asks for 4:2:0, zero for 4:4:4. The custom
  // luminance table (64 values in row-major order, scaled by the quality) is borrowed: the
  // owner keeps it alive until the encode has finished; null clears it.
  void SetJpegQuality(uint8_t quality) { m_nJpegQuality = quality; }
  uint8_t GetJpegQuality() const { return m_nJpegQuality; }
  void SetJpegYUVSample(uint8_t flag) { m_nJpegYUVSample = flag; }
  uint8_t GetJpegYUVSample() const { return m_nJpegYUVSample; }
  void SetJpgAdpQTable(const unsigned int* table) { m_pJpgAdpQTable = table; }
  const unsigned int* GetJpgAdpQTable() const { return m_pJpgAdpQTable; }

  // Decoders read the size from the header first and refuse, before allocating anything, a
  // side above maxSide or more than maxPixels pixels. A refused size stays readable.
  void SetDecodeLimits(uint32_t maxSide, uint64_t maxPixels);
  uint32_t GetMaxSide() const { return m_nMaxSide; }
  uint64_t GetMaxPixels() const { return m_nMaxPixels; }
  // True after a decode refused for its size; the header's size is then kept here.
  bool IsOversized() const { return m_bOversized; }
  uint32_t GetHeaderWidth() const { return m_nHeaderWidth; }
  uint32_t GetHeaderHeight() const { return m_nHeaderHeight; }

  // Decodes or encodes with exactly the codec of the format identifier (no guessing).
  bool Decode(CxFile* file, int32_t type);
  bool Encode(CxFile* file, int32_t type);
  // Reads a file (UTF-8 path, binary).
  bool Load(const char* utf8Path, int32_t type);
  // Writes a file (UTF-8 path): an existing file is replaced only by a complete new one, so a
  // failed encode or write leaves it as it was. An unknown format writes nothing.
  bool Save(const char* utf8Path, int32_t type);

  // Hue, saturation and lightness on 0..255 in the red, green and blue slots of the result
  // (hue wraps at 255; a gray has hue 170 and saturation 0), and back.
  static CxRGBQuad RGBtoHSL(CxRGBQuad rgb);
  static CxRGBQuad HSLtoRGB(CxRGBQuad hsl);

  // Why the last operation failed (for logs; never shown to the user).
  const char* GetLastError() const { return m_szLastError; }
  // Takes the decode limits and encoder settings of another image.
  void CopySettings(const CxImage& from);

 protected:
  // For decoders: forgets the results of an earlier decode.
  void BeginDecode();
  // For decoders that write every alpha value as the rows arrive: the plane without the opaque
  // fill, so that it too is committed only as it is written.
  bool AlphaAllocate();
  // For decoders: records the header's size and refuses it when it breaks the limits.
  bool CheckHeaderSize(uint64_t width, uint64_t height);
  void SetError(const char* text);

 private:
  template <class CODEC>
  bool DecodeAs(CxFile* file);
  template <class CODEC>
  bool EncodeAs(CxFile* file);

  // Big pictures live in their own mapping of huge pages (a few page faults instead of one per
  // 4 KB), smaller ones on the heap.
  struct PixelMemory {
    size_t bytes;
    void operator()(uint8_t* bits) const;
  };
  static std::unique_ptr<uint8_t[], PixelMemory> AllocatePixels(size_t bytes);

  std::unique_ptr<uint8_t[], PixelMemory> m_pBits;
  std::unique_ptr<uint8_t[], PixelMemory> m_pAlpha;
  std::unique_ptr<CxRGBQuad[]> m_palette;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBpp = 0;
  uint32_t m_nEffWidth = 0;
  int32_t m_nTransIndex = -1;
  int32_t m_nXDPI = 72;
  int32_t m_nYDPI = 72;
  uint8_t m_nJpegQuality = 75;
  uint8_t m_nJpegYUVSample = 1;
  const unsigned int* m_pJpgAdpQTable = nullptr;
  uint32_t m_nMaxSide = kMaxSide;
  uint64_t m_nMaxPixels = kMaxPixels;
  bool m_bOversized = false;
  uint32_t m_nHeaderWidth = 0;
  uint32_t m_nHeaderHeight = 0;
  char m_szLastError[256] = {};
};
