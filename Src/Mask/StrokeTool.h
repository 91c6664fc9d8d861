#pragma once
// The keep/drop page's brush tools: one class for seven tools told apart by the mark they put
// down (1 drop, 2 unsure, 3 keep) and the way they put it: strokes into the stroke channel
// (whose end grows the keep and inside channels once drop strokes exist), paint straight into
// the trimap, or whole segments of the page's segment map painted into the trimap. The brush
// itself is the paint base's; each stroke becomes one history step of the channels.
// User-interface thread.
#include <cstdint>

#include "Channel.h"
#include "MaskPaintTool.h"

class CInOutMaskPage;

class CStrokeTool : public CMaskPaintTool {
 public:
  enum : uint8_t { MARK_DROP = 1, MARK_UNSURE = 2, MARK_KEEP = 3 };
  enum { MODE_PAINT = 0, MODE_SEGMENT = 1, MODE_SMART = 2 };
  static constexpr unsigned int kResetItem = 30002;
  // Segment-mode coverage a pixel needs to take its whole segment.
  static constexpr uint8_t kSegmentCoverage = 128;
  static constexpr uint16_t kBoundary = 0xFFFF;

  CStrokeTool(uint8_t nValue, int nMode);

  // With the reset item beside the brush item.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  // Loads the brush under the mark's settings name; the first entry sizes it for the photo; a
  // segment tool takes its own copy of the segment map with the boundaries relabelled.
  bool OnEnterTool() override;
  void OnLeaveTool() override;
  // Shift erases strokes, for a keep or drop stroke tool only.
  bool OnKeyStateChanged(KeyEvent& event) override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnUpdateImage() override;
  // A smart keep or drop stroke regrows the trimap once drop strokes exist; then the panel
  // follows and the channels become a history step.
  void OnPaintEnd() override;
  void OnSetCursor() override;

  void UpdateImageByStroke();
  void UpdateImageByPaint();
  void UpdateImageBySegment();
  // At least three channels, the keep and inside ones holding data.
  bool IsTrimapReady() const;
  // First-entry brush: sized by the photo's longer side and the mode, softness 1.
  void OnDocumentInit();
  // A copy of labels whose boundary pixels take the first of their upper, left, lower and right
  // neighbours' labels that is not a boundary (read from labels); false when memory runs out.
  static bool RelabelBoundaries(const CChannel16& labels, CChannel16* pOut);

  CChannel16 m_SegmentLabels;  // only while a segment tool is current
  CInOutMaskPage* m_pPage = nullptr;  // borrowed; set by the settings panel
  int m_nStrokeValue;
  bool m_bErase = false;
  bool m_bFirstEnter = true;
  int m_nPaintMode;
};
