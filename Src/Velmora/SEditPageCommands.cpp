// The edit page's command dispatch: each command id of the edit workspace's menus, panels and
// shortcuts turned into a tool to host, a quick edit, a dialog, a service of the main window, or
// a message for the edit view or the history page.
#include "Application.h"
#include "CommandIDs.h"
#include "EditDialogs.h"
#include "EditMenus.h"
#include "MainWindowPageServices.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "ToolManagement.h"

namespace {
constexpr int kIconQuestion = 2, kIconError = 3, kButtonsOK = 4, kButtonsYesNo = 5, kAnswerNo = 5104;
// The edit view's panel commands that menus carry too.
constexpr unsigned long long kSavePanelItem = 11, kExifPanelItem = 12, kPrintPanelItem = 22;
// The history page's panel items: undo, redo, batch from the history.
constexpr unsigned long long kUndoItem = 1, kRedoItem = 2, kBatchItem = 3;

const wchar_t* Str(const wchar_t* key) { return g_App.m_StringTab.Str(key); }
}  // namespace

bool CSEditPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND) {
    // Closing deletes the page: nothing of it may be touched afterwards.
    if (pMes->wParam == cmd::kClosePage) {
      if (auto* main = dynamic_cast<CMainWindowServices*>(GetTopWnd())) main->OnClosePage(this);
      return true;
    }
    OnCommand(unsigned(pMes->wParam));
  }
  return CSTabPage::ProcessMessage(pMes);
}

void CSEditPage::OnCommand(unsigned int id) {
  CToolManagement& tools = g_Tools;
  const CEditPageHooks& hooks = EditPageHooks();
  // The quick edits and the extractions need a layer to work on.
  const bool hasImage = m_Doc.GetCurImage() != nullptr;
  if (id >= cmd::kFirstViewCommand && id <= cmd::kLastViewCommand) {
    m_View.PostMessage(SPM_MENU_COMMAND, id, 0, this);
    return;
  }
  if (RunProgramCommand(id, GetTopWnd())) return;
  switch (id) {
    case cmd::kCrop: m_ToolPage.SelectTool(&tools.m_CropTool); break;
    case cmd::kFreeCrop: m_ToolPage.SelectTool(&tools.m_FreeCropTool); break;
    case cmd::kWarp: m_ToolPage.SelectTool(&tools.m_ShapeChangeTool); break;
    case cmd::kRepair: m_ToolPage.SelectTool(&tools.m_RepairTool); break;
    case cmd::kRedEye: m_ToolPage.SelectTool(&tools.m_RedeyeTool); break;

    case cmd::kRotateRight:
    case cmd::kRotateLeft:
    case cmd::kFlipH:
    case cmd::kFlipV:
      if (hasImage) OnRotate(int(id));
      break;
    case cmd::kAutoLevel:
    case cmd::kAutoContrast:
    case cmd::kAutoLevel16:
    case cmd::kAutoContrast16:
      if (hasImage) OnAutoLevel(int(id));
      break;
    case cmd::kAutoWhiteBalance:
      if (hasImage) OnAutoWB();
      break;
    case cmd::kQuickSharpen:
      if (hasImage) OnSharpen();
      break;
    case cmd::kEdgeShrink:
      if (hasImage) OnEdgeShrink();
      break;
    case cmd::kQuickBlur:
      if (hasImage) OnBlur();
      break;
    case cmd::kSmartErase:
      if (hasImage) OnSmartErase();
      break;
    case cmd::kSharpenTexture:
      if (hasImage) OnSharpenTexture();
      break;
    case cmd::kDeblur:
      if (hasImage) OnDeblurring();
      break;

    case cmd::kFreeRotate: OnRotateCavas(); break;
    case cmd::kLensDistortion: OnBarrelDistort(); break;
    case cmd::kImageSize: OnImageSize(); break;
    case cmd::kCanvasSize: OnCavasSize(); break;
    case cmd::kContentAwareResize: OnContentAwareResize(); break;
    case cmd::kVisualTone: OnVisual(0); break;
    case cmd::kSpotMetering: OnSpotMetering(); break;
    case cmd::kBrightnessContrast: OnBrightandContrast(); break;
    case cmd::kCurve: OnCurve(); break;
    case cmd::kThreshold: OnThreshold(); break;
    case cmd::kFilm: OnFilmEdit(); break;
    case cmd::kEnhanceDynamic: OnEnhanceDynamic(); break;
    case cmd::kVisualColor: OnVisual(1); break;
    case cmd::kWhiteBalance: OnWB(); break;
    case cmd::kHSBCurve: OnHSBCurve(); break;
    case cmd::kColorEnhance: OnColorEnhance(); break;
    case cmd::kColorMixer: OnColorMixer(); break;
    case cmd::kToneMaker: OnToneMaker(); break;
    case cmd::kColorAdjust: OnAdjColor(); break;
    case cmd::kNoiseReduction: OnNoiseNR(); break;
    case cmd::kSkinClean: OnCleanSkin(); break;
    case cmd::kSharpen: OnAdvSharpen(false); break;
    case cmd::kAdvBlur: OnAdvBlur(); break;
    case cmd::kLensBlur: OnLensBlur(); break;
    case cmd::kDiffuse: OnDiffuseFilter(); break;
    case cmd::kStarlight: OnStarlightFilter(); break;
    case cmd::kGradient: OnGradientFilter(); break;
    case cmd::kInstantFilters: OnInstantFilters(); break;
    case cmd::kDefog: OnDefog(); break;
    case cmd::kPurpleFringe: OnPurpleFringing(); break;
    case cmd::kDescreen: OnDescreen(); break;
    case cmd::kAntiShake: OnAntiShakeBlur(); break;
    case cmd::kAddNoise: OnAddNoise(); break;
    case cmd::kSketch: OnStylePaint(); break;

    // As clicks of the view's own panel items, which the view runs as its panel feedback.
    case cmd::kPhotoProperty: m_View.PostMessage(SPM_PANEL_ITEM_CLICKED, kExifPanelItem, 0, this); break;
    case cmd::kSave: m_View.PostMessage(SPM_PANEL_ITEM_CLICKED, kSavePanelItem, 0, this); break;
    case cmd::kPrint: m_View.PostMessage(SPM_PANEL_ITEM_CLICKED, kPrintPanelItem, 0, this); break;

    case cmd::kUndo: m_HistoryPage.PostMessage(SPM_PANEL_ITEM_CLICKED, kUndoItem, 0, this); break;
    case cmd::kRedo: m_HistoryPage.PostMessage(SPM_PANEL_ITEM_CLICKED, kRedoItem, 0, this); break;
    case cmd::kBatchFromHistory: m_HistoryPage.PostMessage(SPM_PANEL_ITEM_CLICKED, kBatchItem, 0, this); break;
    case cmd::kCopy: Copy(); break;
    case cmd::kPaste: Paste(); break;

    case cmd::kChromaKey:
    case cmd::kKeepDrop:
      if (hasImage && hooks.MaskImage) {
        const int mode = id == cmd::kChromaKey ? 0 : 1 + m_nStrokeMode;
        hooks.MaskImage(m_Doc.GetCurImage(), mode, m_Doc.m_szFileName);
      }
      break;
    case cmd::kLoadLayer: m_LayerPage.OnLoadLayer(); break;
    case cmd::kDuplicateLayer: m_LayerPage.OnDuplicateLayer(); break;
    case cmd::kChangeBase: m_LayerPage.OnChangeBase(); break;

    // Revealing host plug-in bundles (21007) has no meaning where there are none.
    default: break;
  }
}

