#include "BrenvikDlg.h"

#include <sys/stat.h>

#include <wx/filename.h>
#include <wx/iconbndl.h>

#include "AboutSprite.h"
#include "AlgorithmThread.h"
#include "Application.h"
#include "ColorSpace.h"
#include "DialogSprite.h"
#include "EditMenus.h"
#include "ExtractionHandOver.h"
#include "Folders.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"
#include "SEditPage.h"
#include "SMenu.h"
#include "SafeFile.h"
#include "SaveDlg.h"
#include "SettingsDlg.h"
#include "StatusFile.h"
#include "ToolManagement.h"
#include "ToolkitCursor.h"
#include "WideString.h"

CTarnholtImageList g_MenuImage;

namespace {
constexpr int kMenuIconWidth = 16;
// Ticks of the 100 ms start-up timer: the second stage on the first, the about box shown at
// start closes on the tenth, one second after the first stage.
constexpr int kSecondStageTick = 1, kAboutBoxTick = 10;
// Where the program's web-page keys point until the project has a site of its own.
constexpr const wchar_t* kHomeSite = L"https://velmora.example/";

// Whether a run's folder holds a status file, or one set aside: work that waits to be offered.
bool HoldsStatusFile(const std::string& folder) {
  struct stat st;
  return lstat((folder + "/" + kStatusFileName).c_str(), &st) == 0 ||
         lstat((folder + "/" + kStatusAsideName).c_str(), &st) == 0;
}

unsigned long long MeasureFreeTempSpace() {
  wxLongLong free = 0;
  if (!wxGetDiskSpace(wxString::FromUTF8(PrivateTempFolder()), nullptr, &free)) return 0;
  return free < 0 ? 0 : (unsigned long long)free.GetValue();
}
}  // namespace

std::function<unsigned long long()>& FreeTempSpaceQuery() {
  static std::function<unsigned long long()> query = MeasureFreeTempSpace;
  return query;
}

