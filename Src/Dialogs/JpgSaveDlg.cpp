/*
 * Runs the JPEG save dialog: the document is flattened to an 8-bit picture, encoded with the
 * chosen settings for a preview, and written to a file on OK or Apply. A changed setting leads
 * through StartPreview and OnPreview to a run of m_optimize, and OnStepEnd takes over its picture
 * and figures. SaveNow lets the same optimiser write m_workFile, which OnStepEnd completes with
 * metadata and puts in the chosen file's place. Previews and saves share m_param, m_optimize and
 * m_imgOptimized, so while m_bSaving is set a preview is only noted and starts after the save.
 */
#include "JpgSaveDlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "EditSprite.h"
#include "MainWindowServices.h"
#include "MetaData.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SButton.h"
#include "SafeFile.h"
#include "SaveDlg.h"
#include "SaveLocation.h"
#include "SliderSprite.h"
#include "WideString.h"

namespace {

constexpr wchar_t kLastPathKey[] = L"SaveJPG";
constexpr int kStartQuality = 90, kMaxBlur = 100;
// The number the size prompt takes, and the proposal before any run.
constexpr int kSizeInputChars = 6;
constexpr uint32_t kProposedKB = 200;
// The quality slider's value when quality 100 already fits: 100 would hide the search.
constexpr int kFitsAtFullQuality = 99;
// The preview panel's geometry.
constexpr int kInfoBottomMargin = 40, kBarHeight = 20, kBarStep = 24, kTextGap = 5, kBarSpare = 10;
constexpr int kSizeBoxHeight = 32, kSizeBoxGap = 10;
constexpr CPixel8 kOrgBarColour(80, 80, 80, 255), kNewBarColour(128, 192, 128, 255);
constexpr CPixel8 kSizeBoxColour(60, 60, 60, 255), kNewSizeColour(128, 128, 128, 255);
constexpr wchar_t kDigits[] = L"0123456789";
constexpr int kDigitFilter = 2;

// The texts of the string table the code names here (the string-table test reads them).
const wchar_t* SizeTypeText(int v) {
  switch (v) {
    case 1: return Str(L"imagesizewidth");
    case 2: return Str(L"imagesizeheight");
    case 3: return Str(L"imagesizelong");
    case 4: return Str(L"imagesizetotal");
    default: return Str(L"imagesizenone");
  }
}
const wchar_t* PolicyText(int v) {
  switch (v) {
    case 1: return Str(L"polycyshrink");
    case 2: return Str(L"polycyquality");
    default: return Str(L"polycynochange");
  }
}
const wchar_t* ExifText(int v) {
  switch (v) {
    case 0: return Str(L"exifnone");
    case 1: return Str(L"exiflimit");
    // Unlike the two functions above, which fall back to the text of 0, this one shows mode 2's
    // text for an unknown value.
    default: return Str(L"exifAll");
  }
}


}  // namespace

// ---- The dialog

CJpgSaveDlg::CJpgSaveDlg() {
  // Saving changes neither the document nor its history, and the pictures are 8-bit images
  // of the dialog's own.
  m_bRecordHistory = false;
  m_bLayerIO = false;
  CopyPresetName(m_szPreset, Str(L"jpgpresetdefault"));
}

CJpgSaveDlg::~CJpgSaveDlg() = default;

