#include "CropTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/defs.h>

#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "DocumentBackup.h"
#include "LockRatioDlg.h"
#include "RenderWindowHooks.h"
#include "SimpleTransform.h"

namespace {

constexpr CPixel8 kLineColour(230, 230, 230, 255);
constexpr CPixel8 kVeilColour(255, 255, 255, 64);
constexpr int kOneLine = 10;  // one pixel, in the primitives' tenths
constexpr int kSolid = 0, kDashed = 1;
// Frames of the shared control icons.
constexpr int kCornerHandle = 10, kEdgeHandle = 11;
constexpr int kHandleOffset = 5;
constexpr int kOkSide = 24;
// A box whose top and right edges are longer than this on screen holds the OK button and the
// golden-section marks.
constexpr double kLargeBox = 100;
constexpr double kGolden = 0.618, kGoldenRest = 0.382;
constexpr double kPi = 3.1415926535;
// FreeUpdateRect's arguments above this take the corners from the control points.
constexpr double kFromControlPoints = 9999;

// Where a non-horizontal edge crosses row y: its x, truncated as the even-odd test needs it.
bool EdgeCrossing(int y, int x1, int y1, int x2, int y2, int* crossing) {
  if (y1 == y2) return false;
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y < y1 || y >= y2) return false;
  *crossing = x1 + int((int64_t(y) - y1) * (int64_t(x2) - x1) / (int64_t(y2) - y1));
  return true;
}

Point Midpoint(Point a, Point b) { return Point((a.x + b.x) / 2, (a.y + b.y) / 2); }

}  // namespace

bool PtCrossLine(int x, int y, int x1, int y1, int x2, int y2) {
  int crossing = 0;
  return EdgeCrossing(y, x1, y1, x2, y2, &crossing) && crossing <= x;
}

double DotMul(Point a, Point b) {
  const double la = Distance(a, Point()), lb = Distance(b, Point()), lab = Distance(a, b);
  return (la * la + lb * lb - lab * lab) / 2;
}

Point ShadowPointOnLine(Point p, Point a, Point b) {
  const Point w = b - a;
  const double norm = double(w.x) * w.x + double(w.y) * w.y;
  // A line of no length (a box edge of no size) has no direction to project on.
  if (norm == 0) return a;
  const double k = DotMul(p - a, w) / norm;
  return Point(int(a.x + k * w.x + 0.5), int(a.y + k * w.y + 0.5));
}

double GetAngleByPoint(Point p, Point c) {
  if (p == c) return 0;
  const double a = std::atan((double(p.y) - c.y) / std::abs(double(p.x) - c.x));
  return p.x < c.x ? kPi - a : a;
}

// ---- Creation, entering and leaving

bool CCropTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!CTool::Create(nID, pIcon, pszName)) return false;
  m_ImageList.Free();
  const std::wstring lock = g_App.m_ImageRes.GetSkinPath(L"lock.png");
  if (!m_ImageList.Create(lock.c_str(), 16) || m_ImageList.Size() != kOkFrame) return false;
  CTarnholtImage8 ok;
  if (!g_App.m_ImageRes.LoadIcon(L"ok.png", &ok) || !m_ImageList.Add(&ok)) return false;
  const PANEL_ITEM items[] = {
      {kRatioItem, Rect(0, 5, 100, 30), 1, Str(L"cropProp"), nullptr, m_ImageList[kUnlockedFrame]}};
  return CreateOptionsPanel(&m_Panel, 100, items);
}

bool CCropTool::OnEnterTool() {
  CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc) return false;
  m_pEditView->FindBestFit();
  const Size canvas = doc->m_sizeCavas;
  {
    CViewLock lock(this);
    m_bHaveBox = m_bLock = m_bShift = m_bDragging = false;
    m_nState = m_nLastState = kStateNone;
    m_nRatioW = unsigned(std::max(canvas.width, 1));
    m_nRatioH = unsigned(std::max(canvas.height, 1));
    m_dRatio = double(m_nRatioW) / m_nRatioH;
    m_dAngle = 0;
    m_ptCenter = Point(canvas.width / 2, canvas.height / 2);
    m_rectOK = Rect();
  }
  SetLockIcon();
  SetRedrawFlag();
  return true;
}