CBrenvikDlg::CBrenvikDlg(int mode, wxString inputFile, wxString openFile, wxWindow*)
    : CRenderWindowFrame(wxEmptyString, wxDefaultPosition,
                         wxSize(CRenderWindow::kRestoredWidth, CRenderWindow::kRestoredHeight),
                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      m_strInputFile(std::move(inputFile)),
      m_nMode(mode),
      m_strOpenFile(std::move(openFile)),
      m_Timer(this, kTimerID) {
  m_pszSkin = g_Data.m_szSkin;
  Bind(wxEVT_TIMER, &CBrenvikDlg::OnTimer, this, kTimerID);
  // Bound after the frame's own close, so it runs first; OnDestroy hands on to the frame's.
  Bind(wxEVT_CLOSE_WINDOW, &CBrenvikDlg::OnClose, this);
  Bind(wxEVT_FSWATCHER, &CBrenvikDlg::OnFileSystemChanged, this);
  Bind(WM_SPM_BTNCLICKED, &CBrenvikDlg::OnBtnClicked, this);
  Bind(wxEVT_HELP, &CBrenvikDlg::OnHelpInfo, this);
  SetMainWindowServices(this);
  SetMaskPageHost(this);
  EditPageChangedHook() = [this] { OnEditPageChanged(); };
  CEditPageHooks& hooks = EditPageHooks();
  hooks.About = [this] { About(); };
  hooks.Settings = [this] { OnSettings(); };
  hooks.ChangeSkin = [this](const wchar_t* skin) { ChangeSkin(skin); };
  hooks.SaveDocument = [](CSEditPage* page) {
    PHOTO_FILE_STATE file{page->FileHoldsDocument()};
    const bool saved = RunSaveDialog(&page->m_MetaData, &file);
    if (file.written != PHOTO_FILE_STATE::kUntouched) page->MarkFileWritten(file.written == PHOTO_FILE_STATE::kDocument);
    return saved;
  };
  hooks.MaskImage = [this](CTarnholtImage16* image, int mode, const wchar_t* name) {
    return MaskImage(image, mode, &OnMaskingOverFromDoc, name);
  };
  if (m_nMode != kModeNormal && m_nMode != kModeOpenFile) {
    EditPageHooks().SaveResultToPlugin = [this](CTarnholtImage16* image) { return SaveResultToPlugin(image); };
  }
}

CBrenvikDlg::~CBrenvikDlg() {
  // The pages (the album, and those a forced close left open) go while the window still
  // stands: each of their sprites leaves the window's lists, which the window's own end reads
  // again. A page's menus that were ever shown are among its top sprites. The close has
  // cleared the window's global already, without which a dying sprite would not tell it; no
  // thread may draw meanwhile.
  EndRegisteredThreads();
  g_pMainWindow = this;
  m_pAlbumPage = nullptr;
  m_TabFrame.Free(true);
  g_pMainWindow = nullptr;
  if (MainWindowServices() == this) SetMainWindowServices(nullptr);
  if (MaskPageHost() == this) SetMaskPageHost(nullptr);
  CEditPageHooks& hooks = EditPageHooks();
  hooks.About = nullptr;
  hooks.Settings = nullptr;
  hooks.ChangeSkin = nullptr;
  hooks.MaskImage = nullptr;
}

bool CBrenvikDlg::ClosesPagesOneByOne() const {
  return m_nMode == kModeNormal || m_nMode == kModeOpenFile || m_nMode == kModePluginEdit;
}

void CBrenvikDlg::OnClose(wxCloseEvent& event) {
  // A forced close that a page's plug-in apply asked for while the pages were closing has
  // already ended everything.
  if (m_bDestroying) return;
  const bool mayRefuse = event.CanVeto();
  if (mayRefuse) {
    if (!GetPopups().empty()) {
      event.Veto();
      return;
    }
    // The full-size preview the album shows goes back to the list; the program stays.
    if (m_pAlbumPage && m_pAlbumPage->m_Preview.IsVisible(true)) {
      m_pAlbumPage->m_Preview.HideMe();
      event.Veto();
      return;
    }
    const wchar_t* const question = Str(L"closeProgram");
    if (TarnholtMessageBox(question, MessageIcon::Warning, MessageButtons::YesNo) != CDialogSprite::kIdYes) {
      event.Veto();
      return;
    }
  }
  if (!ClosesPagesOneByOne()) {
    OnDestroy(event);
    return;
  }
  if (!mayRefuse) {
    // A close nobody may refuse (the session ending) asks nothing and loses nothing: what is
    // open stays listed, with its histories, for the next start to offer.
    KeepOpenWorkForRecovery();
    OnDestroy(event);
    return;
  }
  std::vector<CSTabPage*> pages;
  for (CSTabPage* page : m_TabFrame.m_rgpPages) {
    if (page->m_nClassID & (SPRITE_KIND_EDIT_PAGE | SPRITE_KIND_MASK_PAGE)) pages.push_back(page);
  }
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    auto* const edit = ((*it)->m_nClassID & SPRITE_KIND_EDIT_PAGE) ? static_cast<CSEditPage*>(*it) : nullptr;
    // A page with nothing to ask whose swap file is still being written goes with the window,
    // behind it: the program's end deletes the file the close would otherwise wait for.
    if (edit && edit->IsSaved() && edit->IsSwapWriting()) continue;
    // An edit page shows itself when it has something to ask; one that has not closes hidden,
    // its photo not read back from its swap file only to be dropped.
    if (!edit) m_TabFrame.SetCurPage(*it, false);
    const bool closed = OnClosePage(*it);
    if (m_bDestroying) return;
    if (!closed) {
      event.Veto();
      return;
    }
  }
  DeleteStatusFile();
  OnDestroy(event);
}

void CBrenvikDlg::OnDestroy(wxCloseEvent& event) {
  m_bDestroying = true;
  // Nothing asks the user anything from here on: the window goes from the screen at once, and
  // the threads end behind it (a thumbnail loader finishes the photo it is reading first).
  HideFromScreen();
  m_Timer.Stop();
  m_pWatcher.reset();
  // The threads go before the tools: the render thread draws the tools' overlays and the font
  // thread fills the text tool's menu.
  EndRegisteredThreads();
  g_Tools.Free();
  if (MainWindowServices() == this) SetMainWindowServices(nullptr);
  if (MaskPageHost() == this) SetMaskPageHost(nullptr);
  EditPageChangedHook() = nullptr;
  EditPageHooks().SaveResultToPlugin = nullptr;
  EditPageHooks().SaveDocument = nullptr;
  EditPageHooks().MaskImage = nullptr;
  CRenderWindowFrame::OnClose(event);
}

