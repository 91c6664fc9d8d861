/*
 * Takes a list of photos one at a time through loading, an optional scheme, saving and metadata,
 * and keeps the controls, list icons and progress strip in step. Messages, not one loop, carry the
 * run: ProcessImage picks the next unfinished photo and starts the scheme or posts the same end
 * notice, and OnStepEnd passes the result to ProcessSave. A JPEG needs a second thread step, which
 * ends in FinishJpeg. FinishFile closes a photo and calls ProcessImage for the next. m_nCurFile
 * names the photo under way throughout, and m_Image, m_Result and m_WorkFile are reused, so two
 * photos must not overlap.
 */
#include "BatchDlg.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "ImageCodec.h"
#include "MainWindowServices.h"
#include "MetaData.h"
#include "PathNames.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"
#include "SButton.h"
#include "SchemeFolders.h"
#include "StoredFormat.h"
#include "WideString.h"

namespace {

constexpr size_t kMaxNameChars = 255;
// One less than the 1024 elements of m_szPath and m_szSaveFile, which leaves room for the
// terminating null.
constexpr size_t kMaxPathChars = 1023;
constexpr size_t kPathBuffer = sizeof(BATCH_FILE::m_szPath) / sizeof(wchar_t);
constexpr int kDefaultQuality = 95;
// The strip: thumbnails are this much lower than it and this far apart; the percentage sits
// this far from its right edge in the large digits.
constexpr int kThumbMargin = 10, kThumbGap = 10, kThumbOpacity = 100;
// Two digits advance 2 * 22 = 44 pixels, so the percent sign starts 70 - 44 = 26 pixels from the
// right edge and its 24 pixels fit.
constexpr int kPercentRight = 70, kDigitHeight = 27, kDigitAdvance = 22;
constexpr CPixel8 kPercentColour(230, 230, 230, 255);
constexpr wchar_t kSchemeWildcard[] = L"bvscm files (*.bvscm)|*.bvscm";

const wchar_t* FormatText(int format) {
  switch (format) {
    case BATCH_NAMING::FORMAT_BMP: return Str(L"fmtBmp");
    case BATCH_NAMING::FORMAT_PNG: return Str(L"fmtPng");
    default: return Str(L"fmtJpg");
  }
}

}  // namespace

// ---- Records and names

BATCH_FILE& BATCH_FILE::operator=(BATCH_FILE&& other) noexcept {
  // wmemcpy is undefined for overlapping buffers, so a record must not be copied onto itself.
  if (this == &other) return *this;
  std::wmemcpy(m_szName, other.m_szName, std::size(m_szName));
  std::wmemcpy(m_szPath, other.m_szPath, std::size(m_szPath));
  // The old thumbnail goes with other and is freed with it.
  m_Thumb.Swap(other.m_Thumb);
  // Only the pointer is copied. It refers to an image outside the record, so it stays valid when
  // the vector moves its records.
  m_pImage = other.m_pImage;
  m_bProcessed = other.m_bProcessed;
  m_nStatus = other.m_nStatus;
  return *this;
}

// Joins folder, name parts and extension, and leaves path and type untouched when it refuses.
// Source "/p/cat.jpg" at index 4, with number on, fix "x" at the end and PNG chosen, gives
// "/p/cat.005.x.png".
bool BatchOutputPath(const BATCH_NAMING& naming, const std::wstring& source, int index, std::wstring* path,
                     int* type) {
  const int sourceType = CImageCodec::GetImageType(source.c_str());
  // A RAW source falls through to the naming rules, so it gets a new file in the chosen format.
  if (naming.bSaveBack && sourceType != IMAGE_TYPE_RAW) {
    if (source.size() > kMaxPathChars) return false;
    *path = source;
    *type = sourceType;
    return true;
  }
  const size_t slash = source.find_last_of(L'/');
  const std::wstring sourceFolder = slash == std::wstring::npos ? std::wstring() : source.substr(0, slash + 1);
  std::wstring stem = slash == std::wstring::npos ? source : source.substr(slash + 1);
  // Only the last extension goes: "a.b.jpg" leaves "a.b".
  if (const size_t dot = stem.find_last_of(L'.'); dot != std::wstring::npos) stem.erase(dot);

  // Both tables are indexed by the FORMAT_ values, so their order has to stay JPEG, BMP, PNG.
  static constexpr const wchar_t* kExtensions[] = {L".jpg", L".bmp", L".png"};
  static constexpr int kTypes[] = {IMAGE_TYPE_JPEG, IMAGE_TYPE_BMP, IMAGE_TYPE_PNG};
  const int format = std::clamp(naming.nFormat, 0, 2);

  // An empty savePath falls back to the source's folder even when bOrgPath is off.
  std::wstring folder = !naming.bOrgPath && !naming.savePath.empty() ? naming.savePath : sourceFolder;
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';

  std::wstring name;
  const auto add = [&name](const std::wstring& part) {
    if (!name.empty()) name += L'.';
    name += part;
  };
  if (naming.bPrefix && !naming.fix.empty()) add(naming.fix);
  // With neither name nor number chosen the stem goes in all the same; otherwise every photo of a
  // folder would get one and the same name.
  if (naming.bOrgName || !naming.bNumber) add(stem);
  if (naming.bNumber) {
    wchar_t number[16];
    // Three digits are a minimum, not a limit: index 0 gives "001" and index 999 gives "1000".
    std::swprintf(number, std::size(number), L"%03d", index + 1);
    add(number);
  }
  if (!naming.bPrefix && !naming.fix.empty()) add(naming.fix);
  if (name.size() > kMaxNameChars) return false;

  std::wstring out = folder + name + kExtensions[format];
  if (out.size() > kMaxPathChars) return false;
  *path = std::move(out);
  *type = kTypes[format];
  return true;
}

