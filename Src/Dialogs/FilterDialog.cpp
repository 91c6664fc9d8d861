/*
 * Runs a live filter preview on a document layer from opening to OK or Cancel. Opening copies the
 * layer's image into m_imgOrg and builds the views; a run computes from that copy into m_imgRun,
 * and its end blends, masks and swaps the result into the layer. Because RunPreview starts from
 * m_imgOrg, successive previews do not pile up until Apply copies the target back into it. The
 * first Apply also writes the opening image to a temporary file, which Cancel reads back. The pure
 * pixel, menu and button-row helpers come first and need no dialog.
 */
#include "FilterDialog.h"

#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "BlendPixel.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "FilterBlendDlg.h"
#include "GlobalData.h"
#include "LosslessCodec.h"
#include "MainWindowServices.h"
#include "RecordStream.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {

constexpr int kItemSide = 20;
constexpr int kPanelLeft = 10, kPanelTop = 50, kPanelHeight = 170;
// The pictures begin this far right of the controls column and below the top.
constexpr int kPreviewGap = 35;
constexpr int kMinPreviewWidth = 100;
// The progress bar sits in the divider's notch.
constexpr int kProgressLeft = 5, kProgressTop = 250, kProgressWidth = 15;
constexpr int kDividerTop = 40, kDividerBend = 220, kDividerStep = 30;
constexpr CPixel8 kDividerColour(80, 80, 80, 255);
constexpr int kApplyLongText = 5;

// Indexes into the picture strip loaded from viewmode.png, so the order is the strip's. It differs
// from the VIEW_ constants: stacked comes before side by side here, and the item table in
// OnInitDialog pairs the two explicitly.
enum { ICON_BEFORE, ICON_AFTER, ICON_STACKED, ICON_SIDE_BY_SIDE, ICON_IN_PLACE, ICON_BLEND, ICON_MASK, ICON_NO_MASK };

CBVDoc* CurEditingDoc() {
  IMainWindowServices* services = MainWindowServices();
  return services ? services->GetCurEditingDoc() : nullptr;
}

// An image without a buffer matches nothing, not even another empty one, so a true result also
// tells the callers that both pointers can be read.
bool SameSize(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_pBuffer && b.m_pBuffer && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight;
}

// Works in place: r is the upper input and receives the output, o is only read. The mode is a
// template argument, so it is settled once per image and not per pixel.
template <int MODE>
void BlendPixels(const CPixel16* o, CPixel16* r, size_t n, uint32_t opacity) {
  // Both weights add up to 100. With an original of 1000, a blended value of 3000 and opacity 25,
  // the channel becomes (3000 * 25 + 1000 * 75) / 100 = 1500. The sums stay far below the 32-bit
  // limit.
  const uint32_t rest = 100 - opacity;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t br = BlendChannel<MODE>(o[i].r, r[i].r);
    const uint32_t bg = BlendChannel<MODE>(o[i].g, r[i].g);
    const uint32_t bb = BlendChannel<MODE>(o[i].b, r[i].b);
    if (opacity == 100) {
      r[i].r = uint16_t(br);
      r[i].g = uint16_t(bg);
      r[i].b = uint16_t(bb);
    } else {
      r[i].r = uint16_t((br * opacity + o[i].r * rest) / 100);
      r[i].g = uint16_t((bg * opacity + o[i].g * rest) / 100);
      r[i].b = uint16_t((bb * opacity + o[i].b * rest) / 100);
    }
  }
}

}  // namespace

// ---- Blending, masking and the button row

void BlendFilterResult(const CTarnholtImage16& org, CTarnholtImage16* result, int mode, int opacity) {
  if (!result || !SameSize(org, *result)) return;
  // The clamp has to come before the unsigned arithmetic: an opacity above 100 would make 100 -
  // opacity wrap to a huge weight.
  const uint32_t op = uint32_t(std::clamp(opacity, 0, 100));
  // The blended pixel takes the result's alpha, which every mode but normal leaves alone and
  // normal copies: the alpha never changes here.
  DispatchBlendMode(mode, [&](auto m) {
    BlendPixels<decltype(m)::value>(org.m_pBuffer, result->m_pBuffer, result->m_nTotalPixel, op);
  });
}