void CCropTool::OnLeaveTool() {
  if (m_bHaveBox &&
      TarnholtMessageBox(Str(L"Cropwarning"), MessageIcon::Question, MessageButtons::YesNo) == CDialogSprite::kIdYes) {
    Crop();
  }
  DropUnfinishedWork();
}

bool CCropTool::DropUnfinishedWork() {
  if (!m_bHaveBox) return false;
  {
    CViewLock lock(this);
    m_bHaveBox = false;
    m_bDragging = false;
    m_nState = kStateNone;
  }
  SetRedrawFlag();
  return true;
}

void CCropTool::SetLockIcon() {
  if (m_pPanel && m_ImageList.Size() > kUnlockedFrame) {
    m_Panel.SetItemIcon(kRatioItem, m_ImageList[m_bLock ? kLockedFrame : kUnlockedFrame]);
  }
}

// ---- Frames and geometry

void CCropTool::RotateBack(Point p, double& x, double& y, double dAngle) const {
  const double s = std::sin(-dAngle), c = std::cos(-dAngle);
  const double dx = double(p.x) - m_ptCenter.x, dy = double(p.y) - m_ptCenter.y;
  x = m_ptCenter.x + dx * c - dy * s;
  y = m_ptCenter.y + dx * s + dy * c;
}

Point CCropTool::RotateForward(double x, double y, double dAngle) const {
  const double s = std::sin(dAngle), c = std::cos(dAngle);
  const double dx = x - m_ptCenter.x, dy = y - m_ptCenter.y;
  // Rounded down, not toward zero: a corner just left of or above the canvas must not round
  // onto its edge and pass the limit with a box a pixel smaller.
  return Point(int(std::floor(m_ptCenter.x + dx * c - dy * s + 0.5)), int(std::floor(m_ptCenter.y + dx * s + dy * c + 0.5)));
}

Point CCropTool::RegularPoint(Point p) const {
  const CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!m_bLimit || !doc) return p;
  return Point(std::clamp(p.x, 0, doc->m_sizeCavas.width), std::clamp(p.y, 0, doc->m_sizeCavas.height));
}

Point CCropTool::GetCtrlPointOnScreen(int i) const { return LogicToScreen(m_rgCtrlPt[i]); }

bool CCropTool::PtInCrop(Point p) const {
  const Point* c = m_rgCtrlPt;
  const Point edges[4][2] = {{c[TL], c[TR]}, {c[TR], c[BR]}, {c[BR], c[BL]}, {c[BL], c[TL]}};
  int crossings = 0;
  for (const auto& e : edges) {
    if (PtCrossLine(p.x, p.y, e[0].x, e[0].y, e[1].x, e[1].y)) ++crossings;
  }
  return crossings % 2 == 1;
}

void CCropTool::SetCorners(const Point corners[4], bool bMiddles) {
  std::copy(corners, corners + 4, m_rgCtrlPt);
  if (!bMiddles) return;
  m_rgCtrlPt[TOP] = Midpoint(corners[TL], corners[TR]);
  m_rgCtrlPt[RIGHT] = Midpoint(corners[TR], corners[BR]);
  m_rgCtrlPt[BOTTOM] = Midpoint(corners[BL], corners[BR]);
  m_rgCtrlPt[LEFT] = Midpoint(corners[BL], corners[TL]);
}

// ---- The box

