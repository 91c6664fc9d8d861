/*
 * Shows the current picture surrounded by small variants one step away in contrast and exposure or
 * in colour, and lets the user walk towards the best one by clicking. m_dState is the position in
 * the middle and m_dTarget where a click sends it; the render thread moves one to the other,
 * computes the visible cells, draws them from a cache of variants and notes in m_clickMap where
 * they can be clicked. Zooming, panning and the strength slider remake the small source picture,
 * which empties the cache. OnOK applies the position to the full image.
 */
#include "VisualDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Application.h"
#include "BVDoc.h"
#include "ImageSize.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Visual.h"

namespace {

// A move snaps to its target once every step is this near.
constexpr double kMoveSnap = 0.11;
// The way a coordinate goes per rendered frame. A move of one whole step takes seven frames: six
// leave 0.10 to go, which is within kMoveSnap, and the seventh lands on the target.
constexpr double kMoveStep = 0.15;
// Exposure steps reach -4 to 4, colour steps -7 to 7.
constexpr int kExposureReach = 5, kColorReach = 8;
// Half the square root of 3. Together with the horizontal half steps in ColorCells it puts the six
// neighbours of a cell at equal distances around it.
constexpr double kHexY = 0.8660254;
// The panel column at the right and the rows below it.
constexpr int kColumnRight = 160, kColumnWidth = 150;
// The strength's label and slider, clear of the explanation above them.
constexpr int kAmountTop = 380;

}  // namespace

// The grid is made about square by taking half the difference of the dialog's sides off the left
// and the right. A dialog of 800 by 600 loses 100 on either side after the margins, which leaves a
// grid 590 wide and cells of 196.
VISUAL_GRID VisualGrid(Size dialog) {
  Rect r(0, 0, dialog.width, dialog.height);
  DeflateRect(&r, 5, 40, 5, 5);
  const int side = std::abs(dialog.width - dialog.height) / 2;
  DeflateRect(&r, side, 0, side, 0);
  return VISUAL_GRID{r, r.width / 3};
}

Rect CentredSquare(Size image) {
  if (image.height < image.width) return Rect((image.width - image.height) / 2, 0, image.height, image.height);
  return Rect(0, (image.height - image.width) / 2, image.width, image.width);
}

// Fits the crop into a cell less 20 pixels, keeping its proportions. For cells of 196 the longer
// side becomes 176, so a crop of 300 by 200 shrinks to 176 by 117. The lower limits of 1 keep a
// very thin crop from ending with an empty side.
Size SmallImageSize(Size crop, int nCellSize) {
  const unsigned int s = unsigned(std::max(nCellSize - 20, 1));
  const unsigned int w = unsigned(std::max(crop.width, 1)), h = unsigned(std::max(crop.height, 1));
  if (w > h) return Size(int(s), int(std::max(s * h / w, 1u)));
  return Size(int(std::max(s * w / h, 1u)), int(s));
}

// An unchanged result means there is no further step, which ZoomIn tests for. From a whole oblong
// image the first step is the centred square; after that the side shrinks to two thirds while it
// still covers a cell. With cells of 196, a side of 900 goes to 600, 400 and 266 and stays there,
// as 177 would be too small.
Rect ZoomInCrop(Rect crop, Size image, int nCellSize) {
  const Rect whole(0, 0, image.width, image.height);
  if (crop == whole && image.width != image.height) return CentredSquare(image);
  const int side = crop.width * 2 / 3;
  if (side < nCellSize) return crop;
  return Rect(crop.x + (crop.width - side) / 2, crop.y + (crop.height - side) / 2, side, side);
}

Rect ZoomOutCrop(Rect crop, Size image) {
  const Rect whole(0, 0, image.width, image.height);
  if (crop == whole) return crop;
  // While both sides are below nine tenths of the image, the crop grows by half and is centred on
  // the image, so an earlier pan is dropped. In an image of 1000 by 800 a crop of 600 would become
  // 900, is cut to 800, and the next step shows the whole image.
  if (crop.width < int(image.width * 0.9) && crop.height < int(image.height * 0.9)) {
    int side = crop.width * 3 / 2;
    if (side > image.width || side > image.height) side = std::min(image.width, image.height);
    return Rect((image.width - side) / 2, (image.height - side) / 2, side, side);
  }
  return whole;
}

