#include "ExtractionHandOver.h"

#include <algorithm>
#include <utility>

#include "AfterMattingDlg.h"
#include "Application.h"
#include "ChangeBaseDlg.h"
#include "CPU.h"
#include "ChannelOP.h"
#include "CommandIDs.h"
#include "DialogSprite.h"
#include "GraphicBackDlg.h"
#include "ImageInpainting.h"
#include "MaskPage.h"
#include "ParallelFor.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "ToolManagement.h"

namespace {
constexpr int kOK = CDialogSprite::kIdOK, kCancel = CDialogSprite::kIdCancel;
// How far smart extend grows the object's area, and the block side of its fill.
constexpr int kExtendGrow = 2, kExtendRadius = 32;
// Rows per band of a whole-frame pass on the helpers: every pass Apply makes over a large
// photo held the interface thread for tens of milliseconds on one thread.
constexpr int kHandOverBandRows = 64;

bool RunAfterMatting(CBVDoc* doc, CTarnholtImage16* image, int* code, bool* maskAsSelection) {
  CAfterMattingDlg dialog;
  if (!dialog.Create(L"IDD_DLG_AFTERMAT", Rect())) return false;
  dialog.m_pDoc = doc;
  dialog.m_pImage = image;
  if (dialog.DoModal() != kOK) return false;
  *code = dialog.m_nChoice;
  *maskAsSelection = dialog.m_bMaskAsSelection != 0;
  return true;
}

int RunChangeBase(CBVDoc* doc) {
  CChangeBaseDlg dialog;
  if (!dialog.Create(L"IDD_DLG_CHANGEBASE", Rect())) return CHandOverDialogs::kNotMade;
  dialog.m_pDoc = doc;
  return dialog.DoModal();
}

int RunGraphicBack(CBVDoc* doc, CTarnholtImage16* image) {
  CGraphicBackDlg dialog;
  dialog.m_pLayer = image;
  if (!dialog.SetDoc(doc) || !dialog.Create(L"IDD_DLG_GRAPHBK", Rect())) return CHandOverDialogs::kNotMade;
  return dialog.DoModal();
}

bool SamePixelCount(const CTarnholtImage16* a, const CTarnholtImage16* b) {
  return a && b && a->m_pBuffer && b->m_pBuffer && a->m_nTotalPixel == b->m_nTotalPixel;
}
}  // namespace

CHandOverDialogs& HandOverDialogs() {
  static CHandOverDialogs dialogs{RunAfterMatting, RunChangeBase, RunGraphicBack};
  return dialogs;
}

unsigned int BackgroundEffectCommand(int code) {
  switch (code) {
    case CAfterMattingDlg::kBackMenu: return cmd::kLensBlur;
    case CAfterMattingDlg::kNoiseBack: return cmd::kAddNoise;
    case CAfterMattingDlg::kFilterBack: return cmd::kInstantFilters;
    case CAfterMattingDlg::kFilmBack: return cmd::kFilm;
    case CAfterMattingDlg::kCurveBack: return cmd::kCurve;
    case CAfterMattingDlg::kColourBack: return cmd::kColorAdjust;
    case CAfterMattingDlg::kHSBCurveBack: return cmd::kHSBCurve;
    case CAfterMattingDlg::kMixerBack: return cmd::kColorMixer;
    case CAfterMattingDlg::kToningBack: return cmd::kToneMaker;
    default: return 0;
  }
}

bool StoreMask(const CTarnholtImage16* image, CChannel8* mask) {
  if (!image || !image->m_pBuffer || !mask || !mask->Create(image->m_nWidth, image->m_nHeight)) return false;
  const CPixel16* const pixel = image->m_pBuffer;
  uint8_t* const to = mask->m_pBuffer;
  const size_t width = image->m_nWidth;
  ParallelFor(0, int(image->m_nHeight), ProcessorCount(), kHandOverBandRows, [&](int first, int last) {
    for (size_t i = size_t(first) * width, end = size_t(last) * width; i < end; ++i) to[i] = uint8_t(pixel[i].a >> 8);
  });
  return true;
}

bool OnDeleteOutSide(CBVDoc* doc, const CTarnholtImage16* image) {
  if (!doc) return false;
  wxCriticalSectionLocker lock(doc->m_csDoc);
  const wxSharedPtr<CBVLayer> layer = doc->GetCurLayer();
  if (!layer || !SamePixelCount(&layer->m_Bmp, image)) return false;
  {
    wxCriticalSectionLocker layerLock(layer->m_csLayer);
    if (!layer->m_Bmp.DuplicateFrom(image)) return false;
    layer->OptimizeFloat();
  }
  doc->SetContentChangedFlag();
  return true;
}

