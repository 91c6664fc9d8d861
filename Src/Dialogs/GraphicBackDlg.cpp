/*
 * Places a layer, with an optional shadow, on a generated background and on OK replaces the edit
 * document with the two-layer result. A preview is a chain: OnPreview starts the background run,
 * OnStepEnd follows it with the shadow run or goes straight to ComposePreview, and that blends all
 * parts and notes their rectangles. BuildDocument relies on those images and rectangles, so OK
 * first lets the chain finish and checks m_bComposed. Control points are kept in percent for each
 * style, which lets the small pattern picture and the full background share them.
 */
#include "GraphicBackDlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "ColorPickerDlg.h"
#include "GlobalData.h"
#include "OverlaySprite.h"
#include "PictureFit.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"

namespace {

// Squared distance between integer points, in 64 bits so large pictures cannot overflow.
int64_t Distance2(int64_t x, int64_t y, Point p) {
  return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
}

// Cuts the fraction off: halfway between 0 and 255 gives 127.
uint8_t Mix8(uint8_t c0, uint8_t c1, double t) {
  return uint8_t(std::clamp(c1 * t + c0 * (1 - t), 0.0, 255.0));
}

}  // namespace

// Paints colours and keeps each pixel's alpha, so the caller has to supply an opaque picture if it
// wants an opaque pattern.
void PaintGraphicPattern(CTarnholtImage8* picture, int style, const Point percent[2], const CPixel8 color[2]) {
  if (!picture || !picture->m_pBuffer) return;
  const int w = int(picture->m_nWidth), h = int(picture->m_nHeight);
  // The product is formed in 64 bits before the division. A point at 100 percent lands one past
  // the last pixel: at w 200 it is x 200.
  const Point p0(int(int64_t(percent[0].x) * w / 100), int(int64_t(percent[0].y) * h / 100));
  const Point p1(int(int64_t(percent[1].x) * w / 100), int(int64_t(percent[1].y) * h / 100));
  const int64_t d2 = Distance2(p1.x, p1.y, p0);
  const CPixel8 c0 = color[0], c1 = color[1];
  for (int y = 0; y < h; ++y) {
    CPixel8* row = picture->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      CPixel8& px = row[x];
      // When both points fall on the same pixel there is no direction to follow, and the divisions
      // by d2 must not be reached. The radial style, having radius 0, then takes the second
      // colour, and the others take the first.
      if (style == kGraphicPlain || (d2 == 0 && style != kGraphicRadial)) {
        px = CPixel8(c0.r, c0.g, c0.b, px.a);
        continue;
      }
      if (d2 == 0) {
        px = CPixel8(c1.r, c1.g, c1.b, px.a);
        continue;
      }
      double t;
      if (style == kGraphicRadial) {
        // Distance from the first point as a share of the distance between the two: with points at
        // (0, 0) and (100, 0), pixel (50, 0) gives the root of 2500 / 10000, which is 0.5.
        t = std::sqrt(double(Distance2(x, y, p0)) / double(d2));
      } else {
        // The three squared distances give the pixel's projection on the line between the points.
        // With points at (0, 0) and (100, 0), pixel (25, 40) gives (2225 + 10000 - 7225) / 20000 =
        // 0.25; its height above the line cancels out.
        t = double(Distance2(x, y, p0) + d2 - Distance2(x, y, p1)) / double(2 * d2);
        // Behind the first point t is negative. The mirrored style folds it back, so -0.25 looks
        // like 0.25, and the linear one is held at 0 below.
        if (style == kGraphicMirrored) t = std::abs(t);
      }
      t = std::clamp(t, 0.0, 1.0);
      px = CPixel8(Mix8(c0.r, c1.r, t), Mix8(c0.g, c1.g, t), Mix8(c0.b, c1.b, t), px.a);
    }
  }
}

// An empty rectangle goes back unfitted, and GraphicPointAt and RenderBaseLayer both test for it.
Rect GraphicPatternRect(const Rect& frame, Size canvas) {
  const Rect r = Rect(frame).Deflate(20, 20);
  return r.IsEmpty() ? r : FitPictureExactly(r, canvas);
}

