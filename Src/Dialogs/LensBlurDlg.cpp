/*
 * Turns the dialog's controls into the inputs of the lens blur and draws the depth overlay that
 * goes with them. A slider, shape or depth mode change calls Preview, and OnPreview then copies
 * the aperture, builds the depth mask and hands both to the algorithm through m_param. The mask is
 * the depth plane with each depth replaced by its blur level in a 256-entry table. Positions in
 * the depth picture are kept in thousandths, so one layout serves both the small picture and the
 * full-size mask. The render step reads the layout too, so clicks and mode changes write it under
 * the sprite lock.
 */
#include "LensBlurDlg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"
#include "Resample.h"
#include "ShapeStrip.h"

namespace {

// Indexed by depth mode, so the order must follow DEPTH_PLAIN, DEPTH_TUNNEL, DEPTH_HORIZON.
constexpr const wchar_t* kDepthKeys[] = {L"depthPlain", L"depthTunnel", L"depthHorizon"};
constexpr CPixel8 kLight(230, 230, 230, 255), kGrey(128, 128, 128, 255);

// The distance pass along one axis: 0 at the centre c, 1 at either edge, in thousandths.
double AxisDistance(int u, int c) { return u < c ? double(c - u) / c : double(u - c) / (1001 - c); }

}  // namespace

// ---- The depth mask

namespace {

// The depth plane with each depth looked up in the table on its way into the plane.
bool FillDepth(CChannel8* pDepth, Size size, const DEPTH_LAYOUT& layout, const uint8_t (&table)[256]) {
  const int w = size.width, h = size.height;
  if (w <= 0 || h <= 0 || !pDepth->Create(uint32_t(w), uint32_t(h))) return false;
  // int(255 x max(dx, dy)) is the larger of the two truncated alone, so each axis is worked
  // out once per column and once per row.
  std::vector<uint8_t> columns(size_t(w), 0);
  if (layout.nMode == DEPTH_TUNNEL) {
    // With w = 800 and the centre at 500, column 600 gives u = 750 and a depth of 255 x 250 / 501,
    // truncated to 127.
    for (int j = 0; j < w; ++j)
      columns[size_t(j)] = uint8_t(int(255 * AxisDistance(int(int64_t(j) * 1000 / w), layout.ptTunnel.x)));
  }
  for (int i = 0; i < h; ++i) {
    const int v = int(int64_t(i) * 1000 / h);
    uint8_t* row = pDepth->GetBuffer(0, uint32_t(i));
    if (layout.nMode == DEPTH_TUNNEL) {
      const uint8_t dy = uint8_t(int(255 * AxisDistance(v, layout.ptTunnel.y)));
      // The larger axis wins, so equal depths form rectangles round the centre, as the overlay's
      // rings do.
      for (int j = 0; j < w; ++j) row[j] = table[std::max(columns[size_t(j)], dy)];
    } else {
      // Depth is constant along a row here, so one lookup fills it. With H = 500, v = 750 gives
      // 127; u and v stop at 999, so the 1001 keeps the result just under 255 and the divisor
      // above zero.
      const int H = layout.nHorizon;
      const uint8_t d = v < H ? 0 : uint8_t(int(255 * (double(v - H) / (1001 - H))));
      std::memset(row, table[d], size_t(w));
    }
  }
  return true;
}

}  // namespace

bool CreateDepthPlane(CChannel8* pDepth, Size size, const DEPTH_LAYOUT& layout) {
  uint8_t identity[256];
  // The identity table leaves the depths as they are; CreateDepthMask passes blur levels instead.
  for (int p = 0; p < 256; ++p) identity[p] = uint8_t(p);
  return FillDepth(pDepth, size, layout, identity);
}

// Compares the distance from the focus as a ratio, not a difference. At focus 0 and radius 8,
// depth 255 gives 30 / 30 and level 0, while depth 0 gives 285 / 30 = 9.5, t = 0.85 and level 14.
// A ratio of 11 or more reaches the full 2 x radius.
int DepthBlurLevel(int depth, double focus, double radius) {
  const int f = int(focus * 255 / 100);
  // The 30 added to both sides keeps the divisor positive: a is at least 30, and b is still 5 at
  // the slider's lowest focus of -10.
  const int a = 255 - depth + 30, b = f + 30;
  const double q = double(std::max(a, b)) / std::min(a, b);
  const double t = std::min((q - 1) / 10, 1.0);
  return int(2 * radius * t + 0.5);
}

