#pragma once
// A window for headless tests. It is the window core with the toolkit side replaced by
// records: every posted message and cursor kind and the menu bar's titles are kept for the test
// to look at, and queued messages (and calls queued for the user-interface thread) are
// delivered only when the test asks, through the core's own delivery (which drops messages for
// dead targets). Window placements, full-screen switches, init errors, help requests, the busy
// cursor and the regions of composed frames are recorded too; the display's density, scale and
// client area and the pointer position are fields the test sets. It becomes g_pMainWindow while
// it lives, builds the blend tables when they are missing and ends the threads still registered
// when it goes.
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BlendTable.h"
#include "CursorXpm.h"
#include "RenderWindow.h"

class CFakeRenderWindow : public CRenderWindow {
 public:
  CFakeRenderWindow() : m_pPrevious(g_pMainWindow) {
    g_pMainWindow = this;
    if (!g_pFwdBlendTab || !g_pBkBlendTab) PrepareBlendingTable();
  }
  ~CFakeRenderWindow() override {
    // Before the fake's own parts go: a render thread still running calls back into them.
    EndRegisteredThreads();
    if (g_pMainWindow == this) g_pMainWindow = m_pPrevious;
  }

  // What the window's close does to the threads still registered, for tests to do early.
  using CRenderWindow::EndRegisteredThreads;