void MaskFilterResult(const CTarnholtImage16& org, CTarnholtImage16* result, const CChannel8& mask, Point offset) {
  if (!result || !SameSize(org, *result) || !mask.m_pBuffer) return;
  const int64_t w = result->m_nWidth, h = result->m_nHeight;
  const int64_t cw = mask.m_nWidth, ch = mask.m_nHeight;
  // The image columns that fall on the canvas.
  const int64_t x0 = std::max<int64_t>(0, -int64_t(offset.x));
  // Together with x0 this keeps the mask pointer inside its row. For an image 100 wide at offset
  // -20 on a canvas 60 wide, x0 is 20 and x1 is min(100, 80) = 80, which reads mask columns 0 to
  // 59.
  const int64_t x1 = std::min<int64_t>(w, cw - offset.x);
  if (x0 >= x1) return;
  for (int64_t y = 0; y < h; ++y) {
    const int64_t cy = y + offset.y;
    // Rows above or below the canvas have no mask row to read and keep the result.
    if (cy < 0 || cy >= ch) continue;
    const uint8_t* m = mask.GetBuffer(uint32_t(x0 + offset.x), uint32_t(cy));
    const CPixel16* o = org.GetBuffer(uint32_t(x0), uint32_t(y));
    CPixel16* r = result->GetBuffer(uint32_t(x0), uint32_t(y));
    for (int64_t x = x0; x < x1; ++x, ++m, ++o, ++r) {
      const int v = *m;
      if (v == 255) continue;
      if (v == 0) {
        *r = *o;
        continue;
      }
      // k is the share of the original. With v = 155, a result of 1000 and an original of 2000, k
      // is 100 and the channel becomes 1000 + 1000 * 100 / 255 = 1392. The difference is taken in
      // int because it is negative where the original is darker. Alpha is left to the result here,
      // unlike at v = 0, where the whole pixel is copied.
      const int k = 255 - v;
      r->r = uint16_t(r->r + (int(o->r) - int(r->r)) * k / 255);
      r->g = uint16_t(r->g + (int(o->g) - int(r->g)) * k / 255);
      r->b = uint16_t(r->b + (int(o->b) - int(r->b)) * k / 255);
    }
  }
}

FILTER_BUTTON_ROW ShareFilterButtonRow(Rect row, bool bOK, bool bCancel, int nApplyChars) {
  FILTER_BUTTON_ROW out;
  const bool bApply = nApplyChars >= 0;
  const int shares = int(bOK) + int(bCancel) + (bApply ? (nApplyChars > kApplyLongText ? 2 : 1) : 0);
  if (shares == 0) return out;
  // Example: a row 103 wide at x = 0 with OK, Cancel and a six-character Apply has 4 shares of 25.
  // OK starts at 0 and Cancel at 25, both 24 wide for a gap of one pixel, and Apply runs from 50
  // to the row's end.
  const int w = row.width / shares;
  int x = row.x;
  if (bOK) {
    out.ok = Rect(x, row.y, w - 1, row.height);
    x += w;
  }
  if (bCancel) {
    out.cancel = Rect(x, row.y, w - 1, row.height);
    x += w;
  }
  // Apply takes what is left, so the rounding of the shares ends up in it.
  if (bApply) out.apply = Rect(x, row.y, row.GetRight() - x, row.height);
  return out;
}

void SetPickedSwatchIcon(CPanelSprite* panel, unsigned int id, const CTarnholtImage8* icon, CPixel16 colour) {
  if (!panel || !icon || colour.GetGray2() == 0) return;
  CTarnholtImage8 swatch;
  // The colour is painted on a copy, so the caller's icon stays unmarked for the next pick.
  if (!swatch.DuplicateFrom(icon)) return;
  CPixel8 shown;
  CColorSpace::PixelToSRGB8(&colour, &shown, 1);
  shown.a = 255;
  g_App.m_ImageRes.FillSolidRect(&swatch, Rect(0, 0, 8, 8), shown, 255);
  panel->SetItemIcon(id, &swatch);
}

// The menu is refilled before it is shown, since the selection and the saved masks belong to the
// document. Ticks compare addresses, not contents, so tick must be the document's own channel, as
// MaskMenuTick returns it.
void PrepareMaskMenu(CSMenu* pMenu, CChannel8* tick, CBVDoc* pDoc) {
  if (!pMenu) return;
  pMenu->Free(false);
  pMenu->AddMenuItem(L"A", CFilterDialog::kMaskWhole, Str(L"menuMaskSelAll"), nullptr, nullptr, nullptr,
                      wxITEM_NORMAL);
  pMenu->CheckItem(CFilterDialog::kMaskWhole, tick == nullptr);
  if (!pDoc) return;
  if (CChannel8* selection = pDoc->GetCurSelection()) {
    pMenu->AddMenuItem(L"C", CFilterDialog::kMaskSelection, Str(L"menuMaskSelCur"), nullptr, nullptr, nullptr,
                        wxITEM_NORMAL);
    pMenu->CheckItem(CFilterDialog::kMaskSelection, tick == selection);
  }
  if (pDoc->m_rgpSelMasks.empty()) return;
  pMenu->AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
  // Caps the entries at 98, so that the ids stay within 9001 to 9098, the range OnMaskCommand
  // accepts.
  const size_t count = std::min<size_t>(pDoc->m_rgpSelMasks.size(),
                                        CFilterDialog::kMaskSavedLast - CFilterDialog::kMaskSavedFirst + 1);
  for (size_t i = 0; i < count; ++i) {
    SEL_MASK* saved = pDoc->m_rgpSelMasks[i].get();
    // A skipped entry still uses up its number: the id comes from the list index, which
    // OnMaskCommand recovers by subtracting kMaskSavedFirst.
    if (!saved) continue;
    const unsigned int id = CFilterDialog::kMaskSavedFirst + unsigned(i);
    pMenu->AddMenuItem(nullptr, id, saved->m_szName, nullptr, nullptr, nullptr, wxITEM_NORMAL);
    pMenu->CheckItem(id, tick == &saved->m_Mask);
  }
}

