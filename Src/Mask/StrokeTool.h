#pragma once
// The keep/drop page's brush tools: each puts one kind of stroke mark into the stroke channel
// (1 drop, 2 unsure, 3 keep), painted freely, filled by segments, or as a smart stroke whose
// end grows the keep and boundary channels. The page chooses its display and its segment map
// by the mark and the mode.
#include <cstdint>

#include "MaskTool.h"

class CStrokeTool : public CMaskTool {
 public:
  enum : uint8_t { MARK_DROP = 1, MARK_UNSURE = 2, MARK_KEEP = 3 };
  enum { MODE_PAINT = 0, MODE_SEGMENT = 1, MODE_SMART = 2 };

  CStrokeTool(uint8_t nMark, int nMode) : m_nMark(nMark), m_nStrokeMode(nMode) {}

  // After a stroke has been put into the stroke channel: a smart keep or drop stroke grows the
  // keep and boundary channels once drop marks exist (by segments while they are the only
  // marks), then the panel follows and the channels become a history step.
  void OnStrokeEnd();

  uint8_t m_nMark;
  int m_nStrokeMode;
};
