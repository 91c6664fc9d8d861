/*
 * Shrinks the current layer's image by content-aware scaling, with a preview and an optional
 * protection mask. The free functions at the top convert between source pixels, the picture as
 * drawn and the drag handle. A new mask leads through OnMaskChange to Analyse; its good end in
 * OnStepEnd calls OnSizeChange, which turns the handle into m_sizeTarget and asks for a preview.
 * OnOK finishes the runs and copies m_imgResult into the layer. Runs read m_param and the mask, so
 * a run is stopped or waited for before either changes; the handle and m_bmpResult are shared with
 * the painting under the sprite lock.
 */
#include "ContentResizeDlg.h"

#include <algorithm>
#include <cstdint>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "FilterDialog.h"
#include "ImageSize.h"
#include "MainWindowServices.h"
#include "PictureFit.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"
#include "SButton.h"

namespace {

constexpr int kViewMargin = 10;
constexpr CPixel8 kFrameGrey(230, 230, 230, 255);

// The smallest distance from the picture's left (or top) edge at which a source side of src
// pixels shown over side pixels still gives a target of one pixel.
int MinHandleOffset(int src, int side) {
  if (src <= 0) return side;
  // Solves TargetSide's rounding for a result of 1 and rounds the offset up. With src 100 over
  // side 400 this is (400 - 200 + 99) / 100 = 2: offset 2 gives (200 + 200) / 400 = 1, while
  // offset 1 would give 0.
  return int((int64_t(side) - side / 2 + src - 1) / src);
}

// Scales the offset to source pixels, rounding to nearest: src 4000, offset 300 and side 400 give
// 3000. A picture side of zero has no scale to divide by, so the source side comes back unchanged.
int TargetSide(int src, int offset, int side) {
  if (side <= 0) return src;
  const int64_t v = (int64_t(src) * offset + side / 2) / side;
  // The upper bound is at least 1, so the clamp range stays valid even for an empty source.
  return int(std::clamp<int64_t>(v, 1, std::max(src, 1)));
}

}  // namespace

std::vector<LOCK_RATIO> PresetsForCanvas(const std::vector<LOCK_RATIO>& presets, Size canvas) {
  std::vector<LOCK_RATIO> out;
  for (const LOCK_RATIO& preset : presets) {
    // Both comparisons let equal sides through. A 1500 x 1000 canvas keeps 4:3 and 1:1 and drops
    // 3:4.
    const bool bFits = canvas.width > canvas.height   ? preset.nWidth >= preset.nHeight
                       : canvas.width < canvas.height ? preset.nHeight >= preset.nWidth
                                                      : true;
    if (bFits) out.push_back(preset);
  }
  return out;
}

Rect ScaledPicture(Rect org, Size result) {
  Rect pic = org;
  if (result.width <= 0 || result.height <= 0) return pic;
  const int64_t w = result.width, h = result.height;
  // Compares the two aspect ratios by cross-multiplying, in 64 bits, so no fraction is lost. For
  // org 400 x 300, a 4000 x 2000 result is flatter and gets height 400 * 2000 / 4000 = 200; a 2000
  // x 3000 one is narrower and gets width 300 * 2000 / 3000 = 200.
  if (h * org.width < w * org.height) {
    pic.height = int(org.width * h / w);
  } else {
    pic.width = int(org.height * w / h);
  }
  return pic;
}

Size HandleTarget(Size source, Rect org, Point handle) {
  return Size(TargetSide(source.width, handle.x - org.x, org.width),
              TargetSide(source.height, handle.y - org.y, org.height));
}

Point RatioHandle(Rect org, Size ratio) {
  // Without a usable ratio the handle goes to the far corner, which stands for the full size.
  if (ratio.width <= 0 || ratio.height <= 0) return Point(org.GetRight(), org.GetBottom());
  const int64_t rw = ratio.width, rh = ratio.height;
  // For org 400 x 300 at the origin, ratio 1:1 is narrower than the picture and gives x = 300 on
  // the bottom edge. Ratio 16:9 is wider and gives y = 400 * 9 / 16 = 225 on the right edge.
  if (org.height * rw < org.width * rh) return Point(int(org.x + org.height * rw / rh), org.GetBottom());
  return Point(org.GetRight(), int(org.y + org.width * rh / rw));
}