// A saved mask in use is a rebuilt copy in the dialog's m_chnMask, whose address matches no menu
// entry. The index therefore leads back to the document's own mask.
CChannel8* MaskMenuTick(CChannel8* pMask, int nMaskIndex, CBVDoc* pDoc) {
  if (pMask && nMaskIndex == -1) return pMask;
  if (pDoc && nMaskIndex >= 0 && size_t(nMaskIndex) < pDoc->m_rgpSelMasks.size())
    return &pDoc->m_rgpSelMasks[size_t(nMaskIndex)]->m_Mask;
  return nullptr;
}

// ---- The dialog

CFilterDialog::CFilterDialog() {
  m_nClassID |= SPRITE_KIND_FILTER_DIALOG;
  // The dialog covers the page area; fading that out would only hide the result.
  m_bFadeOut = false;
}

CFilterDialog::~CFilterDialog() = default;

// A null source leaves the working copy alone and cannot fail. The lock is taken because the
// before view draws m_imgOrg itself.
bool CFilterDialog::SetIO(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, CChannel8* pMask) {
  if (pSrc) {
    CSpriteLock lock(&m_viewBefore);
    if (!m_imgOrg.DuplicateFrom(pSrc)) return false;
  }
  m_pDst = pDst;
  m_pMask = pMask;
  return true;
}

// Without a document, or with m_bLayerIO off, the target and mask become null. OnStepEnd, OnApply
// and HandOver then do nothing with the image until a target is set through SetIO.
bool CFilterDialog::SetDoc(CBVDoc* pDoc) {
  if (!pDoc) return SetIO(nullptr, nullptr, nullptr);
  m_pDoc = pDoc;
  if (!m_bLayerIO) return SetIO(nullptr, nullptr, nullptr);
  // Source and target are the same image: SetIO duplicates it first, and from then on previews
  // replace the layer's image while the copy keeps the opening state.
  CTarnholtImage16* image = pDoc->GetCurImage();
  return SetIO(image, image, pDoc->GetCurSelection());
}

