#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "BVDoc.h"
#include "CPU.h"
#include "ColorSpace.h"
#include "CxFile.h"
#include "CxImage.h"
#include "CxImageJPG.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "ParallelFor.h"
#include "PathNames.h"
#include "RAW.h"
#include "WideString.h"

namespace {
// Rows of a band of the banded work below: even, so that no 2 x 2 block of the chroma smoothing
// straddles two bands, and big enough that a band is worth a hand-over.
constexpr uint32_t kBandRows = 64;

uint32_t BandCount(uint32_t height) { return (height + kBandRows - 1) / kBandRows; }

// Runs body(top, bottom) over the bands of rows [0, height) on the processors.
void ForEachBand(uint32_t height, const std::function<void(uint32_t, uint32_t)>& body) {
  ParallelFor(0, int(BandCount(height)), ProcessorCount(), 1, [&](int first, int last) {
    for (int band = first; band < last; ++band)
      body(uint32_t(band) * kBandRows, std::min(height, uint32_t(band + 1) * kBandRows));
  });
}

// The chroma smoothing's 2 x 2 blocks of a YUV image (at even x and y, short of the last two
// rows and columns) whose U steps by more than 2 to the right or below.
bool Blocky(const CTarnholtImage8& image, uint32_t x, uint32_t y) {
  const int u = image.GetPixel(x, y).g;
  return std::abs(u - image.GetPixel(x + 1, y).g) > 2 || std::abs(u - image.GetPixel(x, y + 1).g) > 2;
}

// Blocky blocks whose top row is in [top, bottom): rows top and top + 1 of each are read.
int CountBlocky(const CTarnholtImage8& image, uint32_t top, uint32_t bottom) {
  int count = 0;
  for (uint32_t y = top; y < bottom && y + 2 < image.m_nHeight; y += 2)
    for (uint32_t x = 0; x + 2 < image.m_nWidth; x += 2) count += Blocky(image, x, y);
  return count;
}

// Rewrites the blocky blocks whose top row is in [top, bottom) from their corner pixels and those
// of the next blocks. A block writes only its own pixels off the corners and reads only pixels
// at even x and y, which no block writes: bands can be smoothed at the same time.
void SmoothBlocks(CTarnholtImage8* image, uint32_t top, uint32_t bottom) {
  for (uint32_t y = top; y < bottom && y + 2 < image->m_nHeight; y += 2)
    for (uint32_t x = 0; x + 2 < image->m_nWidth; x += 2) {
      if (!Blocky(*image, x, y)) continue;
      for (uint8_t CPixel8::*slot : {&CPixel8::g, &CPixel8::b}) {
        const int c = image->GetBuffer(x, y)->*slot, r = image->GetBuffer(x + 2, y)->*slot,
                  d = image->GetBuffer(x, y + 2)->*slot, rd = image->GetBuffer(x + 2, y + 2)->*slot;
        image->GetBuffer(x + 1, y)->*slot = uint8_t((c + r) >> 1);
        image->GetBuffer(x, y + 1)->*slot = uint8_t((c + d) >> 1);
        image->GetBuffer(x + 1, y + 1)->*slot = uint8_t((c + r + d + rd) >> 2);
      }
    }
}

// Whether a YUV image with `blocky` blocky blocks is smoothed: only when they are few.
bool FewBlocky(const CTarnholtImage8& image, int64_t blocky) {
  return blocky < int64_t(image.m_nWidth) * image.m_nHeight / 10;
}

void SmoothChroma(CTarnholtImage8* image, int64_t blocky) {
  if (!FewBlocky(*image, blocky)) return;
  ForEachBand(image->m_nHeight, [image](uint32_t top, uint32_t bottom) { SmoothBlocks(image, top, bottom); });
}

// The picture of a YUV image as the smoothing would leave it, for rows [top, bottom), converted
// into out without changing the image: each pair of rows is smoothed in a copy with the row
// below it, turned back to RGB and converted. out is then what SmoothChroma, ToRGB and
// From8Bit make of the image when FewBlocky holds. False when memory ran out.
bool ConvertSmoothed(const CTarnholtImage8& image, uint32_t top, uint32_t bottom, CTarnholtImage16* out, int type) {
  const uint32_t w = image.m_nWidth, h = image.m_nHeight;
  CTarnholtImage8 rows;
  if (!rows.Create(w, 3)) return false;
  for (uint32_t y = top; y < bottom; y += 2) {
    const uint32_t copied = std::min(3u, h - y), kept = std::min(2u, h - y);
    std::memcpy(rows.GetBuffer(0, 0), image.GetBuffer(0, y), size_t(copied) * w * sizeof(CPixel8));
    if (y + 2 < h) SmoothBlocks(&rows, 0, 1);
    rows.ToRGB(0, kept);
    CColorSpace::PixelsFrom8(out->GetBuffer(0, y), rows.GetBuffer(0, 0), kept * w, type);
  }
  return true;
}

// A JPEG photo read into the working image while it is decoded. The decoder is the one part
// that runs on one processor; the others meanwhile have the memory of the bands ahead of it
// backed by the kernel, turn each band it finishes into YUV and count its blocky blocks, and
// convert each band whose next band is in YUV as the smoothing would leave it. Photos mostly
// have few blocky blocks, and then the picture is ready when the decoder ends; otherwise the
// bands are converted again without the smoothing, in parallel. The pixels are those of the
// 8-bit decode, UVSmooth and From8Bit one after the other.
class CJpegBands : public CxPixelRows {
 public:
  CJpegBands(CTarnholtImage16* out, int type) : m_out(out), m_nType(type) {}

