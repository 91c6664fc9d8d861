#pragma once
// Changes the size of a 16-bit image by one of five methods, or of a whole layered document
// (every layer with its offset, the selection, the saved selections and the canvas). As an
// algorithm it works on the calling thread and never splits itself into bands (the cubic resize
// and the quality methods' enlargements run their own bands on the helper pool); as a toolbox
// any thread may construct one and call a method directly. An object holds no shared state: its
// record and its progress range are its own.
//
// Every image method (re)creates the destination, a different object from the source, at the
// target size and returns false when a side is below 1 or memory runs out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CBVDoc;

class CImageSize : public CAlgorithm {
 public:
  enum : int32_t {
    METHOD_NEAREST = 1,
    METHOD_BILINEAR = 2,
    METHOD_BICUBIC = 3,
    METHOD_ADVANCED = 4,
    METHOD_X2 = 5,  // exactly twice the width and height, whatever size was asked
  };
  // The cubic every caller uses.
  static constexpr float CUBIC_B = 0.8f;
  static constexpr float CUBIC_C = 0.3f;

  // The resize record. Undo-history steps and scheme files store it byte for byte as step kind
  // 12, so its layout is a file format: 48 bytes, machine byte order. Stored copies carry zero
  // padding and a zero document pointer; a record read back never trusts its pointer.
  struct _PARAM_ {
    // Size 48, no document, clear edge on, everything else 0.
    _PARAM_();
    // This record as it is stored: padding and the document pointer zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize;
    uint16_t nPadding0;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nMethod;    // METHOD_*; any other value makes the resize fail
    CBVDoc* pDoc;       // the document to resize as a whole, or null for the source image
    int32_t bClearEdge;  // the advanced enlargement's clear-edge pass, non-zero on
    int32_t nDetail;     // the advanced reduction's detail level, 100 = plain area average
    int32_t nSharpen;    // the advanced reduction's sharpening, 0 = none
    int32_t nReserved;
    // How a replayed scheme step sizes another image: 1 width, 2 height, 3 long side, 4 pixel
    // count, 0 not chosen. Read by the scheme runner only.
    int32_t nSizeType;
    uint32_t nPadding1;
  };

  CImageSize();
  ~CImageSize() override;

  // The record a CImageSize starts with: the record's defaults, detail 100, no sharpening.
  static _PARAM_ DefaultParam();
  // Reads a stored record of nBytes bytes: a shorter one keeps DefaultParam's tail, a longer
  // one is cut; the document pointer and padding are cleared and the detail and sharpening are
  // held to 0..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // Takes the record at m_pParam: without a document resizes the source into the destination;
  // with one resizes the document, which either changes wholly or stays as it was. The 2x
  // method doubles a document, canvas included, whatever size the record asks.
  bool DoAlgorithm() override;

  // Set, a document run makes the resampled document aside and leaves the document as it was:
  // its success means the result waits for CommitHeld, which swaps it in, or for DropHeld (or
  // the next run), which lets it go. For a caller that may still say no once the run has ended.
  bool m_bHoldResult = false;
  // Swaps the waiting result into its document under the locks the run would take. True also
  // when nothing waits (the size was the document's own); false when the document's layers or
  // saved selections are no longer those resampled. Either way nothing waits afterwards.
  bool CommitHeld();
  void DropHeld();

  // Runs the record's method.
  bool ResizeImage(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h);
  // Resamples a whole plane, each direction by area average to shrink and bilinear to enlarge,
  // with weights that keep a flat 0 and 255 exact: a fully selected area stays fully selected.
  static bool ResizeChannel(const CChannel8* pSrc, CChannel8* pDst, int w, int h);

  bool NearResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h);
  // Integer bilinear for enlargements in both directions; BilinearResize otherwise.
  bool FastBilinearResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h);
  // A 3 x 3 box of bilinear samples half a destination pixel apart. Stops with false when the
  // algorithm thread's job is aborted.
  bool BilinearResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h);
  // Separable cubic with coefficients B and C, heights first: a normalised cubic reached by
  // 8-bit blends of whole lines, in bands of rows on the helper pool. Stops with false when the
  // algorithm thread's job is aborted.
  bool BicubicResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h, float B, float C);
  // Quality over speed. Growing either way: bands of 100 source rows enlarged three times by
  // the fractal enlarger, scaled to the target and, with bClearEdge, edge-shrunk; the bands
  // run on the helper pool. Shrinking both ways: the 5 x 5 matrix sampler sharpened by
  // nSharpen with a spread set by nDetail while the width keeps more than half, else
  // AverageScaleDown. One side kept and the other shrunk: BilinearResize.
  bool AdvancedResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h);
  // Area average to w x h, both smaller than the source: each output pixel the mean of the
  // source area it covers, widened by (100 - nDetail) / 400 output pixels a side, first
  // across and then down; then, with nSharpen, an unsharp step on the colours that leaves the
  // one-pixel border alone.
  bool AverageScaleDown(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h);
  // Exactly twice the width and height, by C2XEnlarge; w and h play no part.
  bool X2Enlarge(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst);

  // The 5 x 5 sampling weights: a 3 x 3 box, ringed by a negative border that sharpens for a
  // positive amount (60 gives inner cells 2/9 and ring cells -1/32, -2/32, -3/32). Sums to 1.
  static void PrepareScaleMatrix(double m[5][5], double dAmount);
  // Output pixel (x, y) of a w x h result: the weighted sum of 25 bilinear samples spread
  // apart by `spread` destination pixels, rounded and held to 0..65535.
  static CPixel16 GetPixelByMatrix(const CTarnholtImage16* pSrc, int x, int y, int w, int h, const double m[5][5],
                                   double dSpread);
  // dst(y, x) = src(x, y); strides in pixels.
  static void Transpose(CPixel16* pDst, size_t nDstStride, const CPixel16* pSrc, int nSrcWidth, int nSrcHeight,
                        size_t nSrcStride);
  // Six times the Mitchell-Netravali cubic with coefficients B and C, at x / scale.
  static float Cubic(float x, float fScale, float B, float C);

  // The progress range, in the 0..100 of SetProgress, into which a method maps its progress;
  // an empty range (a new object's 0..0) reports nothing.
  int m_nPartStart = 0;
  int m_nPartEnd = 0;
  _PARAM_ m_param;

 private:
  struct HELD;
  bool ResizeDocument(CBVDoc* pDoc);
  // Swaps a resampled document in.
  static bool Commit(HELD& held);
  // Reports nDone / nTotal of the progress range.
  void ReportPart(int64_t nDone, int64_t nTotal);

  std::unique_ptr<HELD> m_pHeld;  // the result m_bHoldResult keeps waiting
};

static_assert(std::is_standard_layout_v<CImageSize::_PARAM_> && std::is_trivially_copyable_v<CImageSize::_PARAM_>);
static_assert(sizeof(CImageSize::_PARAM_) == 48);
static_assert(offsetof(CImageSize::_PARAM_, nWidth) == 4 && offsetof(CImageSize::_PARAM_, nHeight) == 8 &&
              offsetof(CImageSize::_PARAM_, nMethod) == 12 && offsetof(CImageSize::_PARAM_, pDoc) == 16 &&
              offsetof(CImageSize::_PARAM_, bClearEdge) == 24 && offsetof(CImageSize::_PARAM_, nDetail) == 28 &&
              offsetof(CImageSize::_PARAM_, nSharpen) == 32 && offsetof(CImageSize::_PARAM_, nReserved) == 36 &&
              offsetof(CImageSize::_PARAM_, nSizeType) == 40);
