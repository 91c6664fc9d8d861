/*
 * Turns a mouse-drawn quadrilateral into a perspective crop. While nothing is dragged, a move sets
 * m_nState from what lies under the pointer; the next press acts on that state, and the drag keeps
 * it until the release. A new-box drag goes through UpdateCropRect, a corner drag through
 * AdjustPoint and RegularCtrlPt. The four corners count only while m_bHaveBox is set, and Crop
 * hands them to CSimpleTransform. OnRender draws them and leaves the OK button's screen rectangle
 * for the hover test to read.
 */
#include "FreeCropTool.h"

#include <algorithm>
#include <string>

#include <wx/defs.h>

#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "DocumentBackup.h"
#include "PicDemoDlg.h"
#include "RenderWindowHooks.h"
#include "SimpleTransform.h"

namespace {

constexpr CPixel8 kLineColour(230, 230, 230, 255);
constexpr int kCornerHandle = 10, kHandleOffset = 5;

}  // namespace

bool CFreeCropTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!CTool::Create(nID, pIcon, pszName)) return false;
  // Emptied first, so that a repeated Create still leaves the OK picture at frame 0, where
  // OnRender looks for it.
  m_ImageList.Free();
  CTarnholtImage8 ok;
  if (!g_App.m_ImageRes.LoadIcon(L"ok.png", &ok) || !m_ImageList.Add(&ok)) return false;
  const PANEL_ITEM items[] = {
      {kDemoItem, Rect(0, 5, 100, 30), 1, Str(L"demonstration"), nullptr, nullptr}};
  return CreateOptionsPanel(&m_Panel, 100, items);
}

bool CFreeCropTool::OnEnterTool() {
  CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc) return false;
  if (doc->GetLayerCount() > 1) {
    ShowOkBox(Str(L"freecropnolayer"), MessageIcon::Notice);
    return false;
  }
  if ((doc->GetCurSelection() || !doc->m_rgpSelMasks.empty()) &&
      TarnholtMessageBox(Str(L"freecropwarning"), MessageIcon::Warning, MessageButtons::YesNo) ==
          CDialogSprite::kIdNo) {
    return false;
  }
  m_pEditView->FindBestFit();
  {
    CViewLock lock(this);
    m_nState = kStateNone;
    m_bDragging = false;
    m_bHaveBox = false;
    m_rectBox = Rect(-1, -1, -1, -1);
  }
  SetRedrawFlag();
  return true;
}

void CFreeCropTool::OnLeaveTool() {
  if (m_bHaveBox &&
      TarnholtMessageBox(Str(L"Cropwarning"), MessageIcon::Question, MessageButtons::YesNo) == CDialogSprite::kIdYes) {
    Crop();
  }
  DropUnfinishedWork();
}

bool CFreeCropTool::DropUnfinishedWork() {
  const bool had = m_bHaveBox;
  DropBox();
  m_bDragging = false;
  m_nState = kStateNone;
  return had;
}

// The corner points keep their old values; m_bHaveBox alone tells that they no longer count.
void CFreeCropTool::DropBox() {
  {
    CViewLock lock(this);
    m_bHaveBox = false;
    m_rectBox = Rect(-1, -1, -1, -1);
  }
  SetRedrawFlag();
}

// A refused rectangle returns before anything is written, so the last accepted box of the same
// drag stays. The 10-pixel gap is not applied here; it comes with the first corner drag.
void CFreeCropTool::UpdateCropRect(Rect rect, Point) {
  const CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc) return;
  NormalizeRect(rect);
  if (rect.width == 0 || rect.height == 0) return;
  CorrectRect(&rect, 0, 0, doc->m_sizeCavas.width - 1, doc->m_sizeCavas.height - 1);
  // A box drawn wholly off the canvas keeps nothing.
  if (rect.width <= 0 || rect.height <= 0) return;
  {
    CViewLock lock(this);
    m_rgCorner[TL] = Point(rect.GetLeft(), rect.GetTop());
    m_rgCorner[TR] = Point(rect.GetRight(), rect.GetTop());
    m_rgCorner[BL] = Point(rect.GetLeft(), rect.GetBottom());
    m_rgCorner[BR] = Point(rect.GetRight(), rect.GetBottom());
    m_rectBox = rect;
    m_bHaveBox = true;
  }
  SetRedrawFlag();
}

