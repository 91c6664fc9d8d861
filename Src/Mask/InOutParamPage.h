#pragma once
// The keep/drop page's settings panel: the thirteen marking tools with their icon grid (every
// drop tool on the left half, every keep tool on the right), the two outline switches, the
// mask-level curve over the last matte's histogram and the button that starts a matting run.
// It runs no algorithm itself: tools go through the page's SelectTool, the button through its
// OnMatting. User-interface thread.
#include "CurveBox.h"
#include "ImageList.h"
#include "InjectTool.h"
#include "MaskFreeSelTool.h"
#include "MaskInOutPolygon.h"
#include "MaskView.h"
#include "PanelSprite.h"
#include "SButton.h"
#include "SStaticText.h"
#include "STabFrame.h"
#include "StrokeTool.h"

class CInOutMaskPage;

class CInOutParamPage : public CSTabPage {
 public:
  static constexpr unsigned int kPanelID = 1, kCurveID = 1007, kLevelTextID = 9999, kCreateID = 1200;
  // Panel items; a tool's item has the tool's id.
  static constexpr unsigned int kOutsideLabel = 1000, kInsideLabel = 1001, kSeparator = 1002, kShowInID = 1015,
                                kShowOutID = 1105, kWarningID = 1131, kDemoID = 1121;
  static constexpr unsigned int kKeepOutlineID = 1012, kDropOutlineID = 1101, kKeepFreeID = 1017,
                                kDropFreeID = 1107, kKeepInjectID = 1013, kDropInjectID = 1103;
  static constexpr unsigned int kStrokeInID = 1016, kStrokeMidID = 1117, kStrokeOutID = 1106, kInPaintID = 1018,
                                kOutPaintID = 1122, kInSegmentID = 1019, kOutSegmentID = 1123;
  static constexpr int kIconWidth = 24, kWarnIconWidth = 16, kHistogramSide = 512;

  explicit CInOutParamPage(const wchar_t* name);
  ~CInOutParamPage() override;

  // Needs m_pPage. False at the first icon strip, control or tool that cannot be made.
  bool OnCreate() override;
  bool CreatePanel();
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // After every run, whatever its end: the button now applies, and is usable as the channels
  // allow.
  void OnThreadEnd();
  // A run's grey copy of its matte (ShapeMaskLevels at kHistogramSide) becomes the curve's
  // histogram; *pHistogram gets the last one's pixels.
  void ShowHistogram(CTarnholtImage16* pHistogram);
  // The tools that need a trimap, and the button, are usable exactly when the keep and inside
  // maps both hold data; the two switches show their state.
  void UpdateInterface();
  // The icon with a 5 x 5 square of the colour in its bottom-right corner, in m_IconScratch
  // (valid until the next call); null when the copy fails.
  CTarnholtImage8* AddColorRect(const CTarnholtImage8* pIcon, CPixel8 colour);
  // The stroke tool pTool is, or null for any other tool.
  CStrokeTool* FindStrokeTool(const CMaskTool* pTool);
  // Whether a run's end leaves the outlines shown while this tool is current.
  bool KeepsOutlines(const CMaskTool* pTool) const;
  // The sign for strokes that do not suit the smart stroke growing.
  void ShowStrokeWarning(bool bShown);

  CInOutMaskPage* m_pPage = nullptr;  // borrowed; set by the page before creation
  CPanelSprite m_Panel;
  CTarnholtImageList m_ToolIcons;
  CTarnholtImageList m_WarnIcons;
  CMaskInOutPolygon m_InPolygon;
  CMaskInOutPolygon m_OutPolygon;
  CMaskFreeSelTool m_InFree;
  CMaskFreeSelTool m_OutFree;
  CInjectTool m_InInject;
  CInjectTool m_OutInject;
  CStrokeTool m_StrokeIn{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SMART};
  CStrokeTool m_StrokeMid{CStrokeTool::MARK_UNSURE, CStrokeTool::MODE_PAINT};
  CStrokeTool m_StrokeOut{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SMART};
  CStrokeTool m_InPaint{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_PAINT};
  CStrokeTool m_OutPaint{CStrokeTool::MARK_DROP, CStrokeTool::MODE_PAINT};
  CStrokeTool m_InSegment{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SEGMENT};
  CStrokeTool m_OutSegment{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SEGMENT};
  CCurveBox m_CurveBox;
  CSStaticText m_LevelText;
  CSButton m_CreateButton;
  // The view reads the outline switches (keep map, inside map) and the page's stroke and
  // segment switches from here.
  KEEPDROP_DISPLAY m_Display;
  // A grey copy of the last matte, at most kHistogramSide on its longer side.
  CTarnholtImage16 m_HistogramImage;
  CTarnholtImage8 m_IconScratch;
};
