#pragma once
// The main window: the root frame, the main tab frame with the album and the workspace pages,
// and the help button. It starts in two stages: OnInitDialog builds the children before the
// window shows; the first tick of a 100 ms timer, with the event loop turning, runs
// InitOtherData for the algorithm thread, the colour tables, the menu icons, the tools, the
// plug-in modes, the recovery of an interrupted run and the file named on the command line.
// User-interface thread.
#include <functional>
#include <memory>

#include <wx/fswatcher.h>
#include <wx/longlong.h>
#include <wx/timer.h>

#include "ImageList.h"
#include "MainTabFrame.h"
#include "MainWindowServices.h"
#include "RenderWindowFrame.h"
#include "SButton.h"

class CSAlbumPage;
class wxEventLoopBase;

class CBrenvikDlg : public CRenderWindowFrame, public CMainWindowServices {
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

  // Main window services (their full forms belong to the main window's services and the
  // opening of documents; until then they are the stand-ins of StandIns.cpp).
  void DevelopFile(const wchar_t* path, int kind, CBVDoc* doc, unsigned action) override;
  bool OnClosePage(CSTabPage* page) override;
  void OnEditPageChanged() override;
  bool LoadProject(const wxString& path);
  void CheckCrushFlags();
  bool CreateWatcherIfNecessary();
  void OnEditPlugin();
  void OnMaskPlugin();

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
  // Whether this copy holds the instance lock: only the holder offers recovery, writes the
  // status file and clears old temporary files. Set before Create.
  bool m_bInstanceLockHolder = false;

 private:
  void OnCloseWindow(wxCloseEvent& event);

  int m_nTick = 0;  // start-up timer ticks so far
};

// The menu icons of every sprite menu, 16-pixel frames of the skin's "menuicon.png".
extern CTarnholtImageList g_MenuImage;

// The free bytes of the private temporary folder (0 when unknown); tests replace the
// measurement.
std::function<unsigned long long()>& FreeTempSpaceQuery();
