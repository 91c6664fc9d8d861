#pragma once
// The keep/drop page's settings panel: the keep and drop outline tools with their buttons, the
// stroke tools, the apply button that starts a full matting run, the four display switches the
// view reads, the mask-level histogram and the stroke warning. User-interface thread.
#include "MaskInOutPolygon.h"
#include "MaskLevels.h"
#include "MaskView.h"
#include "SButton.h"
#include "STabFrame.h"
#include "StrokeTool.h"

class CInOutMaskPage;

class CInOutParamPage : public CSTabPage {
 public:
  static constexpr unsigned int kKeepOutlineID = 1012, kDropOutlineID = 1101, kApplyID = 1200;
  static constexpr unsigned int kStrokeInID = 1016, kStrokeMidID = 1117, kStrokeOutID = 1106, kInPaintID = 1018,
                                kOutPaintID = 1122, kInSegmentID = 1019, kOutSegmentID = 1123;

  explicit CInOutParamPage(const wchar_t* name);
  ~CInOutParamPage() override;

  // Needs m_pPage.
  bool OnCreate() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // After every run, whatever its end: the apply button is usable again.
  void OnThreadEnd();
  void UpdateCurve(const CTarnholtImage16* pImage);
  // The apply button is usable exactly when the keep and boundary channels both hold data.
  void UpdateInterface();
  // The stroke tool pTool is, or null for any other tool.
  CStrokeTool* FindStrokeTool(const CMaskTool* pTool);
  // Whether a run's end leaves the outlines shown while this tool is current.
  bool KeepsOutlines(const CMaskTool* pTool) const;

  CInOutMaskPage* m_pPage = nullptr;  // borrowed; set by the page before creation
  KEEPDROP_DISPLAY m_Display;
  CMaskInOutPolygon m_InPolygon;
  CMaskInOutPolygon m_OutPolygon;
  // In the order of their items: smart keep, unsure, smart drop, keep and drop paint, keep and
  // drop segment fill.
  CStrokeTool m_StrokeIn{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SMART};
  CStrokeTool m_StrokeMid{CStrokeTool::MARK_UNSURE, CStrokeTool::MODE_PAINT};
  CStrokeTool m_StrokeOut{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SMART};
  CStrokeTool m_InPaint{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_PAINT};
  CStrokeTool m_OutPaint{CStrokeTool::MARK_DROP, CStrokeTool::MODE_PAINT};
  CStrokeTool m_InSegment{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SEGMENT};
  CStrokeTool m_OutSegment{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SEGMENT};
  MASK_LEVELS m_Levels{};
  CSButton m_btnKeep;
  CSButton m_btnDrop;
  CSButton m_btnApply;
  // The strokes did not suit the smart stroke growing.
  bool m_bStrokeWarning = false;
};