Rect PanCrop(Rect cropDown, Size image, int nCellSize, Point down, Point pt) {
  Rect r = cropDown;
  r.width = std::min(r.width, image.width);
  r.height = std::min(r.height, image.height);
  // Image pixels per pixel of pointer movement. With a crop of 600 shown in cells of 200, dragging
  // 10 to the right moves the crop 30 to the left, so the picture follows the pointer. The offset
  // is applied to the crop as it was at the press, so roundings do not add up during a drag.
  const double f = nCellSize > 0 ? double(r.width) / nCellSize : 0;
  r.x += int((down.x - pt.x) * f);
  r.y += int((down.y - pt.y) * f);
  // std::clamp needs its upper bound to be no less than its lower one; the limits on width and
  // height above make sure of that.
  r.x = std::clamp(r.x, 0, image.width - r.width);
  r.y = std::clamp(r.y, 0, image.height - r.height);
  return r;
}

// Within one step the target itself is returned, so a coordinate cannot overshoot and swing back
// and forth.
double CompareAndSet(double current, double target) {
  if (std::fabs(current - target) <= kMoveStep) return target;
  return current < target ? current + kMoveStep : current - kMoveStep;
}

std::vector<VISUAL_CELL> BriConCells(const double state[5], double dSpread, int nCellSize, Point centre) {
  const double x0 = state[0], y0 = state[1];
  const int r0 = int(state[2]), g0 = int(state[3]), b0 = int(state[4]);
  std::vector<VISUAL_CELL> cells;
  for (int i = int(y0 - 2); i < int(y0 + 3); ++i) {
    if (std::abs(i) >= kExposureReach) continue;
    for (int j = int(x0 - 2); j < int(x0 + 3); ++j) {
      if (std::abs(j) >= kExposureReach) continue;
      const double d = std::sqrt((j - x0) * (j - x0) + (i - y0) * (i - y0));
      int opacity;
      if (d < 1.00001) {
        opacity = 255;
      } else if (d < 1.41) {
        opacity = 220 - int(400 * (d - 1));
      } else {
        continue;
      }
      // While the cells are spread out, those off the centre fade with the square of the spread:
      // at 3, an opacity of 255 drops to 28.
      if (dSpread > 1 && (j != x0 || i != y0)) opacity /= int(dSpread * dSpread);
      if (opacity <= 0) continue;
      VISUAL_CELL cell;
      cell.nKey[0] = j;
      cell.nKey[1] = i;
      const int steps[5] = {j, i, r0, g0, b0};
      std::copy(steps, steps + 5, cell.nSteps);
      // Contrast grows to the right and exposure upwards, hence the minus, as rows count
      // downwards.
      cell.ptCentre = Point(int(centre.x + (j - x0) * nCellSize * dSpread), int(centre.y - (i - y0) * nCellSize * dSpread));
      cell.nOpacity = opacity;
      // The middle cell is the current position, so a click on it would lead nowhere; the 0.2
      // leaves it out.
      cell.bClickable = opacity == 255 && d > 0.2;
      cells.push_back(cell);
    }
  }
  return cells;
}

// Places three colour axes on a plane. A step up in red goes to the upper right, in green to the
// lower right and in blue to the left, 120 degrees apart. Distance is the sum of the three
// differences, so at rest the centre and its six single-step neighbours remain. Between sums of
// 1.01 and 2 a cell fades, for example to 127 at 1.5.
std::vector<VISUAL_CELL> ColorCells(const double state[5], double dColorScale, int nCellSize, Point centre) {
  const int x0 = int(state[0]), y0 = int(state[1]);
  const double r0 = state[2], g0 = state[3], b0 = state[4];
  const double F = dColorScale;
  const int p = int(nCellSize * 1.15);
  std::vector<VISUAL_CELL> cells;
  for (int i = int(r0 - 2); i < int(r0 + 3); ++i) {
    if (std::abs(i) >= kColorReach) continue;
    for (int j = int(g0 - 2); j < int(g0 + 3); ++j) {
      if (std::abs(j) >= kColorReach) continue;
      for (int k = int(b0 - 2); k < int(b0 + 2); ++k) {
        if (std::abs(k) >= kColorReach) continue;
        const double m = std::fabs(r0 - i) + std::fabs(g0 - j) + std::fabs(b0 - k);
        int opacity;
        if (m < 1.01) {
          opacity = 255;
        } else if (m < 2) {
          opacity = int(255 * (2 - m));
        } else {
          continue;
        }
        // With dColorScale below 1 the neighbours are both nearer to the centre and fainter; at 0
        // just the centre is left, which lets the two modes change over there.
        if (F < 1 && (i != r0 || j != g0 || k != b0)) opacity = int(opacity * F);
        if (opacity <= 0) continue;
        VISUAL_CELL cell;
        cell.nKey[0] = i;
        cell.nKey[1] = j;
        cell.nKey[2] = k;
        const int steps[5] = {x0, y0, i, j, k};
        std::copy(steps, steps + 5, cell.nSteps);
        cell.ptCentre = Point(int(centre.x + ((b0 - k) + (i - r0) * 0.5 + (j - g0) * 0.5) * p * F),
                              int(centre.y - ((i - r0) * kHexY - (j - g0) * kHexY) * p * F));
        cell.nOpacity = opacity;
        cell.bClickable = opacity == 255 && m > 0.2;
        cells.push_back(cell);
      }
    }
  }
  return cells;
}