void CFreeCropTool::RegularCtrlPt() {
  const CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc) return;
  {
    CViewLock lock(this);
    Point& tl = m_rgCorner[TL];
    Point& tr = m_rgCorner[TR];
    Point& bl = m_rgCorner[BL];
    Point& br = m_rgCorner[BR];
    const int g = kMinGap;
    // In this order, each rule moving only the coordinate it names.
    tl.x = std::min({tl.x, tr.x - g, br.x - g});
    tl.y = std::min({tl.y, bl.y - g, br.y - g});
    // Later rules see what earlier ones moved. With TR dragged to x 100, TL and BL at 200 and BR
    // at 400, TL has already gone to 90, and TR now becomes max(100, 210, 100) = 210.
    tr.x = std::max({tr.x, bl.x + g, tl.x + g});
    tr.y = std::min({tr.y, bl.y - g, br.y - g});
    bl.x = std::min({bl.x, tr.x - g, br.x - g});
    bl.y = std::max({bl.y, tl.y + g, tr.y + g});
    br.x = std::max({br.x, tl.x + g, bl.x + g});
    br.y = std::max({br.y, tl.y + g, tr.y + g});
    // The canvas comes last and wins.
    const int w = doc->m_sizeCavas.width, h = doc->m_sizeCavas.height;
    // The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds in order
    // even on a canvas one pixel wide. On 800 x 600, x stays in 1 .. 799 and y in 1 .. 599.
    for (Point& c : m_rgCorner) c = Point(std::clamp(c.x, 1, std::max(1, w - 1)), std::clamp(c.y, 1, std::max(1, h - 1)));
  }
  SetRedrawFlag();
}

// With a box present the state is never kStateNewBox, so a new box can be drawn only after the old
// one is dropped. Corners are tested before the OK button and win where they overlap.
void CFreeCropTool::ChenageMouseOver(Point p) {
  int state = kStateNone;
  if (m_bHaveBox) {
    state = HandleAt(p, m_rgCorner, 4, m_pEditView->GetRatio());
    if (state == kStateNone) {
      Rect ok;
      {
        // OnRender writes m_rectOK on the render thread, so it is copied under the lock.
        CViewLock lock(this);
        ok = m_rectOK;
      }
      if (ok.Contains(LogicToScreen(p))) state = kStateOK;
    }
  } else {
    state = kStateNewBox;
  }
  m_nState = state;
  const int cursor = state >= TL && state <= BR ? 4 : state == kStateOK ? 9 : state == kStateNewBox ? 10 : -1;
  SetCursor(cursor, p);
}

bool CFreeCropTool::AdjustPoint(Point p, MouseEvent&) {
  if (m_nState == kStateNewBox) {
    Rect rect(m_ptPress.x, m_ptPress.y, p.x - m_ptPress.x, p.y - m_ptPress.y);
    NormalizeRect(rect);
    if (rect != m_rectBox) UpdateCropRect(rect, p);
    return true;
  }
  // Guards the index below: -1, 9 and 10 are states without a corner.
  if (m_nState < TL || m_nState > BR) return false;
  {
    CViewLock lock(this);
    m_rgCorner[m_nState] = p;
  }
  RegularCtrlPt();
  return true;
}

bool CFreeCropTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft || !m_pEditView) return true;
  if (m_nState == kStateOK) {
    ApplyAndLeave();
  } else if (!m_bDragging && m_nState != kStateNone) {
    SetMouseCapture();
    m_bDragging = true;
    if (m_nState == kStateNewBox) m_ptPress = ScreenToLogic(pt);
  }
  return true;
}