// ---- Set-up

CBatchDlg::CBatchDlg() : m_MetaData(std::make_unique<CMetaData>()) {
  // The dialog writes files: it neither changes the document nor records history.
  m_bRecordHistory = false;
  m_rgFiles.reserve(32);
}

// Defined here because the header only declares CMetaData, and unique_ptr needs the complete type
// to delete it.
CBatchDlg::~CBatchDlg() = default;

// Binds the controls, then builds the presets, icons and file panel, and fills the interface last.
// It gives up as soon as a required control is missing, because UpdateInterface uses the four
// combo buttons without testing them.
bool CBatchDlg::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  // The bound flags are uint32_t to go with DATA_UINT; Naming turns them into bools.
  AddUpdateDataPair(kSaveBackBox, &m_bSaveBack, DATA_UINT, 0, 0);
  AddUpdateDataPair(kOrgNameBox, &m_bOrgName, DATA_UINT, 0, 0);
  AddUpdateDataPair(kNumberBox, &m_bNumber, DATA_UINT, 0, 0);
  AddUpdateDataPair(kOrgPathBox, &m_bOrgPath, DATA_UINT, 0, 0);
  AddUpdateDataPair(kFolderEdit, &m_strSavePath, DATA_STRING, 0, 0);
  AddUpdateDataPair(kFixEdit, &m_strFix, DATA_STRING, 0, 0);
  auto* folder = dynamic_cast<CEditSprite*>(GetDlgItem(kFolderEdit));
  auto* fix = dynamic_cast<CEditSprite*>(GetDlgItem(kFixEdit));
  if (!folder || !fix) return false;
  folder->SetMaxLen(kMaxFolderChars);
  fix->SetMaxLen(kMaxFixChars);

  if (!m_Menu.Create(nullptr, m_pTopWnd, kFormatButton, Rect(0, 0, 100, 100), 201)) return false;
  // Gives null for a control that is missing or no CSButton; the four results are tested together
  // below.
  const auto combo = [this](unsigned int id) {
    auto* button = dynamic_cast<CSButton*>(GetDlgItem(id));
    if (button) button->SetComboMode();
    return button;
  };
  m_format = combo(kFormatButton);
  m_preset = combo(kPresetButton);
  m_fixset = combo(kFixButton);
  m_scheme = combo(kSchemeButton);
  if (!m_format || !m_preset || !m_fixset || !m_scheme) return false;
  // A question mark is wider than what these narrow buttons leave for text.
  for (unsigned int id : {kPresetTip, kSchemeTip}) {
    if (auto* tip = dynamic_cast<CSButton*>(GetDlgItem(id))) tip->DisableClipText();
  }

  // A missing or refused preset file leaves only the default.
  LoadJpegPresets(&m_PresetFile);
  // The cut comes before the default is appended, so a full preset file cannot push the default
  // out.
  if (m_PresetFile.m_rgItems.size() > kMaxJpegPresets) m_PresetFile.m_rgItems.resize(kMaxJpegPresets);
  JPEG_OPTIMIZE_PARAM request;
  request.m_nQuality = kDefaultQuality;
  request.m_nHighColor = CJpegOptimize::CHROMA_FULL;
  request.m_nExif = 2;
  m_PresetFile.m_rgItems.push_back(MakeJpegPreset(request, Str(L"Defaultjpgpreset")));
  // The default was pushed last, so its index is size - 1, which is 0 when no preset was loaded.
  m_nPreset = int32_t(m_PresetFile.m_rgItems.size() - 1);
  m_JpegParam = m_PresetFile.m_rgItems.back().m_param;
  m_JpegParam.m_nFlags = CJpegOptimize::FLAG_SAVE;

  CBasicImageResource& res = g_App.m_ImageRes;
  // The kIcon constants index this list, so the order of the additions matters. The size test
  // below makes sure that the highest index in use, kIconFailed, exists before UpdateItemStatus
  // looks it up.
  m_ImageList.Free();
  m_ImageList.Create(res.GetResourcePath(L"add.png"), 12);
  m_ImageList.Add(res.GetResourcePath(L"sub.png"));
  m_ImageList.Add(res.GetResourcePath(L"menuicon.png"), 16);
  m_ImageList.Add(res.GetResourcePath(L"close.png"), 19);
  if (m_ImageList.Size() <= kIconFailed) return false;

  const _CTRL_INFO_* panel = GetCtrlInfo(kPanelFrame);
  const _CTRL_INFO_* strip = GetCtrlInfo(kProgressFrame);
  if (!panel || !strip) return false;
  if (!m_FilePanel.Create(this, nullptr, kPanelID, panel->rect, 2)) return false;
  m_rgpChild.push_back(&m_FilePanel);
  m_FilePanel.SetBackground(0);
  if (!m_FilePanel.AddItem(kAddItem, Rect(0, 0, 30, 30), 1, nullptr, Str(L"Addfile"), m_ImageList[kIconAdd]) ||
      !m_FilePanel.AddItem(kDelItem, Rect(30, 0, 30, 30), 1, nullptr, Str(L"DelFile"), m_ImageList[kIconDel])) {
    return false;
  }
  const _CTRL_INFO_* list = GetCtrlInfo(kFileList);
  // The type is tested first because the static_cast below checks nothing itself.
  if (!list || list->type != CTRL_TYPE_LIST) return false;
  m_list = static_cast<CFlatSimpleList*>(list->pSprite);
  m_rcProgress = strip->rect;

  // A virtual call: a derived dialog's version already runs here, before the rest of its own
  // OnInitDialog.
  UpdateInterface();
  UpdateList();
  UpdateData(false);
  return true;
}