// Uses the same measures as the cells, straight-line for exposure and the sum of differences for
// colour, so the nodes AddToCache drops first are those least likely to be drawn soon.
double NodeDistance(int nKind, const _PIC_NODE_& node, const double state[5]) {
  if (nKind == 0) return std::hypot(node.nKey1 - state[0], node.nKey2 - state[1]);
  return std::fabs(node.nKey1 - state[2]) + std::fabs(node.nKey2 - state[3]) + std::fabs(node.nKey3 - state[4]);
}

// ---- The dialog

CVisualDlg::CVisualDlg() {
  // The dialog covers the page; fading it out would only hide the result.
  m_bFadeOut = false;
}

CVisualDlg::~CVisualDlg() = default;

CTarnholtImage16* CVisualDlg::CurImage() const {
  CTarnholtImage16* image = m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  return image && image->m_pBuffer ? image : nullptr;
}

Size CVisualDlg::ImageSize() const {
  const CTarnholtImage16* image = CurImage();
  return image ? Size(int(image->m_nWidth), int(image->m_nHeight)) : Size();
}

Point CVisualDlg::GridCentre() const {
  return Point(m_rectGrid.x + m_rectGrid.width / 2, m_rectGrid.y + m_rectGrid.height / 2);
}

bool CVisualDlg::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  MovMax(0);
  if (!CurImage()) return false;
  const int W = m_rectInParent.width;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The mode number indexes this list directly, so the first sheet has to supply exactly two
  // pictures before the tool pictures join them.
  if (!m_listIcons.Create(res.GetSkinPath(L"visual.png"), kModeFrame) || m_listIcons.Size() != 2 ||
      !m_listIcons.Create(res.GetResourcePath(L"picviewtool.png"), kToolFrame) ||
      m_listIcons.Size() <= kZoomOutIcon) {
    return false;
  }
  if (!m_panel.Create(this, nullptr, kPanelID, Rect(W - kColumnRight, 40, kColumnWidth, 335), 2)) return false;
  m_rgpChild.push_back(&m_panel);
  struct ITEM {
    unsigned int id;
    Rect rect;
    uint8_t type;
    const wchar_t* text;
    const CTarnholtImage8* icon;
  };
  const int mode = m_nMode;
  const ITEM items[] = {
      {ITEM_EXPOSURE, Rect(0, 0, 145, 35), 2, L"ExposureVisual", nullptr},
      {ITEM_COLOR, Rect(0, 35, 145, 35), 2, L"ColorVisual", nullptr},
      {ITEM_PICTURE, Rect(0, 70, 145, 130), 3, nullptr, m_listIcons[mode]},
      {ITEM_ZOOM_IN, Rect(0, 200, 30, 30), 1, nullptr, m_listIcons[kZoomInIcon]},
      {ITEM_ZOOM_OUT, Rect(30, 200, 30, 30), 1, nullptr, m_listIcons[kZoomOutIcon]},
      {ITEM_RESET, Rect(60, 200, 90, 30), 1, L"dlgReset", nullptr},
      // A click on the explanation resets as well.
      {ITEM_RESET, Rect(0, 240, 150, 90), 3, L"VisualTip", nullptr},
  };
  for (const ITEM& item : items) {
    if (!m_panel.AddItem(item.id, item.rect, item.type, item.text ? Str(item.text) : nullptr, nullptr, item.icon))
      return false;
  }
  // The label and the slider share an id; ProcessMessage therefore recognises the slider by its
  // sender.
  if (!m_textAmount.Create(this, nullptr, kAmountID, Rect(W - kColumnRight, kAmountTop, kColumnWidth, 25), 2,
                           Str(L"dlgAmount"), 0, 0)) {
    return false;
  }
  m_rgpChild.push_back(&m_textAmount);
  if (!m_sliderAmount.Create(this, nullptr, kAmountID, Rect(W - kColumnRight, kAmountTop + 25, kColumnWidth, 25), 2)) return false;
  m_rgpChild.push_back(&m_sliderAmount);
  // The value has to be in place before DecideSize, because PrepareSmallBitmap reads the strength
  // from the slider.
  m_sliderAmount.SetValue(50, true);
  m_panel.SetBackground(0);
  if (m_imgFrame.m_nWidth > 5 && m_imgFrame.m_nHeight > 5) m_panel.SetMinBackgroundLight(m_imgFrame.GetPixel(5, 5).GetGray2());
  m_panel.CheckItem(ITEM_EXPOSURE, mode == 0);
  m_panel.CheckItem(ITEM_COLOR, mode == 1);
  if (CDialogControl* ok = GetDlgItem(kIdOK)) ok->MoveSprite(W - kColumnRight, 450, 145, 25);
  if (CDialogControl* cancel = GetDlgItem(kIdCancel)) cancel->MoveSprite(W - kColumnRight, 480, 145, 25);
  if (!SetBoldTitle(Str(L"VisualChanges"), 0)) return false;
  if (!DecideSize()) return false;
  CSpriteLock lock(this);
  std::fill(std::begin(m_dState), std::end(m_dState), 0.0);
  std::fill(std::begin(m_dTarget), std::end(m_dTarget), 0.0);
  return true;
}

