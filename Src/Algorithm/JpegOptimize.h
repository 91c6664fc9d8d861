#pragma once
// The JPEG writer every save path goes through: one 8-bit image written under a request of
// quality, chroma resolution, an optimised luminance table, coefficient shrinking, a pre-blur
// and a pre-resize, optionally kept under a file-size target by lowering the quality or by
// shrinking the picture. A test run writes nothing and leaves the decoded result behind m_pDst
// for a preview. All encodings are test encodings in memory, but for the final file.
//
// Runs as the algorithm thread's job (the request at m_pParam, no 16-bit images) or on the
// caller's thread through RunSynchronously. It makes no bands and takes no lock: while a run
// is under way nobody else may touch the request or the images behind it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "TarnholtImage.h"

class CJpegOptimize : public CAlgorithm {
 public:
  enum : uint8_t {
    FLAG_SAVE = 2,  // write the file
    FLAG_TEST = 4,  // never write, whatever else is set
  };
  enum : uint8_t { CHROMA_SUBSAMPLED = 0, CHROMA_FULL = 1, CHROMA_AUTO = 2 };
  enum : uint8_t { RESIZE_NONE = 0, RESIZE_WIDTH = 1, RESIZE_HEIGHT = 2, RESIZE_LONG_SIDE = 3, RESIZE_PIXELS = 4 };
  enum : uint8_t { POLICY_NONE = 0, POLICY_SHRINK = 1, POLICY_QUALITY = 2 };

  // The request. JPEG presets store it byte for byte, so its layout is a file format: 4416
  // bytes, little-endian, 32-bit wide characters. Stored copies carry zero padding and zero
  // image references; a record read back is clamped before use and its references are set by
  // whoever runs it.
  struct JPEG_OPTIMIZE_PARAM {
    // Everything zero but the head.
    JPEG_OPTIMIZE_PARAM();
    // This record as it is stored: the image references zeroed.
    JPEG_OPTIMIZE_PARAM StoredCopy() const;
    // Brings every option into its range and terminates the path; the references stay.
    void Clamp();

    uint8_t m_nHead;  // 2; not read here
    uint8_t m_nPadding0[3];
    int32_t m_nQuality;      // 1..100, or 0 for the codec's 100
    uint8_t m_nHighColor;    // CHROMA_*
    uint8_t m_nExif;         // metadata the caller writes afterwards: 0 none, 1 limited EXIF, 2 all
    uint8_t m_bAdpQTable;    // non-zero: try the optimised luminance table
    uint8_t m_bOptMore;      // non-zero: shrink the luminance coefficients of every full block
    int32_t m_nBlur;         // percent of a 5 x 5 blur mixed in, 0 off
    uint8_t m_nResizeType;   // RESIZE_*
    uint8_t m_nPadding1[3];
    uint32_t m_nResizeValue;  // pixels of the side, or the pixel count for RESIZE_PIXELS
    uint8_t m_nSizePolicy;    // POLICY_*: what a file over the target makes the run do
    uint8_t m_nPadding2[3];
    int32_t m_nTargetKB;  // the target in units of 1024 bytes; at least 1 under a policy
    uint8_t m_nFlags;     // FLAG_*
    uint8_t m_nPadding3[3];
    wchar_t m_szSavePath[1024];
    uint8_t m_nPadding4[4];
    CTarnholtImage8* m_pSrc;  // read only
    CTarnholtImage8* m_pDst;  // the working image, and the decoded result after a run
    CTarnholtImage8* m_pOrg;  // the callers' own reference to the source; not read here
    uint8_t m_reserved[256];
  };

  CJpegOptimize();

  // Runs the request at m_pParam; m_pParam itself is never written. False for a missing or
  // empty source, a missing destination (or the source itself as destination), a size policy
  // with a target below 1 KB, an abort and any failed step.
  bool DoAlgorithm() override;

  // Whether a picture has chroma detail at single-pixel scale that subsampling would lose:
  // always for a side below 4 pixels, false for an empty image.
  static bool NeedHighQualityColor(const CTarnholtImage8* pImage);