bool CreateDepthMask(CChannel8* pDepth, Size size, const DEPTH_LAYOUT& layout) {
  uint8_t level[256];
  // The radius slider ends at 64, so the highest level is 128 and fits the byte.
  for (int p = 0; p < 256; ++p) level[p] = uint8_t(DepthBlurLevel(p, layout.dFocus, layout.dRadius));
  return FillDepth(pDepth, size, layout, level);
}

namespace {

// A frame's edges as the overlays use them: right and bottom are its last column and row.
struct EDGES {
  int left, top, right, bottom, width, height;
};
EDGES Edges(Rect r) { return {r.x, r.y, r.GetRight() - 1, r.GetBottom() - 1, r.width, r.height}; }

// A point in thousandths of the frame.
Point Place(const EDGES& e, int x, int y) {
  // The products are 64-bit so that they cannot overflow. A value of 1000 lands one column or row
  // past the frame's last one.
  return Point(e.left + int(int64_t(x) * e.width / 1000), e.top + int(int64_t(y) * e.height / 1000));
}

}  // namespace

std::vector<DEPTH_LINE> PlaneLines(Rect frame) {
  // The frame is a copy, so shrinking it for the grid leaves the caller's rectangle alone.
  DeflateRect(&frame, 2, 2, 2, 2);
  const EDGES e = Edges(frame);
  std::vector<DEPTH_LINE> lines;
  for (int i = 1; i <= 5; ++i) {
    const int x = e.left + e.width * i / 6, y = e.top + e.height * i / 6;
    lines.push_back({Point(x, e.top), Point(x, e.bottom), true});
    lines.push_back({Point(e.left, y), Point(e.right, y), true});
  }
  return lines;
}

std::vector<DEPTH_LINE> TunnelLines(Rect frame, Point tunnel) {
  const EDGES e = Edges(frame);
  const Point corners[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  std::vector<DEPTH_LINE> lines;
  // Each ring is the frame shrunk towards the tunnel by s = 0.6, 0.36, 0.216, 0.13 and 0.078; the
  // next, 0.047, ends the loop. With the tunnel at 500 the first ring spans about 200 to 800.
  for (double s = 0.6; s > 0.05; s *= 0.6) {
    Point ring[4];
    for (int k = 0; k < 4; ++k) {
      ring[k] = Place(e, int(tunnel.x * (1 - s) + corners[k].x * s), int(tunnel.y * (1 - s) + corners[k].y * s));
    }
    for (int k = 0; k < 4; ++k) lines.push_back({ring[k], ring[(k + 1) % 4], false});
  }
  const Point centre = Place(e, tunnel.x, tunnel.y);
  // The rays end on the frame's own last row and column, which Place would overshoot at 1000.
  for (const Point corner : {Point(e.left, e.top), Point(e.right, e.bottom), Point(e.right, e.top),
                             Point(e.left, e.bottom)}) {
    lines.push_back({centre, corner, true});
  }
  return lines;
}

std::vector<DEPTH_LINE> HorizonLines(Rect frame, int horizon) {
  const EDGES e = Edges(frame);
  std::vector<DEPTH_LINE> lines;
  double s = 1;
  int y = e.top;
  // The lines close in on the horizon from below: for 500 they lie at 800, 680, 608, 564, 538 and
  // 500. Setting s to 0 makes the last one fall exactly on the horizon and ends the loop.
  do {
    s *= 0.6;
    if (s < 0.05) s = 0;
    const int at = int(horizon * (1 - s) + 1000 * s);
    y = e.top + int(int64_t(at) * e.height / 1000);
    lines.push_back({Point(e.left, y), Point(e.right, y), false});
  } while (s > 0);
  const int cx = RectCenterPoint(frame).x;
  // After the loop y is the horizon's own row, where both rays start.
  lines.push_back({Point(cx, y), Point(e.left, e.bottom), true});
  lines.push_back({Point(cx, y), Point(e.right, e.bottom), true});
  return lines;
}

// ---- The dialog

CLensBlurDlg::CLensBlurDlg() = default;

CLensBlurDlg::~CLensBlurDlg() = default;

bool CLensBlurDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_radius = SetUpSlider(kRadiusID, 1, 64, 8);
  m_highlight = dynamic_cast<CSliderSprite*>(GetDlgItem(kHighlightID));
  m_focus = SetUpSlider(kFocusID, -10, 100, 0);
  m_rotate = SetUpSlider(kRotateID, 0, 360, 0);
  m_depth = dynamic_cast<CSButton*>(GetDlgItem(kDepthID));
  CDialogControl* more = GetDlgItem(kMoreID);
  const _CTRL_INFO_* panel = GetCtrlInfo(kPanelFrameID);
  const _CTRL_INFO_* depth = GetCtrlInfo(kDepthFrameID);
  // The rest of the class uses these pointers without checking them, so a missing control must
  // stop the dialog here.
  if (!m_radius || !m_highlight || !m_focus || !m_rotate || !m_depth || !more || !panel || !depth) return false;
  m_depth->SetComboMode();
  more->ShowSprite(false);
  if (!m_panelAperture.Create(this, nullptr, kPanelID, panel->rect, 2)) return false;
  m_rgpChild.push_back(&m_panelAperture);
  m_panelAperture.SetBackground(0);
  if (!FillShapePanel(&m_panelAperture, L"aperture.png", kShapes, 2, &m_listAperture, &m_listApertureSmall,
                      &m_nCellSize))
    return false;
  if (!m_menuDepth.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_ptTunnel = Point(500, 500);
  m_nHorizon = 500;
  m_rectDepth = depth->rect;
  // The depth picture is made once, from the document as it is now.
  {
    CTarnholtImage16 flat;
    CTarnholtImage8 flat8;
    if (!m_pDoc || !m_pDoc->GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535, 65535)) ||
        !flat.To8Bit(&flat8, 1))
      return false;
    // The render step draws m_imgDepthPreview, so it is filled under the lock.
    CSpriteLock lock(this);
    if (!FastSubSampleResize(&flat8, &m_imgDepthPreview, m_rectDepth.width, m_rectDepth.height, 2, Rect()))
      return false;
  }
  UpdateInterface();
  Preview();
  return true;
}