void CBatchDlg::Free(bool bFlag) {
  // Drops only this dialog's share; another holder of the shared_ptr keeps the scheme alive.
  m_Steps.reset();
  CAlgorithmDialog::Free(bFlag);
}

// ---- Controls

BATCH_NAMING CBatchDlg::Naming() const {
  // Reads the members, not the controls, so the result is as fresh as the last UpdateData(true).
  // OnOK makes that call before a run, and the naming controls are disabled while it lasts.
  BATCH_NAMING naming;
  naming.bSaveBack = m_bSaveBack != 0;
  naming.bOrgName = m_bOrgName != 0;
  naming.bOrgPath = m_bOrgPath != 0;
  naming.bNumber = m_bNumber != 0;
  naming.bPrefix = m_bPrefix != 0;
  naming.fix = m_strFix.c_str();
  naming.savePath = m_strSavePath.c_str();
  naming.nFormat = m_nFormat;
  return naming;
}

// Derives every text and enabled state from the members, so it has to be called after a change to
// the format, preset, scheme, selection or running state.
void CBatchDlg::UpdateInterface() {
  m_format->SetText(FormatText(m_nFormat));
  m_fixset->SetText(m_bPrefix ? Str(L"AsPrefix") : Str(L"AsSubfix"));
  // The cast turns a negative index into a huge one, so a single comparison covers both ends of
  // the range.
  if (size_t(m_nPreset) < m_PresetFile.m_rgItems.size()) m_preset->SetText(m_PresetFile.m_rgItems[size_t(m_nPreset)].m_szName);
  m_scheme->SetText(m_Steps ? m_Steps->m_szName : Str(L"Noscheme"));

  const bool idle = !m_bRunning;
  // kIdOK is cast so that all elements of the braced list have one type, which the range-for
  // needs. Cancel is not in the list, since it is what stops a run.
  for (unsigned int id : {kFormatButton, kFixButton, kSchemeButton, kSaveBackBox, kOrgPathBox, kOrgNameBox, kNumberBox,
                          kFixEdit, unsigned(kIdOK)}) {
    EnableControl(id, idle);
  }
  m_FilePanel.EnableItem(kAddItem, idle);
  EnableControl(kPresetButton, idle && m_nFormat == BATCH_NAMING::FORMAT_JPEG);
  EnableControl(kFolderEdit, idle && !m_bOrgPath);
  EnableControl(kBrowseFolderButton, idle && !m_bOrgPath);
  m_FilePanel.EnableItem(kDelItem, idle && m_list && m_list->GetCurSelIndex() >= 0);
  EnableControl(kSaveOnlyButton, idle && m_Steps);
}

// Rebuilds the rows in the order of m_rgFiles, so a row number is also a record index. OnDelFile
// and UpdateItemStatus depend on that.
void CBatchDlg::UpdateList() {
  if (!m_list) return;
  m_list->ResetContents();
  for (int i = 0; i < int(m_rgFiles.size()); ++i) {
    m_list->AddItem(m_rgFiles[size_t(i)].m_szName, nullptr);
    UpdateItemStatus(i, m_rgFiles[size_t(i)].m_nStatus);
  }
  UpdateInterface();
}

void CBatchDlg::UpdateItemStatus(int index, int status) {
  if (index < 0 || size_t(index) >= m_rgFiles.size()) return;
  // The record takes the status before the row is looked for, so it is kept even when the list has
  // no such row yet.
  m_rgFiles[size_t(index)].m_nStatus = status;
  if (!m_list || index >= m_list->GetRowCount()) return;
  // A waiting photo matches none of the tests, stays at -1 and has its icon cleared.
  int icon = -1;
  if (status == BATCH_FILE::STATUS_RUNNING) icon = kIconRunning;
  if (status == BATCH_FILE::STATUS_DONE) icon = kIconDone;
  if (status == BATCH_FILE::STATUS_FAILED) icon = kIconFailed;
  m_list->SetItemIcon(index, icon >= 0 ? m_ImageList[icon] : nullptr);
}

void CBatchDlg::PopMenuAt(CSButton* button) {
  if (!button || !m_pTopWnd) return;
  m_pTopWnd->PopupMenu(&m_Menu, button->ClientToTop(Point(button->m_rectInParent.width, 0)), true, false, this);
}