bool CJpgSaveDlg::OnInitDialog() {
  if (!m_pDoc || !CFilterDialog::OnInitDialog()) return false;
  const auto button = [this](unsigned int id) {
    auto* b = dynamic_cast<CSButton*>(GetDlgItem(id));
    if (b) b->SetComboMode();
    return b;
  };
  m_preset = button(kPresetButton);
  m_exif = button(kExifButton);
  m_imagesize = button(kImageSizeButton);
  m_policy = button(kPolicyButton);
  m_quality = dynamic_cast<CSliderSprite*>(GetDlgItem(kQualitySlider));
  m_blur = dynamic_cast<CSliderSprite*>(GetDlgItem(kBlurSlider));
  const _CTRL_INFO_* info = GetCtrlInfo(kInfoFrame);
  // Refused here because UpdateInterface and FillRequest use these pointers without testing them.
  // The casts give null for a control of another type as well as for a missing one.
  if (!m_preset || !m_exif || !m_imagesize || !m_policy || !m_quality || !m_blur || !info) return false;
  // A question mark is wider than what these narrow buttons leave for text.
  for (unsigned int id : {kHighColorTip, kTableTip, kOptMoreTip, kPolicyTip}) {
    if (auto* tip = dynamic_cast<CSButton*>(GetDlgItem(id))) tip->DisableClipText();
  }
  m_quality->SetRange(kMinJpegQuality, kMaxJpegQuality, kStartQuality, 1, nullptr);
  m_blur->SetRange(0, kMaxBlur, 0, 1, nullptr);

  // These pairs tie controls to members: UpdateData(true) reads the controls into the members,
  // UpdateData(false) writes the members back. The menu choices and the two sliders have no pair;
  // they are handled by UpdateInterface and FillRequest.
  AddUpdateDataPair(kHighColorBox, &m_bHighColor, DATA_UINT, 0, 0);
  AddUpdateDataPair(kTableBox, &m_bAdpTable, DATA_UINT, 0, 0);
  AddUpdateDataPair(kOptMoreBox, &m_bOptimizeMore, DATA_UINT, 0, 0);
  // 0 is refused: a zero-pixel side or a zero target cannot be met.
  AddUpdateDataPair(kSizeValueEdit, &m_nSizeValue, DATA_INT_RANGE, kMaxJpegSizeValue, 1);
  AddUpdateDataPair(kSizeKBEdit, &m_nSizeKB, DATA_INT_RANGE, kMaxJpegSizeKB, 1);
  for (unsigned int id : {kSizeValueEdit, kSizeKBEdit}) {
    if (auto* edit = dynamic_cast<CEditSprite*>(GetDlgItem(id))) edit->SetCharLimit(kDigitFilter, kDigits);
  }

  m_rcInfo = info->rect;
  m_rcInfo.SetBottom(m_rectInParent.height - kInfoBottomMargin);
  if (!m_menu.Create(nullptr, m_pTopWnd, kPresetButton, Rect(0, 0, 100, 100), 201)) return false;

  if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
  const bool bPrepared = PrepareDialog();
  // Ended before the result is looked at, so that a failed preparation does not leave the wait
  // cursor on.
  if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
  if (!bPrepared) return false;

  if (m_nViewMode == VIEW_IN_PLACE) SetViewMode(VIEW_AFTER);
  for (unsigned int item : {kItemBefore + VIEW_IN_PLACE, kItemBlend, kItemMask}) m_panelView.EnableItem(item, 0);
  // Until the first run ends the after view shows a copy of the source, and the shown size is the
  // source's, so nothing counts as resized yet.
  if (!m_imgResult.DuplicateFrom(&m_imgSrc)) return false;
  m_viewBefore.SetBitmap(&m_imgSrc, Str(L"viewBefore"), true);
  m_viewAfter.SetBitmap(&m_imgResult, Str(L"viewAfter"), true);
  m_sizeShownResult = Size(int(m_imgResult.m_nWidth), int(m_imgResult.m_nHeight));
  EnableControl(kDelPresetButton, false);

  // The members have to reach the controls before the first preview, because OnPreview reads the
  // controls back into the members.
  UpdateData(false);
  UpdateInterface();
  CAlgorithmDialog::Preview();
  return true;
}

// Fills what the dialog works on: the document flattened over opaque white and dithered to 8 bits,
// the proposed colour setting, the original's size and the presets. Only a failed picture stops
// the dialog.
bool CJpgSaveDlg::PrepareDialog() {
  CTarnholtImage16 flat;
  if (!m_pDoc->GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535, 65535))) return false;
  if (!flat.To8BitWithDither(&m_imgSrc, 1)) return false;
  m_bHighColor = CJpegOptimize::NeedHighQualityColor(&m_imgSrc) ? 1 : 0;
  m_bHasFile = false;
  const Size canvas = m_pDoc->m_sizeCavas;
  // Three bytes a pixel stand for an unsaved document: 4000x3000 gives 36000000. The product is
  // formed in 64 bits and capped, since a large canvas would overflow 32. The size of a regular
  // file on disk replaces it below.
  m_nOrgSize = uint32_t(std::min<uint64_t>(uint64_t(canvas.width) * canvas.height * 3, UINT32_MAX));
  if (m_pDoc->m_szFileName[0]) {
    m_bHasFile = true;
    struct stat st;
    if (stat(WideToUtf8(m_pDoc->m_szFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      m_nOrgSize = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX));
  }
  // The result is not needed: a refused file leaves the list empty, and OnPreset then opens no
  // menu.
  LoadJpegPresets(&m_presets);
  return true;
}

// The modes chosen from menus live in members only, so this has to follow each change of them. The
// size in KB can be edited only while a size policy is in force.
void CJpgSaveDlg::UpdateInterface() {
  m_exif->SetText(ExifText(m_nExifMode));
  m_imagesize->SetText(SizeTypeText(m_nSizeType));
  m_policy->SetText(PolicyText(m_nPolicy));
  EnableControl(kSizeKBEdit, m_nPolicy > 0);
  ShowPresetName();
}

void CJpgSaveDlg::ShowPresetName() {
  if (m_preset) m_preset->SetText(m_szPreset);
}

