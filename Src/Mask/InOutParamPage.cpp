/*
 * Builds the panel where the user picks a marking tool, switches the two outlines and starts a
 * matting run, and keeps its controls in step with the document's channels. Creation has a fixed
 * order: the icon strip, the item grid with the tools registered at the page, the level text,
 * curve and button, then UpdateInterface for the enabled states. Later clicks arrive in
 * ProcessMessage, which passes tools to the page's SelectTool and the button to its OnMatting. A
 * run reports back through ShowHistogram and OnThreadEnd. The outline switches live in m_Display,
 * changed by ProcessMessage and shown by UpdateInterface.
 */
#include "InOutParamPage.h"

#include <algorithm>
#include <initializer_list>

#include "Application.h"
#include "InOutMaskPage.h"
#include "MaskLevels.h"

namespace {
// Blue marks drop tools, green keep tools and red the unsure brush, so icons that share one frame
// can be told apart.
constexpr CPixel8 kDropColour(0, 0, 255, 255), kKeepColour(0, 192, 0, 255), kUnsureColour(192, 0, 0, 255);
// Alpha 0 means "no square": CreatePanel tests the alpha, not the colour, before it calls
// AddColorRect.
constexpr CPixel8 kNoColour(0, 0, 0, 0);
// Tools usable only once the keep and inside maps exist; the others start a job.
constexpr unsigned int kNeedTrimap[] = {CInOutParamPage::kKeepInjectID, CInOutParamPage::kStrokeInID,
                                        CInOutParamPage::kStrokeMidID,  CInOutParamPage::kInSegmentID,
                                        CInOutParamPage::kInPaintID,    CInOutParamPage::kOutSegmentID,
                                        CInOutParamPage::kOutPaintID};

// A transparent strip with one grey anti-aliased line through its middle.
bool MakeSeparator(CTarnholtImage8* image) {
  if (!image->Create(221, 3)) return false;
  std::fill_n(image->m_pBuffer, image->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  // MoveTo leaves the start point in the shared g_App.m_ImageRes and LineTo draws from it, so the
  // two calls belong together. Row 1 is the middle of the three rows.
  g_App.m_ImageRes.MoveTo(Point(0, 1));
  g_App.m_ImageRes.LineTo(image, Point(221, 1), CPixel8(80, 80, 80, 255), 10, 0, 255);
  return true;
}
}  // namespace

CInOutParamPage::CInOutParamPage(const wchar_t* name) : CSTabPage(name) {
  // Channel 0 is the keep map, channel 1 the inside map. m_OutFree and m_OutInject get their 1 at
  // the end of CreatePanel; m_InInject keeps its default of 0.
  m_InPolygon.m_nChannel = 0;
  m_OutPolygon.m_nChannel = 1;
  m_InFree.m_nChannel = 0;
}

CInOutParamPage::~CInOutParamPage() = default;

bool CInOutParamPage::OnCreate() {
  // CreatePanel writes m_pPage into the stroke tools and adds every tool to the page's list, so a
  // missing page has to stop creation here.
  if (!CSTabPage::OnCreate() || !m_pPage) return false;
  // Frames are indexed below without a further check, the highest being 9 for the freehand tools,
  // hence at least ten.
  if (!m_ToolIcons.Create(g_App.m_ImageRes.GetSkinPath(L"inouttool.png"), kIconWidth) || m_ToolIcons.Size() < 10) {
    return false;
  }
  if (!CreatePanel()) return false;
  if (!m_LevelText.Create(this, nullptr, kLevelTextID, Rect(5, 170, 230, 15), 2, Str(L"maskMasklevel"), 0, 0)) {
    return false;
  }
  if (!m_CurveBox.Create(this, nullptr, kCurveID, Rect(35, 190, 161, 160), 2)) return false;
  ResetMaskLevelCurve(&m_CurveBox);
  m_CreateButton.SetTextSize(22);
  if (!m_CreateButton.Create(this, nullptr, kCreateID, Rect(10, 355, 210, 40), 2, Str(L"maskinoutcreat"), nullptr,
                             false)) {
    return false;
  }
  m_CreateButton.SetIcon(m_ToolIcons[4]);
  // The item panel is not in this list because CreatePanel has already linked it.
  for (CSprite* child : std::initializer_list<CSprite*>{&m_LevelText, &m_CurveBox, &m_CreateButton}) {
    CMaskPage::LinkChild(this, child);
  }
  // Comes last because it sets states on both the panel and the button, which have to exist by
  // then.
  UpdateInterface();
  return true;
}

// Paints on a copy, so the strip's own frame stays plain for the other items and tools that use
// it. In an icon 24 pixels wide the square covers columns 19 to 23; an icon smaller than 5 pixels
// is covered whole, as the start is held at 0.
CTarnholtImage8* CInOutParamPage::AddColorRect(const CTarnholtImage8* pIcon, CPixel8 colour) {
  if (!pIcon || !m_IconScratch.DuplicateFrom(pIcon)) return nullptr;
  const int w = int(m_IconScratch.m_nWidth), h = int(m_IconScratch.m_nHeight);
  for (int y = std::max(0, h - 5); y < h; ++y) {
    for (int x = std::max(0, w - 5); x < w; ++x) *m_IconScratch.GetBuffer(uint32_t(x), uint32_t(y)) = CPixel8(colour.r, colour.g, colour.b, 255);
  }
  return &m_IconScratch;
}

bool CInOutParamPage::CreatePanel() {
  if (!m_Panel.Create(this, nullptr, kPanelID, Rect(5, 5, 230, 165), 2)) return false;
  m_Panel.SetBackground(0);
  m_Panel.SetAlign(CPanelSprite::ALIGN_STACKED);
  const CTarnholtImage8& frame = g_App.m_ImageRes.m_imgRoundFrame;
  // The light level comes from pixel (10, 10) of the skin's frame, which exists only when both
  // sides exceed 10.
  if (frame.m_nWidth > 10 && frame.m_nHeight > 10) m_Panel.SetMinBackgroundLight(frame.GetPixel(10, 10).GetGray2());
  CTarnholtImage8 separator;
  if (!MakeSeparator(&separator)) return false;
  // Frames from 0 up index m_ToolIcons; these negative values pick no icon, the drawn separator or
  // the warning sign.
  constexpr int kNone = -1, kSeparatorIcon = -2, kWarningIcon = -3;
  // The square buttons are 35 wide with a gap of 2, so columns start at 0, 37, 74, 111, 148 and
  // 185 and the last ends at 220, within the 222 of the separator. The stroke row fills the same
  // width: 0 to 89, 93 to 129 and 133 to 222.
  const struct {
    unsigned int id;
    uint8_t type;
    Rect rect;
    const wchar_t* text;
    const wchar_t* tip;
    int frame;
    CPixel8 colour;
  } items[] = {
      {kOutsideLabel, 3, Rect(0, 0, 110, 16), L"maskOutside", nullptr, kNone, kNoColour},
      {kInsideLabel, 3, Rect(111, 0, 111, 16), L"maskInside", nullptr, kNone, kNoColour},
      {kDropOutlineID, 2, Rect(0, 16, 35, 35), nullptr, L"maskOutPolygon", 0, kDropColour},
      {kDropFreeID, 2, Rect(37, 16, 35, 35), nullptr, L"maskOutFree", 9, kDropColour},
      {kShowOutID, 2, Rect(74, 16, 35, 35), nullptr, L"maskinoutshowout", 5, kNoColour},
      {kShowInID, 2, Rect(111, 16, 35, 35), nullptr, L"maskinoutshowin", 5, kNoColour},
      {kKeepFreeID, 2, Rect(148, 16, 35, 35), nullptr, L"maskInFree", 9, kKeepColour},
      {kKeepOutlineID, 2, Rect(185, 16, 35, 35), nullptr, L"maskInPolygon", 0, kKeepColour},
      {kDropInjectID, 2, Rect(0, 51, 35, 35), nullptr, L"maskOutInject", 1, kDropColour},
      {kOutSegmentID, 2, Rect(37, 51, 35, 35), nullptr, L"maskOutSegment", 8, kDropColour},
      {kOutPaintID, 2, Rect(74, 51, 35, 35), nullptr, L"maskOutPaint", 7, kDropColour},
      {kInPaintID, 2, Rect(111, 51, 35, 35), nullptr, L"maskInPaint", 7, kKeepColour},
      {kInSegmentID, 2, Rect(148, 51, 35, 35), nullptr, L"maskInSegment", 8, kKeepColour},
      {kKeepInjectID, 2, Rect(185, 51, 35, 35), nullptr, L"maskInInject", 1, kKeepColour},
      {kSeparator, 3, Rect(0, 86, 222, 5), nullptr, nullptr, kSeparatorIcon, kNoColour},
      {kStrokeOutID, 2, Rect(0, 91, 89, 55), L"SmartDrop", L"maskStrokeoutTool", 2, kDropColour},
      {kStrokeMidID, 2, Rect(93, 91, 36, 55), nullptr, L"maskStrokemidTool", 7, kUnsureColour},
      {kStrokeInID, 2, Rect(133, 91, 89, 55), L"SmartKeep", L"maskStrokeinTool", 2, kKeepColour},
      {kWarningID, 3, Rect(111, 146, 20, 20), nullptr, L"strokewarning", kWarningIcon, kNoColour},
  };
  for (const auto& item : items) {
    const CTarnholtImage8* icon = nullptr;
    if (item.frame == kSeparatorIcon) {
      icon = &separator;
    } else if (item.frame == kWarningIcon) {
      if (!m_WarnIcons.Create(g_App.m_ImageRes.GetSkinPath(L"smallwarning.png"), kWarnIconWidth) ||
          m_WarnIcons.Size() < 1) {
        return false;
      }
      icon = m_WarnIcons[0];
    } else if (item.frame >= 0) {
      // The same frame serves both sides: frame 0 gets a blue square for kDropOutlineID and a
      // green one for kKeepOutlineID. A null icon here means the copy failed, which ends creation.
      icon = item.colour.a ? AddColorRect(m_ToolIcons[item.frame], item.colour) : m_ToolIcons[item.frame];
      if (!icon) return false;
    }
    if (!m_Panel.AddItem(item.id, item.rect, item.type, item.text ? Str(item.text) : nullptr,
                         item.tip ? Str(item.tip) : nullptr, icon)) {
      return false;
    }
  }
  // Hidden until ShowStrokeWarning asks for it.
  m_Panel.ShowItem(kWarningID, false);
  CMaskPage::LinkChild(this, &m_Panel);
  const struct {
    CMaskTool* tool;
    unsigned int id;
    const wchar_t* name;
    int frame;
  } tools[] = {{&m_InPolygon, kKeepOutlineID, L"maskInPolygon", 0},   {&m_OutPolygon, kDropOutlineID, L"maskOutPolygon", 0},
               {&m_InFree, kKeepFreeID, L"maskInFree", 9},             {&m_OutFree, kDropFreeID, L"maskOutFree", 9},
               {&m_InInject, kKeepInjectID, L"maskInInject", 1},       {&m_OutInject, kDropInjectID, L"maskOutInject", 1},
               {&m_StrokeIn, kStrokeInID, L"maskStrokeinTool", 2},     {&m_StrokeMid, kStrokeMidID, L"maskStrokemidTool", 2},
               {&m_StrokeOut, kStrokeOutID, L"maskStrokeoutTool", 2},  {&m_OutPaint, kOutPaintID, L"maskOutPaint", 7},
               {&m_InPaint, kInPaintID, L"maskInPaint", 7},            {&m_OutSegment, kOutSegmentID, L"maskOutSegment", 8},
               {&m_InSegment, kInSegmentID, L"maskInSegment", 8}};
  // Set before the Create loop, so each stroke tool knows its page by the time it is created.
  for (CStrokeTool* stroke : {&m_StrokeIn, &m_StrokeMid, &m_StrokeOut, &m_InPaint, &m_OutPaint, &m_InSegment, &m_OutSegment})
    stroke->m_pPage = m_pPage;
  for (const auto& t : tools) {
    t.tool->m_pButtonHost = &m_Panel;
    t.tool->m_nButtonHostType = 2;
    if (!t.tool->Create(t.id, m_ToolIcons[t.frame], Str(t.name))) return false;
    // The page's list receives pointers to members of this object, so this panel has to live as
    // long as the page uses them. A tool is listed only after its Create succeeded; those listed
    // before a failure stay in the list.
    m_pPage->m_rgpTools.push_back(t.tool);
  }
  // The outline tools take a drag as well as clicks; their hints say both.
  m_InPolygon.m_strHint = Str(L"maskInPolygonHint");
  m_OutPolygon.m_strHint = Str(L"maskOutPolygonHint");
  m_OutFree.m_nChannel = 1;
  m_OutInject.m_nChannel = 1;
  return true;
}

bool CInOutParamPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (m_pPage && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kCreateID) {
    // Turned off before the run begins, so a second click cannot start another. UpdateInterface,
    // called from OnThreadEnd, turns it on again if both maps still hold pixels.
    m_CreateButton.EnableButton(false);
    m_pPage->OnMatting(true);
  } else if (m_pPage && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    const unsigned int id = unsigned(pMes->wParam);
    // References, so the assignments below write straight into m_Display, where the view reads
    // them.
    bool& showIn = m_Display.m_bShowKeepOutline;
    bool& showOut = m_Display.m_bShowBoundaryOutline;
    // An outline, freehand or inject tool turns on its own side's outline when it is off; the
    // brush tools need both.
    const struct {
      unsigned int id;
      CMaskTool* tool;
      bool* show;
    } sided[] = {{kKeepOutlineID, &m_InPolygon, &showIn},   {kKeepInjectID, &m_InInject, &showIn},
                 {kKeepFreeID, &m_InFree, &showIn},         {kDropOutlineID, &m_OutPolygon, &showOut},
                 {kDropInjectID, &m_OutInject, &showOut},   {kDropFreeID, &m_OutFree, &showOut}};
    const struct {
      unsigned int id;
      CMaskTool* tool;
    } brushes[] = {{kStrokeInID, &m_StrokeIn},   {kStrokeMidID, &m_StrokeMid},   {kStrokeOutID, &m_StrokeOut},
                   {kInPaintID, &m_InPaint},     {kOutPaintID, &m_OutPaint},     {kInSegmentID, &m_InSegment},
                   {kOutSegmentID, &m_OutSegment}};
    bool changed = false;
    for (const auto& s : sided) {
      if (s.id != id) continue;
      m_pPage->SelectTool(s.tool);
      // Records a change only when the outline was off. With the keep outline already shown,
      // clicking a keep tool selects it and flags nothing for redrawing.
      changed = !*s.show;
      *s.show = true;
    }
    for (const auto& b : brushes) {
      if (b.id != id) continue;
      m_pPage->SelectTool(b.tool);
      // Unlike the tools above, a brush counts as a change even when both outlines were already
      // on.
      showIn = showOut = changed = true;
    }
    if (id == kShowInID || id == kShowOutID) {
      bool& show = id == kShowInID ? showIn : showOut;
      show = !show;
      changed = true;
    }
    // The stroke demonstration (kDemoID) is not offered: its clicks, like any other, do nothing.
    if (changed) {
      // The outlines belong to the view's picture, so the document is flagged too; UpdateInterface
      // only refreshes the panel.
      m_pPage->m_Doc.SetContentChangedFlag();
      UpdateInterface();
    }
  }
  // The base class gets every message, including those handled above.
  return CSTabPage::ProcessMessage(pMes);
}