bool CFilterDialog::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  // Has to be taken before MovMax enlarges the dialog: this width is the controls column, and the
  // divider, the panel and the previews are placed from it.
  m_sizeOrg = Size(m_rectInParent.width, m_rectInParent.height);
  if (!SetDoc(GetDocument())) return false;

  // The button row keeps to the controls column of the enlarged dialog.
  const Rect layoutRow = GetBottomButtonArea();
  MovMax(0);
  Rect row = GetBottomButtonArea();
  row.width = layoutRow.GetRight() + 32 - row.x;
  CDialogControl* ok = GetDlgItem(kIdOK);
  CDialogControl* cancel = GetDlgItem(kIdCancel);
  auto* apply = dynamic_cast<CSButton*>(GetDlgItem(kApplyId));
  const FILTER_BUTTON_ROW shares =
      ShareFilterButtonRow(row, ok != nullptr, cancel != nullptr, apply ? int(std::wcslen(apply->GetText())) : -1);
  if (ok) ok->MoveSprite(shares.ok);
  if (cancel) cancel->MoveSprite(shares.cancel);
  if (apply) apply->MoveSprite(shares.apply);

  const int w0 = m_sizeOrg.width;
  if (!m_panelView.Create(this, nullptr, kPanelId, Rect(w0 + kPanelLeft, kPanelTop, kItemSide, kPanelHeight), 2))
    return false;
  m_rgpChild.push_back(&m_panelView);
  m_panelView.SetBackground(0);
  if (m_imgFrame.m_nWidth > 5 && m_imgFrame.m_nHeight > 5)
    m_panelView.SetMinBackgroundLight(m_imgFrame.GetPixel(5, 5).GetGray2());
  // The strip must hold at least eight pictures, because the items below and OnMaskCommand index
  // the list without checking.
  if (!m_listViewIcons.Create(g_App.m_ImageRes.GetResourcePath(L"viewmode.png"), 16) ||
      m_listViewIcons.Size() <= ICON_NO_MASK)
    return false;
  struct ITEM {
    unsigned int id;
    int top;
    uint8_t type;
    const wchar_t* tip;
    int icon;
  };
  const ITEM views[] = {{kItemBefore + VIEW_BEFORE, 0, 2, L"viewBefore", ICON_BEFORE},
                        {kItemBefore + VIEW_AFTER, 20, 2, L"viewAfter", ICON_AFTER},
                        {kItemBefore + VIEW_SIDE_BY_SIDE, 40, 2, L"viewCompH", ICON_SIDE_BY_SIDE},
                        {kItemBefore + VIEW_STACKED, 60, 2, L"viewCompV", ICON_STACKED}};
  const auto add = [&](const ITEM& item) {
    return m_panelView.AddItem(item.id, Rect(0, item.top, kItemSide, kItemSide), item.type, L"", Str(item.tip),
                               m_listViewIcons[item.icon]);
  };
  for (const ITEM& item : views) {
    if (!add(item)) return false;
  }
  // Viewing in place needs an edit view to show the layer, so these items depend on the main
  // window having a document being edited, not on m_pDoc.
  if (CurEditingDoc()) {
    if (!add({kItemBefore + VIEW_IN_PLACE, 80, 2, L"viewPreview", ICON_IN_PLACE})) return false;
    if (!add({kItemBlend, 120, 1, L"viewBlendMode", ICON_BLEND})) return false;
  }
  // The mask button appears only when there is something to choose besides the whole image. Its
  // icon relies on SetDoc having set m_pMask already.
  if (m_pDoc && (m_pDoc->GetCurSelection() || !m_pDoc->m_rgpSelMasks.empty())) {
    if (!add({kItemMask, 140, 1, L"viewMask", m_pMask ? ICON_MASK : ICON_NO_MASK})) return false;
  }

  const int w = m_rectInParent.width, h = m_rectInParent.height;
  if (w - w0 < kMinPreviewWidth) return false;
  // Leaves 5 pixels free at the right and bottom. With w0 = 300 and w = 1200 the pictures start at
  // 335, are 860 wide and end at 1195.
  m_rectPreview = Rect(w0 + kPreviewGap, kPreviewGap, w - 5 - w0 - kPreviewGap, h - 40);
  m_rectProgress = Rect(w0 + kProgressLeft, kProgressTop, kProgressWidth, h - 300);

  if (!m_viewBefore.Create(this, nullptr, kViewBeforeId, m_rectPreview, 2)) return false;
  m_rgpChild.push_back(&m_viewBefore);
  m_viewBefore.ShowSprite(false);
  m_viewBefore.SetBitmap(&m_imgOrg, Str(L"viewBefore"), true);
  if (!m_viewAfter.Create(this, nullptr, kViewAfterId, m_rectPreview, 2)) return false;
  m_rgpChild.push_back(&m_viewAfter);
  m_viewAfter.ShowSprite(false);
  m_viewAfter.SetBitmap(m_pDst, Str(L"viewAfter"), true);

  if (!m_menuMask.Create(nullptr, m_pTopWnd, kMaskMenuId, Rect(0, 0, 100, 100), 201)) return false;
  // Both views must exist by now, as this moves and shows them. m_nViewMode still being -1 lets
  // the call past the test for an unchanged mode.
  SetViewMode(VIEW_AFTER);
  // Without a name Apply reports its error when pressed; the dialog itself still works.
  g_Data.GetTempFileName(m_szTempFile, int(kTempChars), L"filter");
  EnableApply(false);
  // The after view shows the target image alone. When layer 0 is edited under a visible layer 1,
  // the dialog therefore opens in place, where the edit view shows the result.
  if (m_pDoc && m_pDoc->m_nCurLayer == 0) {
    const wxSharedPtr<CBVLayer> upper = m_pDoc->GetLayer(1);
    if (upper && upper->m_bVisible) SetViewMode(VIEW_IN_PLACE);
  }
  return true;
}