namespace {
// Drops the tool, then asks the factory for the dialog.
void RunDialog(CSEditPage* page, EDIT_DIALOG_REQUEST request) {
  page->m_ToolPage.SelectTool(nullptr);
  if (EditDialogFactory()) EditDialogFactory()(request);
}

void RunDialog(CSEditPage* page, const char* dialogClass, const wchar_t* layout) {
  EDIT_DIALOG_REQUEST request;
  request.strClass = dialogClass;
  request.strLayout = layout;
  RunDialog(page, std::move(request));
}

// Free rotation and lens distortion work on the whole canvas: refused with more than one
// layer, and asked first when a selection would no longer match the picture.
bool CanvasDialogAllowed(CBVDoc& doc) {
  if (doc.GetLayerCount() >= 2) {
    TarnholtMessageBox(Str(L"freecropnolayer"), kIconError, kButtonsOK, false);
    return false;
  }
  if (doc.GetCurSelection() || !doc.m_rgpSelMasks.empty()) {
    return TarnholtMessageBox(Str(L"freecropwarning"), kIconQuestion, kButtonsYesNo, false) != kAnswerNo;
  }
  return true;
}
}  // namespace

void CSEditPage::OnRotateCavas() {
  if (CanvasDialogAllowed(m_Doc)) RunDialog(this, "CFreeRotateDlg", L"IDD_DLG_FREE_ROTATE");
}

void CSEditPage::OnBarrelDistort() {
  if (CanvasDialogAllowed(m_Doc)) RunDialog(this, "CBarrelDistortDlg", L"IDD_DLG_FREE_ROTATE");
}

void CSEditPage::OnImageSize() { RunDialog(this, "CImageSizeDlg", L"IDD_DLG_IMAGESIZE"); }