// The inverse of the percent-to-pixel step in PlaceHitSquares. A drag may leave the pattern, so
// the result is held to 0..100: 150 pixels into a pattern 300 wide gives 50, and 400 gives 100.
Point GraphicPointAt(Point mouse, const Rect& pattern) {
  if (pattern.IsEmpty()) return {0, 0};
  const int64_t x = int64_t(mouse.x - pattern.x) * 100 / pattern.width;
  const int64_t y = int64_t(mouse.y - pattern.y) * 100 / pattern.height;
  return {int(std::clamp<int64_t>(x, 0, 100)), int(std::clamp<int64_t>(y, 0, 100))};
}

Rect ShadowBoxIn(const Rect& frame) {
  const int cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  return {cx - 33, cy - 33, 66, 66};
}

// Measured from the box's centre, so a click in the 66-pixel box gives offsets from -33 to 32 in
// each direction.
Point ShadowOffsetAt(Point click, const Rect& box) {
  return click - Point(box.x + box.width / 2, box.y + box.height / 2);
}

// The shadow contributes its alpha alone, darkening the background towards black, and the object
// is then blended over that. The target keeps the background's alpha.
bool ComposeGraphicPreview(CTarnholtImage16* target, const CTarnholtImage16& background,
                           const CTarnholtImage16* shadow, Point shadowPos, const CTarnholtImage16& object,
                           Point objectPos) {
  if (!target || !target->DuplicateFrom(&background)) return false;
  const int W = int(target->m_nWidth), H = int(target->m_nHeight);
  if (shadow && shadow->m_pBuffer) {
    // The shadow may reach past the canvas, even to a negative position. Cutting to the overlap
    // keeps the subtractions below from going negative.
    const Rect on = Rect(shadowPos, Size(int(shadow->m_nWidth), int(shadow->m_nHeight))).Intersection({0, 0, W, H});
    for (int y = on.y; y < on.GetBottom(); ++y)
      for (int x = on.x; x < on.GetRight(); ++x) {
        // A shadow alpha of 32768 keeps 32767 parts of 65535, so a full channel falls to 32767.
        // The largest product, 65535 * 65535, still fits in 32 unsigned bits.
        const uint32_t keep = 65535u - shadow->GetPixel(uint32_t(x - shadowPos.x), uint32_t(y - shadowPos.y)).a;
        CPixel16& t = *target->GetBuffer(uint32_t(x), uint32_t(y));
        t.r = uint16_t(t.r * keep / 65535u);
        t.g = uint16_t(t.g * keep / 65535u);
        t.b = uint16_t(t.b * keep / 65535u);
      }
  }
  if (!object.m_pBuffer) return true;
  const Rect on = Rect(objectPos, Size(int(object.m_nWidth), int(object.m_nHeight))).Intersection({0, 0, W, H});
  for (int y = on.y; y < on.GetBottom(); ++y)
    for (int x = on.x; x < on.GetRight(); ++x) {
      const CPixel16 o = object.GetPixel(uint32_t(x - objectPos.x), uint32_t(y - objectPos.y));
      // The two weights add up to 65535, so the sum of both products also fits in 32 bits.
      const uint32_t a = o.a, rest = 65535u - a;
      CPixel16& t = *target->GetBuffer(uint32_t(x), uint32_t(y));
      t.r = uint16_t((o.r * a + t.r * rest) / 65535u);
      t.g = uint16_t((o.g * a + t.g * rest) / 65535u);
      t.b = uint16_t((o.b * a + t.b * rest) / 65535u);
    }
  return true;
}