bool CBrenvikDlg::OnInitDialog() {
  g_Data.SetLangugeFromInstallationFlag();
  g_Data.m_Localize.TryTranslate();
  if (const unsigned long long free = FreeTempSpaceQuery()(); free < kMinFreeTempBytes) {
    const auto amount = [](unsigned long long bytes) {
      return wxFileName::GetHumanReadableSize(wxULongLong(bytes), "0 B", 1, wxSIZE_CONV_IEC);
    };
    ToolkitMessageBoxHook()(wxString::Format(Str(L"tempspacelow"), amount(kMinFreeTempBytes),
                                             wxString::FromUTF8(PrivateTempFolder()), amount(free)));
    Close(true);
    return false;
  }
  if (!CreateOtherChilds()) {
    g_App.WriteLog("Error on CreateOtherChilds");
    ToolkitMessageBoxHook()(Str(L"errinit"));
    Close(true);
    return false;
  }
  g_App.WriteLog("Main Window inited, childs created.");
  const wxSize client = GetClientSize();
  ResizeChild(int(client.x / GetDisplayScale()), int(client.y / GetDisplayScale()));
  // GTK's window holds no native focus anchor.
  m_pFocusAnchor = FindWindow(1001);
  MoveFocusPos(Point(-10, -10));
  if (m_pAlbumPage) m_TabFrame.SetCurPage(m_pAlbumPage, false);

  // Every size the icon file holds, so that the window manager and the task bar each take the
  // one they draw instead of scaling one.
  const wxString icon = g_App.m_ImageRes.GetResourcePath("Velmora.ico");
  if (wxFileName::FileExists(icon)) {
    const wxIconBundle icons(icon, wxBITMAP_TYPE_ICO);
    if (!icons.IsEmpty()) SetIcons(icons);
  }
  m_Timer.Start(100);
  SetReady(true);

  CStringTab& table = g_App.m_StringTab;
  for (const wchar_t* key : {L"homesite", L"productpage", L"feedbackpage", L"twitter"}) table.AddString(key, kHomeSite);
  table.AddString(L"helppage", L"Velmora.pdf");
  if (!table.HaveString(L"title")) table.AddString(L"title", L"Velmora 8");
  table.Sort();
  SetTitle(Str(L"title"));
  g_bAnimation = g_Data.GetProfileInt("Program", "Animation", 0, true) != 0;

  if (!CRenderWindowFrame::OnInitDialog()) {
    Close(true);
    return false;
  }
  return true;
}

bool CBrenvikDlg::CreateOtherChilds() {
  if (!m_TabFrame.Create(nullptr, this, kTabFrameID, Rect(0, 0, 100, 100), 2)) return false;
  AddTopSprite(&m_TabFrame);
  if (m_nMode == kModeNormal || m_nMode == kModeOpenFile) {
    auto* album = new (std::nothrow) CSAlbumPage(Str(L"Album"));
    if (!album || m_TabFrame.AddPage(album) < 0) {
      delete album;
      return false;
    }
    album->m_bAutoDelete = true;
    m_pAlbumPage = album;
  } else {
    m_TabFrame.RemoveAlbumPageButton();
  }
  if (!m_btnHelp.Create(nullptr, this, kHelpButtonID, Rect(0, 0, 100, 100), 3, Str(L"btnHelp"),
                        L"help.png", false)) {
    return false;
  }
  AddTopSprite(&m_btnHelp);
  return true;
}

void CBrenvikDlg::ResizeChild(int cx, int cy) {
  CRenderWindow::ResizeChild(cx, cy);
  CRenderLock lock(this);
  m_TabFrame.MoveSprite(2, 40, cx - 4, cy - 42);
  m_btnHelp.MoveSprite(cx - 170, 0, 70, 25);
}

// GTK's window holds no native control to move with the focus.
void CBrenvikDlg::MoveFocusPos(Point) {}

wxCursor CBrenvikDlg::LoadCursor(const char** xpm) { return LoadXpmCursor(xpm); }

void CBrenvikDlg::OnEventLoopEnter(wxEventLoopBase*) { CreateWatcherIfNecessary(); }

void CBrenvikDlg::OnTimer(wxTimerEvent&) {
  ++m_nTick;
  if (m_nTick == kSecondStageTick) {
    if (!InitOtherData()) Close(true);
    return;
  }
  if (m_nTick != kAboutBoxTick) return;
  const std::vector<CPopupSprite*>& popups = GetPopups();
  if (!popups.empty() && (popups.front()->m_nClassID & SPRITE_KIND_ABOUT_BOX)) {
    static_cast<CAboutSprite*>(popups.front())->m_bClose = true;
  }
  m_Timer.Stop();
}