bool CCropTool::UpdateCropRect(Point p1, Point p2, bool bStored, double, double dAngle2, bool bEdge) {
  double angle = m_dAngle;
  BOX box;
  if (bStored) {
    box = m_Box;
    angle = dAngle2;
  } else {
    double x1, y1, x2, y2;
    RotateBack(p1, x1, y1, m_dAngle);
    RotateBack(p2, x2, y2, m_dAngle);
    // Which side the moving point is on, in the box's frame.
    const bool left = x2 <= x1, top = y2 <= y1;
    if (left) std::swap(x1, x2);
    if (top) std::swap(y1, y2);
    if (m_bLock || m_bShift) {
      const double w = x2 - x1, h = y2 - y1, r = m_dRatio;
      const double t = h * r, u = w / r;  // the width that fits the height, the height that fits the width
      const double dw = std::abs(w - t), dh = std::abs(h - u);
      if ((dh > dw && !bEdge) || (dh < dw && bEdge)) {
        if (left) x1 = x2 - t; else x2 = x1 + t;
      } else {
        if (top) y1 = y2 - u; else y2 = y1 + u;
      }
    } else {
      if (x1 == x2) {
        if (left) x1 = x2 - 1; else x2 = x1 + 1;
      }
      if (y1 == y2) {
        if (top) y1 = y2 - 1; else y2 = y1 + 1;
      }
    }
    box = BOX{x1, y1, x2, y2};
  }
  Point corners[4] = {RotateForward(box.left, box.top, angle), RotateForward(box.right, box.top, angle),
                      RotateForward(box.left, box.bottom, angle), RotateForward(box.right, box.bottom, angle)};

  const CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (m_bLimit && doc) {
    const int W = doc->m_sizeCavas.width, H = doc->m_sizeCavas.height;
    if (m_nState == kStateNewBox) {
      for (Point& c : corners) c = Point(std::clamp(c.x, 0, W), std::clamp(c.y, 0, H));
      // The stored box follows the clamp, so that turning it later turns what is shown.
      RotateBack(corners[TL], box.left, box.top, angle);
      RotateBack(corners[BR], box.right, box.bottom, angle);
    } else if (std::any_of(corners, corners + 4, [&](Point c) { return c.x < 0 || c.y < 0 || c.x > W || c.y > H; })) {
      return false;
    }
  }
  {
    CViewLock lock(this);
    m_Box = box;
    SetCorners(corners, true);
    if (!bStored) {
      const int sx = corners[0].x + corners[1].x + corners[2].x + corners[3].x;
      const int sy = corners[0].y + corners[1].y + corners[2].y + corners[3].y;
      m_ptCenter = Point(sx / 4, sy / 4);
    }
  }
  SetRedrawFlag();
  return true;
}

bool CCropTool::FreeUpdateRect(double dAnglePress, double dAngleNew) {
  if (dAnglePress <= kFromControlPoints && dAngleNew <= kFromControlPoints) {
    Point corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = RotateForward(m_rgFreePt[i].x, m_rgFreePt[i].y, dAngleNew);
    CViewLock lock(this);
    SetCorners(corners, false);
  } else {
    FREE_POINT f[4];
    for (int i = 0; i < 4; ++i) RotateBack(m_rgCtrlPt[i], f[i].x, f[i].y, m_dAngle);
    // Each corner keeps to its own side of the diagonal it is not on, a tenth of that
    // diagonal's length away, so the quadrilateral never folds.
    const auto d = [&](int p, int a, int b) { return DistanceForLine(f[p].x, f[p].y, f[a].x, f[a].y, f[b].x, f[b].y); };
    const double e = std::hypot(f[1].x - f[2].x, f[1].y - f[2].y) / 10;
    const double l = std::hypot(f[0].x - f[3].x, f[0].y - f[3].y) / 10;
    if (!(d(0, 2, 1) >= e && d(1, 0, 3) >= l && d(2, 3, 0) >= l && d(3, 1, 2) >= e)) return false;
    Point corners[4];
    int sx = 0, sy = 0;
    for (int i = 0; i < 4; ++i) {
      corners[i] = RotateForward(f[i].x, f[i].y, m_dAngle);
      sx += corners[i].x;
      sy += corners[i].y;
    }
    CViewLock lock(this);
    std::copy(f, f + 4, m_rgFreePt);
    SetCorners(corners, false);
    m_ptCenter = Point(sx / 4, sy / 4);
  }
  SetRedrawFlag();
  return true;
}