  // 1 read, 0 not JPEG data (another decoder may read it), -1 damaged or refused.
  int Read(const wchar_t* path) {
    CxIOFile file;
    if (!file.Open(WideToUtf8(path).c_str(), "rb")) return -1;
    if (CImageCodec::GetDataFormat(&file, CXIMAGE_FORMAT_JPG) != CXIMAGE_FORMAT_JPG) return 0;
    CxImageJPG codec;
    codec.SetDecodeLimits(CTarnholtImage8::kMaxFileSide, CxImage::kMaxPixels);
    bool read = false;
    const int threads = ProcessorCount();
    ParallelFor(0, threads, threads, 1, [&](int first, int) {
      if (first == 0) {
        read = codec.DecodeRows(&file, this);
        Publish(read ? m_image.m_nHeight : m_nDecoded, true);
      }
      // Every thread, the decoder's once it is done, works until nothing is left to do now
      // and the decoder has ended: whoever finishes a band's YUV looks for work again.
      std::unique_lock lock(m_mutex);
      for (;;) {
        m_ready.wait(lock, [this] { return m_bEnded || YuvReady() || ConvertReady() || m_nNextPopulated < m_nBands; });
        if (YuvReady()) {
          const uint32_t band = m_nNextYuv++;
          lock.unlock();
          m_image.ToYUV(band * kBandRows, Bottom(band) - band * kBandRows);
          m_nBlocky += CountBlocky(m_image, band * kBandRows, Bottom(band));
          lock.lock();
          m_inYuv[band] = true;
          m_ready.notify_all();
        } else if (ConvertReady()) {
          const uint32_t band = m_nNextConverted++;
          lock.unlock();
          const bool converted = ConvertSmoothed(m_image, band * kBandRows, Bottom(band), m_out, m_nType);
          lock.lock();
          m_bConvertFailed = m_bConvertFailed || !converted;
        } else if (!m_bEnded) {
          const uint32_t band = m_nNextPopulated++;
          lock.unlock();
          const uint32_t rows = Bottom(band) - band * kBandRows;
          PopulatePages(m_image.GetBuffer(0, band * kBandRows), size_t(rows) * m_image.m_nWidth * sizeof(CPixel8));
          PopulatePages(m_out->GetBuffer(0, band * kBandRows), size_t(rows) * m_out->m_nWidth * sizeof(CPixel16));
          lock.lock();
        } else {
          return;
        }
      }
    });
    if (!read) return -1;
    if (FewBlocky(m_image, m_nBlocky)) return m_bConvertFailed ? -1 : 1;
    ForEachBand(m_image.m_nHeight, [this](uint32_t top, uint32_t bottom) {
      m_image.ToRGB(top, bottom - top);
      CColorSpace::PixelsFrom8(m_out->GetBuffer(0, top), m_image.GetBuffer(0, top), (bottom - top) * m_image.m_nWidth,
                               m_nType);
    });
    return 1;
  }

  bool Begin(uint32_t width, uint32_t height) override {
    if (!m_image.Create(width, height) || !m_out->Create(width, height)) return false;
    {
      std::lock_guard lock(m_mutex);
      m_nBands = BandCount(height);
      m_inYuv.assign(m_nBands, false);
    }
    Publish(0, false);
    return true;
  }
  uint8_t* Row(uint32_t y) override {
    if (y % kBandRows == 0) Publish(y, false);
    return reinterpret_cast<uint8_t*>(m_image.GetBuffer(0, y));
  }

 private:
  uint32_t Bottom(uint32_t band) const { return std::min(m_image.m_nHeight, (band + 1) * kBandRows); }
  // Under the lock: the next band to go into YUV is decoded; the next band to convert and the
  // one below it, whose top row its smoothing reads, are in YUV.
  bool YuvReady() const { return m_nNextYuv < m_nBands && m_nDecoded >= Bottom(m_nNextYuv); }
  bool ConvertReady() const {
    const uint32_t band = m_nNextConverted;
    return band < m_nBands && m_inYuv[band] && (band + 1 == m_nBands || m_inYuv[band + 1]);
  }
  // Rows above `decoded` are written; `ended`: no more will be.
  void Publish(uint32_t decoded, bool ended) {
    {
      std::lock_guard lock(m_mutex);
      m_nDecoded = decoded;
      m_bEnded = ended;
    }
    m_ready.notify_all();
  }

