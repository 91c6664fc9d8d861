// The edit view's two panels (the strip along the top and the small one beside the selection),
// their menus, and the commands behind their items: smart erase, delete selected, the
// metadata dialog, adding an image as a layer and printing.
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "CommandIDs.h"
#include "ColorPickerDlg.h"
#include "EditMenus.h"
#include "ExifDlg.h"
#include "GlobalData.h"
#include "ImageInpainting.h"
#include "MetaData.h"
#include "ProgDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "SEditView.h"
#include "SinglePrintDlg.h"
#include "SaveLocation.h"
#include "WideString.h"

namespace {
// Side lengths in pixels at which the icon strips are cut into frames; CreatePanel scales some
// frames of the main list down to kSmallFrame afterwards.
constexpr int kMainFrame = 38, kSmallFrame = 19, kSelFrame = 16;
// The fill colour of delete selected, 16-bit channels.
constexpr const wchar_t* kFillKeys[] = {L"FillR", L"FillG", L"FillB"};

// One row of the tables below. The rectangle is in the panel's own coordinates and tip is a key
// that AddItems looks up through Str, not the text shown.
struct PANEL_ITEM {
  unsigned int id;
  Rect rect;
  int frame;  // in the panel's icon list
  const wchar_t* tip;
};

using V = CSEditView;
// Four 19 x 19 buttons in a two by two block that touch without overlapping: the left column
// covers x 1 to 19, the right one starts at 20. The lower row ends at y 39, inside the 40-pixel
// strip.
constexpr PANEL_ITEM kZoomItems[] = {{V::kZoomInItem, {1, 1, 19, 19}, 0, L"zoomin_panel"},
                                     {V::kZoomOutItem, {20, 1, 19, 19}, 1, L"zoomout_panel"},
                                     {V::kRealSizeItem, {1, 20, 19, 19}, 2, L"realsize"},
                                     {V::kBestFitItem, {20, 20, 19, 19}, 3, L"bestfit"}};
// Buttons 39 wide at a pitch of 40, so one pixel stays free between neighbours: the first covers x
// 90 to 128, the next starts at 130. The highest frame, 10, is what the size check in CreatePanel
// guards; a higher one here needs that check raised.
constexpr PANEL_ITEM kPageItems[] = {{V::kSaveItem, {90, 1, 39, 38}, 4, L"save"},
                                     {V::kInfoItem, {130, 1, 39, 38}, 6, L"info"},
                                     {V::kAddImageItem, {170, 1, 39, 38}, 8, L"addimg"},
                                     {V::kPrintItem, {210, 1, 39, 38}, 10, L"printsingle"}};
constexpr PANEL_ITEM kSelectionItems[] = {{V::kSelClearItem, {0, 0, 20, 20}, 0, L"seldel"},
                                          {V::kSelFeatherItem, {20, 0, 20, 20}, 1, L"selfeather"},
                                          {V::kSelEraseItem, {40, 0, 20, 20}, 2, L"seltoolinpaint"},
                                          {V::kSelMoreItem, {60, 0, 20, 20}, 3, L"selmore"}};

// Stops at the first item the panel refuses and leaves the earlier ones in place. The frame index
// is not checked here, so the caller must have made sure the list is long enough.
bool AddItems(CPanelSprite& panel, const CTarnholtImageList& icons, std::span<const PANEL_ITEM> items) {
  for (const PANEL_ITEM& item : items) {
    if (!panel.AddItem(item.id, item.rect, 1, L"", Str(item.tip), icons[item.frame])) return false;
  }
  return true;
}
}  // namespace