Point DraggedHandle(Rect org, Point pt, Size source) {
  Point handle;
  // A point beyond an edge has a negative distance and so counts as nearer to it. For a 400 x 300
  // picture at the origin, (250, 280) is 20 from the bottom and 150 from the right, so the handle
  // becomes (250, 300).
  if (org.GetBottom() - pt.y < org.GetRight() - pt.x) {
    handle = Point(pt.x, org.GetBottom());
  } else {
    handle = Point(org.GetRight(), pt.y);
  }
  // The minimum offset is capped at the picture's own side, so a tiny picture can't push the limit
  // outside itself.
  const int left = org.x + std::min(org.width, MinHandleOffset(source.width, org.width));
  const int top = org.y + std::min(org.height, MinHandleOffset(source.height, org.height));
  // std::clamp needs its low bound not above its high one, hence the max on the right and bottom
  // limits.
  handle.x = std::clamp(handle.x, left, std::max(left, org.GetRight()));
  handle.y = std::clamp(handle.y, top, std::max(top, org.GetBottom()));
  return handle;
}

// ---- The dialog

CContentResizeDlg::CContentResizeDlg() {
  // The dialog covers the page; fading it out would only hide the result.
  m_bFadeOut = false;
}

CContentResizeDlg::~CContentResizeDlg() = default;

bool CContentResizeDlg::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  if (!m_pDoc || !GetCtrlInfo(kLineID)) return false;
  MovMax(50);
  PreparePreset();
  if (!m_menu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  if (!m_bmpCorner.LoadFile(g_App.m_ImageRes.GetSkinPath(L"corner.png"))) return false;
  m_pSrcImage = m_pDoc->GetCurImage();
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer) return false;
  // The label stays hidden until Analyse shows it.
  if (CDialogControl* label = GetDlgItem(kAnalysingID)) label->ShowSprite(false);
  // The target starts at the source size, so OK without any change takes the cancel path.
  m_sizeTarget = Size(int(m_pSrcImage->m_nWidth), int(m_pSrcImage->m_nHeight));
  for (unsigned int id : {kAreaID, kPresetID})
    if (auto* button = dynamic_cast<CSButton*>(GetDlgItem(id))) button->SetComboMode();
  // The photo shows unchanged while the analysis runs, so the dialog never opens empty.
  {
    CSpriteLock lock(this);
    if (m_pSrcImage->To8Bit(&m_bmpResult, 1)) PlacePicture();
  }
  // Comes last because it needs the source image, and because the first picture should already be
  // placed when the run ends.
  Analyse();
  return true;
}

// The saved selections keep the canvas size they were saved on; the current one is always the
// canvas's. Caller holds the document's lock.
bool CContentResizeDlg::FitSelectionToCanvas() {
  CChannel8& selection = m_pDoc->m_Selection;
  const Size canvas = m_pDoc->m_sizeCavas;
  // A selection without a buffer is no selection and needs no fitting, so it counts as success.
  if (!selection.m_pBuffer || (selection.m_nWidth == uint32_t(canvas.width) && selection.m_nHeight == uint32_t(canvas.height)))
    return true;
  CChannel8 fitted;
  // The stretched copy is built in a channel of its own and swapped in only on success.
  if (!CImageSize::ResizeChannel(&selection, &fitted, canvas.width, canvas.height)) return false;
  selection.Swap(fitted);
  return true;
}

void CContentResizeDlg::PlacePicture() {
  // m_nRX is -1 until the first picture is placed. Later calls return here, so smaller results are
  // still drawn against the same unscaled rectangle and the user's handle is not reset.
  if (m_nRX != -1 || !m_bmpResult.m_pBuffer) return;
  Rect area = m_rectView;
  area.Deflate(kViewMargin, kViewMargin);
  m_rectPic = m_rectPicOrg = FitPicture(area, Size(int(m_bmpResult.m_nWidth), int(m_bmpResult.m_nHeight)));
  m_nRX = m_rectPicOrg.GetRight();
  m_nRY = m_rectPicOrg.GetBottom();
}

void CContentResizeDlg::StopRun() {
  CAlgorithmThread* thread = g_AThread;
  if (!thread || !thread->IsBusy()) return;
  thread->Abort();
  // The wait matters as much as the abort: callers free or replace the mask and rewrite m_param
  // right after this returns.
  thread->WaitWhileBusy();
}

void CContentResizeDlg::PreparePreset() {
  m_presets.clear();
  // A damaged file offers no presets; "custom" stays.
  if (!m_presetFile.Load(kLockRatioFile)) return;
  // The menu commands are indexes into this filtered list, so it must not change between building
  // the preset menu and handling its command.
  m_presets = PresetsForCanvas(m_presetFile.m_rgItems, m_pDoc->m_sizeCavas);
}