// Merges shadow and object into one layer the size of rcUnion, with all three rectangles in canvas
// coordinates. An opaque object pixel replaces the shadow, and one with alpha 0 leaves it as it
// is.
bool BuildGraphicObjectLayer(CTarnholtImage16* layer, const CTarnholtImage16& object, const Rect& rcObject,
                             const CTarnholtImage16& shadow, const Rect& rcShadow, const Rect& rcUnion) {
  if (!layer || rcUnion.IsEmpty() || !layer->Create(uint32_t(rcUnion.width), uint32_t(rcUnion.height)))
    return false;
  for (int y = rcUnion.y; y < rcUnion.GetBottom(); ++y) {
    CPixel16* row = layer->GetBuffer(0, uint32_t(y - rcUnion.y));
    for (int x = rcUnion.x; x < rcUnion.GetRight(); ++x) {
      // The union can be larger than either picture, so these coordinates may lie outside one;
      // that is why both are read through GetPixelWithNull.
      CPixel16 out = shadow.GetPixelWithNull(x - rcShadow.x, y - rcShadow.y);
      const CPixel16 o = object.GetPixelWithNull(x - rcObject.x, y - rcObject.y);
      if (o.a != 0) {
        const double a = o.a / 65535.0, rest = 1 - a;
        out = CPixel16(uint16_t(out.r * rest + o.r * a), uint16_t(out.g * rest + o.g * a),
                       uint16_t(out.b * rest + o.b * a), uint16_t(out.a * rest + o.a * a));
      }
      row[x - rcUnion.x] = out;
    }
  }
  return true;
}

// ---- The dialog

namespace {

constexpr int kStyleItemSide = 50, kStyleIconWidth = 40;
constexpr CPixel16 kWhite16(65535, 65535, 65535, 65535), kBlack16(0, 0, 0, 65535);
constexpr CPixel8 kBlack8(0, 0, 0, 255), kWhite8(255, 255, 255, 255);
constexpr CPixel8 kBoxFrame(230, 230, 230, 255), kBoxMarker(200, 200, 200, 255);

// Copies a picture onto the canvas at pos, cut to the canvas.
void CopyOnto(CTarnholtImage8* canvas, const CTarnholtImage8& picture, Point pos) {
  // The source start moves with the cut: a picture at x -5 is copied from its column 5.
  const Rect on = Rect(pos, Size(int(picture.m_nWidth), int(picture.m_nHeight)))
                      .Intersection(Rect(0, 0, int(canvas->m_nWidth), int(canvas->m_nHeight)));
  for (int y = on.y; y < on.GetBottom(); ++y) {
    const CPixel8* from = picture.GetBuffer(uint32_t(on.x - pos.x), uint32_t(y - pos.y));
    std::copy_n(from, on.width, canvas->GetBuffer(uint32_t(on.x), uint32_t(y)));
  }
}

}  // namespace

CGraphicBackDlg::CGraphicBackDlg() {
  const struct {
    Point p0, p1;
  } kDefaults[kStyleCount] = {{{50, 50}, {50, 50}}, {{50, 0}, {50, 100}}, {{50, 50}, {100, 100}}, {{50, 50}, {50, 100}}};
  // Each style has its own points and colours, so switching styles and back brings the earlier
  // settings up again.
  for (int style = 0; style < kStyleCount; ++style) {
    m_CtrlPoint[style][0] = {kDefaults[style].p0, kWhite16};
    m_CtrlPoint[style][1] = {kDefaults[style].p1, kBlack16};
  }
}

CGraphicBackDlg::~CGraphicBackDlg() = default;

CBVDoc* CGraphicBackDlg::GetDocument() { return m_pDoc ? m_pDoc : CFilterDialog::GetDocument(); }

