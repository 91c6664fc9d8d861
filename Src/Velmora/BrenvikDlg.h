#pragma once
// The main window: the root frame, the main tab frame with the album and the workspace pages,
// and the help button. It starts in two stages: OnInitDialog builds the children before the
// window shows; the first tick of a 100 ms timer, with the event loop turning, runs
// InitOtherData for the algorithm thread, the colour tables, the menu icons, the tools, the
// plug-in modes, the recovery of an interrupted run and the file named on the command line.
// It serves the pages, the tools and the dialogs (the current edit page, its document and
// history, the album's folder watch, about, settings, skin and manual), opens documents in edit
// pages, keeps the crash-recovery status file, and owns the program's shutdown.
// User-interface thread.
#include <functional>
#include <memory>
#include <vector>

#include <wx/fswatcher.h>
#include <wx/longlong.h>
#include <wx/timer.h>

#include "BVHistory.h"
#include "ImageList.h"
#include "MainTabFrame.h"
#include "MainWindowPageServices.h"
#include "MainWindowServices.h"
#include "MaskPage.h"
#include "MaskPageHost.h"
#include "RenderWindowFrame.h"
#include "SButton.h"

class CEndedRun;
class CSAlbumPage;
class CSEditPage;
class CSMenu;
class CTarnholtImage16;
class wxEventLoopBase;