void CLensBlurDlg::UpdateInterface() {
  m_depth->SetText(Str(kDepthKeys[m_nDepthMode]));
  CheckShapeItem(&m_panelAperture, kShapes, m_nAperture);
  // Without a depth mask the focus has no effect.
  m_focus->Enable(m_nDepthMode > DEPTH_PLAIN);
}

void CLensBlurDlg::OnDepthMode() {
  // The menu is emptied first, or every opening would add the three modes again.
  m_menuDepth.Free(false);
  for (int mode = 0; mode < 3; ++mode)
    m_menuDepth.AddMenuItem(nullptr, kDepthCommandFirst + unsigned(mode), Str(kDepthKeys[mode]), nullptr, nullptr,
                            nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& r = m_depth->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuDepth, ClientToTop(Point(r.GetRight(), r.y)), true, true, this);
}

bool CLensBlurDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_PANEL_ITEM_CLICKED:
        // The item's id is the aperture's index in m_listAperture, hence the range check before it
        // is stored.
        if (pMes->wParam < unsigned(kShapes)) {
          m_nAperture = int(pMes->wParam);
          UpdateInterface();
          Preview();
        }
        break;
      case SPM_MENU_COMMAND:
        if (pMes->wParam >= kDepthCommandFirst && pMes->wParam < kDepthCommandFirst + 3) {
          {
            // The render step picks its overlay by this mode, so the change is made under the
            // lock, which is released before the interface and the preview are updated.
            CSpriteLock lock(this);
            m_nDepthMode = int(pMes->wParam - kDepthCommandFirst);
          }
          UpdateInterface();
          SetRedrawFlag();
          Preview();
        }
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kDepthID) OnDepthMode();
        break;
      case SPM_VALUE_CHANGED: Preview(); break;
      default: break;
    }
  }
  // Messages handled above still go on to the base class.
  return CFilterDialog::ProcessMessage(pMes);
}

DEPTH_LAYOUT CLensBlurDlg::Layout() const {
  DEPTH_LAYOUT layout;
  layout.nMode = m_nDepthMode;
  layout.ptTunnel = m_ptTunnel;
  layout.nHorizon = m_nHorizon;
  layout.dFocus = m_focus->GetValue();
  layout.dRadius = m_radius->GetValue();
  return layout;
}