bool CVisualDlg::DecideSize() {
  const VISUAL_GRID grid = VisualGrid(Size(m_rectInParent.width, m_rectInParent.height));
  {
    CSpriteLock lock(this);
    m_rectGrid = grid.rect;
    m_nCellSize = grid.nCellSize;
  }
  // The cell size above must be known by now: PrepareSmallBitmap scales this crop to fit it.
  m_rectCrop = CentredSquare(ImageSize());
  return PrepareSmallBitmap();
}

bool CVisualDlg::PrepareSmallBitmap() {
  const CTarnholtImage16* image = CurImage();
  const Rect crop = m_rectCrop;
  // The rows are copied below without further checks, so a crop reaching outside the image has to
  // be refused here.
  if (!image || crop.width <= 0 || crop.height <= 0 || crop.x < 0 || crop.y < 0 ||
      crop.GetRight() > int(image->m_nWidth) || crop.GetBottom() > int(image->m_nHeight)) {
    return false;
  }
  CTarnholtImage16 part;
  if (!part.Create(uint32_t(crop.width), uint32_t(crop.height))) return false;
  for (int y = 0; y < crop.height; ++y) {
    std::memcpy(part.GetBuffer(0, uint32_t(y)), image->GetBuffer(uint32_t(crop.x), uint32_t(crop.y + y)),
                size_t(crop.width) * sizeof(CPixel16));
  }
  const Size size = SmallImageSize(Size(crop.width, crop.height), m_nCellSize);
  CImageSize resize;
  CTarnholtImage16 small;
  if (!resize.BilinearResize(&part, &small, size.width, size.height)) return false;
  // Copying and scaling are done before the lock is taken, which keeps the render thread from
  // waiting for them. Picture, strength and cache change together under it; otherwise a frame
  // could mix variants of the old picture with the new one.
  CSpriteLock lock(this);
  m_imgSmall.Swap(small);
  m_nStrength = int(m_sliderAmount.GetValue());
  ClearCache();
  SetRedrawFlag();
  return true;
}

void CVisualDlg::ClearCache() {
  // PrepareSmallBitmap and Reset call this with the lock already held, so it relies on the same
  // thread being able to take it twice.
  CSpriteLock lock(this);
  m_cacheExposure.clear();
  m_cacheColor.clear();
}

void CVisualDlg::Free(bool bFlag) {
  ClearCache();
  CAlgorithmDialog::Free(bFlag);
}

// ---- Zoom and mode