void CContentResizeDlg::MoveSprite(const Rect& rect) {
  CDialogControl* line = GetDlgItem(kLineID);
  // Copied before the base class lays out, so that the numbers below are the line's position from
  // before that call.
  const Rect L = line ? line->m_rectInParent : Rect();
  CAlgorithmDialog::MoveSprite(rect);
  if (!line) return;
  const int cx = rect.width, cy = rect.height;
  // The two buttons share the strip left of the line. With L.x = 200, OK covers 1 to 99 and Cancel
  // 100 to 198.
  const int half = L.x / 2;
  if (CDialogControl* ok = GetDlgItem(kIdOK)) ok->MoveSprite(1, cy - 25, half - 2, 25);
  if (CDialogControl* cancel = GetDlgItem(kIdCancel)) cancel->MoveSprite(half, cy - 25, half - 2, 25);
  m_btnClose.MoveSprite(7, 1, 31, 31);
  line->MoveSprite(L.x, L.y, L.width, cy - 40 - L.y);
  if (CDialogControl* label = GetDlgItem(kAnalysingID)) label->MoveSprite(10, cy - 90, L.x - 20, 20);
  m_rectProgress = Rect(10, cy - 60, L.x - 30, 15);
  // The painting reads m_rectView, so it changes under the lock. The area ends 10 pixels short of
  // the dialog's right and bottom edges.
  CSpriteLock lock(this);
  m_rectView = Rect(L.GetRight() + 10, 40, cx - L.GetRight() - 20, cy - 50);
}

// ---- Runs

void CContentResizeDlg::Analyse() {
  CAlgorithmThread* thread = g_AThread;
  if (!thread) return;
  // Set before the running job is stopped, so that the end of an aborted preview is recognised in
  // OnStepEnd and dropped.
  m_bAnalysing = true;
  // Counts starts against ends heard. If the mask changes twice in a row the count is 2; the first
  // end lowers it to 1 and is ignored, the second brings it to 0 and is acted on.
  ++m_nPendingAnalyses;
  m_bResultValid = false;
  StopRun();
  // The analysis end starts the preview any pending restart stood for.
  m_bRestart = false;
  if (CDialogControl* label = GetDlgItem(kAnalysingID)) label->ShowSprite(true);
  EnableControl(kPresetID, false);
  EnableControl(kAreaID, false);
  // The record may be rewritten only now, after StopRun, because the job reads it while it runs.
  // nx and ny carry a size for previews alone and are zeroed here.
  m_param.bAnalyse = 1;
  m_param.pProtection = m_pMask;
  m_param.nx = m_param.ny = 0;
  thread->SetCallSprite(this, m_nMemID);
  StartAlgorithm(m_pRun, m_pSrcImage, &m_imgResult, &m_param, kAnalyseRequest);
}

void CContentResizeDlg::OnPreview() {
  // A run queued before may still be reading the record.
  if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
  m_param.bAnalyse = 0;
  m_param.pProtection = m_pMask;
  m_param.nx = m_sizeTarget.width;
  m_param.ny = m_sizeTarget.height;
  // The run is about to overwrite m_imgResult, so OK may not use it until OnStepEnd reports a good
  // end.
  m_bResultValid = false;
  StartAlgorithm(m_pRun, m_pSrcImage, &m_imgResult, &m_param, kPreviewRequest);
}

void CContentResizeDlg::OnStepEnd(int nRequestID, int nResult) {
  if (nRequestID == kAnalyseRequest) {
    // One asked for later replaced this one, aborted or not.
    if (m_nPendingAnalyses > 0 && --m_nPendingAnalyses > 0) return;
    m_bAnalysing = false;
    if (CDialogControl* label = GetDlgItem(kAnalysingID)) label->ShowSprite(false);
    // The buttons come back after a failed analysis too, so that another mask can be tried.
    EnableControl(kPresetID, true);
    EnableControl(kAreaID, true);
  } else if (m_bAnalysing) {
    // A preview from before the analysis, perhaps aborted by it: of the old protection.
    return;
  } else {
    CSpriteLock lock(this);
    // Only a result of 1 counts as success; anything else keeps OnOK from applying m_imgResult.
    m_bResultValid = nResult == 1;
    if (m_imgResult.To8Bit(&m_bmpResult, 1)) PlacePicture();
  }
  SetRedrawFlag();
  CAlgorithmDialog::OnStepEnd(nRequestID, nResult);
  // Every good analysis previews at once, so that no result of the old protection stays.
  if (nRequestID == kAnalyseRequest && nResult == 1 && !m_bAnalysing) OnSizeChange();
}

