#pragma once
// Cuts a photo into segments of similar colour, written as a 16-bit label map: 0 no segment,
// 1..65534 a segment number (not contiguous: a number absorbed by a merge is retired), 0xFFFF
// a border between two segments and the outermost rows and columns. Flat runs seed the
// segments, which then grow into the edges level by level, watershed fashion; segments under
// 64 pixels are dissolved and regrown from their neighbours.
//
// As an algorithm its source is the photo and its parameter the label map (a CChannel16*). Its
// stages spread their rows over the helper pool, the map the same as one thread makes; an
// abort of the algorithm thread's job stops it at the next band run, without a map.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"

class CImageSegment : public CAlgorithm {
 public:
  static constexpr int MIN_SEGMENT_PIXELS = 64;
  static constexpr uint16_t BORDER = 0xFFFF;
  // Seeding hands out at most this many numbers; the count is then TOO_MANY_GROUPS.
  static constexpr int MAX_GROUPS = 65534;
  static constexpr int TOO_MANY_GROUPS = 65536;

  // False without a label map or source, when the 8-bit copy fails or when segmentation
  // gave nothing (too many seeds, or memory ran out): the map is then not usable.
  bool DoAlgorithm() override;

  // Segments an 8-bit sRGB photo into labels (created at its size). Returns how many numbers
  // seeding handed out, retired ones included, or 0 on failure or too many seeds.
  int Segment(const CTarnholtImage8* pImage, CChannel16* pLabels, int nThreshold);

  // Steps, public for the tests.
  // Edge strength 0..255 per pixel (255 on the outermost rows and columns); writes the grey
  // of every pixel into pImage's alpha on the way.
  static bool BuildEdge(CTarnholtImage8* pImage, CChannel8* pEdge);
  // Seeds pLabels from the runs of pixels with edge at most m_nThreshold, then frames it.
  // m_nGroupCount gets the numbers handed out, or TOO_MANY_GROUPS.
  bool InitGroupSeed(const CChannel8* pEdge, CChannel16* pLabels);
  // Grows the segments of m_pLabelMap over m_Edge, levels m_nThreshold + 1 to 255.
  bool GroupGrows();
  // Dissolves segments under 64 pixels and every inner border, then grows again.
  bool BlockOptimize();

  CChannel8 m_Edge;
  int m_nThreshold = 12;
  int m_nGroupCount = 0;
  std::vector<uint32_t> m_LookQueue;  // a level's seeds, pixel indexes in row order
  CChannel16* m_pLabelMap = nullptr;

 private:
  bool SegmentInit(const CTarnholtImage8* pImage, CChannel16* pLabels);
  // Segment's two halves: the edges and the seeds from the photo (false on a failure or too
  // many seeds), then the growing without it (the count, or 0).
  bool Seed(const CTarnholtImage8* pImage, CChannel16* pLabels, int nThreshold);
  int Grow();
};

// Channel-wise mean of three pixels, all four channels, truncated.
inline CPixel8 GetAveragePx(CPixel8 p, CPixel8 q, CPixel8 s) {
  CPixel8 out;
  out.r = uint8_t((p.r + q.r + s.r) / 3);
  out.g = uint8_t((p.g + q.g + s.g) / 3);
  out.b = uint8_t((p.b + q.b + s.b) / 3);
  out.a = uint8_t((p.a + q.a + s.a) / 3);
  return out;
}
// Sum of the four channels' absolute differences.
inline int PxDistance_Normal(CPixel8 p, CPixel8 q) {
  return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a);
}