void CVisualDlg::ZoomIn() {
  const Rect next = ZoomInCrop(m_rectCrop, ImageSize(), m_nCellSize);
  if (next == m_rectCrop) return;
  m_rectCrop = next;
  // Switches the button off when another two thirds would be smaller than a cell. For cells of 196
  // the limit is 294, so the button goes off at a side of 266.
  if (m_nCellSize * 3 / 2 >= next.width) m_panel.EnableItem(ITEM_ZOOM_IN, false);
  if (PrepareSmallBitmap()) m_panel.EnableItem(ITEM_ZOOM_OUT, true);
}

void CVisualDlg::ZoomOut() {
  const Size image = ImageSize();
  const Rect next = ZoomOutCrop(m_rectCrop, image);
  if (next == m_rectCrop) return;
  m_rectCrop = next;
  if (next == Rect(0, 0, image.width, image.height)) m_panel.EnableItem(ITEM_ZOOM_OUT, false);
  if (PrepareSmallBitmap()) m_panel.EnableItem(ITEM_ZOOM_IN, true);
}

// Starts a change of mode without making it: m_nMode is switched by the render thread half-way
// through the animation, when only the centre cell or widely spread neighbours are visible. The
// start values describe the mode being left, so shrinking begins with the colour cells fully out
// and expanding with the exposure cells close together.
void CVisualDlg::SetMode(int nMode) {
  CSpriteLock lock(this);
  if (nMode == 0) {
    m_dSpread = 3.0;
    m_dColorScale = 1.0;
    m_nAnimation = ANIMATION_SHRINK;
  } else {
    m_dSpread = 1.0;
    m_dColorScale = 0.0;
    m_nAnimation = ANIMATION_EXPAND;
  }
  m_bGridDirty = true;
}

void CVisualDlg::Reset() {
  {
    CSpriteLock lock(this);
    std::fill(std::begin(m_dState), std::end(m_dState), 0.0);
    // A move under way would carry the centre off again.
    std::fill(std::begin(m_dTarget), std::end(m_dTarget), 0.0);
    // A mode animation is left running, since it still has to switch m_nMode and bring the scales
    // to their final values.
    if (m_nAnimation == ANIMATION_MOVE) m_nAnimation = ANIMATION_NONE;
    ClearCache();
  }
  SetRedrawFlag();
  m_nHover = HOVER_NONE;
}

bool CVisualDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The strength is part of the cached variants, so a new value means making them afresh.
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED && pMes->pSender == &m_sliderAmount) PrepareSmallBitmap();
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->pSender == &m_panel) {
    switch (pMes->wParam) {
      case ITEM_EXPOSURE:
        if (m_nMode != 0) SetMode(0);
        break;
      case ITEM_COLOR:
        if (m_nMode != 1) SetMode(1);
        break;
      case ITEM_ZOOM_IN: ZoomIn(); break;
      case ITEM_ZOOM_OUT: ZoomOut(); break;
      case ITEM_RESET: Reset(); break;
      default: break;
    }
  }
  if (pMes && pMes->nMsg == SPM_VISUAL_SYNC) {
    // The mode is read once, as the render thread may change it between the calls; the two ticks
    // and the picture then agree.
    const int mode = m_nMode;
    m_panel.CheckItem(ITEM_EXPOSURE, mode == 0);
    m_panel.CheckItem(ITEM_COLOR, mode == 1);
    m_panel.SetItemIcon(ITEM_PICTURE, m_listIcons[mode]);
  }
  return CAlgorithmDialog::ProcessMessage(pMes);
}

// ---- Animations (render thread, under the sprite lock)

void CVisualDlg::ProcessMoveAnimation() {
  // Taken inside the sprite lock, as in OnClickSample; taking the two in the opposite order
  // anywhere could deadlock the threads.
  wxCriticalSectionLocker lock(m_csGrid);
  bool bNear = true;
  // The snap waits until all five coordinates are near. It sets exact whole numbers, on which the
  // comparisons with the centre in BriConCells and ColorCells depend, as repeated steps of 0.15
  // would leave rounding errors.
  for (int i = 0; i < 5; ++i) bNear = bNear && std::fabs(m_dState[i] - m_dTarget[i]) <= kMoveSnap;
  for (int i = 0; i < 5; ++i) m_dState[i] = bNear ? m_dTarget[i] : CompareAndSet(m_dState[i], m_dTarget[i]);
  if (bNear) m_nAnimation = ANIMATION_NONE;
  m_bGridDirty = true;
}

