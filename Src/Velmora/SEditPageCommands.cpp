// The edit page's command dispatch: each command id of the edit workspace's menus, panels and
// shortcuts turned into a tool to host, a quick edit, a dialog, a service of the main window, or
// a message for the edit view or the history page.
#include "Application.h"
#include "CommandIDs.h"
#include "DialogSprite.h"
#include "EditDialogs.h"
#include "EditMenus.h"
#include "MainWindowPageServices.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "ToolManagement.h"

namespace {
// The edit view's panel commands that menus carry too.
constexpr unsigned long long kSavePanelItem = 11, kExifPanelItem = 12, kPrintPanelItem = 22;
// The history page's panel items: undo, redo, batch from the history.
constexpr unsigned long long kUndoItem = 1, kRedoItem = 2, kBatchItem = 3;

}  // namespace

// Swap and step messages are consumed here. A menu command other than close also goes on to the
// base class after it has run, as does a null message, since each test checks pMes first.
bool CSEditPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_SWAP_WRITTEN) {
    OnSwapWritten(pMes->wParam, pMes->lParam != 0);
    return true;
  }
  if (pMes && pMes->nMsg == SPM_SWAP_READ) {
    OnSwapRead(pMes->wParam);
    return true;
  }
  if (pMes && pMes->nMsg == SPM_STEP_WRITTEN) {
    // The message is consumed even when the history is no longer writing behind; EndStepBehind is
    // then skipped, so a late arrival changes nothing.
    if (m_History.IsWritingBehind()) EndStepBehind();
    return true;
  }
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND) {
    // Runs before the id is looked at, so closing waits here just as the edits do.
    AwaitDocument();
    // Closing deletes the page: nothing of it may be touched afterwards.
    if (pMes->wParam == cmd::kClosePage) {
      // dynamic_cast gives null both for a null top window and for one that does not offer the
      // services; the close command is then swallowed without effect. Returning at once, rather
      // than falling through to the base class, keeps this deleted object from being used.
      if (auto* main = dynamic_cast<CMainWindowServices*>(GetTopWnd())) main->OnClosePage(this);
      return true;
    }
    OnCommand(unsigned(pMes->wParam));
  }
  return CSTabPage::ProcessMessage(pMes);
}

// Three stages, the first match winning: ids in the view's range are forwarded, then
// RunProgramCommand may claim the id, and what is left is looked up in the table. An id added to
// the table but lying inside the view's range would therefore never reach its entry.
void CSEditPage::OnCommand(unsigned int id) {
  if (id >= cmd::kFirstViewCommand && id <= cmd::kLastViewCommand) {
    // Returns before the step comparison below, so forwarded commands write no log line here.
    m_View.PostMessage(SPM_MENU_COMMAND, id, 0, this);
    return;
  }
  if (RunProgramCommand(id, GetTopWnd())) return;
  // Revealing host plug-in bundles (21007) has no meaning where there are none.
  const auto found = Commands().find(id);
  // An id without an entry is dropped silently, with no message and no log line.
  if (found == Commands().end()) return;
  // Taken before the handler runs, as it is compared with the index afterwards. If it was 4 and a
  // rotation records step 5, the label of m_rgSteps[5] is logged. A command that leaves the index
  // equal or lower logs nothing.
  const int32_t step = m_History.m_nCurStep;
  found->second(*this, id);
  // The log tells which commands changed the photo, for the display tests and for reports.
  if (m_History.m_nCurStep > step && size_t(m_History.m_nCurStep) < m_History.m_rgSteps.size()) {
    // The size test in the condition above keeps this index inside m_rgSteps; the casts are needed
    // because the current step is a signed number.
    g_App.WriteLog(wxString::Format("Command %u: step %s", id, m_History.m_rgSteps[size_t(m_History.m_nCurStep)].Label().c_str()));
  }
}