// Both icon lists have to be loaded and sized before any item is added, since the items take their
// icons from them by index.
bool CSEditView::CreatePanel() {
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!m_ImageList.Create(res.GetSkinPath(L"editview.png"), kMainFrame) || m_ImageList.Size() < 11) return false;
  if (!m_ImageList.Resize(kSmallFrame, 0, 4) || !m_ImageList.Resize(kSmallFrame, 9, 10)) return false;
  if (!m_SelImageList.Create(res.GetSkinPath(L"selection.png"), kSelFrame) || m_SelImageList.Size() < 4) return false;
  if (!AddItems(m_Panel, m_ImageList, kZoomItems)) return false;
  // The page must be known by now, because it decides the strip's contents: a plug-in page gets
  // one wide apply button where the others have their four page commands.
  if (m_pPage && m_pPage->m_bPluginPage) {
    const wchar_t* apply = Str(L"pluginapply");
    if (!m_Panel.AddItem(kPluginApplyItem, Rect(50, 1, 200, 38), 1, apply, apply, m_ImageList[4])) return false;
  } else if (!AddItems(m_Panel, m_ImageList, kPageItems)) {
    return false;
  }
  if (!AddItems(m_SelPanel, m_SelImageList, kSelectionItems)) return false;
  // These two carry no icon and no text when made. They lie side by side, x 410 to 539 and 540 to
  // 599, within the stretch a tool's options panel covers while it is shown.
  return m_Panel.AddItem(kHistogramItem, Rect(410, 1, 130, 38), CPanelSprite::ITEM_LABEL, L"", nullptr, nullptr) &&
         m_Panel.AddItem(kZoomItem, Rect(540, 1, 60, 38), 1, L"", nullptr, nullptr);
}

void CSEditView::ProcessPanelFeedback(unsigned int id, unsigned int) {
  CSEditPage* const page = m_pPage;
  // An id that neither panel holds is ignored, for instance the save item on a plug-in page, which
  // never gets one.
  if (m_Panel.GetItem(id) || m_SelPanel.GetItem(id)) {
    // The zoom buttons have no pointer position to zoom about, so they use the middle of the drawn
    // picture: left edge 100 and width 400 give x 300, turned into source coordinates before the
    // ratio changes.
    const Point centre(m_rectDraw.x + m_rectDraw.width / 2, m_rectDraw.y + m_rectDraw.height / 2);
    switch (id) {
      case kZoomInItem: Zoom(true, ClientToSrc(centre, true)); break;
      case kZoomOutItem: Zoom(false, ClientToSrc(centre, true)); break;
      case kBestFitItem: FindBestFit(); break;
      // Sets the ratio directly and then has the rectangles worked out from source point (0, 0),
      // so the view goes to the picture's top-left corner.
      case kRealSizeItem:
        m_dRatio = 1.0;
        CaculateRect(Point(0, 0));
        break;
      case kSaveItem:
        SelectTool(nullptr);
        OnSave();
        break;
      case kInfoItem:
        SelectTool(nullptr);
        ShowExifDialog();
        break;
      case kAddImageItem:
        SelectTool(nullptr);
        OnAddImage();
        break;
      case kPrintItem:
        SelectTool(nullptr);
        OnPrint();
        break;
      case kZoomItem: PopupRatioMenu(); break;
      case kPluginApplyItem:
        if (page) page->OnPluginApply();
        break;
      case kSelClearItem:
        if (m_pTopWnd) m_pTopWnd->HideTip();
        ClearSelection();
        break;
      case kSelFeatherItem:
        if (page) page->OnFeather();
        break;
      // Without a document the mask is null, which SmartErase takes as nothing to do.
      case kSelEraseItem: SmartErase(m_pDoc ? m_pDoc->GetCurSelection() : nullptr); break;
      case kSelMoreItem: PopupSelMenu(); break;
      default: break;  // the histogram
    }
  }
  m_Panel.OnLossMouseCapture();
  m_Panel.SetRedrawFlag();
}

void CSEditView::PopupRatioMenu() { OpenRatioMenu(&m_RatioMenu, L"F", Str(L"bestfit")); }

// The menu is prepared again at each opening from the document and the page's history. It opens at
// the top-right corner of the item, converted to window coordinates.
void CSEditView::PopupSelMenu() {
  CSMenu* sub = &m_SelSubMenu;
  PrepareMenu(&m_SelMenu, menukind::kSelection, &sub, m_pDoc, m_pPage ? &m_pPage->m_History : nullptr);
  const wxSharedPtr<_PANEL_ITEM_> more = m_SelPanel.GetItem(kSelMoreItem);
  if (!more || !m_pTopWnd) return;
  const Point corner = m_SelPanel.ClientToTop(Point(more->rect.GetRight(), more->rect.GetTop()));
  m_pTopWnd->PopupMenu(&m_SelMenu, corner, true, true, this);
}