void CFilterDialog::SetViewMode(int nMode) {
  // Also turns away the numbers above 4 that ProcessMessage passes on for the blend and mask
  // items.
  if (nMode < VIEW_BEFORE || nMode > VIEW_IN_PLACE || nMode == m_nViewMode) return;
  const bool bLeavingInPlace = m_nViewMode == VIEW_IN_PLACE;
  m_panelView.ResetCheck();
  m_nViewMode = nMode;
  m_panelView.CheckItem(kItemBefore + unsigned(nMode), true);
  const Rect frame = m_rectInParent;
  const int w0 = m_sizeOrg.width;
  // Undoes the narrowing at the end of this method. The preview width was the full width less w0
  // and 40, so the sum is the full width again: 300 + 860 + 40 = 1200.
  if (bLeavingInPlace) MoveSprite(frame.x, frame.y, w0 + m_rectPreview.width + 40, frame.height);
  const Rect p = m_rectPreview;
  Rect before, after;
  switch (nMode) {
    case VIEW_BEFORE: before = p; break;
    case VIEW_AFTER: after = p; break;
    case VIEW_SIDE_BY_SIDE:
      // Both halves get the same rounded-down size, so an odd width leaves one column unused;
      // equal sizes are what lets them share one zoom.
      before = Rect(p.x, p.y, p.width / 2, p.height);
      after = Rect(p.x + p.width / 2, p.y, p.width / 2, p.height);
      break;
    case VIEW_STACKED:
      before = Rect(p.x, p.y, p.width, p.height / 2);
      after = Rect(p.x, p.y + p.height / 2, p.width, p.height / 2);
      break;
    default: break;
  }
  // True when the view takes another size.
  const auto place = [](CSPicView& view, Rect r) {
    const Rect& old = view.m_rectInParent;
    const bool resized = r.width > 0 && (r.width != old.width || r.height != old.height);
    if (r.width > 0) view.MoveSprite(r);
    view.ShowSprite(r.width > 0);
    return resized;
  };
  const bool resizedBefore = place(m_viewBefore, before);
  const bool resizedAfter = place(m_viewAfter, after);
  // A view of a new size shows the whole picture at its fit, and the other follows it: the
  // halves keep one zoom and one scroll.
  if (resizedBefore || resizedAfter) {
    // The lead must be a view that is shown, because the best fit is worked out from its current
    // size.
    CSPicView& lead = after.width > 0 ? m_viewAfter : m_viewBefore;
    CSPicView& other = &lead == &m_viewAfter ? m_viewBefore : m_viewAfter;
    lead.FindBestFit();
    other.CopyStatusFromOtherView(&lead);
  }
  if (nMode == VIEW_IN_PLACE) {
    // Only the controls and the progress bar stay; the edit view shows the result.
    MoveSprite(frame.x, frame.y, w0 + kPreviewGap, frame.height);
    MarkEditingDocChanged();
  }
}

// ---- The end of a preview

void CFilterDialog::RunPreview(CAlgorithm* pAlgorithm, void* pParam) {
  // The 0 is the request number by which OnStepEnd recognises a preview; runs with another number
  // are not handed to the layer.
  StartAlgorithm(pAlgorithm, &m_imgOrg, &m_imgRun, pParam, 0);
}

void CFilterDialog::OnStepEnd(int nRequestID, int nResult) {
  // A superseded run's result is being overwritten: the newer run's end hands its own over. A
  // failed one leaves the last preview shown.
  if (nRequestID == 0 && nResult == 1 && m_pDst && m_imgRun.m_pBuffer && !IsSuperseded()) {
    // Worked out here, outside every lock: the hand-over is a swap.
    if (SameSize(m_imgOrg, m_imgRun)) {
      // Blending has to come before masking. The other way round, pixels the mask had restored
      // would be blended with themselves, which a mode other than normal may change, so the
      // protected area would not stay as it was.
      if (m_nBlendMode != 0 || m_nOpacity < 100) ApplyBleding();
      if (m_pMask) ApplyMask(m_pMask);
    }
    // After the swap m_imgRun holds the pixels the layer showed before, which are only scratch for
    // the next run.
    HandOver(&m_imgRun);
  }
  m_viewAfter.SetRedrawFlag();
  if (m_nViewMode == VIEW_IN_PLACE && m_pDoc) m_pDoc->SetContentChangedFlag();
  EnableApply(true);
  CAlgorithmDialog::OnStepEnd(nRequestID, nResult);
}

void CFilterDialog::ApplyBleding() { BlendFilterResult(m_imgOrg, &m_imgRun, m_nBlendMode, m_nOpacity); }

