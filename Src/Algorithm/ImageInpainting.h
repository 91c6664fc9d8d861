#pragma once
// Fills a masked area of a 16-bit image with patches copied from the rest of it. The bounding
// box of the mask is cut into square blocks, which are filled from the hole's edge inward: the
// next block is the one with the most known pixels of the band around it. Each block takes the
// best-matching fully known window of its neighbourhood, blended in through a soft ramp; from
// radius 12 the search runs on a reduced copy first and is refined at full size.
//
// One piece of work on the calling thread; the per-pixel set-up runs in bands on the helper
// pool, blocks out of one another's reach are filled at once, one to a helper, and a block
// alone is searched in strips, all with the result of one block at a time. It borrows the
// source, the destination and the mask, writes only the destination (and, with feathering, the
// mask) and never reads the destination's old pixels, so a caller can fill into a copy and
// commit it on success. A destination may also be the source itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "ImageSize.h"
#include "Rect.h"
#include "TarnholtImage.h"

// Set in memory by the caller, never stored: it holds a borrowed pointer.
struct INPAINT_PARAM {
  // The source's size: 128 and more is a pixel to fill; 1..127 a known pixel that pasting may
  // still blend into; 0 a known pixel that never changes.
  CChannel8* m_pMask = nullptr;
  int32_t m_nRadius = 0;  // block side R in pixels, at least 1
  // Extension mode: no limit on the masked share, only blocks across the mask's soft edge are
  // filled, blocks without a usable source are skipped, and what stays unfilled becomes opaque
  // black.
  int32_t m_bIgnoreBlank = 0;
  int32_t m_nReserved = 1;  // no effect
  int32_t m_bFeather = 0;   // blur the mask first, in place
};

// One block of the grid.
struct II_BLOCK {
  Rect rc;  // the block's R x R square
  bool bDone = false;
  bool bIgnore = false;
  int nBandCount = 0;  // band pixels around it at the last rescan
};

class CImageInpainting : public CAlgorithm {
 public:
  // The largest radius taken: every coordinate sum of a canvas then stays well inside int.
  static constexpr int MAX_RADIUS = 32767;

  // m_pParam is an INPAINT_PARAM. False, with nothing written, for a missing record, mask,
  // source or destination, a radius outside 1..MAX_RADIUS, a mask of another size than the
  // source, or (outside extension mode) more than a third of the image masked. False also when
  // memory runs out, when a block finds no source outside extension mode and when the job is
  // aborted; the destination then holds a partial fill.
  bool DoAlgorithm() override;

  // A block radius for the mask (8..63): about the largest blur radius that still leaves a
  // nearly saturated pixel inside the masked area, so it grows with the area's thickness.
  static int DecideBestRadius(CChannel8* pMask);

  // Steps of DoAlgorithm, public for the tests.
  // m_rcBound and m_nMaskPixels from the non-zero mask bytes.
  void GetBoundingBox();
  // Same sizes, and outside extension mode at most a third of the image masked.
  bool NormalRangeValidCheck() const;
  // Whether every block window of the box lies inside the image.
  bool BorderCheck() const;
  // A canvas nMargin pixels wider on every side: opaque black around the source, the mask
  // with 0 around it. A run on it takes the margin for no picture at all.
  bool ExtendCavas(int nMargin, CTarnholtImage16* pCanvas, CChannel8* pCanvasMask) const;
  // m_chKnown, m_chFill and m_chBand from the mask.
  bool InitChannel();
  // m_nCoarseScale from the radius and, above 1, m_bmpCoarse from the destination.
  bool CreateCoarse();
  // The block grid centred on the box, the block window and the paste ramp.
  bool Blocking();
  // Counts the band pixels around every pending block afresh and orders them by the counts;
  // the first of the order, null when no pending block has any.
  II_BLOCK* ScanBlocks();
  // Extension mode: only blocks across the mask's soft edge stay eligible.
  bool PeekOutBoundaryBlocks();
  // Extension mode: what is still unknown becomes opaque black.
  void FillIgnoreBlank();

  // A pixel of the block window that the matching compares, with its offset in the image it
  // is compared against.
  struct BAND_PIXEL {
    CPixel16 px;
    int32_t nOffset;
    int16_t j, i;
  };
  // What one block's search works in; each helper filling blocks has one.
  struct SEARCH {
    CTarnholtImage16 block;        // S x S
    CTarnholtImage16 coarseBlock;  // block reduced by f
    std::vector<BAND_PIXEL> band;
    std::vector<BAND_PIXEL> coarseBand;
    Rect sum;
    std::vector<int32_t> unknownSum;  // (width + 1) x (height + 1) of sum
    CImageSize resize;                // a new one reports no progress
  };