  CTarnholtImage16* m_out;
  int m_nType;
  CTarnholtImage8 m_image;
  std::atomic<int64_t> m_nBlocky = 0;
  // Guarded by the mutex; m_nBands is 0 until the decoder has the picture's size.
  std::mutex m_mutex;
  std::condition_variable m_ready;
  bool m_bEnded = false, m_bConvertFailed = false;
  uint32_t m_nDecoded = 0, m_nBands = 0, m_nNextYuv = 0, m_nNextConverted = 0, m_nNextPopulated = 0;
  std::vector<bool> m_inYuv;
};
}  // namespace

void CBVDoc::UVSmooth(CTarnholtImage8* image) {
  if (!image || !image->m_pBuffer) return;
  image->ToYUV();
  SmoothChroma(image, CountBlocky(*image, 0, image->m_nHeight));
  image->ToRGB();
}

// The codecs refuse, from the header, every picture that a layer could not hold.
static_assert(CxImage::kMaxPixels * sizeof(CPixel16) + 16 < 0x80000000ull &&
              (CxImage::kMaxPixels + 1) * sizeof(CPixel16) + 16 >= 0x80000000ull);

int CBVDoc::LoadFromFlatFile(const wchar_t* path) {
  // A path the document cannot hold whole is refused: a cut one would name another file.
  if (!path || std::wcslen(path) >= std::size(m_szFileName)) return 0;
  // Taken before the read: a change while it reads shows as one.
  const FILE_STAMP stamp = ReadFileStamp(WideToUtf8(path));
  wxSharedPtr<CBVLayer> layer = CreateLayerByClassID(0);
  if (!layer) return 0;
  CutCopy(layer->m_szName, 32, LastPathComponent(std::wstring(path)).c_str());
  layer->m_bFloat = false;

  const int type = CImageCodec::GetImageType(path);
  int result = 0;
  if (type == IMAGE_TYPE_RAW) {
    CRawLock lock;
    result = CRAW::DevelopRAW(path, &layer->m_Bmp) ? 1 : 0;
  } else if (type != IMAGE_TYPE_UNKNOWN) {
    CMetaData meta;
    meta.FromFile(path);
    const uint16_t cs = meta.m_ExifInfo.m_nColorSpace.value;
    // Type 3 has no conversion of its own; it is read as sRGB like 0.
    const int conversion = cs == 2 ? 2 : 1;
    // GIF, PNG and TIFF keep their transparency (a TIFF's alpha is declared as such); the
    // other types' fourth channel, where they have one, is seldom meant as alpha.
    const bool opaque = type != IMAGE_TYPE_GIF && type != IMAGE_TYPE_PNG && type != IMAGE_TYPE_TIFF;
    // A JPEG is read into the layer as it is decoded, a 16-bit PNG or TIFF straight into it:
    // an 8-bit reading would lose the low byte of every sample, and a save back with it.
    const int direct = type == IMAGE_TYPE_JPEG ? CJpegBands(&layer->m_Bmp, conversion).Read(path)
                                               : layer->m_Bmp.Load16BitFile(path, conversion);
    CTarnholtImage8 image8;
    bool loaded = false;
    if (direct > 0) {
      // The JPEG decoder's pixels are opaque already.
      CTarnholtImage16& image = layer->m_Bmp;
      if (opaque && type != IMAGE_TYPE_JPEG)
        ForEachBand(image.m_nHeight, [&image](uint32_t top, uint32_t bottom) {
          for (CPixel16* p = image.GetBuffer(0, top); p != image.GetBuffer(0, bottom); ++p) p->a = 65535;
        });
      loaded = true;
    } else if (direct == 0 && CImageCodec::LoadImagePreview(path, &image8)) {
      if (opaque)
        for (uint32_t i = 0; i < image8.m_nTotalPixel; ++i) image8.m_pBuffer[i].a = 255;
      if (type == IMAGE_TYPE_JPEG) UVSmooth(&image8);
      loaded = layer->m_Bmp.From8Bit(&image8, conversion);
    }
    if (loaded) result = type == IMAGE_TYPE_JPEG && cs == SHORTNUM::kNotSet ? 2 : 1;
  }
  if (result == 0) return 0;

  Free();
  wxCriticalSectionLocker lock(m_csDoc);
  m_sizeCavas = Size(int(layer->m_Bmp.m_nWidth), int(layer->m_Bmp.m_nHeight));
  CutCopy(m_szFileName, 1024, path);
  m_FileStamp = stamp;
  m_rgpLayers.push_back(layer);
  m_nCurLayer = 0;
  return result;
}