// The mask is in canvas coordinates and the image in layer coordinates; the layer's offset joins
// the two. A mask that is not exactly canvas-sized is ignored and the result stays unmasked.
void CFilterDialog::ApplyMask(CChannel8* pMask) {
  if (!m_pDst || !pMask || !m_pDoc) return;
  if (int64_t(pMask->m_nWidth) != m_pDoc->m_sizeCavas.width || int64_t(pMask->m_nHeight) != m_pDoc->m_sizeCavas.height)
    return;
  Point offset;
  if (const wxSharedPtr<CBVLayer> layer = TargetLayer()) offset = layer->m_ptOffset;
  MaskFilterResult(m_imgOrg, &m_imgRun, *pMask, offset);
}

wxSharedPtr<CBVLayer> CFilterDialog::TargetLayer() const {
  return m_pDoc && m_pDst ? m_pDoc->GetLayer(m_pDoc->GetLayerIndexByImage(m_pDst)) : wxSharedPtr<CBVLayer>();
}

// The size rule holds only for an image that belongs to a layer; a picture of the dialog's own may
// change size. The caller's image ends up with the old target pixels.
bool CFilterDialog::HandOver(CTarnholtImage16* pImage) {
  if (!m_pDst || !pImage || !pImage->m_pBuffer) return false;
  const wxSharedPtr<CBVLayer> layer = TargetLayer();
  if (layer && !SameSize(*pImage, *m_pDst)) return false;
  CSpriteLock view(&m_viewAfter);
  // Optional because the target may have no layer. It is declared after the layer pointer, so it
  // is released before that reference is dropped and the critical section outlives its lock.
  std::optional<wxCriticalSectionLocker> lock;
  if (layer) lock.emplace(layer->m_csLayer);
  m_pDst->Swap(*pImage);
  return true;
}

// Goes through m_imgRun because HandOver swaps: passing m_imgOrg itself would lose the working
// copy. No run may still be writing m_imgRun.
bool CFilterDialog::RestoreTarget() { return m_imgRun.DuplicateFrom(&m_imgOrg) && HandOver(&m_imgRun); }

// ---- Messages

bool CFilterDialog::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_PANEL_ITEM_CLICKED: {
        const unsigned long long id = pMes->wParam;
        if (id == kItemMask) PopMenuMask();
        if (id == kItemBlend) OnBlendingMode();
        // The range reaches past the five view modes and includes the blend item (10006, mode 5)
        // and the mask item (10007, mode 6); SetViewMode ignores those.
        if (id >= kItemBefore && id <= kItemBefore + 8) SetViewMode(int(id - kItemBefore));
        break;
      }
      case SPM_PICVIEW_STATUS:
        if (pMes->wParam == CSPicView::kStatusView) {
          if (pMes->pSender == &m_viewBefore) m_viewAfter.CopyStatusFromOtherView(&m_viewBefore);
          if (pMes->pSender == &m_viewAfter) m_viewBefore.CopyStatusFromOtherView(&m_viewAfter);
        }
        break;
      case SPM_MENU_COMMAND:
        if (pMes->pSender == &m_menuMask) OnMaskCommand(unsigned(pMes->wParam));
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kApplyId) OnApply();
        break;
      default: break;
    }
  }
  return CAlgorithmDialog::ProcessMessage(pMes);
}

// Keeps three fields in step: index -1 goes with a mask that is null or the document's selection,
// an index from 0 up goes with m_pMask pointing at m_chnMask.
void CFilterDialog::OnMaskCommand(unsigned int nCommand) {
  if (nCommand == kMaskWhole || nCommand == kMaskSelection) {
    m_pMask = nCommand == kMaskSelection && m_pDoc ? m_pDoc->GetCurSelection() : nullptr;
    m_chnMask.Free();
    m_nMaskIndex = -1;
  } else if (nCommand >= kMaskSavedFirst && nCommand <= kMaskSavedLast) {
    const size_t i = nCommand - kMaskSavedFirst;
    if (!m_pDoc || i >= m_pDoc->m_rgpSelMasks.size()) return;
    // Built aside, so that a failure leaves the mask in use as it was.
    CChannel8 rebuilt;
    const Size canvas = m_pDoc->m_sizeCavas;
    // Rebuilt at canvas size, the only size ApplyMask accepts. Command 9003, for example, takes
    // the saved mask at index 2.
    if (!RecoverFromMaskList(&rebuilt, canvas.width, canvas.height, m_pDoc->m_rgpSelMasks[i].get())) return;
    m_chnMask.Swap(rebuilt);
    m_pMask = &m_chnMask;
    m_nMaskIndex = int(i);
  } else {
    return;
  }
  m_panelView.SetItemIcon(kItemMask, m_listViewIcons[m_pMask ? ICON_MASK : ICON_NO_MASK]);
  // The mask is applied only at the end of a run, so the new choice needs a new preview to show.
  Preview();
}