void CBatchDlg::PopFormatMenu() {
  // One m_Menu serves all the buttons, so the entries of the last one shown have to go first.
  m_Menu.Free(false);
  for (int f = 0; f < 3; ++f)
    m_Menu.AddMenuItem(nullptr, kMenuFormat + unsigned(f), FormatText(f), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  PopMenuAt(m_format);
}

void CBatchDlg::PopFixMenu() {
  m_Menu.Free(false);
  // The offset from kMenuFix becomes m_bPrefix, so the suffix entry must be 0 and the prefix entry
  // 1.
  m_Menu.AddMenuItem(nullptr, kMenuFix, Str(L"AsSubfix"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  m_Menu.AddMenuItem(nullptr, kMenuFix + 1, Str(L"AsPrefix"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  PopMenuAt(m_fixset);
}

void CBatchDlg::PopPresetMenu() {
  m_Menu.Free(false);
  // The id carries the preset's index: 600 is the first preset, 603 the fourth. ProcessMessage
  // subtracts kMenuPreset to get it back.
  for (size_t i = 0; i < m_PresetFile.m_rgItems.size(); ++i) {
    m_Menu.AddMenuItem(nullptr, kMenuPreset + unsigned(i), m_PresetFile.m_rgItems[i].m_szName, nullptr, nullptr,
                       nullptr, wxITEM_NORMAL);
  }
  PopMenuAt(m_preset);
}

void CBatchDlg::OnAddFile() {
  if (m_bRunning) return;
  CFileChooserRequest request;
  request.message = Str(L"Addfile");
  request.wildcard = Str(L"AllSupportFile");
  request.style = CFileChooserRequest::Open | CFileChooserRequest::Multiple | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths)) return;
  {
    // Adding can move the records that DrawProgress reads. The lock is taken only after the
    // chooser has closed, so it is not held while the user decides.
    CSpriteLock lock(this);
    for (const std::wstring& path : paths) {
      // A path that does not fit is refused, never cut into another file's name.
      if (path.empty() || path.size() >= kPathBuffer) continue;
      // Compares the exact path text. Files added earlier in this loop are already in m_rgFiles,
      // so a path repeated within one selection is caught too.
      const bool listed = std::any_of(m_rgFiles.begin(), m_rgFiles.end(),
                                      [&path](const BATCH_FILE& f) { return path == f.m_szPath; });
      if (listed) continue;
      BATCH_FILE file;
      // The extra element is the terminating null; it fits because the path is shorter than
      // kPathBuffer.
      std::wmemcpy(file.m_szPath, path.c_str(), path.size() + 1);
      sscpy(file.m_szName, std::size(file.m_szName), LastPathComponent(path).c_str());
      m_rgFiles.push_back(std::move(file));
    }
  }
  UpdateList();
}

void CBatchDlg::OnDelFile() {
  if (m_bRunning || !m_list) return;
  const int row = m_list->GetCurSelIndex();
  if (row < 0 || size_t(row) >= m_rgFiles.size()) return;
  {
    CSpriteLock lock(this);
    m_rgFiles.erase(m_rgFiles.begin() + row);
  }
  UpdateList();
}

void CBatchDlg::OnBrowseSchemeFile() {
  // Both folders are offered: the user's, where recorded schemes go, and the shipped ones. The
  // chooser starts in the user's once it holds a scheme.
  const std::vector<std::wstring> folders = SchemeFolders(g_App.m_szAppPath);
  const std::vector<SCHEME_ENTRY> schemes = ListSchemes(g_App.m_szAppPath);
  const bool bOwn = std::any_of(schemes.begin(), schemes.end(), [](const SCHEME_ENTRY& e) { return !e.bShipped; });
  CFileChooserRequest request;
  request.message = Str(L"chooseScheme");
  request.places = folders;
  request.folder = bOwn || folders.size() < 2 ? folders.front() : folders.back();
  request.wildcard = kSchemeWildcard;
  request.style = CFileChooserRequest::Open | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths)) return;
  // Loads into a fresh object, so a refused file leaves the current scheme in place.
  auto steps = std::make_shared<CAutoSchemeSteps>();
  // A file that holds no step whole is no scheme.
  if (!steps->Load(paths.front().c_str()) || steps->m_rgSteps.empty()) {
    ShowOkBox(Str(L"FailedToLoadScheme"), MessageIcon::Error);
    return;
  }
  m_Steps = std::move(steps);
  UpdateInterface();
}

void CBatchDlg::OnBrowseFolder() {
  std::wstring folder;
  if (!ChooseFolderFromUser(Str(L"SelectFolder"), m_strSavePath.c_str(), folder)) return;
  // A folder longer than the edit box takes is dropped, and the previous one stays.
  if (folder.size() > size_t(kMaxFolderChars)) return;
  m_strSavePath = folder.c_str();
  UpdateData(false);
}

bool CBatchDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The switch below reads the message, so a null pointer goes straight to the base class.
  if (!pMes) return CAlgorithmDialog::ProcessMessage(pMes);
  const unsigned long long w = pMes->wParam;
  switch (pMes->nMsg) {
    case SPM_ALGORITHM_PROGRESS:
      // Values from ALGORITHM_END_OFFSET up are end notices, not percentages, and are left to the
      // base class below.
      if (w < unsigned(ALGORITHM_END_OFFSET)) SetItemProgress(int(w));
      break;
    case SPM_PANEL_ITEM_CLICKED:
      if (w == kAddItem) OnAddFile();
      if (w == kDelItem) OnDelFile();
      break;
    case SPM_CHECK_TOGGLED:
      if (w == kOrgPathBox) {
        // The box has to be read into m_bOrgPath first, because UpdateInterface decides from it
        // whether the folder controls take input.
        UpdateData(true);
        UpdateInterface();
      }
      break;
    case SPM_TREE_SELCHANGE:
      UpdateInterface();
      break;
    case SPM_BTNCLICKED:
      switch (w) {
        case kPresetButton: PopPresetMenu(); break;
        case kBrowseFolderButton: OnBrowseFolder(); break;
        case kFormatButton: PopFormatMenu(); break;
        case kPresetTip: ShowOkBox(Str(L"jpgpresettip"), MessageIcon::Notice); break;
        case kFixButton: PopFixMenu(); break;
        case kSchemeButton: OnBrowseSchemeFile(); break;
        case kSchemeTip: ShowOkBox(Str(L"schemetip"), MessageIcon::Notice); break;
        case kSaveOnlyButton:
          if (m_Steps && !m_bRunning) {
            m_Steps.reset();
            UpdateInterface();
          }
          break;
        default: break;
      }
      break;
    case SPM_MENU_COMMAND:
      // The format, naming and preset must stay as they are for the whole run, so a menu command
      // that arrives during it changes nothing.
      if (m_bRunning) break;
      if (w >= kMenuFormat && w <= kMenuFormat + 2) {
        m_nFormat = int32_t(w - kMenuFormat);
        UpdateInterface();
      } else if (w == kMenuFix || w == kMenuFix + 1) {
        m_bPrefix = uint32_t(w - kMenuFix);
        UpdateInterface();
      } else if (w >= kMenuPreset && w < kMenuPreset + m_PresetFile.m_rgItems.size()) {
        m_nPreset = int32_t(w - kMenuPreset);
        // Replaces the whole parameter block, including the fields ProcessSave fills in for each
        // photo.
        m_JpegParam = m_PresetFile.m_rgItems[size_t(m_nPreset)].m_param;
        UpdateInterface();
      }
      break;
    default: break;
  }
  return CAlgorithmDialog::ProcessMessage(pMes);
}