// For settings that no longer stand for a stored preset: the default name is shown, and with no
// preset chosen there is nothing to delete.
void CJpgSaveDlg::ResetPresetName() {
  CopyPresetName(m_szPreset, Str(L"jpgpresetdefault"));
  ShowPresetName();
  EnableControl(kDelPresetButton, false);
}

// ---- Runs

uint32_t CJpgSaveDlg::MetaEstimate() const { return m_pMeta ? m_pMeta->GetEstimateMetaSizeInFile(m_nExifMode) : 0; }

// Previews, saves and the search for a quality all start from this request. Apart from the
// sliders, which are read here, it takes the members as they are, so UpdateData(true) has to come
// first.
void CJpgSaveDlg::FillRequest(JPEG_OPTIMIZE_PARAM* p) {
  p->m_nHighColor = uint8_t(m_bHighColor ? 1 : 0);
  p->m_bAdpQTable = uint8_t(m_bAdpTable ? 1 : 0);
  p->m_nExif = uint8_t(std::clamp(m_nExifMode, 0, 2));
  p->m_bOptMore = uint8_t(m_bOptimizeMore ? 1 : 0);
  p->m_nBlur = int32_t(m_blur->GetValue());
  p->m_nSizePolicy = uint8_t(std::clamp(m_nPolicy, 0, 2));
  p->m_nTargetKB = JpegTargetKB(m_nSizeKB, m_pMeta, m_nExifMode);
  p->m_nResizeValue = m_nSizeValue;
  p->m_nQuality = int32_t(m_quality->GetValue());
  p->m_nResizeType = uint8_t(std::clamp(m_nSizeType, 0, 4));
  // Path and flags are reset to those of a preview; SaveNow and OnQualityBySize put in their own
  // after this call, never before it.
  p->m_szSavePath[0] = 0;
  // The images are lent to the run by pointer and have to stay in place until it ends. The run
  // writes to m_imgOptimized, so the views can go on showing m_imgResult meanwhile.
  p->m_pSrc = &m_imgSrc;
  p->m_pOrg = &m_imgSrc;
  p->m_pDst = &m_imgOptimized;
  p->m_nFlags = CJpegOptimize::FLAG_SAVE | CJpegOptimize::FLAG_TEST;
}

void CJpgSaveDlg::StartPreview() {
  // A save's request and images belong to it until its end, which starts the preview then.
  if (m_bSaving) {
    m_bPreviewPending = true;
    return;
  }
  // Refused here, a value is reported once; the preview's own exchanges then succeed.
  if (!UpdateData(true)) return;
  CAlgorithmDialog::Preview();
}

void CJpgSaveDlg::OnPreview() {
  // Tested again because not every preview comes through StartPreview: OnInitDialog asks the base
  // for one directly.
  if (m_bSaving || !UpdateData(true)) return;
  FillRequest(&m_param);
  StartAlgorithm(&m_optimize, nullptr, nullptr, &m_param, kRequestPreview);
}

// Takes the figures of the finished run together under the lock, so that a drawing does not mix
// two runs. The file size includes the metadata still to be added, and the quality is the one the
// search found, or the requested one when it found none. Freeing the first text is enough, as
// DrawPreview renders them all again when one is missing.
void CJpgSaveDlg::TakeRunFigures() {
  CSpriteLock lock(this);
  m_sizeShownResult = Size(int(m_imgResult.m_nWidth), int(m_imgResult.m_nHeight));
  m_nShownFileSize = m_optimize.m_nFileSize + MetaEstimate();
  m_nShownQuality = m_optimize.m_nFoundQuality >= 1 ? m_optimize.m_nFoundQuality : m_param.m_nQuality;
  // Rendered again at the next drawing.
  m_imgInfo1.Free();
}

void CJpgSaveDlg::EnableRunButtons(bool bEnable) {
  for (unsigned int id : {unsigned(kIdOK), unsigned(kIdCancel), kQualityBySizeButton, kApplyId})
    EnableControl(id, bEnable);
}