  // The steps of a run; each reads the options of m_param and its images.
  // The working image becomes the source, resized when the request says so.
  bool CheckSize();
  // The pre-blur of the working image; the outermost rows and columns and alpha stay.
  bool Blur();
  // On the working image in YUV: shrinks the luminance coefficients when asked and builds
  // m_rgQTable from the blocks' average coefficients.
  void DynamicQuant();
  // The first test encoding, at the requested quality, choosing between the tables.
  bool TestJpegSave();
  // The largest quality up to the requested one whose file fits the target.
  bool QualiySizeControl(CTarnholtImage8* pEncode);
  // Smaller pictures made from the source until one fits 90 % of the target, or no smaller
  // picture can be made; pEncode receives the picture to write.
  bool ImageSizeControl(CTarnholtImage8* pEncode);
  // Writes pEncode at m_szSavePath when the request asks for a file (72 dots per inch).
  bool FinalSave(const CTarnholtImage8* pEncode);
  // One encoding in memory of pSrc at quality nQuality (full chroma added as the request
  // says), optionally decoded into pDst; its byte count, 0 when encoding or decoding failed.
  uint32_t TestSave(const CTarnholtImage8* pSrc, CTarnholtImage8* pDst, int nQuality, bool bOptTable, bool bDecode);

  // The bytes 2, 1 and 0 (Y, U, V after ToYUV) of the 8 x 8 block at (x, y) of the working image.
  void GetBlock(int x, int y, int* pY, int* pU, int* pV);
  // Writes them back, each held to 0..255.
  void PutBlock(int x, int y, const int* pY, const int* pU, const int* pV);
  // Shrinks the AC terms of zigzag-ordered coefficients towards 0: bright blocks most, dark
  // ones a little, mid-grey ones not at all.
  static void QuantBlock(int16_t* pCoef);
  // m_rgQTable from zigzag-ordered average magnitudes (entry 0 unused): the standard table
  // without the adaptive option, else each entry scaled by how little its frequency carries.
  void GetOptQTable(const uint16_t* pAverage);

  JPEG_OPTIMIZE_PARAM m_param;  // this run's clamped copy of the request
  uint8_t m_bStdTable = 0;       // 1: the standard table is written (kept between runs)
  uint32_t m_nFileSize = 0;      // bytes of the last test encoding
  int32_t m_nFoundQuality = 0;   // the quality search's answer, 0 when none ran
  uint32_t m_rgQTable[64];       // row-by-row luminance table for the codec
  int m_nEncodings = 0;          // encodings of the last run, the file included

 private:
  // The 16-bit source resampled to w x h into pOut with error diffusion.
  bool ResampleInto(CTarnholtImage16* pSource16, CTarnholtImage8* pOut, int w, int h);
  bool UseOptTable() const { return m_param.m_bAdpQTable && !m_bStdTable; }
  // The quality as the codec takes it: plus 100 for full chroma.
  int CodecQuality(int nQuality) const;
};

using JPEG_OPTIMIZE_PARAM = CJpegOptimize::JPEG_OPTIMIZE_PARAM;

static_assert(std::is_standard_layout_v<JPEG_OPTIMIZE_PARAM> && std::is_trivially_copyable_v<JPEG_OPTIMIZE_PARAM>);
static_assert(sizeof(wchar_t) == 4 && sizeof(void*) == 8);
static_assert(sizeof(JPEG_OPTIMIZE_PARAM) == 4416 && alignof(JPEG_OPTIMIZE_PARAM) == 8);
static_assert(offsetof(JPEG_OPTIMIZE_PARAM, m_nHead) == 0 && offsetof(JPEG_OPTIMIZE_PARAM, m_nQuality) == 4 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_nHighColor) == 8 && offsetof(JPEG_OPTIMIZE_PARAM, m_nExif) == 9 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_bAdpQTable) == 10 && offsetof(JPEG_OPTIMIZE_PARAM, m_bOptMore) == 11 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_nBlur) == 12 && offsetof(JPEG_OPTIMIZE_PARAM, m_nResizeType) == 16 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_nResizeValue) == 20 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_nSizePolicy) == 24 && offsetof(JPEG_OPTIMIZE_PARAM, m_nTargetKB) == 28 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_nFlags) == 32 && offsetof(JPEG_OPTIMIZE_PARAM, m_szSavePath) == 36 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_pSrc) == 4136 && offsetof(JPEG_OPTIMIZE_PARAM, m_pDst) == 4144 &&
              offsetof(JPEG_OPTIMIZE_PARAM, m_pOrg) == 4152 && offsetof(JPEG_OPTIMIZE_PARAM, m_reserved) == 4160);