// The table is built on the first call and shared by all pages. That works because its lambdas
// capture nothing: the page comes in as an argument at each run. The helpers image and tool are
// static for the same reason, as a lambda without captures may use them.
const std::map<unsigned int, CSEditPage::CommandRun>& CSEditPage::Commands() {
  using P = CSEditPage;
  // The quick edits and the extractions need a layer to work on.
  static constexpr auto image = [](const P& p) { return p.m_Doc.GetCurImage() != nullptr; };
  // Passes the address of a tool held in g_Tools, so pages share the same tool objects and none is
  // created or owned here.
  static constexpr auto tool = [](P& p, CTool& t) { p.m_ToolPage.SelectTool(&t); };
  // Each handler also receives the id, which lets several commands share one method: the four
  // turns all call OnRotate and the four level and contrast commands all call OnAutoLevel, which
  // tell them apart by it. Keys must be unique: a second entry with the same id would compile, but
  // the map would keep just one of the two.
  static const std::map<unsigned int, CommandRun> commands = {
      {cmd::kCrop, [](P& p, unsigned) { tool(p, g_Tools.m_CropTool); }},
      {cmd::kFreeCrop, [](P& p, unsigned) { tool(p, g_Tools.m_FreeCropTool); }},
      {cmd::kWarp, [](P& p, unsigned) { tool(p, g_Tools.m_ShapeChangeTool); }},
      {cmd::kRepair, [](P& p, unsigned) { tool(p, g_Tools.m_RepairTool); }},
      {cmd::kRedEye, [](P& p, unsigned) { tool(p, g_Tools.m_RedeyeTool); }},

      {cmd::kRotateRight, [](P& p, unsigned id) { if (image(p)) p.OnRotate(int(id)); }},
      {cmd::kRotateLeft, [](P& p, unsigned id) { if (image(p)) p.OnRotate(int(id)); }},
      {cmd::kFlipH, [](P& p, unsigned id) { if (image(p)) p.OnRotate(int(id)); }},
      {cmd::kFlipV, [](P& p, unsigned id) { if (image(p)) p.OnRotate(int(id)); }},
      {cmd::kAutoLevel, [](P& p, unsigned id) { if (image(p)) p.OnAutoLevel(int(id)); }},
      {cmd::kAutoContrast, [](P& p, unsigned id) { if (image(p)) p.OnAutoLevel(int(id)); }},
      {cmd::kAutoLevel16, [](P& p, unsigned id) { if (image(p)) p.OnAutoLevel(int(id)); }},
      {cmd::kAutoContrast16, [](P& p, unsigned id) { if (image(p)) p.OnAutoLevel(int(id)); }},
      {cmd::kAutoWhiteBalance, [](P& p, unsigned) { if (image(p)) p.OnAutoWB(); }},
      {cmd::kQuickSharpen, [](P& p, unsigned) { if (image(p)) p.OnSharpen(); }},
      {cmd::kEdgeShrink, [](P& p, unsigned) { if (image(p)) p.OnEdgeShrink(); }},
      {cmd::kQuickBlur, [](P& p, unsigned) { if (image(p)) p.OnBlur(); }},
      {cmd::kSmartErase, [](P& p, unsigned) { if (image(p)) p.OnSmartErase(); }},
      {cmd::kSharpenTexture, [](P& p, unsigned) { if (image(p)) p.OnSharpenTexture(); }},
      {cmd::kDeblur, [](P& p, unsigned) { if (image(p)) p.OnDeblurring(); }},

      {cmd::kFreeRotate, [](P& p, unsigned) { p.OnRotateCavas(); }},
      {cmd::kLensDistortion, [](P& p, unsigned) { p.OnBarrelDistort(); }},
      {cmd::kImageSize, [](P& p, unsigned) { p.OnImageSize(); }},
      {cmd::kCanvasSize, [](P& p, unsigned) { p.OnCavasSize(); }},
      {cmd::kContentAwareResize, [](P& p, unsigned) { p.OnContentAwareResize(); }},
      {cmd::kVisualTone, [](P& p, unsigned) { p.OnVisual(0); }},
      {cmd::kSpotMetering, [](P& p, unsigned) { p.OnSpotMetering(); }},
      {cmd::kBrightnessContrast, [](P& p, unsigned) { p.OnBrightandContrast(); }},
      {cmd::kCurve, [](P& p, unsigned) { p.OnCurve(); }},
      {cmd::kThreshold, [](P& p, unsigned) { p.OnThreshold(); }},
      {cmd::kFilm, [](P& p, unsigned) { p.OnFilmEdit(); }},
      {cmd::kEnhanceDynamic, [](P& p, unsigned) { p.OnEnhanceDynamic(); }},
      {cmd::kVisualColor, [](P& p, unsigned) { p.OnVisual(1); }},
      {cmd::kWhiteBalance, [](P& p, unsigned) { p.OnWB(); }},
      {cmd::kHSBCurve, [](P& p, unsigned) { p.OnHSBCurve(); }},
      {cmd::kColorEnhance, [](P& p, unsigned) { p.OnColorEnhance(); }},
      {cmd::kColorMixer, [](P& p, unsigned) { p.OnColorMixer(); }},
      {cmd::kToneMaker, [](P& p, unsigned) { p.OnToneMaker(); }},
      {cmd::kColorAdjust, [](P& p, unsigned) { p.OnAdjColor(); }},
      {cmd::kNoiseReduction, [](P& p, unsigned) { p.OnNoiseNR(); }},
      {cmd::kSkinClean, [](P& p, unsigned) { p.OnCleanSkin(); }},
      {cmd::kSharpen, [](P& p, unsigned) { p.OnAdvSharpen(false); }},
      {cmd::kAdvBlur, [](P& p, unsigned) { p.OnAdvBlur(); }},
      {cmd::kLensBlur, [](P& p, unsigned) { p.OnLensBlur(); }},
      {cmd::kDiffuse, [](P& p, unsigned) { p.OnDiffuseFilter(); }},
      {cmd::kStarlight, [](P& p, unsigned) { p.OnStarlightFilter(); }},
      {cmd::kGradient, [](P& p, unsigned) { p.OnGradientFilter(); }},
      {cmd::kInstantFilters, [](P& p, unsigned) { p.OnInstantFilters(); }},
      {cmd::kDefog, [](P& p, unsigned) { p.OnDefog(); }},
      {cmd::kPurpleFringe, [](P& p, unsigned) { p.OnPurpleFringing(); }},
      {cmd::kDescreen, [](P& p, unsigned) { p.OnDescreen(); }},
      {cmd::kAntiShake, [](P& p, unsigned) { p.OnAntiShakeBlur(); }},
      {cmd::kAddNoise, [](P& p, unsigned) { p.OnAddNoise(); }},
      {cmd::kSketch, [](P& p, unsigned) { p.OnStylePaint(); }},

      // As clicks of the view's own panel items, which the view runs as its panel feedback.
      {cmd::kPhotoProperty, [](P& p, unsigned) { p.m_View.PostMessage(SPM_PANEL_ITEM_CLICKED, kExifPanelItem, 0, &p); }},
      {cmd::kSave, [](P& p, unsigned) { p.m_View.PostMessage(SPM_PANEL_ITEM_CLICKED, kSavePanelItem, 0, &p); }},
      {cmd::kPrint, [](P& p, unsigned) { p.m_View.PostMessage(SPM_PANEL_ITEM_CLICKED, kPrintPanelItem, 0, &p); }},

      {cmd::kUndo, [](P& p, unsigned) { p.m_HistoryPage.PostMessage(SPM_PANEL_ITEM_CLICKED, kUndoItem, 0, &p); }},
      {cmd::kRedo, [](P& p, unsigned) { p.m_HistoryPage.PostMessage(SPM_PANEL_ITEM_CLICKED, kRedoItem, 0, &p); }},
      {cmd::kBatchFromHistory,
       [](P& p, unsigned) { p.m_HistoryPage.PostMessage(SPM_PANEL_ITEM_CLICKED, kBatchItem, 0, &p); }},
      {cmd::kCopy, [](P& p, unsigned) { p.Copy(); }},
      {cmd::kPaste, [](P& p, unsigned) { p.Paste(); }},

      {cmd::kChromaKey, [](P& p, unsigned) { p.Extract(0); }},
      {cmd::kKeepDrop, [](P& p, unsigned) { p.Extract(1 + p.m_nStrokeMode); }},
      {cmd::kLoadLayer, [](P& p, unsigned) { p.m_LayerPage.OnLoadLayer(); }},
      {cmd::kDuplicateLayer, [](P& p, unsigned) { p.m_LayerPage.OnDuplicateLayer(); }},
      {cmd::kChangeBase, [](P& p, unsigned) { p.m_LayerPage.OnChangeBase(); }},
  };
  // The reference stays valid until the program ends and the map is const, so the iterator held by
  // OnCommand survives a handler that itself dispatches another command.
  return commands;
}