// ---- The run

void CBatchDlg::OnOK() {
  // Enter reaches here too; a run under way goes on undisturbed.
  if (m_bRunning) return;
  // Takes over what the controls hold now; Naming works from these members for each photo of the
  // run.
  UpdateData(true);
  SetRunning(true);
  // Both answers hold for one run only: an earlier cancel or overwrite consent must not carry
  // over.
  m_bCancel = false;
  m_bOverwriteAll = false;
  if (!m_Steps) {
    for (BATCH_FILE& file : m_rgFiles) file.m_bProcessed = true;
  }
  UpdateInterface();
  // The files the run writes would each make the album read its folder again.
  IMainWindowServices* services = MainWindowServices();
  m_strWatchDir = services ? services->RemoveWatchDir() : wxString();
  ProcessImage(0);
}

void CBatchDlg::OnCancel() {
  if (m_bRunning) {
    // Only a request, which ProcessImage sees when it moves on. The algorithm thread may still be
    // using m_Image and m_Result, so the dialog does not close here.
    m_bCancel = true;
    return;
  }
  CAlgorithmDialog::OnCancel();
}

// Undoes OnOK's RemoveWatchDir, so each way a run can end has to call it: ProcessImage at the end
// or on cancel, and ProcessSave when overwriting is refused.
void CBatchDlg::HandBackWatch() {
  if (IMainWindowServices* services = MainWindowServices()) {
    services->ChangeWatchDir(m_strWatchDir);
    services->RefreshCurDir();
  }
}

void CBatchDlg::SetRunning(bool bRunning) {
  CSpriteLock lock(this);
  m_bRunning = bRunning;
  m_bProgressChanged = true;
}

void CBatchDlg::SetItemProgress(int nProgress) {
  CSpriteLock lock(this);
  m_nItemProgress = nProgress;
  // Each photo counts for 100: the third photo (index 2) at 40 percent gives 240.
  m_nTotalProgress = m_nCurFile * 100 + nProgress;
  m_bProgressChanged = true;
}

void CBatchDlg::ShowFileMessage(const wchar_t* text, int index) {
  const wxString message = wxString::Format(wxString(text), m_rgFiles[size_t(index)].m_szName);
  ShowOkBox(message.wc_str(), MessageIcon::Error);
}