bool CGraphicBackDlg::OnInitDialog() {
  // The layer to place must be set before the dialog opens; ComposePreview and BuildDocument use
  // it without a test.
  if (!m_pLayer || !m_pLayer->m_pBuffer || !CFilterDialog::OnInitDialog()) return false;
  if (!m_pDoc || !m_pDst || !m_imgOrg.m_pBuffer) return false;
  if (!m_ImageList.Create(g_App.m_ImageRes.GetResourcePath(L"graphstyle.png"), kStyleIconWidth) ||
      m_ImageList.Size() < kStyleCount)
    return false;
  // A value written by hand outside the styles falls back to the plain one.
  m_nType = g_Data.GetProfileInt(L"Mask", L"GraphicBackType", kGraphicPlain, true);
  if (m_nType < 0 || m_nType >= kStyleCount) m_nType = kGraphicPlain;

  const _CTRL_INFO_* styles = GetCtrlInfo(kStyleFrameId);
  const _CTRL_INFO_* pattern = GetCtrlInfo(kPatternFrameId);
  const _CTRL_INFO_* box = GetCtrlInfo(kShadowFrameId);
  if (!styles || !pattern || !box) return false;
  if (!m_StylePanel.Create(this, nullptr, kStylePanelId, styles->rect, 2)) return false;
  m_rgpChild.push_back(&m_StylePanel);
  for (int style = 0; style < kStyleCount; ++style) {
    // The item's number is the style itself, which lets ProcessMessage pass wParam straight to
    // SetType.
    if (!m_StylePanel.AddItem(unsigned(style), Rect(style * kStyleItemSide, 0, kStyleItemSide, kStyleItemSide), 2,
                              nullptr, nullptr, m_ImageList[style]))
      return false;
  }
  m_StylePanel.SetBackground(0);
  // One pixel is taken off each side to leave room for the black frame that RenderBaseLayer draws
  // around the pattern.
  m_rcPattern = GraphicPatternRect(pattern->rect, m_pDoc->m_sizeCavas).Deflate(1, 1);
  m_rcShadowBox = ShadowBoxIn(box->rect);

  AddUpdateDataPair(kBlurId, &m_nShadowBlur, DATA_INT, 0, 0);
  AddUpdateDataPair(kOpacityId, &m_nShadowOpacity, DATA_INT, 0, 0);
  m_StylePanel.CheckItem(unsigned(m_nType), true);
  // Needs both the style and the pattern rectangle, so it comes after they are set.
  PlaceHitSquares();
  UpdateData(false);
  Preview();
  return true;
}

void CGraphicBackDlg::SetType(int nType) {
  if (nType < 0 || nType >= kStyleCount) return;
  m_nType = nType;
  m_StylePanel.ResetCheck();
  // The old mark is cleared first, so that one style is shown as chosen.
  m_StylePanel.CheckItem(unsigned(nType), true);
  PlaceHitSquares();
  SetRedrawFlag();
  Preview();
}

bool CGraphicBackDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    if (pMes->nMsg == SPM_VALUE_CHANGED &&
        (pMes->pSender == GetDlgItem(kBlurId) || pMes->pSender == GetDlgItem(kOpacityId))) {
      Preview();
    } else if (pMes->nMsg == SPM_PANEL_ITEM_PRESS && pMes->pSender == &m_StylePanel) {
      SetType(int(pMes->wParam));
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

// ---- Control points and the offset box

void CGraphicBackDlg::PlaceHitSquares() {
  CSpriteLock lock(this);
  const Rect& p = m_rcPattern;
  for (int i = 0; i < 2; ++i) {
    const Point at = m_CtrlPoint[m_nType][i].pt;
    // A point at 50 percent in a pattern 300 wide starting at x 20 has its square centred on x
    // 170.
    const Point centre(p.x + int(int64_t(at.x) * p.width / 100), p.y + int(int64_t(at.y) * p.height / 100));
    m_rcHit[i] = Rect(centre.x - kHitSide / 2, centre.y - kHitSide / 2, kHitSide, kHitSide);
  }
  // The plain style shows one point; the emptied second square cannot be hit.
  if (m_nType == kGraphicPlain) m_rcHit[1] = Rect();
}

// Where the squares overlap, the first point is the one found.
int CGraphicBackDlg::HitPoint(Point pt) const {
  for (int i = 0; i < 2; ++i) {
    if (m_rcHit[i].Contains(pt)) return i;
  }
  return -1;
}

void CGraphicBackDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  if (m_nDragPoint < 0) {
    const int hit = HitPoint(pt);
    if (hit >= 0) {
      m_nDragPoint = hit;
      SetMouseCapture();
      OnSetCursor(pt);
    }
    // The offset is taken from the press itself, with no drag. The base receives the press as
    // well, whatever it hit.
    if (m_rcShadowBox.Contains(pt)) {
      m_ptShadowOffset = ShadowOffsetAt(pt, m_rcShadowBox);
      Preview();
      SetRedrawFlag();
    }
  }
  CFilterDialog::OnLButtonDown(pt, event);
}

