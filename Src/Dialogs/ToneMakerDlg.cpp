/*
 * Tints a layer by a channel mix and three reference colours, and draws the two aids for setting
 * them: a strip with draggable boundaries and a ramp of the resulting tones. The strip changes its
 * own weights while a handle moves and posts a message when the handle is let go; the dialog
 * answers with a preview, and OnPreview collects the weights, sliders and colours into m_param.
 * The weights and reference colours are shared with the render thread, so writes on the
 * user-interface side take the owning sprite's lock. RecordHistoryStep stores a copy of what the
 * last OnPreview collected.
 */
#include "ToneMakerDlg.h"

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"

// --- the mix strip ---------------------------------------------------------------------------

bool CRGBBlender::OnCreate() {
  if (!CMessageSprite::OnCreate()) return false;
  return m_imgHandle.LoadFile(g_App.m_ImageRes.GetSkinPath(L"rgbblend.png"));
}

void CRGBBlender::DrawHandles(int p1, int p2) {
  const int y = (int(m_BmpBase.m_nHeight) - kHandleSide) / 2;
  for (int p : {p1, p2}) g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_imgHandle, p - kHandleSide / 2, y, true);
}

bool CRGBBlender::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  // Normalising comes first because the fills below trust the sum: with more than 100 percent, p2
  // would lie past the row's end. Weights of 31, 60 and 9 on a strip 200 wide put the boundaries
  // at 62 and 182.
  UniformRGB();
  const int p1 = m_nRed * w / 100, p2 = (m_nRed + m_nGreen) * w / 100;
  const CPixel8 bands[3] = {CPixel8(90, 0, 0, 255), CPixel8(0, 90, 0, 255), CPixel8(0, 0, 90, 255)};
  for (int y = 0; y < h; ++y) {
    CPixel8* row = m_BmpBase.GetBuffer(0, uint32_t(y));
    std::fill(row, row + p1, bands[0]);
    std::fill(row + p1, row + p2, bands[1]);
    std::fill(row + p2, row + w, bands[2]);
  }
  DrawHandles(p1, p2);
  // The drawn positions go back into the members, so hovering and dragging are measured against
  // what is on the screen.
  m_nPos1 = p1;
  m_nPos2 = p2;
  UpdateRectangle(Rect(), true);
  return true;
}

void CRGBBlender::OnMouseMove(Point pt, MouseEvent& event) {
  {
    CSpriteLock lock(this);
    if (m_bDragging) {
      const int w = m_rectInParent.width;
      int x = std::clamp(pt.x, 0, w);
      // Moving the first handle trades red against green and leaves blue alone. On a strip 200
      // wide with blue at 9, dragging it to 50 gives red 25 and green 66. The limit at m_nPos2
      // keeps the handles from crossing.
      if (w > 0 && m_nHot == 1) {
        x = std::min(x, int(m_nPos2));
        m_nPos1 = x;
        m_nRed = x * 100 / w;
        m_nGreen = std::max(100 - m_nRed - m_nBlue, 0);
      } else if (w > 0 && m_nHot == 2) {
        x = std::max(x, int(m_nPos1));
        m_nPos2 = x;
        m_nBlue = (w - x) * 100 / w;
        // Whole percents and whole pixels do not match exactly, hence the floor at 0. On a strip
        // 50 wide, red 31 puts the first boundary at 15; the second handle pushed there gives blue
        // 70, a sum of 101, and green would become -1.
        m_nGreen = std::max(100 - m_nRed - m_nBlue, 0);
      }
      SetRedrawFlag();
    } else {
      // The hot handle is chosen only while no drag runs, so a drag keeps its handle however far
      // the pointer strays. Where both are within reach, the first one wins.
      m_nHot = std::abs(pt.x - m_nPos1) < kHoverReach   ? 1
               : std::abs(pt.x - m_nPos2) < kHoverReach ? 2
                                                        : kNoHandle;
    }
  }
  CMessageSprite::OnMouseMove(pt, event);
}

bool CRGBBlender::OnSetCursor(Point pt) {
  if (m_bDragging) return CMessageSprite::OnSetCursor(pt);
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(m_nHot != kNoHandle ? CursorKind::SizeWE : CursorKind::Arrow);
  return true;
}

