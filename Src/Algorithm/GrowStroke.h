#pragma once
// Turns keep and drop strokes into the two masks keep/drop matting builds its trimap from: the
// keep mask (255 where a pixel surely belongs to the object) and the outer mask (255 wherever
// it may). Strokes grow over a difference map of the photo with a rising threshold; then an
// unknown band opens along the grown border, wide in smooth areas and narrow across strong
// edges. A second entry works from a segment label map instead: every segment a drop stroke
// touches becomes background.
//
// Stroke maps hold 0 (none), 1 (drop) and 3 (keep). Called directly on the calling thread
// (the segment entry spreads its rows over the helper pool, with the masks one thread makes);
// the object's fields are scratch state rebuilt by every call.
#include <cstdint>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"

// One border pixel of the grown object with the mean difference around it.
struct EXPAND_POINT {
  uint16_t x;
  uint16_t y;
  uint16_t nMeanDif;
};

class CStrokeGrow : public CAlgorithm {
 public:
  static constexpr uint8_t DROP = 1;
  static constexpr uint8_t KEEP = 3;
  // Photos longer than this grow at a longer side of REDUCED_SIDE.
  static constexpr uint32_t FULL_SIZE_LIMIT = 2000;
  static constexpr uint32_t REDUCED_SIDE = 1024;

  // Both masks come out at the image's size, 0 and 255 (with soft edges after a reduced run).
  // False when memory runs out, a mask is missing or the stroke map's size is not the image's.
  bool GrowStroke(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask, wxSharedPtr<CChannel8> outerMask,
                  const CTarnholtImage16* pImage);
  // Segments touched by a drop stroke become 0, the rest 255, borders left unresolved 128;
  // the outer mask is that grown by 2 and the keep mask the outer one shrunk by 4. False, with
  // the masks untouched, for a missing or empty label map or one of another size; false too
  // when memory runs out or the algorithm thread's job is aborted.
  bool GrowStrokeByDrop(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                        wxSharedPtr<CChannel8> outerMask, const CChannel16* pLabels);

  // Steps, public for the tests.
  bool BuildDifMap(const CTarnholtImage16* pImage);
  // Nearest-sample reduction of m_LabelMap to w x h.
  bool ScaleDownMap(int w, int h);
  // Grows the labels of m_LabelMap over m_DifMap, thresholds 4, 8, ... 260.
  void Grow();
  void InitLookupTable(int nThreshold);
  bool MakeTrimap(CChannel8* pKeepMask, CChannel8* pOuterMask);

  // Bytes in memory order: difference to the right, left, lower and upper neighbour; all 0 on
  // the outermost rows and columns.
  CTarnholtImage8 m_DifMap;
  std::vector<uint32_t> m_GrowQueue;  // pixel indexes, first in first out
  CChannel8 m_LabelMap;               // stroke value x 80: 0 none, 80 drop, 240 keep
};

// The difference-map distance of two pixels laid out V, U, Y, luma range in memory order:
// chroma weighs 4, luma one half, edge strength 6; at most 255.
uint8_t PixelDistance(CPixel8 a, CPixel8 b);
// The largest of the three colour-channel differences; alpha is ignored.
uint8_t PixelDistance2(CPixel8 a, CPixel8 b);

// The difference map of a picture: every inner pixel holds its distance to the pixel above (a),
// below (r), left (g) and right (b); the outer frame stays 0.
bool BuildNeighbourDistances(const CTarnholtImage8& src, CTarnholtImage8& dst,
                             uint8_t (*distance)(CPixel8, CPixel8));