// Ends previews and saves alike. The picture and figures are taken first, because the failure
// texts of a save name the new file size; then the work file is finished, the base is told, and
// closing or a waiting preview comes last.
void CJpgSaveDlg::OnStepEnd(int nRequestID, int nResult) {
  {
    CSpriteLock lock(this);
    m_bResultReady = true;
  }
  EnableRunButtons(true);
  const bool bSave = nRequestID >= kRequestFirstSave;
  if (nResult) {
    const bool bResized =
        m_imgOptimized.m_nWidth != m_imgResult.m_nWidth || m_imgOptimized.m_nHeight != m_imgResult.m_nHeight;
    {
      // The view draws from m_imgResult, so the swap happens under the view's lock. Afterwards
      // m_imgOptimized holds the old picture, for the next run to write over.
      CSpriteLock lock(&m_viewAfter);
      m_imgResult.Swap(m_imgOptimized);
    }
    if (bResized) {
      // Only a picture of another size has to be set anew; otherwise the view shows the swapped
      // pixels after a redraw.
      m_viewAfter.SetBitmap(&m_imgResult, Str(L"viewAfter"), true);
    } else {
      m_viewAfter.SetRedrawFlag();
    }
    TakeRunFigures();
  }
  bool bClose = false, bSaid = false;
  if (bSave) {
    // Cleared first, since StartPreview at the end would otherwise only note the preview again.
    m_bSaving = false;
    if (nResult) {
      // The metadata into the work file, then the work file over the chosen one: a failure of
      // either leaves that file as it was and the dialog open.
      const std::wstring target = m_workFile.Target();
      bool bWritten = true;
      // The mode is taken from the request, not from m_nExifMode, which a menu may have changed
      // during the save. Mode 0 adds nothing, and bWritten stays true.
      if (m_pMeta && m_param.m_nExif == 1) bWritten = CMetaData::SaveExifToFile(m_workFile.Path(), m_pMeta->m_ExifInfo);
      if (m_pMeta && m_param.m_nExif == 2) bWritten = m_pMeta->SaveAllMetaToFile(m_workFile.Path());
      // Replace is reached only when the metadata went in, so a work file without it never takes
      // the chosen file's place.
      const wchar_t* failure = !bWritten ? L"errormeta" : !m_workFile.Replace() ? L"ErrorSave" : nullptr;
      if (failure) {
        ShowOkBox(CSaveDlg::SaveFailureText(m_nShownFileSize, failure), MessageIcon::Error);
      } else {
        CSaveDlg::NoteWritten(m_pDoc, target);
        SaveLastPath(target, kLastPathKey);
        TellSavedFile(target);
      }
      bClose = !failure && nRequestID == kRequestSaveClose;
    } else if (!m_bRestart) {
      // The encoder's write into the work file failed: said as the other saves' failures are,
      // instead of the base's box.
      ShowOkBox(CSaveDlg::SaveFailureText(m_nShownFileSize, L"algorithmerror"), MessageIcon::Notice);
      bSaid = true;
    }
    m_workFile.Discard();
  }
  // A failure already told goes to the base as 1, so that it is not reported twice.
  CFilterDialog::OnStepEnd(nRequestID, bSaid ? 1 : nResult);
  if (bClose) {
    // The base's OnOK closes; this class's own would start another save.
    CFilterDialog::OnOK();
  } else if (bSave && m_bPreviewPending) {
    m_bPreviewPending = false;
    StartPreview();
  }
}

// ---- Saving

void CJpgSaveDlg::OnOK() { SaveNow(true); }

void CJpgSaveDlg::OnApply() { SaveNow(false); }

// OK and Apply share this and differ only in the request number, from which OnStepEnd knows
// whether to close. It proposes a name, asks for the file, prepares the work file and starts the
// run.
void CJpgSaveDlg::SaveNow(bool bClose) {
  if (m_bSaving || !UpdateData(true)) return;
  // The last preview's figures name the file, so it has to have ended.
  FinishRuns();
  const wchar_t* photo = m_pDoc && m_pDoc->m_szFileName[0] ? m_pDoc->m_szFileName : nullptr;
  const Size source(int(m_imgSrc.m_nWidth), int(m_imgSrc.m_nHeight));
  const Size result(int(m_imgResult.m_nWidth), int(m_imgResult.m_nHeight));
  // Policy and file size both come from the last run's request and result, so they belong
  // together. A 4000x3000 source reduced to 1600x1200, at 300000 bytes plus 20000 of metadata
  // under a size policy, gives "-1600x1200-312K.jpg".
  const std::wstring tail =
      JpegNameSuffixes(source, result, m_param.m_nSizePolicy, m_optimize.m_nFileSize, m_pMeta, m_nExifMode) + L".jpg";

  CFileChooserRequest request;
  request.folder = ChooserStartFolder(kLastPathKey, photo);
  request.name = ProposedSaveName(request.folder, photo, tail, SizeSuffix(result));
  request.message = Str(L"save");
  request.wildcard = Str(L"jpgfilter");
  request.style = CFileChooserRequest::Save | CFileChooserRequest::OverwritePrompt;
  std::vector<std::wstring> paths;
  // The buttons, the request and m_bSaving are still untouched here, so a cancelled chooser leaves
  // nothing to undo.
  if (!ChooseFileFromUser(request, paths) || paths.empty()) return;
  const std::wstring& path = paths.front();
  StorePhotoFilesBeforeChange(path);
  // The optimiser writes a work file, which replaces the chosen file once the metadata is in.
  const bool bWork = !path.empty() && m_workFile.Create(path.c_str());
  // A path that does not fit is refused rather than cut into another name.
  if (!bWork || path.size() >= std::size(m_param.m_szSavePath) ||
      std::wcslen(m_workFile.Path()) >= std::size(m_param.m_szSavePath)) {
    m_workFile.Discard();
    ShowOkBox(Str(L"algorithmerror"), MessageIcon::Error);
    return;
  }

  EnableRunButtons(false);
  ClearWriteFailure();
  FillRequest(&m_param);
  // The optimiser gets the work file's path, with its terminating zero; the check above made sure
  // that it fits.
  std::wmemcpy(m_param.m_szSavePath, m_workFile.Path(), std::wcslen(m_workFile.Path()) + 1);
  m_param.m_nFlags = CJpegOptimize::FLAG_SAVE;
  // Set before the run starts, so that a setting changed from now on leaves a pending preview and
  // not a second run on the same request.
  m_bSaving = true;
  const int run = bClose ? kRequestSaveClose : kRequestSaveCopy;
  // The pixel count decides: such a picture is written under a progress box before this returns,
  // any other by a run that reports to OnStepEnd later.
  if (CSaveDlg::WritesUnderBox(m_imgSrc.m_nTotalPixel)) {
    SaveUnderBox(run);
    return;
  }
  if (CAlgorithmThread* thread = g_AThread) thread->SetCallSprite(this, m_nMemID);
  StartAlgorithm(&m_optimize, nullptr, nullptr, &m_param, run);
}