void CRGBBlender::OnLButtonDown(Point, MouseEvent&) {
  // A press relies on an earlier mouse move having set m_nHot; away from the handles it does
  // nothing.
  if (m_bDragging || m_nHot == kNoHandle) return;
  m_bDragging = true;
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
  SetMouseCapture();
}

void CRGBBlender::OnLButtonUp(Point, MouseEvent&) {
  if (!m_bDragging) return;
  m_bDragging = false;
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
  ReleaseMouseCapture();
  // The parent hears of the new weights here and not during the drag, so a drag costs one preview.
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr)
    parent->PostMessage(kMsgDragEnded, 0, 0, this);
}

// Losing the capture posts no message. Weights changed up to then stay and are picked up by the
// next preview.
void CRGBBlender::OnLossMouseCapture() { m_bDragging = false; }

// --- the tone ramp ---------------------------------------------------------------------------

bool DrawToneRamp(CTarnholtImage8* canvas, Rect ramp, const CPixel16 refs[3]) {
  CToneMaker maker;
  maker.m_Param.m_clrShadow = refs[0];
  maker.m_Param.m_clrMid = refs[1];
  maker.m_Param.m_clrHigh = refs[2];
  if (!maker.PrepareCurve()) return false;
  // One block holds the three tables end to end, red, green, then blue, with CURVE_ENTRIES values
  // each. The pointers below look into it, so curves must live as long as they are used.
  const CScratch<unsigned short> curves = maker.GetCurve();
  const unsigned short* red = curves.get();
  const unsigned short* green = red + CURVE_ENTRIES;
  const unsigned short* blue = green + CURVE_ENTRIES;
  const Rect r = ramp.Intersection(Rect(0, 0, int(canvas->m_nWidth), int(canvas->m_nHeight)));
  if (r.width <= 0 || r.height <= 0) return true;
  for (int x = r.x; x < r.GetRight(); ++x) {
    // The grey is measured from ramp.x and ramp.width, not from the clipped r, so a ramp cut off
    // by the canvas shows a part of the tones instead of squeezing them together. In a ramp 198
    // wide the first column gets 0 and the last 197 * 255 / 198 = 253. The division cannot be by
    // zero, since an empty r has returned already.
    const uint16_t v = g_sRGB[(x - ramp.x) * 255 / ramp.width];
    const CPixel8 c(g_sRGBTab[red[v]], g_sRGBTab[green[v]], g_sRGBTab[blue[v]], 255);
    for (int y = r.y; y < r.GetBottom(); ++y) canvas->PutPixel(x, y, c);
  }
  return true;
}

void SetSwatchIcon(CPanelSprite* panel, unsigned int id, CTarnholtImage8* swatch, Size size, CPixel16 colour) {
  if (!swatch->Create(uint32_t(size.width), uint32_t(size.height))) return;
  std::fill_n(swatch->m_pBuffer, swatch->m_nTotalPixel, ToSRGB8(colour));
  panel->SetItemIcon(id, swatch);
}

// --- the dialog ------------------------------------------------------------------------------

const CPixel16 CToneMakerDlg::kDefaultRefs[3] = {CPixel16(15000, 15000, 15000, 65535),
                                                 CPixel16(0x8000, 0x8000, 0x8000, 65535),
                                                 CPixel16(50000, 50000, 50000, 65535)};