bool CBrenvikDlg::InitOtherData() {
  if (m_pAlbumPage) {
    if (!m_pAlbumPage->m_FolderPage.Init()) return false;
    g_App.WriteLog("Album Init OK");
  }
  auto* thread = new (std::nothrow) CAlgorithmThread(this, this);
  if (!thread || thread->Create() != wxTHREAD_NO_ERROR) {
    delete thread;
    g_AThread = nullptr;
    return false;
  }
  // Registered before it runs, not only once it runs: a close before the thread's first step
  // would otherwise leave it running against a window that is gone.
  RegisterThread(thread);
  if (thread->Run() != wxTHREAD_NO_ERROR) {
    UnRegisterThread(thread);
    delete thread;
    g_AThread = nullptr;
    return false;
  }
  g_AThread = thread;
  InitImageCore();
  g_App.WriteLog("Image Core Init OK");
  if (!g_MenuImage.Create(g_App.m_ImageRes.GetSkinPath("menuicon.png"), kMenuIconWidth)) return false;
  g_App.WriteLog("Menu Init OK");
  g_Tools.m_TextTool.m_bListFonts = m_nMode == kModeNormal;
  if (!g_Tools.Create()) return false;
  g_App.WriteLog("Tools Init OK");
  if (m_nMode == kModePluginEdit) OnEditPlugin();
  if (m_nMode == kModePluginChromaKey || m_nMode == kModePluginKeepDrop) OnMaskPlugin();
  // The runs that have ended, however they ended, each locked while it is handled: their work
  // is offered, then what they left goes. The clean-up follows the recovery, which still needs
  // the histories an interrupted run left; work that no start has offered yet stays.
  const std::vector<CEndedRun> ended = TakeEndedRuns();
  CheckCrushFlags(ended);
  for (const CEndedRun& run : ended) {
    if (HoldsStatusFile(run.Folder())) continue;
    RemoveNotedWorkFiles(run.Folder());
    RemoveFlatFolder(run.Folder());
  }
  // The private folder itself holds the lock holders' files: only the holder clears it, and
  // only once an earlier holder's work there has been offered.
  if (!m_bInstanceLockHolder) {
    g_App.WriteLog("Another copy holds the instance lock: its files stay");
  } else if (KeepsStatusFile() || !HoldsStatusFile(PrivateTempFolder())) {
    g_Data.ScanAndClearUnuseTempFiles();
  }
  if (!m_strOpenFile.empty()) {
    if (CImageCodec::GetImageType(m_strOpenFile.wc_str()) < 1) {
      LoadProject(m_strOpenFile);
    } else if (DevelopFile(m_strOpenFile.wc_str(), 0, nullptr, 0)) {
      g_App.WriteLog("Edit page ready");
    }
  }
  return true;
}

CSEditPage* CBrenvikDlg::GetCurEditingPage() {
  CSTabPage* const page = m_TabFrame.GetCurPage();
  return page && (page->m_nClassID & SPRITE_KIND_EDIT_PAGE) ? static_cast<CSEditPage*>(page) : nullptr;
}

CBVDoc* CBrenvikDlg::GetCurEditingDoc() {
  CSEditPage* const page = GetCurEditingPage();
  return page ? &page->m_Doc : nullptr;
}

CBVHistory* CBrenvikDlg::GetCurHistory() {
  CSEditPage* const page = GetCurEditingPage();
  return page ? &page->m_History : nullptr;
}

void CBrenvikDlg::PrepareMenu(CSMenu* pMenu, int nKind, CSMenu** ppSubMenus, CBVDoc* pDoc) {
  ::PrepareMenu(pMenu, nKind, ppSubMenus, pDoc, GetCurHistory());
}

bool CBrenvikDlg::AddMaskWithName(const wchar_t* name) {
  CSEditPage* const page = GetCurEditingPage();
  return page && page->m_MaskPage.AddMaskWithName(name);
}

void CBrenvikDlg::ResetTool() {
  if (CSEditPage* const page = GetCurEditingPage()) page->m_ToolPage.SelectTool(nullptr);
}

void CBrenvikDlg::RefreshCurDir() {
  if (m_pAlbumPage) m_pAlbumPage->PostMessage(SPM_ALBUM_DIR_CHANGED, 0, 0, nullptr);
}

void CBrenvikDlg::About() { ShowAboutBox(); }

void CBrenvikDlg::OnSettings() { RunSettingsDialog(); }

bool CBrenvikDlg::ChangeSkin(const wchar_t* name) {
  if (g_Data.WriteProfileString("Program", "Skin", name ? wxString(name) : wxString(), true)) {
    ShowOkBox(Str(L"restartSkin"), MessageIcon::Notice);
  } else {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
  }
  return true;
}