void CGraphicBackDlg::OnMouseMove(Point pt, MouseEvent& event) {
  if (m_nDragPoint >= 0) {
    _CTPT_* points = m_CtrlPoint[m_nType];
    points[m_nDragPoint].pt = GraphicPointAt(pt, m_rcPattern);
    // The plain style's one point stands for both.
    if (m_nType == kGraphicPlain) points[1].pt = points[0].pt;
    PlaceHitSquares();
    // While dragging, only the dialog's small pattern follows the pointer; the full background is
    // computed once, by EndDrag.
    SetRedrawFlag();
    return;
  }
  OnSetCursor(pt);
  CFilterDialog::OnMouseMove(pt, event);
}

// Reached from both the button's release and the loss of the capture. Whichever comes second finds
// no drag and returns, so a drag ends in a single preview.
void CGraphicBackDlg::EndDrag() {
  if (m_nDragPoint < 0) return;
  // Cleared first: releasing the capture reports its loss.
  m_nDragPoint = -1;
  ReleaseMouseCapture();
  Preview();
}

void CGraphicBackDlg::OnLButtonUp(Point pt, MouseEvent& event) {
  EndDrag();
  CFilterDialog::OnLButtonUp(pt, event);
}

void CGraphicBackDlg::OnLossMouseCapture() {
  EndDrag();
  CFilterDialog::OnLossMouseCapture();
}

void CGraphicBackDlg::OnLButtonDbClk(Point pt, MouseEvent& event) {
  // A double click is ignored during a drag.
  const int hit = m_nDragPoint < 0 ? HitPoint(pt) : -1;
  if (hit >= 0) {
    CPixel16& colour = m_CtrlPoint[m_nType][hit].color;
    const CPixel16 picked = TarnholtPickAColor(colour);
    // A cancelled pick (alpha 0) keeps the colour: a point never turns transparent.
    if (picked.a != 0) colour = picked;
    SetRedrawFlag();
    Preview();
  }
  CFilterDialog::OnLButtonDbClk(pt, event);
}

// A running drag comes first, then a point under the pointer, then the offset box; anywhere else
// the base chooses the cursor.
bool CGraphicBackDlg::OnSetCursor(Point pt) {
  int cursor = -1;
  if (m_nDragPoint >= 0) {
    cursor = kCursorDrag;
  } else if (HitPoint(pt) >= 0) {
    cursor = kCursorPoint;
  } else if (m_rcShadowBox.Contains(pt)) {
    cursor = kCursorOffset;
  }
  if (cursor < 0) return CFilterDialog::OnSetCursor(pt);
  ToolSetCursor(cursor);
  return true;
}

// ---- The preview chain: background, shadow, composition

void CGraphicBackDlg::OnPreview() {
  if (!m_pDst) return;
  // Stays false until ComposePreview succeeds, so OK cannot build a document from an older
  // composition.
  m_bComposed = false;
  m_GraphicParam = CGraphicMaker::_PARAM_();
  m_GraphicParam.nType = m_nType;
  for (int i = 0; i < 2; ++i) {
    m_GraphicParam.pt[i] = m_CtrlPoint[m_nType][i].pt;
    m_GraphicParam.color[i] = m_CtrlPoint[m_nType][i].color;
  }
  // The record holds the points in percent, the same values the small pattern is painted from.
  StartAlgorithm(&m_GraphicMaker, &m_imgOrg, &m_Background, &m_GraphicParam, kBackgroundRequest);
}