// Brings one photo as far as its scheme step or end notice and returns before anything is saved. A
// photo that fails to load goes through FinishFile, which calls this method again for the next.
void CBatchDlg::ProcessImage(int index) {
  // Photos a run has finished are passed over: a new run repeats only the others.
  for (;; ++index) {
    {
      CSpriteLock lock(this);
      m_nCurFile = index;
    }
    // Past the last photo the total becomes size * 100, so the strip ends at 100 percent.
    SetItemProgress(0);
    if (size_t(index) >= m_rgFiles.size() || m_bCancel) {
      SetRunning(false);
      if (size_t(index) >= m_rgFiles.size()) CAlgorithmDialog::OnOK();
      if (m_bCancel) CAlgorithmDialog::OnCancel();
      HandBackWatch();
      return;
    }
    // STATUS_RUNNING is not passed over: a photo whose overwrite question was refused keeps that
    // status and is taken up again by the next run.
    const int status = m_rgFiles[size_t(index)].m_nStatus;
    if (status != BATCH_FILE::STATUS_DONE && status != BATCH_FILE::STATUS_FAILED) break;
  }
  BATCH_FILE& file = m_rgFiles[size_t(index)];
  UpdateItemStatus(index, BATCH_FILE::STATUS_RUNNING);
  m_szSaveFile[0] = 0;
  m_MetaData = std::make_unique<CMetaData>();
  // An image supplied by the caller is used as it is. Only a loaded photo points at m_Image, which
  // is how ReleaseSource tells the two apart.
  if (!file.m_pImage) {
    if (!LoadFile(file.m_szPath)) {
      ShowFileMessage(Str(L"ErrOpeninbat"), index);
      FinishFile(BATCH_FILE::STATUS_FAILED);
      return;
    }
    file.m_pImage = &m_Image;
  }
  // The result is not tested, since a photo without a thumbnail can still be processed.
  PrepareItemThumb(file.m_pImage, &file.m_Thumb);
  // OnStepEnd divides the request id by 1000 to get the stage. Scheme stage 1 at index 1234 gives
  // 1000 + 234 = 1234, which is stage 1 again; with the full index it would be 2234 and read as
  // the save stage.
  const int nSlot = index % 1000;
  CAlgorithmThread* thread = g_AThread;
  if (m_Steps && !file.m_bProcessed && thread) {
    m_AutoScheme.m_nOpacity = 100;
    // Loading has brought the photo to 20 percent; the scheme covers 20 to 80 and the JPEG writer
    // 80 to 100.
    m_AutoScheme.SetProgressInfo(nullptr, 20, 80);
    thread->SetCallSprite(this, m_nMemID);
    StartAlgorithm(&m_AutoScheme, file.m_pImage, &m_Result, m_Steps.get(), kStageScheme * 1000 + nSlot);
    return;
  }
  // The same notice a finished scheme step sends; the save starts from the message loop.
  const bool copied = m_Result.DuplicateFrom(file.m_pImage);
  // A failed copy sends 0, which OnStepEnd handles like a failed scheme step.
  PostMessage(SPM_ALGORITHM_PROGRESS, ALGORITHM_END_OFFSET + kStageScheme * 1000 + nSlot, copied ? 1 : 0, nullptr);
}

void CBatchDlg::FinishFile(int status) {
  // Kept in a local because ProcessImage below moves m_nCurFile on.
  const int index = m_nCurFile;
  UpdateItemStatus(index, status);
  ReleaseSource(m_rgFiles[size_t(index)]);
  ProcessImage(index + 1);
}

void CBatchDlg::ReleaseSource(BATCH_FILE& file) {
  // The caller's own image is not the dialog's to free. For a loaded one the pointer is cleared,
  // so that a repeated photo is loaded afresh.
  if (file.m_pImage != &m_Image) return;
  file.m_pImage = nullptr;
  m_Image.Free();
}

bool CBatchDlg::LoadFile(const wchar_t* path) {
  bool bLoaded = false;
  {
    CBVDoc doc;
    if (path && path[0] && doc.LoadFromFlatFile(path)) {
      const bool bJpeg = CImageCodec::GetImageType(path) == IMAGE_TYPE_JPEG;
      if (!bJpeg || m_JpegParam.m_nExif != 0) m_MetaData->FromFile(path);
      if (CTarnholtImage16* image = doc.GetCurImage(); image && image->m_pBuffer) {
        // Swapping takes the pixels over without a copy; what m_Image held before goes away with
        // the document at the end of the block.
        m_Image.Swap(*image);
        bLoaded = true;
      }
    }
  }
  SetItemProgress(20);
  return bLoaded;
}

bool CBatchDlg::PrepareItemThumb(CTarnholtImage16* image, CTarnholtImage8* thumb) {
  if (!image || !image->m_pBuffer || image->m_nHeight == 0) return false;
  const int h = std::max(m_rcProgress.height - kThumbMargin, 1);
  // A strip 110 high gives h = 100, so a 6000 x 4000 photo becomes 150 wide. The product is taken
  // in 64 bits so that it cannot overflow, and a very narrow photo still gets one pixel.
  const int w = int(std::max<int64_t>(int64_t(h) * image->m_nWidth / image->m_nHeight, 1));
  CTarnholtImage8 made;
  if (!FastSubSampleResize16(image, &made, w, h, 3, Rect(), 1)) return false;
  // The scaling is done on a local image, so the lock covers just the swap and the render step
  // sees either the old thumbnail or the finished one.
  CSpriteLock lock(this);
  thumb->Swap(made);
  return true;
}