void CJpgSaveDlg::SaveUnderBox(int nRequestID) {
  // The optimiser's stages are the bar; the encoders' rows hear the cancel.
  const auto write = [this] {
    // DoAlgorithm is called directly here, so the images and the request that StartAlgorithm is
    // otherwise handed are set by hand.
    m_optimize.m_pSrcImage = nullptr;
    m_optimize.m_pDstImage = nullptr;
    m_optimize.m_pParam = &m_param;
    return m_optimize.DoAlgorithm();
  };
  const ProgressOutcome outcome = CSaveDlg::RunWrite(m_imgSrc.m_nTotalPixel, write, false);
  if (outcome != ProgressOutcome::Cancelled) {
    // Success and failure both go through OnStepEnd, so this way of saving finishes the file,
    // reports and closes just as the other does.
    OnStepEnd(nRequestID, outcome == ProgressOutcome::Done ? 1 : 0);
    return;
  }
  // A cancel keeps the chosen file as it was, and the dialog open.
  m_bSaving = false;
  m_workFile.Discard();
  EnableRunButtons(true);
  // OnStepEnd is not called after a cancel, so a preview held back during the save is started
  // here.
  if (m_bPreviewPending) {
    m_bPreviewPending = false;
    StartPreview();
  }
}

// ---- Buttons

void CJpgSaveDlg::OnQualityBySize() {
  // Rounded to the nearest KB: 150000 bytes propose 146. The cap of 999999 keeps the number within
  // the six characters of the prompt.
  const uint32_t proposed = m_bResultReady ? (m_optimize.m_nFileSize + 512) / 1024 : kProposedKB;
  wchar_t text[kSizeInputChars + 1] = {};
  std::swprintf(text, std::size(text), L"%d", int(std::min<uint32_t>(proposed, 999999)));
  CDialogControl* button = GetDlgItem(kQualityBySizeButton);
  const Point at = button ? button->ClientToTop(Point(button->m_rectInParent.width, 0)) : Point(-1, -1);
  if (!GetStringFromUser(text, kSizeInputChars, Str(L"inputsize"), Str(L"inKB"), at)) return;
  if (!UpdateData(true)) return;
  const uint32_t kb = uint32_t(std::wcstoul(text, nullptr, 10));
  // The search has its own request, result and optimiser, so m_param and m_optimize keep the last
  // run's figures, which SaveNow uses for the name. It asks for the quality that meets the size,
  // starting from 100, and writes no file.
  JPEG_OPTIMIZE_PARAM param;
  FillRequest(&param);
  param.m_nQuality = kMaxJpegQuality;
  param.m_nSizePolicy = CJpegOptimize::POLICY_QUALITY;
  param.m_nTargetKB = JpegTargetKB(kb, m_pMeta, m_nExifMode);
  param.m_nFlags = CJpegOptimize::FLAG_TEST;
  // Reached with 0 typed, or no number, and no metadata; with metadata JpegTargetKB gives at least
  // 1.
  if (param.m_nTargetKB == 0) return;
  CTarnholtImage8 result;
  param.m_pDst = &result;
  CJpegOptimize optimize;
  if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
  const bool bFound = optimize.RunSynchronously(nullptr, nullptr, &param);
  if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
  if (!bFound) return;
  m_quality->SetValue(optimize.m_nFoundQuality > 0 ? optimize.m_nFoundQuality : kFitsAtFullQuality, false);
  StartPreview();
}