bool CCropTool::AdjustPoint(Point p, MouseEvent& event) {
  const Point d = p - m_ptPress;
  if (m_bFreeCorner) {
    switch (m_nState) {
      case kStateRotate: {
        const double angle = m_dPressAngle + GetAngleByPoint(p, m_ptCenter) - GetAngleByPoint(m_ptPress, m_ptCenter);
        if (!FreeUpdateRect(m_dPressAngle, angle)) return false;
        CViewLock lock(this);
        m_dAngle = angle;
        return true;
      }
      case kStateMove: {
        {
          CViewLock lock(this);
          for (int i = 0; i < 4; ++i) m_rgCtrlPt[i] = m_rgPressCorner[i] + d;
        }
        return FreeUpdateRect(10000, 10000);
      }
      case TL: case TR: case BL: case BR: {
        {
          CViewLock lock(this);
          m_rgCtrlPt[m_nState] = p;
        }
        return FreeUpdateRect(10000, 10000);
      }
      default:
        return false;
    }
  }
  m_bShift = event.ShiftDown();
  const Point* c = m_rgCtrlPt;
  switch (m_nState) {
    case TL: return UpdateCropRect(c[BR], p, false, 0, 0, false);
    case TR: return UpdateCropRect(c[BL], p, false, 0, 0, false);
    case BL: return UpdateCropRect(c[TR], p, false, 0, 0, false);
    case BR: return UpdateCropRect(c[TL], p, false, 0, 0, false);
    // An edge handle moves its edge along the neighbouring edges' lines, keeping the other
    // dimension.
    case TOP: return UpdateCropRect(c[BR], ShadowPointOnLine(p, c[BL], c[TL]), false, 0, 0, true);
    case RIGHT: return UpdateCropRect(c[TL], ShadowPointOnLine(p, c[BL], c[BR]), false, 0, 0, false);
    case BOTTOM: return UpdateCropRect(c[TL], ShadowPointOnLine(p, c[TR], c[BR]), false, 0, 0, true);
    case LEFT: return UpdateCropRect(c[BR], ShadowPointOnLine(p, c[TR], c[TL]), false, 0, 0, false);
    case kStateMove: return UpdateCropRect(m_ptPressTL + d, m_ptPressBR + d, false, 0, 0, false);
    case kStateRotate: {
      const double angle = m_dPressAngle + GetAngleByPoint(p, m_ptCenter) - GetAngleByPoint(m_ptPress, m_ptCenter);
      if (!UpdateCropRect(m_ptPressTL, m_ptPressBR, true, m_dPressAngle, angle, false)) return false;
      CViewLock lock(this);
      m_dAngle = angle;
      return true;
    }
    default:
      return false;
  }
}