void CInOutParamPage::OnThreadEnd() {
  m_CreateButton.SetText(Str(L"maskinoutapply"));
  // Usable again as the channels allow, not because a run ended.
  UpdateInterface();
}

void CInOutParamPage::ShowHistogram(CTarnholtImage16* pHistogram) {
  // Swapped first, so that the curve is given the member, which remains after the caller's image
  // is gone.
  m_HistogramImage.Swap(*pHistogram);
  ShowMaskLevels(&m_CurveBox, &m_HistogramImage);
}

void CInOutParamPage::UpdateInterface() {
  if (!m_pPage) return;
  const auto& channels = m_pPage->m_Doc.m_rgpChannels;
  // The count is tested before the two entries are read, so a document with fewer than two
  // channels simply counts as not ready.
  const bool ready = channels.size() >= 2 && HasPixels(channels[0].get()) && HasPixels(channels[1].get());
  // Items outside kNeedTrimap, such as the outline and freehand tools, are left alone: they are
  // what the user starts with when there are no maps yet.
  for (unsigned int id : kNeedTrimap) m_Panel.EnableItem(id, ready);
  m_Panel.CheckItem(kShowInID, m_Display.m_bShowKeepOutline);
  m_Panel.CheckItem(kShowOutID, m_Display.m_bShowBoundaryOutline);
  m_CreateButton.EnableButton(ready);
  m_Panel.SetRedrawFlag();
  SetRedrawFlag();
}

// Compares addresses only, so a null pTool matches nothing and gives null, and the caller gets the
// typed pointer without a cast.
CStrokeTool* CInOutParamPage::FindStrokeTool(const CMaskTool* pTool) {
  for (CStrokeTool* tool : {&m_StrokeIn, &m_StrokeMid, &m_StrokeOut, &m_InPaint, &m_OutPaint, &m_InSegment, &m_OutSegment}) {
    if (tool == pTool) return tool;
  }
  return nullptr;
}

// True for the outline and inject tools of both sides; false for the freehand tools and all seven
// stroke tools.
bool CInOutParamPage::KeepsOutlines(const CMaskTool* pTool) const {
  return pTool == &m_InPolygon || pTool == &m_OutPolygon || pTool == &m_InInject || pTool == &m_OutInject;
}

void CInOutParamPage::ShowStrokeWarning(bool bShown) {
  m_Panel.ShowItem(kWarningID, bShown);
  m_Panel.SetRedrawFlag();
}