void CVisualDlg::ProcessShrinkAnimation() {
  // Folds the colour cells into the centre in five frames, from 1 to 0 by 0.2. The test against
  // 0.05 absorbs the rounding left by these subtractions.
  if (m_dColorScale > 0.05) {
    m_dColorScale = std::max(m_dColorScale - 0.2, 0.0);
  } else {
    if (m_nMode != 0) {
      m_nMode = 0;
      // The keys of a node cover just the coordinates of its own mode. The other mode may have
      // changed the rest, so nodes kept from an earlier visit could show the wrong variant.
      ClearCache();
    }
    PostMessage(SPM_VISUAL_SYNC, 0, 0, this);
    // Halves the way to 1 in each frame: 3, 2, 1.5, 1.25, 1.125, and then 1.0625, which is below
    // 1.1 and ends the animation at exactly 1.
    if (m_dSpread > 1) m_dSpread = (m_dSpread + 1) / 2;
    if (m_dSpread < 1.1) {
      m_dSpread = 1;
      m_nAnimation = ANIMATION_NONE;
    }
  }
  m_bGridDirty = true;
}

void CVisualDlg::ProcessExpandAnimation() {
  // Growing by 1.3 a frame takes the spread from 1 to about 3.71 in five frames. After that the
  // mode changes and the colour cells move out in five steps of 0.2.
  if (m_dSpread < 3) {
    m_dSpread *= 1.3;
  } else {
    if (m_nMode != 1) {
      m_nMode = 1;
      ClearCache();
    }
    PostMessage(SPM_VISUAL_SYNC, 0, 0, this);
    if (m_dColorScale < 1) m_dColorScale += 0.2;
    if (m_dColorScale >= 1) {
      m_dColorScale = 1;
      m_nAnimation = ANIMATION_NONE;
    }
  }
  m_bGridDirty = true;
}

// ---- Drawing (render thread)

bool CVisualDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CAlgorithmDialog::RenderBaseLayer(tick);
  // The animation advances by one step per call and marks the grid as dirty, so the frame below
  // already shows the new position even if the base had nothing to draw.
  switch (m_nAnimation) {
    case ANIMATION_EXPAND: ProcessExpandAnimation(); break;
    case ANIMATION_SHRINK: ProcessShrinkAnimation(); break;
    case ANIMATION_MOVE: ProcessMoveAnimation(); break;
    default: break;
  }
  if ((!bDrawn && !m_bGridDirty) || !m_BmpBase.m_pBuffer) return bDrawn;
  g_App.m_ImageRes.FillSolidRect(&m_BmpBase, m_rectGrid, CPixel8(0, 0, 0, 255), 255);
  {
    // The user-interface thread searches the click map in ClickAt; the lock keeps it from seeing a
    // half-filled one.
    wxCriticalSectionLocker lock(m_csGrid);
    m_clickMap.clear();
    if (m_nMode == 0) {
      DrawBriConMode();
    } else {
      DrawColorMode();
    }
  }
  UpdateRectangle(m_rectGrid, true);
  m_bGridDirty = false;
  return true;
}

void CVisualDlg::DrawBriConMode() { DrawCells(0, BriConCells(m_dState, m_dSpread, m_nCellSize, GridCentre())); }

void CVisualDlg::DrawColorMode() { DrawCells(1, ColorCells(m_dState, m_dColorScale, m_nCellSize, GridCentre())); }

void CVisualDlg::DrawCells(int nKind, const std::vector<VISUAL_CELL>& cells) {
  for (const VISUAL_CELL& cell : cells) {
    _PIC_NODE_* node = FindInCache(nKind, cell.nKey[0], cell.nKey[1], cell.nKey[2]);
    if (!node) {
      std::unique_ptr<_PIC_NODE_> made =
          PrepareNode(nKind, cell.nSteps[0], cell.nSteps[1], cell.nSteps[2], cell.nSteps[3], cell.nSteps[4]);
      // Without memory the variant is left out of this frame and tried again in the next.
      if (!made) continue;
      // The raw pointer stays good after the move, because the node itself does not change its
      // place and AddToCache makes room before it adds, so the new node is not the one dropped.
      node = made.get();
      AddToCache(nKind, std::move(made));
    }
    const int w = int(node->img.m_nWidth), h = int(node->img.m_nHeight);
    const Rect rect(cell.ptCentre.x - w / 2, cell.ptCentre.y - h / 2, w, h);
    if (cell.bClickable) {
      m_clickMap.push_back(
          _CLICK_MAP_{cell.nSteps[0], cell.nSteps[1], cell.nSteps[2], cell.nSteps[3], cell.nSteps[4], rect});
    }
    g_App.m_ImageRes.BlendImage(&m_BmpBase, &node->img, rect.x, rect.y, false, m_rectGrid,
                                cell.nOpacity == 255 ? 256 : cell.nOpacity);
  }
}