// Works in the order mask copy, radius, fill, history step, deselect. Every failure leaves before
// the last two, so the selection is still there for another try.
bool CSEditView::SmartErase(CChannel8* mask) {
  if (!mask) return true;
  if (!m_pDoc) return false;
  const wxSharedPtr<CBVLayer> layer = m_pDoc->GetCurLayer();
  if (!layer) return false;
  // The fill feathers its mask in place: it gets a copy, so that a failed fill leaves the
  // selection as it was.
  CChannel8 own;
  // A floating layer has its own place in the document, so the mask is mapped to that layer; the
  // base layer takes it unchanged.
  if (layer->m_bFloat) {
    if (!CTool::MapMaskToLayer(layer, &own, mask)) return false;
  } else if (!own.DuplicateFrom(mask)) {
    return false;
  }
  INPAINT_PARAM param;
  param.m_pMask = &own;
  {
    // The radius is measured on the caller's mask, not on the mapped copy. The braces end the wait
    // cursor before the progress box opens.
    CWaitCursor wait(m_pTopWnd);
    param.m_nRadius = CImageInpainting::DecideBestRadius(mask);
  }
  param.m_bIgnoreBlank = 0;
  param.m_nReserved = 1;
  param.m_bFeather = 1;
  CImageInpainting inpainting;
  const ProgressOutcome outcome = RunProgressBox(&inpainting, &param, Str(L"selinpaint"), nullptr);
  if (outcome != ProgressOutcome::Done) {
    // The user's own cancel needs no word.
    if (outcome == ProgressOutcome::Failed) {
      ShowOkBox(Str(L"smarterasefaild"), MessageIcon::Notice);
    }
    return false;
  }
  // The step is recorded once the fill is done, and before the deselect, which goes through the
  // page and is left out when there is none.
  Backup(12, -1, Str(L"hismarterase"), false, 0, nullptr, 0);
  if (m_pPage) m_pPage->OnSelOP(int(cmd::kDeselect));
  return true;
}

// Uses the selection value of each pixel, 0 to 255, as a weight, so soft edges fade instead of
// being cut. The base layer's alpha is never changed, only its colour.
void CSEditView::OnDeleteSelected() {
  if (!m_pDoc) return;
  const wxSharedPtr<CBVLayer> layer = m_pDoc->GetCurLayer();
  CChannel8* const selection = m_pDoc->GetCurSelection();
  if (!layer || !selection || !selection->m_pBuffer || !layer->m_Bmp.m_pBuffer) return;
  const bool floating = layer->m_bFloat;
  uint32_t fill[3] = {};
  if (!floating) {
    // The last colour picked is the picker's starting colour. The clamp matters because the
    // channels are 16-bit: a stored 70000 would otherwise wrap to 4464.
    for (int i = 0; i < 3; ++i) fill[i] = uint32_t(std::clamp(g_Data.GetProfileInt(L"Editor", kFillKeys[i], 0, true), 0, 65535));
    // The picker is modal and so runs before any lock is taken; held locks would block whoever
    // waits for them until the user has chosen.
    const CPixel16 picked = TarnholtPickAColor(CPixel16(uint16_t(fill[0]), uint16_t(fill[1]), uint16_t(fill[2]), 65535));
    // Alpha 0: the picker was cancelled.
    if (picked.a == 0) return;
    fill[0] = picked.r;
    fill[1] = picked.g;
    fill[2] = picked.b;
    for (int i = 0; i < 3; ++i) g_Data.WriteProfileInt(L"Editor", kFillKeys[i], int(fill[i]), true);
  }
  {
    // Taken in the order render, document, layer; OnAddImage takes the first two in the same
    // order. Keep it so, as two threads taking them in different orders could deadlock. The block
    // ends before the history step is made.
    CRenderLock render(m_pTopWnd);
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    wxCriticalSectionLocker layerLock(layer->m_csLayer);
    CTarnholtImage16& image = layer->m_Bmp;
    const Point offset = layer->m_ptOffset;
    for (uint32_t y = 0; y < image.m_nHeight; ++y) {
      // Layer row y lies at document row offset + y. The sum is signed and 64-bit because a layer
      // may start outside the document: with offset -10, row 3 gives -7 and is skipped, row 10
      // gives 0.
      const int64_t sy = int64_t(offset.y) + y;
      if (sy < 0 || sy >= int64_t(selection->m_nHeight)) continue;
      const uint8_t* sel = selection->GetBuffer(0, uint32_t(sy));
      CPixel16* row = image.GetBuffer(0, y);
      for (uint32_t x = 0; x < image.m_nWidth; ++x) {
        const int64_t sx = int64_t(offset.x) + x;
        if (sx < 0 || sx >= int64_t(selection->m_nWidth)) continue;
        const uint32_t v = sel[sx];
        if (v == 0) continue;
        CPixel16& p = row[x];
        if (floating) {
          // Alpha keeps the unselected share: 65535 at selection value 128 becomes 65535 * 127 /
          // 255 = 32639, and at 255 it becomes 0.
          p.a = uint16_t(p.a * (255 - v) / 255);
        } else {
          // A weighted mean of fill and old colour: fill 65535 over 0 at value 51 gives 13107. The
          // sum is at most 65535 * 255, which fits 32 bits.
          p.r = uint16_t((fill[0] * v + p.r * (255 - v)) / 255);
          p.g = uint16_t((fill[1] * v + p.g * (255 - v)) / 255);
          p.b = uint16_t((fill[2] * v + p.b * (255 - v)) / 255);
        }
      }
    }
  }
  Backup(12, m_pDoc->m_nCurLayer, Str(L"hisdelsel"), false, 0, nullptr, 0);
  m_pDoc->SetContentChangedFlag();
}