void CContentResizeDlg::OnSizeChange() {
  const Size source(int(m_pSrcImage->m_nWidth), int(m_pSrcImage->m_nHeight));
  Size target = source;
  {
    CSpriteLock lock(this);
    // Until a picture is placed there is no handle to read, and the target stays the source size.
    if (m_nRX != -1 && m_bmpResult.m_pBuffer) target = HandleTarget(source, m_rectPicOrg, Point(m_nRX, m_nRY));
  }
  // The record itself is written only when the next run starts: the running one reads it.
  m_sizeTarget = target;
  Preview();
}

void CContentResizeDlg::OnRatioChange() {
  {
    CSpriteLock lock(this);
    if (m_nRX == -1) return;
    // The ratio reaches the target by way of whole screen pixels. For a 4000 x 3000 source drawn
    // at 400 x 300, ratio 5:7 puts the handle at 300 * 5 / 7 = 214, and HandleTarget makes that
    // 2140 x 3000.
    const Point handle = RatioHandle(m_rectPicOrg, m_sizeRatio);
    m_nRX = handle.x;
    m_nRY = handle.y;
  }
  SetRedrawFlag();
  OnSizeChange();
}

// Callers stop the run and set m_pMask first. The handle is left where it is, so the preview after
// the analysis keeps the size the user had chosen.
void CContentResizeDlg::OnMaskChange() {
  if (auto* button = dynamic_cast<CSButton*>(GetDlgItem(kPresetID))) button->SetText(Str(L"dlgCustom"));
  SetRedrawFlag();
  Analyse();
}

// ---- Menus

void CContentResizeDlg::OnAreaSelect() {
  // With neither a current nor a saved selection there is nothing to protect, so a notice replaces
  // the menu.
  if (!m_pDoc->GetCurSelection() && m_pDoc->m_rgpSelMasks.empty()) {
    ShowOkBox(Str(L"nomasktoselect"), MessageIcon::Notice);
    return;
  }
  PrepareMaskMenu(&m_menu, MaskMenuTick(m_pMask, m_nMaskIndex, m_pDoc), m_pDoc);
  const CDialogControl* button = GetDlgItem(kAreaID);
  if (!button || !m_pTopWnd) return;
  const Rect& r = button->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menu, ClientToTop(Point(r.GetRight(), r.y)), true, true, this);
}