_PIC_NODE_* CVisualDlg::FindInCache(int nKind, int nKey1, int nKey2, int nKey3) {
  const NODES& cache = nKind ? m_cacheColor : m_cacheExposure;
  for (const auto& node : cache) {
    if (node->nKey1 == nKey1 && node->nKey2 == nKey2 && node->nKey3 == nKey3) return node.get();
  }
  return nullptr;
}

std::unique_ptr<_PIC_NODE_> CVisualDlg::PrepareNode(int nKind, int x, int y, int a, int b, int c) {
  CVisual visual;
  CVisual::_PARAM_& p = visual.m_Param;
  p.m_nContrast = x;
  p.m_nBrightness = y;
  p.m_nRed = a;
  p.m_nGreen = b;
  p.m_nBlue = c;
  CTarnholtImage16 variant;
  if (!visual.GetChangedImage(&m_imgSmall, &variant, m_nStrength)) return nullptr;
  std::unique_ptr<_PIC_NODE_> node(new (std::nothrow) _PIC_NODE_);
  if (!node || !variant.To8Bit(&node->img, 1)) return nullptr;
  // The keys are the two or three coordinates that vary in this mode; FindInCache compares the
  // same ones, with 0 as the third key for exposure.
  node->nKey1 = nKind ? a : x;
  node->nKey2 = nKind ? b : y;
  node->nKey3 = nKind ? c : 0;
  return node;
}

void CVisualDlg::AddToCache(int nKind, std::unique_ptr<_PIC_NODE_> pNode) {
  NODES& cache = nKind ? m_cacheColor : m_cacheExposure;
  // Room is made first, by dropping the nodes farthest from the current position. The test for an
  // empty cache keeps max_element from returning end, which must not be erased.
  while (!cache.empty() && cache.size() >= kCacheLimit) {
    const auto farthest = std::max_element(cache.begin(), cache.end(), [&](const auto& l, const auto& r) {
      return NodeDistance(nKind, *l, m_dState) < NodeDistance(nKind, *r, m_dState);
    });
    cache.erase(farthest);
  }
  cache.push_back(std::move(pNode));
}

// ---- The pointer

int CVisualDlg::ClickAt(Point pt) {
  // The index returned refers to the map of the latest frame, and the next frame rebuilds it.
  // OnClickSample therefore checks the range again.
  wxCriticalSectionLocker lock(m_csGrid);
  for (size_t i = 0; i < m_clickMap.size(); ++i) {
    if (m_clickMap[i].rcCell.Contains(pt)) return int(i);
  }
  return HOVER_NONE;
}

void CVisualDlg::OnClickSample(int nIndex) {
  CSpriteLock lock(this);
  wxCriticalSectionLocker grid(m_csGrid);
  if (nIndex < 0 || size_t(nIndex) >= m_clickMap.size()) return;
  const _CLICK_MAP_& entry = m_clickMap[size_t(nIndex)];
  // The order must match m_dState: contrast, exposure, red, green, blue. The click sets just the
  // target; the render thread does the moving.
  const int32_t steps[5] = {entry.nContrast, entry.nExposure, entry.nRed, entry.nGreen, entry.nBlue};
  std::copy(steps, steps + 5, m_dTarget);
  m_nAnimation = ANIMATION_MOVE;
  m_bGridDirty = true;
}

void CVisualDlg::OnMouseMove(Point pt, MouseEvent& event) {
  const Size image = ImageSize();
  if (m_bDragging) {
    const Rect r = PanCrop(m_rectCropDown, image, m_nCellSize, m_ptDown, pt);
    // Remaking the small picture also empties the cache, so it is done only when the crop has
    // really changed, not while the pointer pushes against the image's edge.
    if (r != m_rectCrop) {
      m_rectCrop = r;
      PrepareSmallBitmap();
    }
    return;
  }
  if (!InGrid(pt)) {
    CAlgorithmDialog::OnMouseMove(pt, event);
    return;
  }
  m_nHover = ClickAt(pt);
  CursorKind kind = CursorKind::Hand;
  if (m_nHover == HOVER_NONE) {
    // There is something to pan as soon as the crop is smaller than the image in one direction;
    // then the space between the clickable cells starts a drag.
    const bool bPannable = m_rectCrop.width < image.width || m_rectCrop.height < image.height;
    kind = bPannable ? CursorKind::HandMove : CursorKind::Arrow;
    if (bPannable) m_nHover = HOVER_DRAG;
  }
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(kind);
}