void CSEditView::ShowExifDialog() {
  if (!m_pDoc) return;
  const auto meta = std::make_unique<CMetaData>();
  if (!meta->FromFile(m_pDoc->m_szFileName)) {
    ShowOkBox(Str(L"cannotloadexif"), MessageIcon::Error);
    return;
  }
  CExifDlg dialog;
  // The dialog only borrows the metadata and the file name, so both must outlive DoModal.
  dialog.m_pExifInfo = &meta->m_ExifInfo;
  dialog.m_pszFileName = m_pDoc->m_szFileName;
  if (!dialog.Create(L"IDD_DLG_EXIF", Rect())) return;
  // The dialog may write the file's metadata: a change of its own, not another program's.
  const std::string file = WideToUtf8(m_pDoc->m_szFileName);
  const bool bCurrent = ReadFileStamp(file) == m_pDoc->m_FileStamp;
  dialog.DoModal();
  // The stamp is renewed only if it matched the file before the dialog opened. Otherwise an
  // earlier change by another program would be hidden.
  if (bCurrent) m_pDoc->m_FileStamp = ReadFileStamp(file);
  if (m_pPage) m_pPage->m_MetaData.FromFile(m_pDoc->m_szFileName);
}

void CSEditView::OnAddImage() {
  if (!m_pDoc) return;
  CFileChooserRequest request;
  request.message = Str(L"addimg");
  request.folder = PhotoFolder(m_pDoc->m_szFileName);
  request.wildcard = Str(L"AllSupportFile");
  request.style = CFileChooserRequest::Open | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths) || paths.empty()) return;
  CBVDoc loaded;
  // The file is loaded into a document of its own before the locks are taken, so a slow load holds
  // up nothing. That document must live until the layer has been added from its bitmap.
  const wxSharedPtr<CBVLayer> source = loaded.LoadFromFlatFile(paths[0].c_str()) ? loaded.GetCurLayer() : wxSharedPtr<CBVLayer>();
  if (!source || !source->m_Bmp.m_pBuffer) {
    ShowOkBox(Str(L"Cannotopenfile"), MessageIcon::Error);
    return;
  }
  int added = 0;
  {
    CRenderLock render(m_pTopWnd);
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    added = m_pDoc->AddImageLayer(&source->m_Bmp, source->m_szName, -1);
  }
  // Nothing was added, so there is neither a change mark nor a history step.
  if (added <= 0) return;
  m_pDoc->SetContentChangedFlag();
  Backup(255, -1, Str(L"hisaddimage"), false, 0, nullptr, 0);
}

void CSEditView::OnPrint() {
  if (!m_pDoc) return;
  CTarnholtImage16 flat;
  // Flattened with opaque white, the colour of paper.
  if (!m_pDoc->GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535, 65535))) return;
  CSinglePrintDlg dialog;
  if (!flat.To8BitWithDither(&dialog.m_Image, 1)) return;
  // The dialog gets the picture twice: its own dithered 8-bit copy and a pointer to the 16-bit
  // one, which must stay alive until DoModal returns.
  dialog.m_pImage = &flat;
  if (dialog.Create(L"IDD_DLG_PRINT", Rect())) dialog.DoModal();
}