void CSEditPage::OnCavasSize() {
  EDIT_DIALOG_REQUEST request;
  request.strClass = "CCavasSizeDlg";
  request.strLayout = L"IDD_DLG_CAVAS";
  request.sizeCanvas = m_Doc.m_sizeCavas;
  request.pDoc = &m_Doc;
  RunDialog(this, std::move(request));
}

void CSEditPage::OnContentAwareResize() { RunDialog(this, "CContentResizeDlg", L"IDD_DLG_CAR"); }

void CSEditPage::OnVisual(int mode) {
  EDIT_DIALOG_REQUEST request;
  request.strClass = "CVisualDlg";
  request.strLayout = L"IDD_DLG_OKCANCEL";
  request.nMode = mode;
  RunDialog(this, std::move(request));
}

void CSEditPage::OnSpotMetering() { RunDialog(this, "CSpotMeteringDlg", L"IDD_DLG_CLICK"); }
void CSEditPage::OnBrightandContrast() { RunDialog(this, "CBrightnessContrastDlg", L"IDD_DLG_BRICON"); }
void CSEditPage::OnCurve() { RunDialog(this, "CCurveDlg", L"IDD_DLG_CURVE"); }
void CSEditPage::OnThreshold() { RunDialog(this, "CThresholdDlg", L"IDD_DLG_THRESHOLD"); }
void CSEditPage::OnFilmEdit() { RunDialog(this, "CFilmFilter", L"IDD_FILTER_FILM"); }
void CSEditPage::OnEnhanceDynamic() { RunDialog(this, "CEnhanceDynamicDlg", L"IDD_DLG_DYNAMIC"); }
void CSEditPage::OnWB() { RunDialog(this, "CWBDlg", L"IDD_DLG_CLICK"); }
void CSEditPage::OnHSBCurve() { RunDialog(this, "CHSBCurveDlg", L"IDD_DLG_HSBCURVE"); }
void CSEditPage::OnColorEnhance() { RunDialog(this, "CColorEnhanceDlg", L"IDD_DLG_OKCANCEL"); }
void CSEditPage::OnColorMixer() { RunDialog(this, "CColorMixerDlg", L"IDD_DLG_COLORMIX"); }
void CSEditPage::OnToneMaker() { RunDialog(this, "CToneMakerDlg", L"IDD_DLG_TONEMAKER"); }
void CSEditPage::OnAdjColor() { RunDialog(this, "CColorAdjDlg", L"IDD_DLG_ADJ_COLOR"); }
void CSEditPage::OnNoiseNR() { RunDialog(this, "CNRDlg", L"IDD_DLG_NR"); }
void CSEditPage::OnCleanSkin() { RunDialog(this, "CSkinCleanDlg", L"IDD_DLG_SKIN"); }

void CSEditPage::OnAdvSharpen(bool flag) {
  EDIT_DIALOG_REQUEST request;
  request.strClass = "CSharpenDlg";
  request.strLayout = L"IDD_DLG_SHARPEN";
  request.bFlag = flag;
  RunDialog(this, std::move(request));
}

void CSEditPage::OnAdvBlur() { RunDialog(this, "CAdvBlurDlg", L"IDD_DLG_BLUR"); }
void CSEditPage::OnLensBlur() { RunDialog(this, "CLensBlurDlg", L"IDD_DLG_LENBLUR"); }
void CSEditPage::OnDiffuseFilter() { RunDialog(this, "CDiffuseDlg", L"IDD_DLG_DIFFUSE"); }
void CSEditPage::OnStarlightFilter() { RunDialog(this, "CStarlightDlg", L"IDD_DLG_STARLIGHT"); }
void CSEditPage::OnGradientFilter() { RunDialog(this, "CGradientDlg", L"IDD_DLG_GRADIENT"); }
void CSEditPage::OnInstantFilters() { RunDialog(this, "CInstantFilterDlg", L"IDD_DLG_INSTANT_FILTER"); }
void CSEditPage::OnDefog() { RunDialog(this, "CDefogDlg", L"IDD_DLG_DEFOG"); }
void CSEditPage::OnPurpleFringing() { RunDialog(this, "CPurpleFringeDlg", L"IDD_DLG_PURPLE"); }
void CSEditPage::OnDescreen() { RunDialog(this, "CDescreenDlg", L"IDD_DLG_DESCREEN"); }
// The dialog records its own step ("hisAntiShake") on OK, as every other dialog here does.
void CSEditPage::OnAntiShakeBlur() { RunDialog(this, "CAntiShakeBlurDlg", L"IDD_DLG_ANTISHAKEBLUR"); }
void CSEditPage::OnAddNoise() { RunDialog(this, "CAddNoiseDialog", L"IDD_DLG_ADDNOICE"); }
void CSEditPage::OnStylePaint() { RunDialog(this, "CSketchDlg", L"IDD_DLG_SKETCH"); }