void CBatchDlg::OnStepEnd(int nRequestID, int nResult) {
  const int index = m_nCurFile;
  // An end notice that arrives when no run is under way is dropped.
  if (!m_bRunning || index < 0 || size_t(index) >= m_rgFiles.size()) return;
  if (nResult == 0) {
    m_WorkFile.Discard();
    // The JPEG writer fails when its file cannot be written; the output is as it was.
    const bool bSave = nRequestID / 1000 == kStageSave;
    ShowFileMessage(Str(bSave ? L"ErrBatSave" : L"Errinbat"), index);
    FinishFile(BATCH_FILE::STATUS_FAILED);
    return;
  }
  switch (nRequestID / 1000) {
    case kStageScheme:
      ProcessSave(index);
      break;
    case kStageSave:
      FinishJpeg(index);
      break;
    default: break;
  }
}

// Works out the output path and writes the photo. PNG, TIFF and BMP are finished here; a JPEG only
// starts its thread step and returns, which leaves FinishFile to FinishJpeg or to OnStepEnd on
// failure.
void CBatchDlg::ProcessSave(int index) {
  BATCH_FILE& file = m_rgFiles[size_t(index)];
  if (!file.m_szPath[0]) {
    ShowFileMessage(Str(L"IgnoreNoFileinbat"), index);
    ProcessImage(index + 1);
    return;
  }
  std::wstring out;
  int type = IMAGE_TYPE_UNKNOWN;
  // Stays false on each path that writes nothing, a refused name included, so the end of the
  // method reports them all as failed.
  bool bWritten = false;
  if (BatchOutputPath(Naming(), file.m_szPath, index, &out, &type)) {
    // Fits with its null, because BatchOutputPath refuses paths of more than 1023 characters.
    std::wmemcpy(m_szSaveFile, out.c_str(), out.size() + 1);
    // Asks when the naming rules happen to lead back to the source. Save back already says so, and
    // one yes holds for the rest of the run.
    if (out == file.m_szPath && !m_bSaveBack && !m_bOverwriteAll) {
      if (TarnholtMessageBox(Str(L"Askoverwrite"), MessageIcon::Question, MessageButtons::YesNo) != kIdYes) {
        // Stopped: the dialog stays open and the photo still counts as unfinished.
        ReleaseSource(file);
        SetRunning(false);
        UpdateInterface();
        HandBackWatch();
        return;
      }
      m_bOverwriteAll = true;
    }
    // Written back, a PNG or TIFF keeps how its samples are stored, as the save dialog's save
    // back keeps them; a file stored in a way that cannot be kept is left as it is.
    STORED_FORMAT format;
    const bool bStored = type == IMAGE_TYPE_PNG || type == IMAGE_TYPE_TIFF;
    // The tests run from left to right, so the file is read only when it is written over itself. A
    // new file is written with the format as default-constructed.
    if (m_bSaveBack && bStored && out == file.m_szPath && ReadStoredFormat(file.m_szPath, &format) &&
        !CanKeepStoredFormat(type, format)) {
      FinishFile(BATCH_FILE::STATUS_FAILED);
      ShowFileMessage(Str(L"ErrBatLoses"), index);
      return;
    }
    // The picture and its metadata go into a work file that replaces the output whole.
    StorePhotoFilesBeforeChange(m_szSaveFile);
    switch (type) {
      case IMAGE_TYPE_PNG:
      case IMAGE_TYPE_TIFF:
      case IMAGE_TYPE_BMP:
        bWritten = WriteThroughWorkFile(m_szSaveFile, [&](const wchar_t* work) {
          // For PNG and TIFF, metadata that cannot be written fails the whole write; a BMP gets
          // none.
          return WriteStoredFormat(work, type, format, &m_Result) && (!bStored || AddExif(work));
        });
        break;
      case IMAGE_TYPE_JPEG: {
        if (!m_Result.To8BitWithDither(&m_Image8, 1)) break;
        JPEG_OPTIMIZE_PARAM& p = m_JpegParam;
        // The writer takes the path in a fixed array, so a work path that does not fit there with
        // its null is given up rather than cut.
        if (!m_WorkFile.Create(m_szSaveFile) || std::wcslen(m_WorkFile.Path()) >= std::size(p.m_szSavePath)) {
          m_WorkFile.Discard();
          break;
        }
        // Set anew for every photo, because choosing a preset overwrites the flags, path and image
        // pointers.
        p.m_nFlags = CJpegOptimize::FLAG_SAVE;
        std::wmemcpy(p.m_szSavePath, m_WorkFile.Path(), std::wcslen(m_WorkFile.Path()) + 1);
        // The thread uses these images after this method has returned, so they have to be members
        // and not locals.
        p.m_pSrc = &m_Image8;
        p.m_pOrg = &m_Image8;
        p.m_pDst = &m_WorkImage8;
        if (CAlgorithmThread* thread = g_AThread) {
          thread->SetCallSprite(this, m_nMemID);
          m_JpegOptimize.SetProgressInfo(nullptr, 80, 100);
          StartAlgorithm(&m_JpegOptimize, nullptr, nullptr, &m_JpegParam, kStageSave * 1000 + index % 1000);
          return;
        }
        break;
      }
      // Written back over a type no writer handles: nothing is written.
      default: break;
    }
  }
  FinishFile(bWritten ? BATCH_FILE::STATUS_DONE : BATCH_FILE::STATUS_FAILED);
  // FinishFile has already moved m_nCurFile on; index still names the photo that failed.
  if (!bWritten) ShowFileMessage(Str(L"ErrBatSave"), index);
}

