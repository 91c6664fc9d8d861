#pragma once
// Edge shrinking: steepens luminance transitions without letting a value leave the range of
// its small neighbourhood, so soft edges get sharper without halos; colour differences and
// alpha stay. The strength follows the gray gradient: flat areas barely change, strong edges
// most. A band algorithm over the helper pool.
//
// Its parameter is a bare radius (a double behind m_pParam), not a size-prefixed record: the
// undo history and scheme files store exactly those 8 bytes, in machine byte order, as step
// kind STEP_KIND.
#include <cstddef>
#include <cstdint>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CResEnhance : public CAlgorithm {
 public:
  static constexpr int STEP_KIND = 26;
  // Replayed radii are held to the range whose windows differ: up to about 1.22 every radius
  // takes the smallest window, from 2 on the largest.
  static constexpr double MIN_RADIUS = 0.5;
  static constexpr double MAX_RADIUS = 2.0;

  // The luminance window of one window size, relative to the pixel: columns nLeft..nRight-1,
  // rows nTop..nBottom-1; nCount neighbours (its area minus one).
  struct ORDER_STEP {
    uint8_t nCount;
    int8_t nLeft, nRight;
    int8_t nTop, nBottom;
  };

  CResEnhance();

  // Reads a stored radius of nBytes bytes: false unless it is 8 bytes holding a finite number,
  // which is then held to MIN_RADIUS..MAX_RADIUS.
  static bool RadiusFromStored(const void* pBytes, size_t nBytes, double& dRadius);

  // Reads the radius behind m_pParam and shrinks the source's edges into the destination (the
  // source's size, another image). False for a missing or non-finite radius, when memory runs
  // out or a band fails.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // Fills m_rgOrder with windows growing alternately in height and width, 1 x 1 to 16 x 16.
  void PrepareOrderSearch();
  // The window of the current m_nRange: the first whose count reaches it.
  const ORDER_STEP& Window() const;
  // The band's edge strength 0..253 from its gray gradient; 0 on the band's outer pixels.
  bool BuildEdgeMap(ALGORITHM_TASK* pTask, CChannel8* pEdge);
  // The band's destination becomes its source with the luminance steepened, weighted by pEdge.
  bool Enhance(ALGORITHM_TASK* pTask, CChannel8* pEdge);

  double m_dRadius = 0;
  int m_nRange = 3;  // neighbours the window must have, 3..8; read by the bands
  ORDER_STEP m_rgOrder[32] = {};
};
static_assert(sizeof(CResEnhance::ORDER_STEP) == 5);