class CBrenvikDlg : public CRenderWindowFrame,
                    public CMainWindowServices,
                    public IMainWindowServices,
                    public IMaskPageHost {
 public:
  static constexpr int kTimerID = 1111;
  static constexpr unsigned int kTabFrameID = 100, kHelpButtonID = 101;
  // Below this much free space in the temporary folder the program does not start.
  static constexpr unsigned long long kMinFreeTempBytes = 1ull << 30;
  static constexpr int kModeNormal = 0, kModePluginEdit = 1, kModePluginChromaKey = 2, kModePluginKeepDrop = 3,
                       kModeOpenFile = 10;

  CBrenvikDlg(int mode, wxString inputFile, wxString openFile, wxWindow* parent);
  ~CBrenvikDlg() override;

  void ResizeChild(int cx, int cy) override;
  void MoveFocusPos(Point p) override;
  // The first start-up stage; a failure closes the window with force.
  bool OnInitDialog() override;
  wxCursor LoadCursor(const char** xpm) override;
  virtual void OnEventLoopEnter(wxEventLoopBase* loop);

  // The tab frame, the album page (normal and open-file modes) and the help button.
  bool CreateOtherChilds();
  // The second start-up stage; false at the first failure.
  bool InitOtherData();
  // Tick 1 runs the second stage; tick 10 closes an about box still open from the start.
  void OnTimer(wxTimerEvent& event);

  // The current page when it is an edit page, its document and its history; else null.
  CSEditPage* GetCurEditingPage();
  CBVDoc* GetCurEditingDoc() override;
  CBVHistory* GetCurHistory() override;
  CSprite* GetMainTabFrame() override { return &m_TabFrame; }
  // The edit workspace's pop-up menu of a kind, the edit menu for the current page's history.
  void PrepareMenu(CSMenu* pMenu, int nKind, CSMenu** ppSubMenus, CBVDoc* pDoc) override;
  // The current edit page's saved-selections page stores the selection under name.
  bool AddMaskWithName(const wchar_t* name) override;
  // The current edit page's tool page drops its tool.
  void ResetTool();
  // The album reads its folder again.
  void RefreshCurDir() override;

  // The folder watcher (FolderWatcher.cpp): the removable-media roots and at most one album
  // folder. The two changes return the album folder watched before, or "".
  bool CreateWatcherIfNecessary();
  wxString RemoveWatchDir() override;
  wxString ChangeWatchDir(const wxString& path) override;
  void OnFileSystemChanged(wxFileSystemWatcherEvent& event);

  // Closing: the request (asked, refused, or forced), then OnDestroy, the only way out.
  void OnClose(wxCloseEvent& event);
  void OnDestroy(wxCloseEvent& event);

  void About();
  void OnSettings();
  // The skin of the next start: null the default one.
  bool ChangeSkin(const wchar_t* name);
  // The help button (id 101) and the help request open the manual of the language (Help.cpp).
  void OnBtnClicked(wxThreadEvent& event);
  void OnHelpInfo(wxHelpEvent& event);

  // Opening documents and crash recovery (OpenDocuments.cpp). DevelopFile returns the page it
  // opened or brought forward, or null.
  CSEditPage* DevelopFile(const wchar_t* path, int kind, CBVDoc* doc, unsigned action) override;
  // The same for the dialogs (IMainWindowServices).
  bool DevelopFile(const wchar_t* path, int kind, CBVDoc* doc) override {
    return DevelopFile(path, kind, doc, 0) != nullptr;
  }
  // The extraction of a start action on an open page: 1 chroma key, 2 keep/drop, 3 keep/drop
  // starting with its stroke tool; other actions nothing.
  void StartExtraction(CSEditPage* page, unsigned action);
  bool OnClosePage(CSTabPage* page) override;
  void OnEditPageChanged() override;
  bool LoadProject(const wxString& path) override;
  // The recovery at start: the documents of the earlier lock holder's status file (for the
  // holder) and of the ended runs' offered with one question; their status files go.
  void CheckCrushFlags(const std::vector<CEndedRun>& ended);
  // The edit pages in tab order.
  std::vector<CSEditPage*> EditPages() const;
  // Rather than follow a photo to where it moves, a page whose first step names it, or a file
  // in the folder path, takes the picture into its history (StorePhotoFile), whatever the change.
  void StorePhotoFiles(const wxString& path) override;

  // Extractions and the plug-in exchange (MainWindowExtraction.cpp).
  // A mask page on a copy of image, added to the tab frame and made current with the tabs
  // locked: mode 0 chroma key, 1 keep/drop, 2 keep/drop starting with its stroke tool. The
  // callback gets the result; name is the source's (may be null). A big image is copied while
  // the page opens: sourceHold, or else the current edit page's hold on its document, keeps it
  // until then. False for another mode, or after "unexpect" when the page could not be made.
  bool MaskImage(CTarnholtImage16* image, int mode, CMaskPage::EndCallback callback, const wchar_t* name,
                 std::shared_ptr<void> sourceHold = nullptr);
  // Reads the exchange file named on the command line into image and deletes it; a 3-channel
  // file in an extraction mode sends the result to a PSD file. False, file kept, when it is
  // not a complete exchange file.
  bool LoadPluginTemp(CTarnholtImage16* image);
  // Mode 1: the exchange image in an edit page; modes 2 and 3: in a mask page.
  void OnEditPlugin();
  void OnMaskPlugin();
  // The result back to the host, then the program ends; a failed write shows "unexpect" and
  // the program stays, the old file as it was, and the result is false.
  bool SaveResultToPlugin(CTarnholtImage16* image);
  void SaveResultToPSD(CTarnholtImage16* image);

  wchar_t m_szStatusFile[512] = {};
  wxWindow* m_pFocusAnchor = nullptr;
  wxString m_strInputFile;
  int m_nMode;
  bool m_bThreeChannelInput = false;
  wxString m_strOpenFile;
  CSAlbumPage* m_pAlbumPage = nullptr;
  CSMainTabFrame m_TabFrame;
  CSButton m_btnHelp;
  std::unique_ptr<wxFileSystemWatcher> m_pWatcher;
  wxTimer m_Timer;
  // Whether this copy holds the instance lock: the holder keeps its files in the private
  // temporary folder itself, offers the last holder's work and clears that folder; any other
  // copy keeps them in a run folder of its own. Set before Create.
  bool m_bInstanceLockHolder = false;
  // The trace the last run left when it died on a fatal signal, named by the recovery
  // question; empty after a run that ended normally. Set before Create.
  std::string m_strLastCrashTrace;

 private:
  // Modes whose pages are closed one by one, each asking about unsaved work.
  bool ClosesPagesOneByOne() const;
  // Modes that keep the crash-recovery status file: the normal and the open-file start.
  bool KeepsStatusFile() const;
  std::string StatusFilePath();
  void DeleteStatusFile();
  // The open documents listed in the status file, and their histories kept past the end of the
  // run, as a crash would leave them.
  void KeepOpenWorkForRecovery();

  int m_nTick = 0;  // start-up timer ticks so far
  bool m_bDestroying = false;  // OnDestroy has run: the window is on its way out
};

// The end callback of the plug-in extraction modes: a result that masks something goes back
// to the host; without one the program ends.
bool PluginMaskCallBack(void* page);

// The menu icons of every sprite menu, 16-pixel frames of the skin's "menuicon.png".
extern CTarnholtImageList g_MenuImage;

// The free bytes of the private temporary folder (0 when unknown); tests replace the
// measurement.
std::function<unsigned long long()>& FreeTempSpaceQuery();

// The manual for a language in the program folder: "Velmora 8_User_Manual .pdf" for English
// (or none), "Velmora 8.pdf" for German, else "Velmora5_<language>.pdf".
wxString ManualPath(const wxString& language, const wxString& programFolder);
// Opens a file with the desktop's default application for it, the path as one argument and no
// shell; false when the opener could not start. failed runs on the user-interface thread when
// the opener ends saying that no application took the file. Tests answer it.
std::function<bool(const wxString& path, std::function<void()> failed)>& OpenWithDefaultApplication();