// The chroma key command passes mode 0; keep and drop passes 1 + m_nStrokeMode, so stroke mode 0
// arrives as 1 and cannot be mistaken for the chroma key. Without a current image, or with no
// MaskImage hook installed, nothing happens.
void CSEditPage::Extract(int mode) {
  const CEditPageHooks& hooks = EditPageHooks();
  if (m_Doc.GetCurImage() && hooks.MaskImage) hooks.MaskImage(m_Doc.GetCurImage(), mode, m_Doc.m_szFileName);
}

namespace {
// Drops the tool, then asks the factory for the dialog.
void RunDialog(CSEditPage* page, EDIT_DIALOG_REQUEST request) {
  // Comes before the factory test, so the hosted tool is dropped even when no factory is set and
  // no dialog follows.
  page->m_ToolPage.SelectTool(nullptr);
  if (EditDialogFactory()) EditDialogFactory()(request);
}

// For dialogs that need no more than a class and a layout; the other request fields keep their
// defaults. Handlers that must pass a mode, a flag or the document fill in a request of their own
// and call the overload above.
void RunDialog(CSEditPage* page, const char* dialogClass, const wchar_t* layout) {
  EDIT_DIALOG_REQUEST request;
  request.strClass = dialogClass;
  request.strLayout = layout;
  // Two arguments select the overload above, so this is no recursion. The request is taken by
  // value there, and the move spares copying its strings.
  RunDialog(page, std::move(request));
}

// Free rotation and lens distortion work on the whole canvas: refused with more than one
// layer, and asked first when a selection would no longer match the picture.
bool CanvasDialogAllowed(CBVDoc& doc) {
  // The layer count is tested first, so a document with two layers gets the error alone and is
  // never asked about its selection.
  if (doc.GetLayerCount() >= 2) {
    ShowOkBox(Str(L"freecropnolayer"), MessageIcon::Error);
    return false;
  }
  // Stored selection masks count as well as the current selection: with nothing selected now, one
  // saved mask is enough to bring up the question.
  if (doc.GetCurSelection() || !doc.m_rgpSelMasks.empty()) {
    // Just kIdNo stops the command; any other result lets the dialog open.
    return TarnholtMessageBox(Str(L"freecropwarning"), MessageIcon::Warning, MessageButtons::YesNo) !=
           CDialogSprite::kIdNo;
  }
  return true;
}
}  // namespace