void CGraphicBackDlg::OnStepEnd(int nRequestID, int nResult) {
  // A run still going, or one to restart, brings the chain to its end itself; this step
  // would only read what that run writes.
  const CAlgorithmThread* thread = g_AThread;
  const bool bGo = nResult == 1 && !m_bRestart && m_pDst && !(thread && thread->IsBusy());
  if (bGo && nRequestID == kBackgroundRequest) {
    const int W = int(m_Background.m_nWidth), H = int(m_Background.m_nHeight);
    m_ShadowParam = CSimpleShadowMaker::_PARAM_();
    m_ShadowParam.m_nBlur = m_nShadowBlur;
    m_ShadowParam.m_nOpacity = m_nShadowOpacity;
    m_ShadowParam.m_ptOffset = wxPoint(m_ptShadowOffset.x, m_ptShadowOffset.y);
    m_ShadowParam.m_nWidth = W;
    m_ShadowParam.m_nHeight = H;
    // Centres the layer on the background; a larger layer gets a negative position. A layer of
    // 1000 x 400 on 800 x 600 goes to (-100, 100).
    m_ShadowParam.m_ptPosition =
        wxPoint((W - int(m_pLayer->m_nWidth)) / 2, (H - int(m_pLayer->m_nHeight)) / 2);
    // No offset and no blur means no shadow, whatever the opacity. Freeing the image is how
    // ComposePreview and BuildDocument learn of it.
    if (m_ptShadowOffset == Point() && m_nShadowBlur == 0) {
      {
        CSpriteLock lock(this);
        m_ShadowImage.Free();
      }
      ComposePreview();
    } else {
      StartAlgorithm(&m_ShadowMaker, m_pLayer, &m_ShadowImage, &m_ShadowParam, kShadowRequest);
    }
  } else if (bGo && nRequestID == kShadowRequest) {
    ComposePreview();
  }
  CFilterDialog::OnStepEnd(nRequestID, nResult);
}

// Blends the finished images into m_pDst and records where they lie. The shadow maker's position
// is used just when there is a shadow image, since it may be left from an earlier run.
void CGraphicBackDlg::ComposePreview() {
  const Point object(m_ShadowParam.m_ptPosition.x, m_ShadowParam.m_ptPosition.y);
  const Point shadow(m_ShadowMaker.m_ptShadow.x, m_ShadowMaker.m_ptShadow.y);
  CSpriteLock lock(this);
  const bool bShadow = m_ShadowImage.m_pBuffer != nullptr;
  if (!ComposeGraphicPreview(m_pDst, m_Background, bShadow ? &m_ShadowImage : nullptr, shadow, *m_pLayer, object))
    return;
  m_rcObject = m_rcUnion = Rect(object, Size(int(m_pLayer->m_nWidth), int(m_pLayer->m_nHeight)));
  m_rcShadow = Rect();
  if (bShadow) {
    m_rcShadow = Rect(shadow, Size(int(m_ShadowImage.m_nWidth), int(m_ShadowImage.m_nHeight)));
    // An object of 200 x 200 at (100, 100) with a shadow of the same size at (120, 110) gives a
    // union of 220 x 210 at (100, 100).
    m_rcUnion.Union(m_rcShadow);
  }
  m_bComposed = true;
}

// ---- Drawing