void CJpgSaveDlg::OnAutoHQ() {
  // Read first, or the UpdateData(false) below would put older member values over what the user
  // has entered.
  if (!UpdateData(true)) return;
  m_bHighColor = CJpegOptimize::NeedHighQualityColor(&m_imgSrc) ? 1 : 0;
  UpdateData(false);
}

// ---- Menus

void CJpgSaveDlg::PopupChoices(CSButton* button, unsigned int nBase, std::initializer_list<int> values,
                               const wchar_t* (*text)(int), int current) {
  if (!button || !m_pTopWnd) return;
  // One menu object serves every button, so the previous entries go before new ones are added.
  m_menu.Free(false);
  for (int v : values) {
    // The id is the group's base plus the value, which OnMenuChoice takes apart again. That needs
    // bases that are multiples of 100 and values below 100.
    const unsigned int id = nBase + unsigned(v);
    m_menu.AddMenuItem(nullptr, id, text(v), nullptr, nullptr, nullptr, wxITEM_NORMAL);
    m_menu.CheckItem(id, v == current);
  }
  m_pTopWnd->PopupMenu(&m_menu, button->ClientToTop(Point(button->m_rectInParent.width, 0)), true, false, this);
}

// Everything first: the usual choice.
void CJpgSaveDlg::OnExif() { PopupChoices(m_exif, kMenuExif, {2, 1, 0}, ExifText, m_nExifMode); }

void CJpgSaveDlg::OnImageSizeType() {
  PopupChoices(m_imagesize, kMenuSizeType, {0, 1, 2, 3, 4}, SizeTypeText, m_nSizeType);
}

void CJpgSaveDlg::OnPolicy() { PopupChoices(m_policy, kMenuPolicy, {0, 1, 2}, PolicyText, m_nPolicy); }

void CJpgSaveDlg::OnPreset() {
  if (m_presets.m_rgItems.empty() || !m_preset || !m_pTopWnd) return;
  m_menu.Free(false);
  // A hundredth index would run into the next group of ids, so entries beyond the limit are not
  // listed.
  const size_t count = std::min(m_presets.m_rgItems.size(), kMaxJpegPresets);
  for (size_t i = 0; i < count; ++i) {
    m_menu.AddMenuItem(nullptr, kMenuPreset + unsigned(i), m_presets.m_rgItems[i].m_szName, nullptr, nullptr, nullptr,
                       wxITEM_NORMAL);
  }
  m_pTopWnd->PopupMenu(&m_menu, m_preset->ClientToTop(Point(m_preset->m_rectInParent.width, 0)), true, false, this);
}

void CJpgSaveDlg::OnMenuChoice(unsigned int nCommand) {
  // With the presets at 400, command 407 splits into group 400 and item 7.
  const int item = int(nCommand % 100);
  int32_t* target = nullptr;
  int last = 0;
  switch (nCommand / 100 * 100) {
    case kMenuSizeType: target = &m_nSizeType, last = 4; break;
    case kMenuPolicy: target = &m_nPolicy, last = 2; break;
    case kMenuExif: target = &m_nExifMode, last = 2; break;
    case kMenuPreset:
      if (size_t(item) < m_presets.m_rgItems.size()) ChoosePreset(size_t(item));
      return;
    default: return;
  }
  // Choosing the current value again changes nothing, so the preset name stays and no run starts.
  if (item > last || *target == item) return;
  *target = item;
  StartPreview();
  UpdateInterface();
  ResetPresetName();
}

void CJpgSaveDlg::ChoosePreset(size_t n) {
  if (n >= m_presets.m_rgItems.size()) return;
  // Sanitised when loaded, so every value is in its control's range.
  const JPEG_SAVE_PRESET& preset = m_presets.m_rgItems[n];
  const JPEG_OPTIMIZE_PARAM& p = preset.m_param;
  m_nExifMode = p.m_nExif;
  m_nPolicy = p.m_nSizePolicy;
  m_nSizeValue = p.m_nResizeValue;
  m_quality->SetValue(p.m_nQuality, false);
  m_nSizeType = p.m_nResizeType;
  m_nSizeKB = uint32_t(p.m_nTargetKB);
  CopyPresetName(m_szPreset, preset.m_szName);
  UpdateInterface();
  // Has to come before StartPreview, which reads the controls back and would replace the preset's
  // numbers with the old ones.
  UpdateData(false);
  EnableControl(kDelPresetButton, true);
  StartPreview();
}