// If the aperture copy or the mask fails, no run is started.
void CLensBlurDlg::OnPreview() {
  // Both planes are rebuilt only here, while the thread is idle.
  if (!m_chnAperture.DuplicateFrom(m_listAperture[m_nAperture], 1)) return;
  // The parameters point at members of the dialog, not at copies, so both planes must stay
  // unchanged while a run uses them.
  m_param.m_pAperture = &m_chnAperture;
  m_param.m_dRadius = m_radius->GetValue();
  m_param.m_nHighlight = int32_t(m_highlight->GetValue());
  m_param.m_dAngle = ShapeAngle(m_rotate->GetValue());
  m_param.m_pDepth = nullptr;
  if (m_nDepthMode != DEPTH_PLAIN) {
    // The mask takes the destination's size, not that of the small depth picture.
    if (!CreateDepthMask(&m_chnDepth, Size(int(m_pDst->m_nWidth), int(m_pDst->m_nHeight)), Layout())) return;
    m_param.m_pDepth = &m_chnDepth;
  }
  RunPreview(&m_alg, &m_param);
}

void CLensBlurDlg::OnApply() {
  // The base applies first, while the sliders still hold the chosen values. Aperture, depth mode
  // and focus are kept for the next round.
  CFilterDialog::OnApply();
  m_radius->SetValue(1, true);
  m_rotate->SetValue(0, true);
  m_highlight->SetValue(0, true);
  UpdateInterface();
}

void CLensBlurDlg::RecordHistoryStep() {
  // Not replayable: the step carries no kind and no record.
  if (m_bRecordHistory && m_pHistory) m_pHistory->Backup(12, -1, Str(L"hisLensBlur"), false, 0, nullptr, 0);
}

void CLensBlurDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  if (m_rectDepth.Contains(pt) && m_nDepthMode > DEPTH_PLAIN) {
    const Rect& r = m_rectDepth;
    {
      CSpriteLock lock(this);
      if (m_nDepthMode == DEPTH_TUNNEL) {
        // Contains has already bounded the point, so the result is 0 to 999: a click 50 pixels
        // into a 200 pixel wide frame gives 250.
        m_ptTunnel = Point((pt.x - r.x) * 1000 / r.width, (pt.y - r.y) * 1000 / r.height);
      } else {
        m_nHorizon = (pt.y - r.y) * 1000 / r.height;
      }
    }
    SetRedrawFlag();
    Preview();
  }
  CFilterDialog::OnLButtonDown(pt, event);
}

bool CLensBlurDlg::OnSetCursor(Point pt) {
  if (m_rectDepth.Contains(pt) && m_nDepthMode > DEPTH_PLAIN) {
    if (m_pTopWnd) m_pTopWnd->SetCursorKind(CursorKind::Hand);
    return true;
  }
  return CFilterDialog::OnSetCursor(pt);
}

bool CLensBlurDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // Without a pending redraw or a depth picture there is nothing to add, and the base's answer
  // stands.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || !m_imgDepthPreview.m_pBuffer) return bDrawn;
  CBasicImageResource& res = g_App.m_ImageRes;
  res.FillSolidRect(&m_BmpBase, m_rectDepth, g_App.m_Skin.m_Palette[5], 255);
  res.BlendImage(&m_BmpBase, &m_imgDepthPreview, m_rectDepth.x, m_rectDepth.y, false, Rect(), 64);
  // The lines are worked out anew from the current layout at each redraw, so a click needs only to
  // change the layout and set the redraw flag.
  const std::vector<DEPTH_LINE> lines = m_nDepthMode == DEPTH_TUNNEL    ? TunnelLines(m_rectDepth, m_ptTunnel)
                                        : m_nDepthMode == DEPTH_HORIZON ? HorizonLines(m_rectDepth, m_nHorizon)
                                                                        : PlaneLines(m_rectDepth);
  for (const DEPTH_LINE& line : lines) {
    res.MoveTo(line.from);
    res.LineTo(&m_BmpBase, line.to, line.bLight ? kLight : kGrey, 10, 0, 255);
  }
  UpdateRectangle(Rect(), true);
  return true;
}