bool CFreeCropTool::OnMouseMove(MouseEvent& event, bool, Point, Point pt) {
  if (!m_pEditView) return false;
  const Point p = ScreenToLogic(pt);
  if (m_bDragging) {
    AdjustPoint(p, event);
  } else {
    ChenageMouseOver(p);
  }
  return true;
}

bool CFreeCropTool::OnButtonUp(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft) return true;
  if (m_bDragging) {
    if (m_nState == kStateNewBox) {
      const Point p = ScreenToLogic(pt);
      Rect rect(m_ptPress.x, m_ptPress.y, p.x - m_ptPress.x, p.y - m_ptPress.y);
      NormalizeRect(rect);
      UpdateCropRect(rect, p);
    }
    m_nState = kStateNone;
    // Cleared before the capture is released, so that an OnLossCapture this may bring returns at
    // once.
    m_bDragging = false;
    ReleaseMouseCapture();
  } else if (m_nState == kStateNone) {
    // A click away from the corners and the OK button gives the quadrilateral up.
    DropBox();
  }
  return true;
}

// The box or corner stays where the last move put it.
void CFreeCropTool::OnLossCapture() {
  if (!m_bDragging) return;
  m_nState = kStateNone;
  m_bDragging = false;
}

bool CFreeCropTool::OnDbClick(bool, Point, MouseEvent&) {
  if (!m_bHaveBox) return false;
  ApplyAndLeave();
  return true;
}

// The box goes before the tool does, so that leaving finds m_bHaveBox false and does not ask about
// a crop already made. Crop's result is not looked at: the tool is left either way.
void CFreeCropTool::ApplyAndLeave() {
  Crop();
  DropBox();
  if (m_pEditView) m_pEditView->SelectTool(nullptr);
}

bool CFreeCropTool::OnChar(unsigned short nCode, bool, KeyEvent&) {
  if (nCode == WXK_ESCAPE && m_pEditView) m_pEditView->SelectTool(nullptr);
  return true;
}

void CFreeCropTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam == kDemoItem) {
    const std::wstring picture = g_App.m_ImageRes.GetSkinPath(L"freecropdemo.jpg");
    ShowPicDemo(picture.c_str(), Str(L"demonstration"), false, nullptr);
  }
  CTool::ProcessMessage(pMes);
}

bool CFreeCropTool::Crop() {
  return ChangeWholeDocument(m_pEditView, Str(L"hisfreecrop"), [&](CBVDoc* doc) {
    Point corners[4] = {m_rgCorner[TL], m_rgCorner[TR], m_rgCorner[BL], m_rgCorner[BR]};
    return doc->GetLayerCount() == 1 && CSimpleTransform().FreeCrop(doc, corners);
  });
}

void CFreeCropTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8());
  // Reset before the early return, so that a dropped box leaves no OK area to hit.
  m_rectOK = Rect();
  if (!m_bHaveBox || !m_pEditView) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  Point s[4];
  for (int i = 0; i < 4; ++i) s[i] = GetCtrlPointOnScreen(i);
  res.MoveTo(s[TL]);
  // Around the outline, not in index order: TL, TR, BL, BR would cross the quadrilateral.
  for (int i : {TR, BR, BL, TL}) res.LineTo(pCanvas, s[i], kLineColour, 10, 0, 255);
  if (res.m_listIcons.Size() > kCornerHandle) {
    for (const Point at : s) {
      res.BlendImage(pCanvas, res.m_listIcons[kCornerHandle], at.x - kHandleOffset, at.y - kHandleOffset, true);
    }
  }
  if (m_ImageList.Size() < 1) return;
  const CTarnholtImage8* ok = m_ImageList[0];
  const Point* c = m_rgCorner;
  // The mean of the corners: (100, 100), (300, 100), (100, 200) and (300, 200) give (200, 150).
  // The OK area starts at that point and runs right and down from it.
  const Point centre = LogicToScreen(Point((c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4));
  res.BlendImage(pCanvas, ok, centre.x, centre.y, true);
  m_rectOK = Rect(centre.x, centre.y, int(ok->m_nWidth), int(ok->m_nHeight));
}