void CJpgSaveDlg::OnSavePreset() {
  if (!m_bResultReady) return;
  // Made from the last request, hence the test above for a finished run. The builder drops its
  // path and image pointers, which would differ from run to run.
  JPEG_SAVE_PRESET record = MakeJpegPreset(m_param, L"");
  for (const JPEG_SAVE_PRESET& stored : m_presets.m_rgItems) {
    // Comparing bytes works because stored and new records are both built on zeroed memory,
    // padding included. Equal settings are refused under any name.
    if (std::memcmp(&stored.m_param, &record.m_param, sizeof record.m_param) == 0) {
      ShowOkBox(wxString::Format(Str(L"samesavepreset"), stored.m_szName).wc_str(), MessageIcon::Notice);
      return;
    }
  }
  wchar_t name[JPEG_SAVE_PRESET::kMaxTypedName + 1] = {};
  if (!GetStringFromUser(name, JPEG_SAVE_PRESET::kMaxTypedName, Str(L"dlgPreset"), Str(L"Give a name"),
                         Point(-1, -1)))
    return;
  CopyPresetName(record.m_szName, name);
  // A name that differs only in case counts as the same: its settings are replaced and its
  // spelling stays. Looked up before the limit, so a full list can still be changed.
  if (JPEG_SAVE_PRESET* same = m_presets.FindSame(ComparePreset, &record)) {
    same->m_param = record.m_param;
  } else if (m_presets.m_rgItems.size() >= kMaxJpegPresets) {
    ShowOkBox(wxString::Format(Str(L"jpgpresetfull"), int(kMaxJpegPresets)).wc_str(), MessageIcon::Notice);
    return;
  } else {
    m_presets.m_rgItems.push_back(record);
  }
  SaveJpegPresets(&m_presets);
}

void CJpgSaveDlg::OnDelPreset() {
  auto& items = m_presets.m_rgItems;
  const auto it = std::find_if(items.begin(), items.end(), [this](const JPEG_SAVE_PRESET& preset) {
    // An exact comparison is enough, as ChoosePreset copied the shown name from the record itself.
    return std::wcsncmp(preset.m_szName, m_szPreset, JPEG_SAVE_PRESET::kNameChars) == 0;
  });
  if (it == items.end()) return;
  items.erase(it);
  SaveJpegPresets(&m_presets);
  ResetPresetName();
}

// ---- Messages

bool CJpgSaveDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes) return CFilterDialog::ProcessMessage(pMes);
  switch (pMes->nMsg) {
    case SPM_BTNCLICKED:
      switch (pMes->wParam) {
        case kPresetButton: OnPreset(); break;
        case kSavePresetButton: OnSavePreset(); break;
        case kDelPresetButton: OnDelPreset(); break;
        case kQualityBySizeButton: OnQualityBySize(); break;
        case kAutoHQButton: OnAutoHQ(); break;
        case kExifButton: OnExif(); break;
        case kImageSizeButton: OnImageSizeType(); break;
        case kPolicyButton: OnPolicy(); break;
        case kHighColorTip: ShowOkBox(Str(L"highHQCTip"), MessageIcon::Notice); break;
        case kTableTip: ShowOkBox(Str(L"adpQTableTip"), MessageIcon::Notice); break;
        case kOptMoreTip: ShowOkBox(Str(L"optMoreTip"), MessageIcon::Notice); break;
        case kPolicyTip: ShowOkBox(Str(L"policyTip"), MessageIcon::Notice); break;
        default: break;
      }
      break;
    case SPM_MENU_COMMAND:
      // Only this dialog's own menu counts; the same ids from another sender are not its choices.
      if (pMes->pSender == &m_menu) OnMenuChoice(unsigned(pMes->wParam));
      break;
    // Typing only marks the edit. The run waits for the focus message, so entering 1500 does not
    // start one each for 1, 15 and 150.
    case SPM_EDIT_CHANGED: m_bEdited = true; break;
    case SPM_VALUE_CHANGED:
    case SPM_CHECK_TOGGLED: StartPreview(); break;
    case SPM_FOCUS:
      if (pMes->wParam != 0 && m_bEdited) {
        m_bEdited = false;
        ResetPresetName();
        StartPreview();
      }
      break;
    default: break;
  }
  // The base gets each message too, after the handling here.
  return CFilterDialog::ProcessMessage(pMes);
}

// ---- The preview panel