  // Every message posted so far, in posting order, delivered or not.
  std::vector<SPRITE_MES> Posted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rgPosted;
  }
  // Messages posted so far with this id to this target.
  std::vector<SPRITE_MES> PostedTo(const CMessageSprite* target, unsigned int nMsg) const {
    std::vector<SPRITE_MES> found;
    for (const SPRITE_MES& m : Posted()) {
      if (m.pTarget == target && m.nMsg == nMsg) found.push_back(m);
    }
    return found;
  }
  size_t PendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rgAnnounced.size() + m_rgCall.size();
  }
  // Calls queued for the user-interface thread (CallLater) and not yet run.
  size_t CallsQueued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rgCall.size();
  }
  // One pass: runs the calls queued for the user-interface thread, then delivers the
  // messages queued when it starts, not those posted meanwhile. Returns how many messages
  // reached their targets.
  size_t DeliverQueued() {
    std::deque<const SPRITE_MES*> batch;
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      batch.swap(m_rgAnnounced);
      calls.swap(m_rgCall);
    }
    for (const auto& call : calls) call();
    size_t delivered = 0;
    for (const SPRITE_MES* record : batch) {
      if (DeliverSpriteMessage(record)) ++delivered;
    }
    return delivered;
  }
  // Forgets what is queued so far without delivering it; Posted() still lists the messages.
  void DropQueued() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rgAnnounced.clear();
    m_rgCall.clear();
  }
  // Passes until the queue is empty (or maxPasses were made, for handlers that keep posting).
  size_t DeliverAll(int maxPasses = 100) {
    size_t delivered = 0;
    for (int pass = 0; pass < maxPasses && PendingCount() != 0; ++pass) delivered += DeliverQueued();
    return delivered;
  }

  void SetCursorKind(CursorKind kind) override {
    CRenderWindow::SetCursorKind(kind);
    m_rgCursor.push_back(kind);
  }
  // The delayed calls run by the timer clock the test moves: every call whose time has come
  // runs, in the order of their times.
  void AdvanceTimers(unsigned int ms) {
    m_nTimerNow += ms;
    for (;;) {
      auto due = std::min_element(m_rgDelayed.begin(), m_rgDelayed.end(),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
      if (due == m_rgDelayed.end() || due->first > m_nTimerNow) return;
      const std::function<void()> fn = std::move(due->second);
      m_rgDelayed.erase(due);
      fn();
    }
  }
  size_t DelayedCount() const { return m_rgDelayed.size(); }
  // The modal loop: each pass runs the test's answer, then delivers what is queued, until the
  // dialog is done or kModalPasses passes were made (a dialog nobody answers returns then).
  static constexpr int kModalPasses = 200;
  std::function<void()> m_fnModalPass;
  void RunModalLoop(const std::function<bool()>& done) override {
    for (int pass = 0; pass < kModalPasses && !done(); ++pass) {
      // A copy: the answer may set another one for a nested dialog.
      if (const std::function<void()> answer = m_fnModalPass) answer();
      DeliverQueued();
    }
  }
  void CallAfterDelay(unsigned int ms, std::function<void()> fn) override {
    m_rgDelayed.emplace_back(m_nTimerNow + ms, std::move(fn));
  }

  // Every kind asked for, in order.
  const std::vector<CursorKind>& CursorKinds() const { return m_rgCursor; }

  // Whether the window shows a menu bar, so that pages append their menus; the titles of the
  // menus on it, in order.
  bool ShowsMenuBar() const override { return m_bShowsMenuBar; }
  bool m_bShowsMenuBar = true;
  bool AppendToMenuBar(CSMenuBase* menu, const std::wstring& title, CMessageSprite* owner) override {
    m_rgMenuBar.push_back(title);
    return CRenderWindow::AppendToMenuBar(menu, title, owner);
  }
  void ClearMenuBar() override { m_rgMenuBar.clear(); }
  std::vector<std::wstring> m_rgMenuBar;

  // Stands for a toolkit cursor: the hot spot the image's header gives.
  CTarnholtCursor MakeCursor(const char* const* xpm) override {
    if (!xpm) return CTarnholtCursor();
    return CTarnholtCursor(std::make_shared<Point>(XpmHotSpot(xpm)));
  }
  Rect GetDesktopArea() override { return m_rectDesktop; }
  Rect m_rectDesktop{0, 0, 1920, 1080};

  bool HoldsToolkitCapture() const { return m_bToolkitCapture; }
  bool IsToolkitBusy() const { return m_bBusy; }
  int HelpRequests() const { return m_nHelpRequests; }
  // Where the toolkit says the pointer is, in device coordinates.
  Point m_ptPointer;

  // Clears the dirty-tile grid, as composing every block does.
  void ClearDirtyTiles() {
    for (auto& cell : m_rgUpdate) cell.store(0, std::memory_order_relaxed);
  }
  // The toolkit display the window sees.
  double m_dDensity = 96;
  double m_dScale = 1;
  Rect m_rcDisplay{0, 0, 1600, 1000};

  // The toolkit window's rectangle on the screen (each placement moves it), where the pointer
  // is on the screen, and whether a window manager takes drags.
  Rect m_rcWindow{100, 100, 1200, 800};
  Point m_ptScreenPointer;
  bool m_bToolkitDrags = false;
  // The drags handed to the window manager, as their edges; iconise and close requests.
  std::vector<Point> m_rgToolkitDrag;
  std::vector<bool> m_rgIconize;
  int m_nCloseRequests = 0;
  Rect GetToolkitWindowRect() const override { return m_rcWindow; }
  Point GetScreenPointer() const override { return m_ptScreenPointer; }
  // The files of every drag out, in order.
  std::vector<wxArrayString> m_rgDraggedFiles;
  bool DragFilesOut(const wxArrayString& files) override {
    m_rgDraggedFiles.push_back(files);
    return true;
  }
  bool BeginToolkitDrag(int edgeX, int edgeY, Point) override {
    if (m_bToolkitDrags) m_rgToolkitDrag.emplace_back(edgeX, edgeY);
    return m_bToolkitDrags;
  }
  void Iconize(bool iconize) override { m_rgIconize.push_back(iconize); }
  void RequestClose() override { ++m_nCloseRequests; }

  const std::vector<std::wstring>& InitErrors() const { return m_rgInitError; }
  bool IsPrepared() const { return m_bPrepared; }
  // Where the toolkit window was put, in order.
  const std::vector<Rect>& Placements() const { return m_rgPlacement; }
  int FullScreenSwitches() const { return m_nFullScreenSwitches; }
  int FocusRequests() const { return m_nFocusRequests; }
  // The dirty region of every composed frame, in order.
  std::vector<Rect> ComposedRegions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rgComposed;
  }
  const CTarnholtImage8& Canvas() const { return m_imgCanvas; }
  const CTarnholtImage8& ScreenCopy() const { return m_imgScreen; }
  // The registered threads, in registration order.
  std::vector<wxThread*> Threads() {
    wxCriticalSectionLocker lock(m_csThread);
    return m_rgThread;
  }
  void SetSkin(const wchar_t* skin) { m_pszSkin = skin; }

  // The marked cells of the first columns x rows of the grid, row by row: "1" marked, "." not.
  std::string DirtyTiles(int columns, int rows) const {
    std::string map;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) map += IsTileDirty(x, y) ? '1' : '.';
      if (y + 1 < rows) map += '|';
    }
    return map;
  }

 protected:
  void WakeForMessage(const SPRITE_MES* record) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rgPosted.push_back(*record);
    m_rgAnnounced.push_back(record);
  }
  bool HasToolkitCapture() const override { return m_bToolkitCapture; }
  void CaptureToolkitMouse() override { m_bToolkitCapture = true; }
  void ReleaseToolkitMouse() override { m_bToolkitCapture = false; }
  Point GetPointerPosition() const override { return m_ptPointer; }
  void SetToolkitBusy(bool on) override { m_bBusy = on; }
  void RequestHelp() override { ++m_nHelpRequests; }
  void CallLater(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rgCall.push_back(std::move(fn));
  }
  void ShowInitError(const std::wstring& text) override { m_rgInitError.push_back(text); }
  void PrepareToolkitWindow() override { m_bPrepared = true; }
  double GetDisplayDensity() const override { return m_dDensity; }
  double GetToolkitScale() const override { return m_dScale; }
  Rect GetDisplayClientArea() const override { return m_rcDisplay; }
  void PlaceToolkitWindow(const Rect& rect) override {
    m_rgPlacement.push_back(rect);
    m_rcWindow = rect;
  }
  void ShowToolkitFullScreen(bool) override { ++m_nFullScreenSwitches; }
  void FocusToolkitWindow() override { ++m_nFocusRequests; }
  void FrameComposed(const Rect& dirty) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rgComposed.push_back(dirty);
  }

 private:
  CRenderWindow* m_pPrevious;
  // Guards m_rgPosted, m_rgAnnounced, m_rgCall and m_rgComposed: posting may come from any
  // thread, frames from the render thread.
  mutable std::mutex m_mutex;
  std::vector<SPRITE_MES> m_rgPosted;
  // Stands for the toolkit's event queue: one announcement per posted record.
  std::deque<const SPRITE_MES*> m_rgAnnounced;
  std::vector<std::function<void()>> m_rgCall;
  std::vector<CursorKind> m_rgCursor;
  // Delayed calls with the timer-clock time they are due at; user-interface thread.
  unsigned long long m_nTimerNow = 0;
  std::vector<std::pair<unsigned long long, std::function<void()>>> m_rgDelayed;
  bool m_bToolkitCapture = false;
  bool m_bBusy = false;
  int m_nHelpRequests = 0;
  std::vector<std::wstring> m_rgInitError;
  bool m_bPrepared = false;
  std::vector<Rect> m_rgPlacement;
  int m_nFullScreenSwitches = 0;
  int m_nFocusRequests = 0;
  std::vector<Rect> m_rgComposed;
};