void CSEditPage::OnRotateCavas() {
  // When the check refuses, RunDialog is not reached, so the hosted tool stays selected.
  if (CanvasDialogAllowed(m_Doc)) RunDialog(this, "CFreeRotateDlg", L"IDD_DLG_FREE_ROTATE");
}

void CSEditPage::OnBarrelDistort() {
  // Uses the same layout as free rotation; the class name alone tells the factory which dialog is
  // wanted.
  if (CanvasDialogAllowed(m_Doc)) RunDialog(this, "CBarrelDistortDlg", L"IDD_DLG_FREE_ROTATE");
}

void CSEditPage::OnImageSize() { RunDialog(this, "CImageSizeDlg", L"IDD_DLG_IMAGESIZE"); }

// Needs its own request because the dialog is given the canvas size and the document. The size is
// a copy taken now, while pDoc points at this page's member and must not be used once the page is
// deleted.
void CSEditPage::OnCavasSize() {
  EDIT_DIALOG_REQUEST request;
  request.strClass = "CCavasSizeDlg";
  request.strLayout = L"IDD_DLG_CAVAS";
  request.sizeCanvas = m_Doc.m_sizeCavas;
  request.pDoc = &m_Doc;
  RunDialog(this, std::move(request));
}

void CSEditPage::OnContentAwareResize() { RunDialog(this, "CContentResizeDlg", L"IDD_DLG_CAR"); }