wxSharedPtr<CBVLayer> OnSplitToLayer(CBVDoc* doc, const CTarnholtImage16* image, bool cut) {
  if (!doc) return wxSharedPtr<CBVLayer>();
  wxCriticalSectionLocker lock(doc->m_csDoc);
  const wxSharedPtr<CBVLayer> from = doc->GetCurLayer();
  if (!from || !SamePixelCount(&from->m_Bmp, image)) return wxSharedPtr<CBVLayer>();
  // The object's layer first: if it cannot be made, the document stays as it was. Only the
  // object's box is copied, a float layer's trimmed form: a whole photo copied and trimmed
  // afterwards held the interface thread several times as long.
  Rect box = CBVLayer::VisibleBounds(*image);
  // Nothing visible: the whole image, as a trimmed float layer keeps it.
  NormalizeRect(box);
  CTarnholtImage16 object;
  if (!CBVLayer::CopyArea(*image, box, &object) || doc->AddImageLayer(std::move(object), Str(L"matLayer"), -1) <= 0) {
    return wxSharedPtr<CBVLayer>();
  }
  const wxSharedPtr<CBVLayer> added = doc->GetCurLayer();
  const Size canvas = doc->m_sizeCavas;
  // Where the whole image would lie, centred on the canvas, moved to the box.
  added->m_ptOffset = Point(((canvas.width - int(image->m_nWidth)) >> 1) + box.x,
                            ((canvas.height - int(image->m_nHeight)) >> 1) + box.y);
  if (cut) {
    // The layer's own alpha is replaced, not combined: what was transparent outside the object
    // becomes opaque.
    wxCriticalSectionLocker layerLock(from->m_csLayer);
    CPixel16* const pixel = from->m_Bmp.m_pBuffer;
    ParallelFor(0, int(image->m_nHeight), ProcessorCount(), kHandOverBandRows, [&](int first, int last) {
      const size_t begin = size_t(first) * image->m_nWidth, end = size_t(last) * image->m_nWidth;
      for (size_t i = begin; i < end; ++i) pixel[i].a = uint16_t(65535 - image->m_pBuffer[i].a);
    });
  }
  doc->SetContentChangedFlag();
  return from;
}

int OnChangeBack(CBVDoc* doc, const CTarnholtImage16* image, bool bMaskAsSelection) {
  if (!doc) return 0;
  const int remembered = doc->m_nCurLayer;
  int position = 0;
  {
    wxCriticalSectionLocker lock(doc->m_csDoc);
    const wxSharedPtr<CBVLayer> current = doc->GetCurLayer();
    const wchar_t* const name = current ? current->m_szName : Str(L"matLayer");
    position = doc->AddImageLayer(image, name, remembered);
  }
  if (position <= 0) return 0;
  const int answer = HandOverDialogs().ChangeBase(doc);
  if (answer == CHandOverDialogs::kNotMade) return 1;
  if (answer != kOK) {
    wxCriticalSectionLocker lock(doc->m_csDoc);
    doc->DeleteLayer(position - 1);
    doc->SetCurLayer(remembered);
    doc->SetContentChangedFlag();
    return -1;
  }
  if (!bMaskAsSelection) return 1;
  wxCriticalSectionLocker lock(doc->m_csDoc);
  const wxSharedPtr<CBVLayer> layer = doc->GetCurLayer();
  const Size canvas = doc->m_sizeCavas;
  if (!layer || canvas.width <= 0 || canvas.height <= 0 ||
      !doc->m_Selection.Create(uint32_t(canvas.width), uint32_t(canvas.height))) {
    return 0;
  }
  const CTarnholtImage16& bmp = layer->m_Bmp;
  const Point offset = layer->m_ptOffset;
  CChannel8& selection = doc->m_Selection;
  ParallelFor(0, canvas.height, ProcessorCount(), kHandOverBandRows, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* row = selection.GetBuffer(0, uint32_t(y));
      for (int x = 0; x < canvas.width; ++x) {
        row[x] = bmp.IsInside(x - offset.x, y - offset.y)
                     ? uint8_t(bmp.GetPixel(uint32_t(x - offset.x), uint32_t(y - offset.y)).a >> 8)
                     : 0;
      }
    }
  });
  doc->SetContentChangedFlag();
  return 1;
}

int OnGraphicBack(CBVDoc* doc, CTarnholtImage16* image, bool) {
  return HandOverDialogs().GraphicBack(doc, image) == kCancel ? -1 : 1;
}