void CFilterDialog::PopMenuMask() {
  if (!m_pDoc || !m_pTopWnd) return;
  PrepareMaskMenu(&m_menuMask, MaskMenuTick(m_pMask, m_nMaskIndex, m_pDoc), m_pDoc);
  // The point is the top-right corner of the mask item, which sits 140 down in the panel and is
  // kItemSide wide.
  m_pTopWnd->PopupMenu(&m_menuMask, m_panelView.ClientToTop(Point(kItemSide, 140)), true, true, this);
}

void CFilterDialog::OnBlendingMode() {
  CFilterBlendDlg dlg;
  if (!dlg.Create(L"IDD_DLG_BLEND", Rect())) return;
  dlg.m_nBlendMode = m_nBlendMode;
  dlg.m_nOpacity = m_nOpacity;
  if (dlg.DoModal() != kIdOK) return;
  const uint16_t opacity = uint16_t(std::clamp(dlg.m_nOpacity, 0, 100));
  // Compared after clamping, so OK without a real change does not start another run.
  if (dlg.m_nBlendMode == m_nBlendMode && opacity == m_nOpacity) return;
  m_nBlendMode = dlg.m_nBlendMode;
  m_nOpacity = opacity;
  Preview();
}

// ---- Apply, Cancel, OK and the history step

void CFilterDialog::ResetParameters() {}

void CFilterDialog::RecordHistoryStep() {}

void CFilterDialog::OnApply() {
  // The result being copied is the finished, blended and masked one.
  FinishRuns();
  if (!m_pDst) return;
  // Only the first Apply writes the file, while m_imgOrg is still the image from the opening. If A
  // is applied to become B and then C, the file keeps A, and that is what Cancel brings back.
  if (!m_bApplied) {
    if (!WriteApplyFile()) {
      ShowApplyError();
      return;
    }
    m_bApplied = true;
  }
  bool bCopied;
  {
    // The dialog's own drawing may read the working copy too.
    CSpriteLock lock(this);
    CSpriteLock viewLock(&m_viewBefore);
    // From here previews start from the applied result. The file was written before this, since
    // the copy overwrites the opening image in memory.
    bCopied = m_imgOrg.DuplicateFrom(m_pDst);
  }
  m_viewBefore.SetRedrawFlag();
  if (!bCopied) {
    ShowApplyError();
    return;
  }
  ResetParameters();
  EnableApply(false);
}

void CFilterDialog::OnCancel() {
  // The run writes into m_imgRun, which RestoreTarget is about to fill, so the thread must be idle
  // first.
  if (CAlgorithmThread* thread = g_AThread) {
    thread->Abort();
    thread->WaitWhileBusy();
  }
  if (m_pDst) {
    // Without an Apply the working copy is still the opening image and RestoreTarget is enough.
    // After one, only the file has that image; if it cannot be read, the working copy puts back
    // the last applied state instead.
    const bool bFromFile = m_bApplied && ReadApplyFile();
    if (!bFromFile) RestoreTarget();
    if (m_bApplied && !bFromFile) {
      // The layer keeps the last Apply's state, so the history has to hear of it.
      ShowApplyError();
      RecordHistoryStep();
    }
  }
  RemoveApplyFile();
  MarkEditingDocChanged();
  CAlgorithmDialog::OnCancel();
}

void CFilterDialog::OnOK() {
  CAlgorithmDialog::OnOK();
  // A value the controls refused keeps the dialog open, and Apply's way back with it.
  if (GetResult() != kIdOK) return;
  MarkEditingDocChanged();
  // Has to run before RemoveApplyFile, which clears m_bApplied: Backup asks IsAutomatable, and a
  // step made with Apply must not be recorded as replayable. OnCancel keeps the same order.
  RecordHistoryStep();
  RemoveApplyFile();
}

// Whether the step can be replayed is decided at the moment of the call, from the mask, blend and
// Apply state, so these must still be as the user left them.
bool CFilterDialog::Backup(const wxString& strKey, unsigned int nStepKind, void* pParam, unsigned short nParamSize) {
  if (!m_bRecordHistory || !m_pHistory) return false;
  return m_pHistory->Backup(12, -1, Str(strKey), IsAutomatable(), uint16_t(nStepKind),
                            static_cast<const unsigned char*>(pParam), nParamSize);
}

void CFilterDialog::SetPicking(bool bOn) {
  m_bPicking = bOn;
  if (bOn) {
    // Saved before the switch to the before view. Calls have to alternate: switching on twice
    // would save the before view as the mode to return to.
    m_nSavedViewMode = m_nViewMode;
    SetViewMode(VIEW_BEFORE);
    m_viewBefore.SetClickFeedbackMode(true);
    m_viewBefore.SetDefaultCursor(CursorKind::Eyedropper);
  } else {
    m_viewBefore.SetClickFeedbackMode(false);
    m_viewBefore.m_cursorDefault.reset();
    SetViewMode(m_nSavedViewMode);
  }
}