  // The block's window with marker alphas (255 band, 128 to fill) and its reduced copy.
  bool PrepareBlock(II_BLOCK* pBlock, SEARCH& search);
  // The error of the window at (x, y) against the block, 1 and up; 0 when the window is not
  // wholly known and 2 x nLimit once the error passes nLimit. Only windows the search of
  // FindSource covers may be asked.
  int ComparePosition(const SEARCH& search, int x, int y, int nStep, int nLimit) const;
  // The same on the reduced images.
  int ComparePositionInCoarse(const SEARCH& search, int x, int y, int nLimit) const;
  // Blends the window at (x, y) into the block's window through the mask and the ramp.
  void PasteBlock(int x, int y, II_BLOCK* pBlock);
  // Refreshes the reduced destination around a rectangle of the destination, in bands on the
  // helper pool or in one piece on the calling thread; false when the job was aborted.
  bool UpdateCoraseBitmap(const Rect& rc, bool bBands);
  // The coarse pixels of columns cx0 .. cx1 - 1 in rows cy0 .. cy1 - 1, each the mean of its
  // area source pixels.
  void UpdateCoarseRows(int cx0, int cx1, int cy0, int cy1, uint32_t area);
  // The destination becomes the source's copy, in bands of rows.
  bool CopySource();
  // The colour distance of the matching, in hundreds; alpha holds the markers and plays no part.
  static int GetPixelDif(CPixel16 a, CPixel16 b) {
    return (std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b))) / 100;
  }

  INPAINT_PARAM m_Param;
  Rect m_rcBound;
  int m_nMaskPixels = 0;
  int m_nMargin = 0;  // M: the block's overlap on every side
  CChannel8 m_chKnown;        // 255 known, 0 still to fill
  CChannel8 m_chFill;         // 255 to fill, 0 known
  CChannel8 m_chBand;         // 255 on the known pixels the matching compares
  CChannel8 m_chBlendWeight;  // S x S paste ramp, S = R + 2M
  int m_nBlockRows = 0;
  int m_nBlockCols = 0;
  std::vector<II_BLOCK> m_rgBlocks;  // row-major
  int m_nCoarseScale = 1;            // f
  CTarnholtImage16 m_bmpCoarse;      // the destination reduced by f

 private:
  bool FillThroughCanvas();
  // Outside a canvas margin: a pixel of the picture.
  bool InPicture(int x, int y) const;
  // How far beyond the box a block window reaches, with the margin before its clamp.
  int BorderReach() const;
  bool FeatherMask();
  // Unknown-pixel sums over the rectangle, so a window's known test is four reads.
  void SumUnknown(SEARCH& search, const Rect& rc) const;
  bool WindowKnown(const SEARCH& search, int x, int y) const;
  // The best window of the block's neighbourhood to paste into it, found through the search;
  // bSplit lets a large search go in strips on the helper pool. False when none is usable or on
  // an abort.
  bool FindSource(II_BLOCK* pBlock, SEARCH& search, bool bSplit, Point* pSource);
  // How far apart two blocks must be for neither to read or write what the other writes.
  int Reach() const;
  bool Near(const Rect& a, const Rect& b) const;
  // Fills pFirst and the pending blocks after it in the order, each with the fill of one block
  // at a time; false when one finds no source outside extension mode, or on an abort.
  bool FillOrder(II_BLOCK* pFirst);
  int SearchSide() const { return m_Param.m_nRadius + 2 * m_nMargin; }
  static void CollectBand(const CTarnholtImage16& block, int nStride, std::vector<BAND_PIXEL>& band);

  std::unique_ptr<SEARCH[]> m_pSearches;  // one per helper, made by the first run that needs them
  int m_nSearches = 0;
  size_t m_nProcessed = 0;  // blocks filled or skipped, for the progress
  // Pending blocks in the order the last rescan's counts give them.
  std::vector<int> m_rgOrder;
  size_t m_nNextOrder = 0;
  bool m_bAborted = false;  // a block's search was cut short by an abort
  int m_nCanvasMargin = 0;  // on a canvas run, the margin around the picture
};