void CCropTool::ConstrainedDrag(Point ptPrev, Point p, MouseEvent& event) {
  const Point s = m_nLastState == m_nState ? m_ptLastValid : ScreenToLogic(ptPrev);
  const Point a = RegularPoint(s), b = RegularPoint(p);
  // The positions the box may end at: the closed rectangle spanned by a and b.
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  // The winner is the valid position nearest b, the first in row order on a tie. Only a few
  // lines and a window are tried, not the whole rectangle, which a handle dragged far off the
  // canvas makes millions of positions large: the segment from a to b, from its best position
  // the two straight slides toward b (a box pressed against an edge slides along it), and a
  // window round the best of those.
  std::optional<std::tuple<int, int, int>> best;  // distance, y, x
  const auto attempt = [&](int x, int y) {
    if (x < left || x > right || y < top || y > bottom) return;
    const std::tuple<int, int, int> key(std::abs(x - b.x) + std::abs(y - b.y), y, x);
    if (best && key >= *best) return;
    if (AdjustPoint(Point(x, y), event)) best = key;
  };
  const auto line = [&](Point from, Point to) {
    const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps ? double(i) / steps : 0;
      attempt(int(std::lround(from.x + t * (to.x - from.x))), int(std::lround(from.y + t * (to.y - from.y))));
    }
  };
  const auto bestPoint = [&] { return Point(std::get<2>(*best), std::get<1>(*best)); };
  // Most moves are valid where the pointer is, which no other position can beat.
  attempt(b.x, b.y);
  line(a, b);
  if (best) {
    const Point hit = bestPoint();
    line(hit, Point(b.x, hit.y));
    line(hit, Point(hit.x, b.y));
    const Point centre = bestPoint();
    for (int y = centre.y - kSearchWindow; y <= centre.y + kSearchWindow; ++y) {
      for (int x = centre.x - kSearchWindow; x <= centre.x + kSearchWindow; ++x) attempt(x, y);
    }
  }
  Point end = a;
  if (best) {
    end = bestPoint();
    m_ptLastValid = end;
    m_nLastState = m_nState;
  }
  AdjustPoint(end, event);
}

void CCropTool::MoveBox(int dx, int dy) {
  if (!m_bHaveBox || !m_pEditView) return;
  const int step = std::max(1, int(1 / m_pEditView->GetRatio()));
  const Point offset(dx * step, dy * step);
  if (m_bFreeCorner) {
    {
      CViewLock lock(this);
      for (int i = 0; i < 4; ++i) m_rgCtrlPt[i] = m_rgCtrlPt[i] + offset;
    }
    FreeUpdateRect(10000, 10000);
  } else {
    m_ptPressTL = m_rgCtrlPt[TL];
    m_ptPressBR = m_rgCtrlPt[BR];
    {
      CViewLock lock(this);
      m_nState = kStateMove;
    }
    UpdateCropRect(m_ptPressTL + offset, m_ptPressBR + offset, false, 0, 0, false);
  }
  UpdatePreview();
}

// ---- Input

void CCropTool::ChenageMouseOver(Point p) {
  int state = kStateNone;
  if (m_bHaveBox) {
    state = HandleAt(p, m_rgCtrlPt, 8, m_pEditView->GetRatio());
    if (state == kStateNone) {
      Rect ok;
      {
        CViewLock lock(this);
        ok = m_rectOK;
      }
      if (ok.Contains(LogicToScreen(p))) state = kStateOK;
    }
    if (state == kStateNone && PtInCrop(p)) state = kStateMove;
    const CBVDoc* doc = m_pEditView->GetDoc();
    if (state == kStateNone && (m_bAlwaysRotate || (doc && doc->GetLayerCount() == 1))) state = kStateRotate;
  } else {
    state = kStateNewBox;
  }
  if (state != m_nState) {
    {
      CViewLock lock(this);
      m_nState = state;
    }
    // The OK button shows whether it is under the pointer.
    SetRedrawFlag();
  }
  int cursor = -1;
  if (state >= TL && state <= LEFT) {
    const Point v = p - m_ptCenter;
    const int ax = std::abs(v.x), ay = std::abs(v.y);
    if (ay * 8 < ax) {
      cursor = 8;
    } else if (ax * 8 < ay) {
      cursor = 7;
    } else {
      cursor = int64_t(v.x) * v.y > 0 ? 5 : 6;
    }
  } else if (state == kStateMove) {
    cursor = kCursorMove;
  } else if (state == kStateOK) {
    cursor = kCursorOK;
  } else if (state == kStateRotate) {
    cursor = kCursorRotate;
  } else if (state == kStateNewBox) {
    cursor = kCursorNewBox;
  }
  SetCursor(cursor, p);
}