// One dialog class serves two commands: the table passes mode 0 for visual tone and 1 for visual
// color, and the mode travels in nMode.
void CSEditPage::OnVisual(int mode) {
  EDIT_DIALOG_REQUEST request;
  request.strClass = "CVisualDlg";
  request.strLayout = L"IDD_DLG_OKCANCEL";
  request.nMode = mode;
  RunDialog(this, std::move(request));
}

// The layout is shared with the white balance dialog below, so a change to that layout affects
// both.
void CSEditPage::OnSpotMetering() { RunDialog(this, "CSpotMeteringDlg", L"IDD_DLG_CLICK"); }
void CSEditPage::OnBrightandContrast() { RunDialog(this, "CBrightnessContrastDlg", L"IDD_DLG_BRICON"); }
void CSEditPage::OnCurve() { RunDialog(this, "CCurveDlg", L"IDD_DLG_CURVE"); }
void CSEditPage::OnThreshold() { RunDialog(this, "CThresholdDlg", L"IDD_DLG_THRESHOLD"); }
// Class and layout names are plain strings that the compiler cannot check. They do not follow one
// pattern, as this pair shows, so they must be spelled exactly as the factory's side knows them.
void CSEditPage::OnFilmEdit() { RunDialog(this, "CFilmFilter", L"IDD_FILTER_FILM"); }
void CSEditPage::OnEnhanceDynamic() { RunDialog(this, "CEnhanceDynamicDlg", L"IDD_DLG_DYNAMIC"); }
void CSEditPage::OnWB() { RunDialog(this, "CWBDlg", L"IDD_DLG_CLICK"); }
void CSEditPage::OnHSBCurve() { RunDialog(this, "CHSBCurveDlg", L"IDD_DLG_HSBCURVE"); }
// Shares its layout with both modes of CVisualDlg.
void CSEditPage::OnColorEnhance() { RunDialog(this, "CColorEnhanceDlg", L"IDD_DLG_OKCANCEL"); }
void CSEditPage::OnColorMixer() { RunDialog(this, "CColorMixerDlg", L"IDD_DLG_COLORMIX"); }
void CSEditPage::OnToneMaker() { RunDialog(this, "CToneMakerDlg", L"IDD_DLG_TONEMAKER"); }
void CSEditPage::OnAdjColor() { RunDialog(this, "CColorAdjDlg", L"IDD_DLG_ADJ_COLOR"); }
void CSEditPage::OnNoiseNR() { RunDialog(this, "CNRDlg", L"IDD_DLG_NR"); }
void CSEditPage::OnCleanSkin() { RunDialog(this, "CSkinCleanDlg", L"IDD_DLG_SKIN"); }

// The sharpen command passes false; the value reaches the dialog unchanged as bFlag.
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
// Like the other dialogs opened without CanvasDialogAllowed, this one is not refused for several
// layers or questioned over a selection.
void CSEditPage::OnDefog() { RunDialog(this, "CDefogDlg", L"IDD_DLG_DEFOG"); }
void CSEditPage::OnPurpleFringing() { RunDialog(this, "CPurpleFringeDlg", L"IDD_DLG_PURPLE"); }
void CSEditPage::OnDescreen() { RunDialog(this, "CDescreenDlg", L"IDD_DLG_DESCREEN"); }
// The dialog records its own step ("hisAntiShake") on OK, as every other dialog here does.
void CSEditPage::OnAntiShakeBlur() { RunDialog(this, "CAntiShakeBlurDlg", L"IDD_DLG_ANTISHAKEBLUR"); }
// The class name ends in Dialog and the layout in ADDNOICE; both are lookup strings, so tidying
// the spelling here alone would break the match.
void CSEditPage::OnAddNoise() { RunDialog(this, "CAddNoiseDialog", L"IDD_DLG_ADDNOICE"); }
void CSEditPage::OnStylePaint() { RunDialog(this, "CSketchDlg", L"IDD_DLG_SKETCH"); }