bool CToneMakerDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  const _CTRL_INFO_* refFrame = GetCtrlInfo(kRefFrameID);
  const _CTRL_INFO_* blenderFrame = GetCtrlInfo(kBlenderFrameID);
  if (!refFrame || !blenderFrame) return false;
  const Rect panel = refFrame->rect;
  if (!m_panelRef.Create(this, nullptr, kPanelRefID, panel, 2)) return false;
  m_panelRef.SetBackground(0);
  m_rgpChild.push_back(&m_panelRef);
  // The ramp over the items: the panel less 50 rows at the bottom, shrunk by one all round.
  const int W = panel.width, H = panel.height;
  m_rectRamp = Rect(panel.x + 1, panel.y + 1, W - 2, H - 52);
  // b is the top of the item row and t and u are the thirds of the width. A panel of 200 by 150
  // gives b = 98, t = 66 and u = 133, so the items start at 2, 68 and 135 with widths 62, 63 and
  // 62.
  const int b = H - 52, t = W / 3, u = 2 * W / 3;
  const struct {
    unsigned int id;
    const wchar_t* key;
    int x, width;
  } items[] = {{kItemShadow, L"dlgShadow", 2, t - 4},
               {kItemShadow + 1, L"dlgMid", t + 2, u - t - 4},
               {kItemShadow + 2, L"dlgHigh", u + 2, (W - 1) - u - 4}};
  for (const auto& item : items) {
    if (!m_panelRef.AddItem(item.id, Rect(item.x, b + 2, item.width, (H - 1) - b), 1,
                            Str(item.key), nullptr, nullptr))
      return false;
  }
  m_opacity = SetUpSlider(kOpacityID, 0, 100, 100);
  m_amount = SetUpSlider(kAmountID, 0, 100, 20);
  if (!m_opacity || !m_amount) return false;
  if (!m_blender.Create(this, nullptr, kBlenderID, blenderFrame->rect, 2)) return false;
  m_rgpChild.push_back(&m_blender);
  {
    // The render thread may already be reading these colours for the ramp. They must be set before
    // UpdateInterface and Preview, which take them from m_clrRef.
    CSpriteLock lock(this);
    std::copy(std::begin(kDefaultRefs), std::end(kDefaultRefs), m_clrRef);
  }
  UpdateInterface();
  Preview();
  return true;
}

void CToneMakerDlg::UpdateInterface() {
  for (int i = 0; i < 3; ++i)
    SetSwatchIcon(&m_panelRef, kItemShadow + unsigned(i), &m_imgRef[i], Size(kSwatchWidth, kSwatchHeight), m_clrRef[i]);
  // The redraw repaints the ramp as well, which depends on the same three colours as the swatches.
  SetRedrawFlag();
}

void CToneMakerDlg::OnSetRefColor(int index) {
  if (index < 0 || index > 2) return;
  // The picker runs before the lock is taken; held across it, the lock would keep the render
  // thread waiting until the user had chosen.
  const CPixel16 chosen = TarnholtPickAColor(m_clrRef[index]);
  // A cancelled pick (alpha 0) keeps the colour, so recorded colours stay opaque.
  if (chosen.a != 0) {
    CSpriteLock lock(this);
    m_clrRef[index] = chosen;
  }
  UpdateInterface();
  Preview();
}

bool CToneMakerDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case CRGBBlender::kMsgDragEnded:
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_PANEL_ITEM_CLICKED:
        if (pMes->pSender == &m_panelRef && pMes->wParam >= kItemShadow && pMes->wParam < kItemShadow + 3)
          OnSetRefColor(int(pMes->wParam - kItemShadow));
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kHelpID) ShowOkBox(Str(L"refColorTip"), MessageIcon::Notice);
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CToneMakerDlg::OnPreview() {
  {
    // The lock makes the three weights one consistent set, because the strip's drawing may be
    // normalising them on the render thread at this moment.
    CSpriteLock lock(&m_blender);
    m_param.m_nR = m_blender.m_nRed;
    m_param.m_nG = m_blender.m_nGreen;
    m_param.m_nB = m_blender.m_nBlue;
  }
  m_param.m_nMono = int32_t(m_opacity->GetValue());
  m_param.m_nTone = int32_t(m_amount->GetValue());
  m_param.m_clrShadow = m_clrRef[0];
  m_param.m_clrMid = m_clrRef[1];
  m_param.m_clrHigh = m_clrRef[2];
  RunPreview(&m_ToneMaker, &m_param);
}

void CToneMakerDlg::RecordHistoryStep() {
  CToneMaker::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisToneMaker", kStepKind, &stored, sizeof(stored));
}

bool CToneMakerDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // The redraw flag stands until this step ends, as in the base.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return bDrawn;
  // The ramp goes on after the base's frame, which would otherwise paint over it. If the tables
  // cannot be built, the area is neither drawn nor reported as changed.
  if (DrawToneRamp(&m_BmpBase, m_rectRamp, m_clrRef)) UpdateRectangle(m_rectRamp, true);
  return bDrawn;
}