bool CJpgSaveDlg::PreparePreview() {
  CBasicImageResource& res = g_App.m_ImageRes;
  const Size canvas = m_pDoc ? m_pDoc->m_sizeCavas : Size();
  const double raw = double(canvas.width) * canvas.height * 3;
  // The floor of 1 avoids a division by zero, and a ratio below 1.0 is shown as 1.0. A raw size of
  // 36000000 against a file of 3600000 reads 10.0.
  const double org = std::max<double>(m_nOrgSize, 1);
  const wxString text1 = m_bHasFile ? wxString::Format(Str(L"orgfileinfo"), m_nOrgSize / 1024.0, std::max(raw / org, 1.0))
                                    : wxString::Format(Str(L"orgimageinfo"), m_nOrgSize / 1024.0);
  const double p = std::max<double>(m_nShownFileSize, 1);
  const wxString text2 = wxString::Format(Str(L"curfileinfo"), m_nShownFileSize / 1024.0, std::max(raw / p, 1.0));
  const wxString text3 = wxString::Format(Str(L"actquality"), int(m_nShownQuality));
  if (!res.StringToBitmap(text1.wc_str(), &m_imgInfo1) || !res.StringToBitmap(text2.wc_str(), &m_imgInfo2) ||
      !res.StringToBitmap(text3.wc_str(), &m_imgInfo3)) {
    // With the first text gone, DrawPreview tries again at the next drawing and does not use a
    // half-finished set.
    m_imgInfo1.Free();
    return false;
  }
  const Size result = m_sizeShownResult;
  if (!ResultResized()) {
    m_imgInfo4.Free();
    return true;
  }
  const wxString text4 =
      wxString::Format(Str(L"imagesizechanged"), result.width, result.height);
  if (!res.StringToBitmap(text4.wc_str(), &m_imgInfo4)) {
    m_imgInfo1.Free();
    return false;
  }
  return true;
}

// Draws the two size bars, the quality and, for a resized result, its size with a small sketch.
// The rows start 0, 24, 48 and 68 pixels below the panel's top, and the sketch ends at 100.
void CJpgSaveDlg::DrawPreview() {
  if (!m_imgInfo1.m_pBuffer || !m_imgInfo2.m_pBuffer || !m_imgInfo3.m_pBuffer) {
    if (!PreparePreview()) return;
  }
  const bool bResized = ResultResized();
  if (bResized && !m_imgInfo4.m_pBuffer) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8* canvas = &m_BmpBase;
  const Rect& r = m_rcInfo;
  const int left = r.x;
  int y = r.y;
  const double p = m_nShownFileSize;
  // The larger size gets the full bar length. In a panel 300 wide with a first text of 90, that is
  // 200 pixels, and a file a quarter of the original's size gets 50. Each bar keeps at least one
  // pixel.
  const double m = std::max<double>(std::max<double>(m_nOrgSize, p), 1);
  const int full = std::max(r.width - int(m_imgInfo1.m_nWidth) - kBarSpare, 1);
  const auto bar = [&](double value, CPixel8 colour, const CTarnholtImage8& text, CPixel8 ink) {
    const int w = std::max(int(full * value / m), 1);
    res.FillSolidRect(canvas, Rect(left, y, w, kBarHeight), colour, 255);
    res.BlendText(canvas, &text, left + w + kTextGap, y + (kBarHeight - int(text.m_nHeight)) / 2, ink);
  };
  bar(m_nOrgSize, kOrgBarColour, m_imgInfo1, g_App.m_Skin.m_Palette[0]);
  y += kBarStep;
  bar(p, kNewBarColour, m_imgInfo2, g_App.m_Skin.m_Palette[1]);
  y += kBarStep;
  res.BlendText(canvas, &m_imgInfo3, left, y, g_App.m_Skin.m_Palette[0]);
  y += kBarHeight;
  // The source's sides divide below, so an empty source stops here.
  if (!bResized || m_imgSrc.m_nHeight == 0 || m_imgSrc.m_nWidth == 0) return;
  res.BlendText(canvas, &m_imgInfo4, left, y, g_App.m_Skin.m_Palette[0]);
  const int64_t sw = m_imgSrc.m_nWidth, sh = m_imgSrc.m_nHeight;
  // The outer box has the source's proportions at a fixed height: 4000x3000 gives 42x32. A result
  // of 2000x1500 is then drawn as 21x16, centred in it.
  const int boxW = int(std::min<int64_t>(r.width, sw * kSizeBoxHeight / sh));
  const Rect box(left + int(m_imgInfo4.m_nWidth) + kSizeBoxGap, y, boxW, kSizeBoxHeight);
  res.FillSolidRect(canvas, box, kSizeBoxColour, 255);
  const int iw = int(boxW * int64_t(m_sizeShownResult.width) / sw);
  const int ih = int(kSizeBoxHeight * int64_t(m_sizeShownResult.height) / sh);
  res.FillSolidRect(canvas, Rect(box.x + (boxW - iw) / 2, box.y + (kSizeBoxHeight - ih) / 2, iw, ih), kNewSizeColour,
                    255);
}

bool CJpgSaveDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // Drawn after the base, which would otherwise paint over it, and only once a run has ended, as
  // there are no figures before that.
  if (m_bRedraw && m_bResultReady && m_BmpBase.m_pBuffer) DrawPreview();
  return bDrawn;
}