bool CVisualDlg::OnSetCursor(Point pt) {
  // OnMouseMove has already chosen the cursor inside the grid, so the base is not asked there.
  if (InGrid(pt)) return true;
  return CAlgorithmDialog::OnSetCursor(pt);
}

void CVisualDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  if (!InGrid(pt)) {
    CAlgorithmDialog::OnLButtonDown(pt, event);
    return;
  }
  if (m_bDragging) return;
  // Kept for presses that start no drag too, because OnLButtonUp measures from it whether the
  // pointer stayed put.
  m_ptDown = pt;
  if (m_nHover == HOVER_DRAG) {
    m_bDragging = true;
    m_rectCropDown = m_rectCrop;
    SetMouseCapture();
  }
}

void CVisualDlg::OnLButtonUp(Point pt, MouseEvent& event) {
  if (m_bDragging) {
    ReleaseMouseCapture();
    m_bDragging = false;
    return;
  }
  // A click counts if the pointer moved less than 5 pixels each way and no animation runs, as the
  // cells would be shifting under it.
  if (InGrid(pt) && std::abs(pt.x - m_ptDown.x) < 5 && std::abs(pt.y - m_ptDown.y) < 5 &&
      m_nAnimation == ANIMATION_NONE) {
    // Reset clears the hover without a mouse move, so the cell under the pointer may have to be
    // looked up now.
    if (m_nHover < 0) m_nHover = ClickAt(pt);
    if (m_nHover >= 0) {
      OnClickSample(m_nHover);
      return;
    }
  }
  CAlgorithmDialog::OnLButtonUp(pt, event);
}

void CVisualDlg::OnLossMouseCapture() {
  m_bDragging = false;
  CAlgorithmDialog::OnLossMouseCapture();
}

void CVisualDlg::OnMouseWheel(Point pt, short delta) {
  // One event is one zoom step, whatever the size of delta; just its sign matters.
  if (InGrid(pt) && delta > 0) ZoomIn();
  if (InGrid(pt) && delta < 0) ZoomOut();
  CAlgorithmDialog::OnMouseWheel(pt, delta);
}

void CVisualDlg::OnTrackZoom(Point pt, double magnification) {
  if (InGrid(pt) && magnification > 0) ZoomIn();
  if (InGrid(pt) && magnification < 0) ZoomOut();
  CAlgorithmDialog::OnTrackZoom(pt, magnification);
}

// ---- OK

void CVisualDlg::OnOK() {
  CVisual visual;
  {
    // The render thread may be moving the position, so the five values are copied under the lock,
    // which is released before the long computation.
    CSpriteLock lock(this);
    CVisual::_PARAM_& p = visual.m_Param;
    p.m_nContrast = int(m_dState[0]);
    p.m_nBrightness = int(m_dState[1]);
    p.m_nRed = int(m_dState[2]);
    p.m_nGreen = int(m_dState[3]);
    p.m_nBlue = int(m_dState[4]);
  }
  bool bDone = false;
  {
    CWaitCursor busy(m_pTopWnd);
    CTarnholtImage16* image = CurImage();
    CTarnholtImage16 result;
    // The small variants are previews; the full image is computed here from the same position with
    // the slider's present strength.
    if (image && visual.GetChangedImage(image, &result, int(m_sliderAmount.GetValue()))) {
      // The locks are taken after the computation and cover just the swap, so drawing and the
      // document are held up briefly.
      CRenderLock render(GetTopWnd());
      wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
      // The result moves in without a second copy that could fail half-way.
      image->Swap(result);
      bDone = true;
    }
  }
  if (bDone) {
    m_pDoc->SetContentChangedFlag();
    // The step is recorded without parameters, unlike those of the threshold and toning dialogs,
    // which carry a record.
    if (m_bRecordHistory && m_pHistory) m_pHistory->Backup(255, -1, Str(L"VisualChanges"), false, 0, nullptr, 0);
  } else {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
  }
  // Runs after a failure too; the image has not been swapped then and neither the changed flag nor
  // the history was touched.
  CAlgorithmDialog::OnOK();
}