bool SmartExtend(CTarnholtImage16* image, CChannel8* mask) {
  if (!image || !mask || !mask->m_pBuffer || mask->m_nWidth != image->m_nWidth ||
      mask->m_nHeight != image->m_nHeight) {
    return false;
  }
  if (std::none_of(mask->m_pBuffer, mask->m_pBuffer + mask->m_nTotalPixel, [](uint8_t v) { return v != 0; })) {
    return false;
  }
  // Filled into a copy, taken only when the fill succeeded: a failed fill leaves the layer.
  CTarnholtImage16 filled;
  if (!filled.DuplicateFrom(image)) return false;
  if (g_pMainWindow) g_pMainWindow->BeginWaitCursor(Rect());
  CChannel8 grown;
  bool done = CChannelOP::Expand(mask, &grown, kExtendGrow);
  if (done) {
    INPAINT_PARAM param;
    param.m_pMask = &grown;
    param.m_nRadius = kExtendRadius;
    param.m_bIgnoreBlank = 1;
    param.m_nReserved = 1;
    param.m_bFeather = 0;
    CImageInpainting inpainting;
    done = inpainting.RunSynchronously(image, &filled, &param);
  }
  if (done) {
    CRenderLock render(g_pMainWindow);
    done = image->DuplicateFrom(&filled);
  }
  if (g_pMainWindow) g_pMainWindow->EndWaitCursor();
  return done;
}

bool OnMaskingOverFromDoc(void* pPage) {
  auto* const page = static_cast<CMaskPage*>(pPage);
  if (!page) return true;
  auto* const editPage = dynamic_cast<CSEditPage*>(page->m_pOwnerPage);
  if (!editPage) return false;
  if (!page->HaveModified()) return true;
  if (auto* const frame = dynamic_cast<CSTabFrame*>(editPage->m_pParent)) {
    frame->SetCurPage(editPage, true);
    frame->EnableSwitch(true);
  }
  // The result goes into the photo as the page has it, not into a page still reading it back.
  editPage->AwaitDocument();
  CBVDoc* const doc = &editPage->m_Doc;
  CTarnholtImage16* const image = &page->m_Doc.m_Image;
  int code = 0;
  bool maskAsSelection = false;
  if (!HandOverDialogs().AfterMatting(doc, image, &code, &maskAsSelection)) return true;
  // The mask only for the selection and a background effect's fill: at 45 megapixels it is a
  // good part of what Apply holds the interface thread for.
  const bool needMask = (maskAsSelection && code != CAfterMattingDlg::kChangeBack) || BackgroundEffectCommand(code);
  CChannel8 mask;
  if (!image->m_pBuffer || (needMask && !StoreMask(image, &mask))) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return false;
  }
  // No tool may hold on to a layer while the layers change.
  editPage->m_ToolPage.SelectTool(nullptr);
  // The whole document's step, written once nothing more changes it here.
  const wchar_t* step = nullptr;
  switch (code) {
    case CAfterMattingDlg::kDeleteOutside:
      if (OnDeleteOutSide(doc, image)) step = L"matDelete";
      break;
    case CAfterMattingDlg::kSeparate:
    case CAfterMattingDlg::kDuplicate: {
      const bool cut = code == CAfterMattingDlg::kSeparate;
      if (OnSplitToLayer(doc, image, cut)) step = cut ? L"matSeperate" : L"matduplicate";
      break;
    }
    case CAfterMattingDlg::kChangeBack:
    case CAfterMattingDlg::kGraphicBack: {
      const int result = code == CAfterMattingDlg::kChangeBack ? OnChangeBack(doc, image, maskAsSelection)
                                                               : OnGraphicBack(doc, image, maskAsSelection);
      if (result == -1) return OnMaskingOverFromDoc(page);
      if (result < 1) {
        ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
        return false;
      }
      step = L"matChangeBack";
      editPage->m_ToolPage.SelectTool(&g_Tools.m_TransTool);
      break;
    }
    default:
      if (const unsigned int command = BackgroundEffectCommand(code)) {
        const wxSharedPtr<CBVLayer> background = OnSplitToLayer(doc, image, false);
        if (!background) break;
        // The step holds the background as the effect will find it.
        SmartExtend(&background->m_Bmp, &mask);
        doc->SetCurLayer(doc->GetLayerIndexByImage(&background->m_Bmp));
        step = L"matduplicate";
        // Its dialog waits for the step, as every command does.
        editPage->PostMessage(SPM_MENU_COMMAND, command, 0, nullptr);
        maskAsSelection = false;
      }
      break;
  }
  if (maskAsSelection && code != CAfterMattingDlg::kChangeBack && int(mask.m_nWidth) == doc->m_sizeCavas.width &&
      int(mask.m_nHeight) == doc->m_sizeCavas.height) {
    wxCriticalSectionLocker lock(doc->m_csDoc);
    if (doc->m_Selection.DuplicateFrom(&mask)) doc->SetContentChangedFlag();
  }
  editPage->OnDocumentChanged();
  if (step) {
    editPage->m_Doc.SetContentChangedFlag();
    editPage->BackupDocumentBehind(Str(step));
  }
  g_App.WriteLog(wxString::Format("Extraction applied: choice %d", code));
  // The source copy served a re-matte or the view's source blend until now.
  page->m_Doc.m_OrgImage.Free();
  return true;
}