void CContentResizeDlg::OnPresetRatio() {
  // Both buttons fill the same m_menu, so the items of the last popup are cleared first.
  m_menu.Free(false);
  m_menu.AddMenuItem(nullptr, kCustomCommand, Str(L"dlgCustom"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  if (!m_presets.empty()) m_menu.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
  for (size_t i = 0; i < m_presets.size(); ++i)
    m_menu.AddMenuItem(nullptr, kPresetFirst + unsigned(i), m_presets[i].szName, nullptr, nullptr, nullptr,
                       wxITEM_NORMAL);
  const CDialogControl* button = GetDlgItem(kPresetID);
  if (!button || !m_pTopWnd) return;
  const Rect& r = button->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menu, ClientToTop(Point(r.GetRight(), r.y)), true, true, this);
}

bool CContentResizeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED) {
    if (pMes->wParam == kPresetID) OnPresetRatio();
    if (pMes->wParam == kAreaID) OnAreaSelect();
  } else if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_menu) {
    auto* preset = dynamic_cast<CSButton*>(GetDlgItem(kPresetID));
    auto* area = dynamic_cast<CSButton*>(GetDlgItem(kAreaID));
    const unsigned int id = unsigned(pMes->wParam);
    if (id == kCustomCommand) {
      if (preset) preset->SetText(Str(L"dlgCustom"));
    } else if (id >= kPresetFirst && id - kPresetFirst < m_presets.size()) {
      const LOCK_RATIO& chosen = m_presets[id - kPresetFirst];
      m_sizeRatio = Size(int(chosen.nWidth), int(chosen.nHeight));
      OnRatioChange();
      // Follows OnRatioChange, so the button names the preset once the handle has been moved to
      // it.
      if (preset) preset->SetText(chosen.szName);
    } else if (id == CFilterDialog::kMaskWhole) {
      // Choosing no mask when none is set does nothing, which spares a needless analysis.
      if (m_pMask) {
        // The running analysis reads the mask.
        StopRun();
        m_pMask = nullptr;
        m_chnMask.Free();
        m_nMaskIndex = -1;
        if (area) area->SetText(Str(L"dlgNone"));
        OnMaskChange();
      }
    } else if (id == CFilterDialog::kMaskSelection) {
      if (CChannel8* selection = m_pDoc->GetCurSelection()) {
        // Stopped before m_chnMask is freed, since the job may be reading it. From here m_pMask
        // points into the document, not at a copy.
        StopRun();
        m_pMask = selection;
        m_chnMask.Free();
        m_nMaskIndex = -1;
        if (area) area->SetText(Str(L"menuMaskSelCur"));
        OnMaskChange();
      }
    } else if (id >= CFilterDialog::kMaskSavedFirst && id <= CFilterDialog::kMaskSavedLast) {
      const size_t i = id - CFilterDialog::kMaskSavedFirst;
      SEL_MASK* saved = i < m_pDoc->m_rgpSelMasks.size() ? m_pDoc->m_rgpSelMasks[i].get() : nullptr;
      const Size canvas = m_pDoc->m_sizeCavas;
      if (saved) StopRun();
      // The saved selection is unpacked at canvas size into the dialog's own channel. The mask
      // pointer, the index and the button text follow only if that succeeds.
      if (saved && RecoverFromMaskList(&m_chnMask, canvas.width, canvas.height, saved)) {
        m_pMask = &m_chnMask;
        m_nMaskIndex = int(i);
        if (area) area->SetText(saved->m_szName);
        OnMaskChange();
      }
    }
  }
  return CAlgorithmDialog::ProcessMessage(pMes);
}

// ---- Painting

bool CContentResizeDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CAlgorithmDialog::RenderBaseLayer(tick);
  if (!bDrawn) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The area is blacked first, because a narrower result leaves pixels of the previous picture
  // uncovered.
  res.FillSolidRect(&m_BmpBase, m_rectView, CPixel8(0, 0, 0, 255), 255);
  DrawResult();
  return true;
}

void CContentResizeDlg::DrawResult() {
  if (!m_bmpResult.m_pBuffer || m_nRX == -1) return;
  const Size result(int(m_bmpResult.m_nWidth), int(m_bmpResult.m_nHeight));
  m_rectPic = ScaledPicture(m_rectPicOrg, result);
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8 shown;
  // The integer division in ScaledPicture can round a side to 0: a 1 x 3000 result in a 300 pixel
  // high picture gives 300 * 1 / 3000 = 0. The frames and the handle are still drawn then.
  if (m_rectPic.width > 0 && m_rectPic.height > 0 &&
      FastSubSampleResize(&m_bmpResult, &shown, m_rectPic.width, m_rectPic.height, 2, Rect())) {
    res.BlendImage(&m_BmpBase, &shown, m_rectPic.x, m_rectPic.y, false);
  }
  Rect outer = m_rectPicOrg;
  outer.Inflate(5, 5);
  res.RectangleFrame(&m_BmpBase, outer, kFrameGrey, 5, 1, 255);
  // This frame shows the size asked for, from the picture's origin to the handle, while the
  // picture shows the last result. The two differ during a drag and until the preview ends.
  Rect target(m_rectPicOrg.x, m_rectPicOrg.y, m_nRX - m_rectPicOrg.x, m_nRY - m_rectPicOrg.y);
  res.RectangleFrame(&m_BmpBase, target, kFrameGrey, 10, 0, 255);
  target.Deflate(1, 1);
  res.RectangleFrame(&m_BmpBase, target, CPixel8(0, 0, 0, 255), 5, 0, 255);
  // The corner image ends at the handle point, in the same square that OnHandle tests.
  res.BlendImage(&m_BmpBase, &m_bmpCorner, m_nRX - kHandleSide, m_nRY - kHandleSide, false);
}

// ---- The handle

bool CContentResizeDlg::OnHandle(Point pt) const {
  return m_nRX != -1 && Rect(m_nRX - kHandleSide, m_nRY - kHandleSide, kHandleSide, kHandleSide).Contains(pt);
}

void CContentResizeDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  if (!OnHandle(pt)) {
    CAlgorithmDialog::OnLButtonDown(pt, event);
    return;
  }
  // A press on the handle during an analysis is swallowed, as no preview could run yet.
  if (m_bAnalysing || m_bHandleDrag) return;
  m_bHandleDrag = true;
  SetMouseCapture();
}

void CContentResizeDlg::OnMouseMove(Point pt, MouseEvent& event) {
  m_bHover = false;
  if (!m_bHandleDrag) {
    if (OnHandle(pt)) {
      m_bHover = true;
      OnSetCursor(pt);
    } else {
      CAlgorithmDialog::OnMouseMove(pt, event);
    }
    return;
  }
  if (m_bAnalysing) return;
  m_bHover = true;
  {
    CSpriteLock lock(this);
    const Point handle =
        DraggedHandle(m_rectPicOrg, pt, Size(int(m_pSrcImage->m_nWidth), int(m_pSrcImage->m_nHeight)));
    m_nRX = handle.x;
    m_nRY = handle.y;
  }
  SetRedrawFlag();
}

bool CContentResizeDlg::OnSetCursor(Point) {
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(m_bHover ? CursorKind::SizeNWSE : CursorKind::Arrow);
  return true;
}

void CContentResizeDlg::OnLButtonUp(Point pt, MouseEvent& event) {
  if (!m_bHandleDrag) {
    CAlgorithmDialog::OnLButtonUp(pt, event);
    return;
  }
  if (m_bAnalysing) return;
  // Cleared before the capture is released, so that a loss-of-capture call caused by the release
  // finds no drag and starts no second preview.
  m_bHandleDrag = false;
  OnSizeChange();
  ReleaseMouseCapture();
}

void CContentResizeDlg::OnLossMouseCapture() {
  if (!m_bHandleDrag) {
    CAlgorithmDialog::OnLossMouseCapture();
    return;
  }
  // Losing the capture ends the drag like a release: the handle stays where it last was and gets
  // its preview.
  m_bHandleDrag = false;
  OnSizeChange();
}

// ---- OK

void CContentResizeDlg::OnOK() {
  // The ends of analyses replaced by the last one are dropped unheard once the runs are
  // finished here.
  m_nPendingAnalyses = std::min(m_nPendingAnalyses, 1);
  // An analysis that ends here starts its preview; that one is finished as well.
  FinishRuns();
  FinishRuns();
  const Size source(int(m_pSrcImage->m_nWidth), int(m_pSrcImage->m_nHeight));
  if (m_sizeTarget == source) {
    CAlgorithmDialog::OnCancel();
    return;
  }
  const auto bRequested = [&] {
    return m_imgResult.m_nWidth == uint32_t(m_sizeTarget.width) && m_imgResult.m_nHeight == uint32_t(m_sizeTarget.height);
  };
  if (m_bResultValid && !bRequested()) {
    // Released while a preview of another size ran: that size is not what was asked for.
    Preview();
    FinishRuns();
  }
  // A failed preview has been reported; OK waits for one that succeeds.
  if (!m_bResultValid || !bRequested()) return;
  {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    if (!m_pSrcImage->DuplicateFrom(&m_imgResult)) {
      ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
      return;
    }
  }
  // Only the base layer sets the canvas size; for other layers the canvas and the selections stay
  // as they are.
  if (m_pDoc->m_nCurLayer == 0) {
    bool bDropSelections = false;
    if (m_pDoc->GetCurSelection() || !m_pDoc->m_rgpSelMasks.empty())
      bDropSelections =
          TarnholtMessageBox(Str(L"CavasChangeToDeleteMask"), MessageIcon::Question, MessageButtons::YesNo) == kIdYes;
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    // Must come before FitSelectionToCanvas, which stretches the selection to the size stored
    // here.
    m_pDoc->m_sizeCavas = Size(int(m_pSrcImage->m_nWidth), int(m_pSrcImage->m_nHeight));
    if (bDropSelections) {
      m_pDoc->m_Selection.Free();
      m_pDoc->m_rgpSelMasks.clear();
    } else if (!FitSelectionToCanvas()) {
      // A selection of the old size would make the document one that no record can hold.
      m_pDoc->m_Selection.Free();
    }
  }
  m_pDoc->SetContentChangedFlag();
  // The backup comes after the image, the canvas and the selections have all changed, so that one
  // step covers them together.
  if (m_bRecordHistory && m_pHistory) m_pHistory->Backup(255, -1, Str(L"CAR"), false, 0, nullptr, 0);
  CAlgorithmDialog::OnOK();
}