bool CCropTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft || !m_pEditView) return false;
  m_ptPress = ScreenToLogic(pt);
  m_dPressAngle = m_dAngle;
  if (!m_bHaveBox) {
    {
      // Until the first move the new box is the press point.
      CViewLock lock(this);
      std::fill(m_rgCtrlPt, m_rgCtrlPt + 8, m_ptPress);
      m_nState = kStateNewBox;
      m_bDragging = true;
    }
    SetMouseCapture();
  } else if (m_nState == kStateOK) {
    ApplyAndLeave();
  } else {
    m_ptPressTL = m_rgCtrlPt[TL];
    m_ptPressBR = m_rgCtrlPt[BR];
    std::copy(m_rgCtrlPt, m_rgCtrlPt + 4, m_rgPressCorner);
    if (m_bFreeCorner && m_nState == kStateRotate) FreeUpdateRect(10000, 10000);
    SetMouseCapture();
    CViewLock lock(this);
    m_bDragging = true;
  }
  return true;
}

bool CCropTool::OnMouseMove(MouseEvent& event, bool, Point ptPrev, Point pt) {
  if (!m_pEditView) return false;
  const Point p = ScreenToLogic(pt);
  if (!m_bDragging) {
    ChenageMouseOver(p);
  } else if (m_nState == kStateNewBox) {
    m_bShift = event.ShiftDown();
    UpdateCropRect(m_ptPress, p, false, 0, 0, false);
  } else {
    ConstrainedDrag(ptPrev, p, event);
    UpdatePreview();
  }
  return true;
}

bool CCropTool::OnButtonUp(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft || !m_bDragging) return false;
  if (m_nState == kStateNewBox && UpdateCropRect(m_ptPress, ScreenToLogic(pt), false, 0, 0, false)) {
    CViewLock lock(this);
    m_bHaveBox = true;
  }
  {
    CViewLock lock(this);
    m_nState = kStateNone;
    m_bDragging = false;
  }
  ReleaseMouseCapture();
  SetRedrawFlag();
  UpdatePreview();
  return true;
}

void CCropTool::OnLossCapture() {
  if (!m_bDragging) return;
  {
    CViewLock lock(this);
    m_nState = kStateNone;
    m_bDragging = false;
  }
  SetRedrawFlag();
  UpdatePreview();
}

bool CCropTool::OnDbClick(bool, Point, MouseEvent&) {
  if (!m_bHaveBox) return false;
  ApplyAndLeave();
  return true;
}

void CCropTool::ApplyAndLeave() {
  Crop();
  {
    CViewLock lock(this);
    m_bHaveBox = false;
  }
  if (m_pEditView) m_pEditView->SelectTool(nullptr);
}

bool CCropTool::OnChar(unsigned short nCode, bool, KeyEvent&) {
  switch (nCode) {
    case WXK_LEFT: MoveBox(-1, 0); break;
    case WXK_UP: MoveBox(0, -1); break;
    case WXK_RIGHT: MoveBox(1, 0); break;
    case WXK_DOWN: MoveBox(0, 1); break;
    case WXK_ESCAPE:
      if (m_pEditView) m_pEditView->SelectTool(nullptr);
      break;
    default: break;
  }
  return true;
}

// ---- The ratio dialog

void CCropTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes || pMes->nMsg != SPM_PANEL_ITEM_CLICKED || pMes->wParam != kRatioItem) return;
  if (!RunRatioDialog()) return;
  SetLockIcon();
  if (m_bLock && m_bHaveBox) {
    UpdateCropRect(m_rgCtrlPt[TL], m_rgCtrlPt[BR], false, 0, 0, false);
    UpdatePreview();
  }
  SetRedrawFlag();
}