void CBatchDlg::FinishJpeg(int index) {
  const wchar_t* reason = nullptr;
  if (!m_WorkFile.IsOpen() || !AddExif(m_WorkFile.Path()))
    reason = Str(L"ErrBatMeta");
  else if (!m_WorkFile.Replace())
    reason = Str(L"ErrBatSave");
  // Comes before FinishFile, so that the next photo starts without an open work file.
  m_WorkFile.Discard();
  FinishFile(reason ? BATCH_FILE::STATUS_FAILED : BATCH_FILE::STATUS_DONE);
  if (reason) ShowFileMessage(reason, index);
}

bool CBatchDlg::AddExif(const wchar_t* path) {
  if (CImageCodec::GetImageType(path) != IMAGE_TYPE_JPEG) return m_MetaData->SaveAllMetaToFile(path);
  // The preset's choice counts for JPEG alone: 1 writes the EXIF part, 2 everything, and any other
  // value nothing, which still counts as success.
  switch (m_JpegParam.m_nExif) {
    case 1: return CMetaData::SaveExifToFile(path, m_MetaData->m_ExifInfo);
    case 2: return m_MetaData->SaveAllMetaToFile(path);
    default: return true;
  }
}

// ---- The strip

int CBatchDlg::ShownPercent() const {
  // A total of 240 over 4 photos shows 60. An empty list is answered first, since it would divide
  // by zero.
  return m_rgFiles.empty() ? 0 : std::clamp(m_nTotalProgress / int(m_rgFiles.size()), 0, 100);
}

void CBatchDlg::DrawProgress() {
  const Rect r = m_rcProgress;
  CTarnholtImage8* canvas = &m_BmpBase;
  if (!canvas->m_pBuffer || r.width <= 0 || r.height <= 0) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  res.FillSolidRect(canvas, r, CPixel8(0, 0, 0, 255), 255);
  if (m_bRunning && !m_rgFiles.empty()) {
    // x is the right edge for the next thumbnail; the current photo is drawn first and older ones
    // follow to its left.
    int x = r.x + r.width;
    const int y = r.y + 5;
    // m_nCurFile equals the list size once the run has passed the last photo, so it is held to the
    // last valid index.
    const int last = std::min(m_nCurFile, int(m_rgFiles.size()) - 1);
    for (int i = last; i >= 0; --i) {
      CTarnholtImage8& thumb = m_rgFiles[size_t(i)].m_Thumb;
      if (!thumb.m_pBuffer) continue;
      int w = int(thumb.m_nWidth);
      // The current thumbnail slides in from the right: one 150 wide at 40 percent shows its first
      // 60 pixels and pushes the others left by as much.
      if (i == m_nCurFile) w = w * m_nItemProgress / 100;
      res.BlendImage(canvas, &thumb, x - w, y, false, r, kThumbOpacity);
      x -= w + kThumbGap;
      if (x < 0) {
        // Scrolled out of the strip for good.
        for (int j = i - 1; j >= 0 && m_rgFiles[size_t(j)].m_Thumb.m_pBuffer; --j) m_rgFiles[size_t(j)].m_Thumb.Free();
        break;
      }
    }
    wchar_t digits[8];
    std::swprintf(digits, std::size(digits), L"%02d", ShownPercent());
    int px = r.x + r.width - kPercentRight;
    int py = r.y + (r.height - kDigitHeight) / 2;
    res.PutDigi(canvas, digits, px, py, kPercentColour, true);
    px += kDigitAdvance * int(std::wcslen(digits));
    py += 2;
    // Two small squares and the slanted line between them make up the percent sign.
    res.FillSolidRect(canvas, Rect(px, py, 4, 4), kPercentColour, 255);
    res.FillSolidRect(canvas, Rect(px + 20, py + 20, 4, 4), kPercentColour, 255);
    res.MoveTo(Point(px, py + 24));
    res.LineTo(canvas, Point(px + 24, py), kPercentColour, 40, 0, 255);
  }
  m_bProgressChanged = false;
  UpdateRectangle(r, true);
}

// ---- The chroma-key page's batch

bool CBatchChromakeyDlg::OnInitDialog() {
  // Set before the base class runs, so that its first UpdateInterface already shows PNG.
  m_nFormat = BATCH_NAMING::FORMAT_PNG;
  if (!CBatchDlg::OnInitDialog()) return false;
  m_strFix = L"mat";
  m_bOrgPath = 1;
  UpdateInterface();
  // The base class filled the controls before the suffix and folder choice were set here, so they
  // are filled again.
  UpdateData(false);
  return true;
}

void CBatchChromakeyDlg::UpdateInterface() {
  CBatchDlg::UpdateInterface();
  // The base version enables these whenever no run is under way, so they have to be disabled after
  // it on each call.
  for (unsigned int id : {kSaveBackBox, kFormatButton, kSchemeButton}) EnableControl(id, false);
}