CPixel16 CFilterDialog::GetSourceSample(Point p, int r) const { return GetSample(&m_imgOrg, p, r); }

CSliderSprite* CFilterDialog::SetUpSlider(unsigned int id, int nMin, int nMax, int nValue, int nScale,
                                          const wchar_t* unit) {
  auto* slider = dynamic_cast<CSliderSprite*>(GetDlgItem(id));
  if (slider) slider->SetRange(nMin, nMax, nValue, nScale, unit);
  return slider;
}

// Saves m_imgOrg, not the target, so it must run before OnApply overwrites the working copy. The
// temporary name is kept on failure, so a later Apply can try again.
bool CFilterDialog::WriteApplyFile() {
  if (!m_szTempFile[0]) return false;
  const std::string path = WideToUtf8(m_szTempFile);
  CSafeFileWriter writer;
  bool bWritten = false;
  if (writer.Open(path)) {
    CRecordWriter record(writer.Stream());
    CLosslessCodec codec;
    // The order matters: the record is flushed into the stream before the commit, and a failure at
    // any step skips the rest.
    bWritten = codec.Encode(&m_imgOrg, &record) && record.Flush() && writer.Commit();
  }
  if (!bWritten) {
    writer.Abandon();
    unlink(path.c_str());
  }
  return bWritten;
}

// Decodes into a local image and swaps it in only after every check, so a damaged file leaves the
// target as it was. The caller must have made sure that m_pDst is not null, as OnCancel does.
bool CFilterDialog::ReadApplyFile() {
  if (!m_szTempFile[0]) return false;
  FILE* file = std::fopen(WideToUtf8(m_szTempFile).c_str(), "rb");
  if (!file) return false;
  CTarnholtImage16 image;
  bool bRead;
  {
    // The inner scope ends the reader before the file it works on is closed.
    CRecordReader record(file);
    CLosslessCodec codec;
    // The whole file is the one record, at the layer's size.
    bRead = codec.Decode(&record, &image) && record.Remaining() == 0 && SameSize(image, *m_pDst);
  }
  std::fclose(file);
  return bRead && HandOver(&image);
}

void CFilterDialog::RemoveApplyFile() {
  // The file was made at start, so it goes whether Apply wrote into it or not.
  if (m_szTempFile[0]) unlink(WideToUtf8(m_szTempFile).c_str());
  // With the name emptied, later calls to write, read or remove the file do nothing.
  m_szTempFile[0] = 0;
  m_bApplied = false;
}

// Off at the opening and after an Apply, on again when a run ends, so the button follows whether
// there is something new to apply.
void CFilterDialog::EnableApply(bool bEnable) {
  if (auto* apply = dynamic_cast<CSButton*>(GetDlgItem(kApplyId))) apply->EnableButton(bEnable);
}

void CFilterDialog::MarkEditingDocChanged() {
  if (CBVDoc* doc = CurEditingDoc()) doc->SetContentChangedFlag();
}

void CFilterDialog::ShowApplyError() { ShowOkBox(Str(L"errorApply"), MessageIcon::Error); }

// ---- Drawing

bool CFilterDialog::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CAlgorithmDialog::RenderBaseLayer(tick);
  // The frame is drawn again only while the redraw flag stands; it is cleared after this step.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return bDrawn;
  CBasicImageResource& res = g_App.m_ImageRes;
  const int w0 = m_sizeOrg.width, h = int(m_BmpBase.m_nHeight);
  // The divider goes down at w0 from 40 to 220, slants 30 pixels to the right and continues at w0
  // + 30 from 250. The progress bar, from w0 + 5 to w0 + 20 and starting at 250, fits to the left
  // of that lower part.
  res.MoveTo(Point(w0, kDividerBend));
  res.LineTo(&m_BmpBase, Point(w0, kDividerTop), kDividerColour, 1, 0, 255);
  res.MoveTo(Point(w0, kDividerBend));
  res.LineTo(&m_BmpBase, Point(w0 + kDividerStep - 1, kDividerBend + kDividerStep - 1), kDividerColour, 1, 0, 255);
  res.MoveTo(Point(w0 + kDividerStep, kDividerBend + kDividerStep));
  res.LineTo(&m_BmpBase, Point(w0 + kDividerStep, h - 10), kDividerColour, 1, 0, 255);
  // Drawn again here because the frame has just been repainted.
  DrawProgress();
  return true;
}