bool CGraphicBackDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // The frame is painted again only while the redraw flag stands.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || m_rcPattern.IsEmpty()) return bDrawn;
  // The points' squares and the pattern are read under this lock, the one PlaceHitSquares takes to
  // move the squares.
  CSpriteLock lock(this);
  CTarnholtImage8* canvas = &m_BmpBase;
  const _CTPT_* points = m_CtrlPoint[m_nType];
  const CPixel8 colours[2] = {ToSRGB8(points[0].color), ToSRGB8(points[1].color)};

  // The pattern picture, framed in black.
  FillOpaque(canvas, Rect(m_rcPattern).Inflate(1, 1), kBlack8);
  // The picture is made again when the pattern's size changes. It is filled opaque at once,
  // because PaintGraphicPattern leaves alpha alone.
  if (m_imgPattern.m_nWidth != uint32_t(m_rcPattern.width) || m_imgPattern.m_nHeight != uint32_t(m_rcPattern.height)) {
    if (!m_imgPattern.Create(uint32_t(m_rcPattern.width), uint32_t(m_rcPattern.height))) return true;
    std::fill_n(m_imgPattern.m_pBuffer, m_imgPattern.m_nTotalPixel, kBlack8);
  }
  const Point percent[2] = {points[0].pt, points[1].pt};
  PaintGraphicPattern(&m_imgPattern, m_nType, percent, colours);
  CopyOnto(canvas, m_imgPattern, m_rcPattern.GetTopLeft());

  // The control points, joined by a line for the gradients.
  const auto centre = [](const Rect& r) { return Point(r.x + r.width / 2, r.y + r.height / 2); };
  const int shown = m_nType == kGraphicPlain ? 1 : 2;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (shown == 2) {
    res.MoveTo(centre(m_rcHit[0]));
    res.LineTo(canvas, centre(m_rcHit[1]), kBlack8, 1, 0, 255);
  }
  for (int i = 0; i < shown; ++i) {
    // The one-pixel rim contrasts with the point's colour, white around a dark one and black
    // around a light one, so the square stands out from the pattern.
    FillOpaque(canvas, m_rcHit[i], colours[i].GetGray2() <= 128 ? kWhite8 : kBlack8);
    FillOpaque(canvas, Rect(m_rcHit[i]).Deflate(1, 1), colours[i]);
  }

  // The offset box and the offset in it.
  if (const _CTRL_INFO_* box = GetCtrlInfo(kShadowFrameId)) FillOpaque(canvas, box->rect, kBlack8);
  FillOpaque(canvas, m_rcShadowBox, kBoxFrame);
  FillOpaque(canvas, Rect(m_rcShadowBox).Deflate(1, 1), kBlack8);
  // Uses the same centre as ShadowOffsetAt, so the marker appears exactly where the user clicked.
  // An offset of (0, 0) puts it in the middle.
  const Point marker = centre(m_rcShadowBox) + m_ptShadowOffset;
  FillOpaque(canvas, Rect(marker.x - 1, marker.y - 1, 3, 3), kBoxMarker);
  return true;
}

// ---- OK

bool CGraphicBackDlg::BuildDocument(CBVDoc* doc) {
  // The background goes in first and the object after it. AddImageLayer returns 0 on failure and
  // otherwise one more than the layer's index, as the GetLayer call below shows.
  if (doc->AddImageLayer(&m_Background, Str(L"NewGraphicLayer"), -1) == 0) return false;
  CTarnholtImage16 baked;
  const CTarnholtImage16* object = m_pLayer;
  if (m_ShadowImage.m_pBuffer) {
    // With a shadow, object and shadow become one layer covering the union; without one, the layer
    // goes in as it is. The baked image lives in this function, so it has to be added before
    // returning.
    if (!BuildGraphicObjectLayer(&baked, *m_pLayer, m_rcObject, m_ShadowImage, m_rcShadow, m_rcUnion)) return false;
    object = &baked;
  }
  const wxSharedPtr<CBVLayer> current = m_pDoc->GetCurLayer();
  const int at = doc->AddImageLayer(object, current ? current->m_szName : Str(L"matLayer"), -1);
  if (at == 0) return false;
  // Where the preview showed it: a layer larger than the canvas would be centred otherwise,
  // moving the object against its shadow's reach.
  doc->GetLayer(at - 1)->m_ptOffset = m_rcUnion.GetTopLeft();
  // The edit document is about to be filled from this one, so its file name and stamp are carried
  // over.
  std::memcpy(doc->m_szFileName, m_pDoc->m_szFileName, sizeof(doc->m_szFileName));
  doc->m_FileStamp = m_pDoc->m_FileStamp;
  return true;
}

void CGraphicBackDlg::OnOK() {
  if (!UpdateData(true) || !m_pDoc) return;
  // The shadow starts from the background's end: the first call may leave it running.
  FinishRuns();
  FinishRuns();
  // Everything is built in a local document first, so a failure leaves the edit document as it was
  // and the dialog open.
  CBVDoc doc;
  if (!m_bComposed || !BuildDocument(&doc)) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  {
    // The edit document's layers are released: the after view must not show one of them.
    CSpriteLock view(&m_viewAfter);
    m_viewAfter.SetBitmap(&m_imgOrg, Str(L"viewAfter"), false);
  }
  m_pDoc->MoveFrom(&doc);
  // The preview target belonged to the layers just replaced. With the pointer cleared, OnPreview
  // and OnStepEnd do not touch it any more.
  m_pDst = nullptr;
  CFilterDialog::OnOK();
}