bool CCropTool::RunRatioDialog() {
  const CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  CLockRatioDlg dialog;
  dialog.m_bLock = m_bLock ? 1 : 0;
  dialog.m_nRatioW = m_bLock || !doc ? m_nRatioW : unsigned(doc->m_sizeCavas.width);
  dialog.m_nRatioH = m_bLock || !doc ? m_nRatioH : unsigned(doc->m_sizeCavas.height);
  if (!dialog.Create(L"IDD_DLG_LOCK", Rect()) || dialog.DoModal() != CDialogSprite::kIdOK) return false;
  // The dialog refuses zero; a ratio of nothing would divide by it.
  if (dialog.m_nRatioW == 0 || dialog.m_nRatioH == 0) return false;
  CViewLock lock(this);
  m_bLock = dialog.m_bLock != 0;
  m_nRatioW = dialog.m_nRatioW;
  m_nRatioH = dialog.m_nRatioH;
  m_dRatio = double(m_nRatioW) / m_nRatioH;
  return true;
}

// ---- Applying

bool CCropTool::Crop() {
  CBVDoc* doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc) return false;
  const Point tl = m_rgCtrlPt[TL], br = m_rgCtrlPt[BR];
  const Size canvas = doc->m_sizeCavas;
  // A box over the whole picture keeps everything: there is nothing to crop or record.
  if (m_dAngle == 0 && tl == Point(0, 0) && br == Point(canvas.width, canvas.height)) return true;
  return ChangeWholeDocument(m_pEditView, Str(L"hisCrop"), [&](CBVDoc* d) {
    CSimpleTransform transform;
    if (m_dAngle != 0) {
      Point corners[4] = {m_rgCtrlPt[TL], m_rgCtrlPt[TR], m_rgCtrlPt[BL], m_rgCtrlPt[BR]};
      return transform.FreeCrop(d, corners);
    }
    // The box's right and bottom edges are exclusive; the crop names its last pixel.
    return br.x > tl.x && br.y > tl.y && transform.Crop(d, CropRectFromCorners(tl, br - Point(1, 1)));
  });
}

// ---- Drawing

Rect CCropTool::OkButtonRect(Point c, bool bLarge, int canvasWidth) {
  if (bLarge) return Rect(c.x - kOkSide / 2, c.y - kOkSide / 2, kOkSide, kOkSide);
  const int x = c.x > canvasWidth / 2 ? c.x - 82 : c.x + 70;
  return Rect(x, c.y - kOkSide / 2, kOkSide, kOkSide);
}

void CCropTool::DrawGoldPoint(Point pt, CTarnholtImage8* pCanvas) {
  CBasicImageResource& res = g_App.m_ImageRes;
  res.MoveTo(Point(pt.x - 3, pt.y));
  res.LineTo(pCanvas, Point(pt.x + 4, pt.y), kLineColour, kOneLine, kSolid, 255);
  res.MoveTo(Point(pt.x, pt.y - 3));
  res.LineTo(pCanvas, Point(pt.x, pt.y + 4), kLineColour, kOneLine, kSolid, 255);
}

void CCropTool::DrawGoldPoint(CTarnholtImage8* pCanvas) {
  const BOX& b = m_Box;
  const double x1 = kGolden * b.left + kGoldenRest * b.right, x2 = kGolden * b.right + kGoldenRest * b.left;
  const double y1 = kGolden * b.top + kGoldenRest * b.bottom, y2 = kGolden * b.bottom + kGoldenRest * b.top;
  for (const auto& [x, y] : {std::pair(x1, y1), std::pair(x1, y2), std::pair(x2, y1), std::pair(x2, y2)}) {
    DrawGoldPoint(LogicToScreen(RotateForward(x, y, m_dAngle)), pCanvas);
  }
}

void CCropTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8());
  if (!m_pEditView || (!m_bHaveBox && !(m_bDragging && m_nState == kStateNewBox))) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  Point s[4];
  for (int i = 0; i < 4; ++i) s[i] = GetCtrlPointOnScreen(i);
  if (m_bVeil) DrawVeil(pCanvas);
  res.MoveTo(s[TL]);
  for (int i : {TR, BR, BL, TL}) res.LineTo(pCanvas, s[i], kLineColour, kOneLine, kSolid, 255);
  if (!m_bHaveBox) return;

  const Point* c = m_rgCtrlPt;
  if (m_bGuides) {
    // Thirds, in image points: across the box, then down it.
    const auto third = [](Point a, Point b) { return Point((2 * a.x + b.x) / 3, (2 * a.y + b.y) / 3); };
    const struct {
      Point from, to;
      int alpha;
    } lines[] = {
        {third(c[TL], c[BL]), third(c[TR], c[BR]), 128},
        {third(c[BL], c[TL]), third(c[BR], c[TR]), 220},
        {third(c[TL], c[TR]), third(c[BL], c[BR]), 220},
        {third(c[TR], c[TL]), third(c[BR], c[BL]), 220},
    };
    for (const auto& line : lines) {
      res.MoveTo(LogicToScreen(line.from));
      res.LineTo(pCanvas, LogicToScreen(line.to), kLineColour, kOneLine, kDashed, line.alpha);
    }
  }
  const bool large = Distance(s[TL], s[TR]) > kLargeBox && Distance(s[TR], s[BR]) > kLargeBox;
  if (large && m_bGuides) DrawGoldPoint(pCanvas);

  const CTarnholtImageList& icons = res.m_listIcons;
  if (icons.Size() > kEdgeHandle) {
    for (int i = 0; i < (m_bFreeCorner ? 4 : 8); ++i) {
      const Point at = GetCtrlPointOnScreen(i) - Point(kHandleOffset, kHandleOffset);
      res.BlendImage(pCanvas, icons[i < 4 ? kCornerHandle : kEdgeHandle], at.x, at.y, true);
    }
  }
  m_rectOK = OkButtonRect(LogicToScreen(m_ptCenter), large, int(pCanvas->m_nWidth));
  if (m_ImageList.Size() > kOkFrame) {
    res.BlendImage(pCanvas, m_ImageList[kOkFrame], m_rectOK.x, m_rectOK.y, true, Rect(),
                   m_nState == kStateOK ? 255 : 192);
  }
}

void CCropTool::DrawVeil(CTarnholtImage8* pCanvas) const {
  // The view converts each axis on its own, so one image column per canvas column and one
  // image row per canvas row decide every pixel; per row the box's edges cross at up to four
  // columns, and a pixel is inside when an odd number of crossings lie at or left of it, as
  // PtInCrop decides.
  const int w = int(pCanvas->m_nWidth), h = int(pCanvas->m_nHeight);
  std::vector<int> columns(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) columns[size_t(x)] = ScreenToLogic(Point(x, 0)).x;
  const Point* c = m_rgCtrlPt;
  const Point edges[4][2] = {{c[TL], c[TR]}, {c[TR], c[BR]}, {c[BR], c[BL]}, {c[BL], c[TL]}};
  for (int y = 0; y < h; ++y) {
    const int iy = ScreenToLogic(Point(0, y)).y;
    // At most four, kept in order as they come.
    int crossings[4];
    int n = 0;
    for (const auto& e : edges) {
      int at;
      if (!EdgeCrossing(iy, e[0].x, e[0].y, e[1].x, e[1].y, &at)) continue;
      int k = n++;
      for (; k > 0 && crossings[k - 1] > at; --k) crossings[k] = crossings[k - 1];
      crossings[k] = at;
    }
    // Crossing k is passed from the first column whose image column reaches it on; the spans
    // between an even number of passed crossings are veiled.
    CPixel8* row = pCanvas->GetBuffer(0, uint32_t(y));
    int from = 0;
    for (int k = 0; k <= n; ++k) {
      const int to = k < n ? int(std::lower_bound(columns.begin(), columns.end(), crossings[k]) - columns.begin()) : w;
      if (k % 2 == 0) std::fill(row + from, row + std::max(from, to), kVeilColour);
      from = std::max(from, to);
    }
  }
}
