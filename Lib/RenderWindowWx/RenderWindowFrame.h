#pragma once
// The render window as the toolkit's top-level frame. It feeds the window core with the
// toolkit's events and sizes and draws the core's screen copy; everything else is the core's.
// Only the user-interface thread touches the toolkit: the render thread hands each composed
// frame's region over through a queued event, and the paint handler draws it.
//
// The main window derives from this frame. The application constructs it, points m_pszSkin
// at the skin setting, calls Create, shows the frame and calls OnInitDialog; the main window's
// own OnInitDialog ends its start-up with SetReady(true).
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "RenderWindow.h"

class wxDC;
class wxMenu;
class wxMenuBar;

// One per posted sprite message; its client data is the address of the record it announces.
wxDECLARE_EVENT(HELP_POST_EVENT, wxCommandEvent);

class CRenderWindowFrame : public wxFrame, public CRenderWindow {
 public:
  // A frame without a native border, caption or buttons, whatever style is passed: the root
  // frame sprite draws them.
  CRenderWindowFrame(const wxString& title, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxString& name = wxASCII_STR(wxFrameNameStr));
  ~CRenderWindowFrame() override;

  bool Create() override;
  // Starts the render thread, raises the frame and gives it the keyboard focus.
  bool OnInitDialog() override;
  // A cursor from XPM lines; here an empty one, the main window makes real ones.
  virtual wxCursor LoadCursor(const char** xpm);
  // The core's way to LoadCursor, and to the displays.
  CTarnholtCursor MakeCursor(const char* const* xpm) override;
  Rect GetDesktopArea() override;

  // Override the toolkit's and the core's at once: the core places the frame itself.
  void Maximize(bool on = true) override;
  bool IsMaximized() const override;
  bool IsFullScreen() const override;

  // The root frame's requests, on the toolkit window.
  Rect GetToolkitWindowRect() const override;
  Point GetScreenPointer() const override;
  // GTK hands the drag to the window manager, on X11 when it supports drags that clients
  // start, and always on Wayland, where a client cannot place its own window.
  bool BeginToolkitDrag(int edgeX, int edgeY, Point from) override;
  bool DragFilesOut(const wxArrayString& files) override;
  // Takes the window off the screen now, before work that holds this thread (a close's end).
  void HideFromScreen();
  // Overrides the toolkit's and the core's at once.
  void Iconize(bool iconize = true) override;
  void RequestClose() override;

  void SetCursorKind(CursorKind kind) override;
  // Both bases offer a PopupMenu: the toolkit's for native menus, the core's for sprite menus.
  using CRenderWindow::PopupMenu;
  using wxFrame::PopupMenu;

  // The native menu bar mirror, built and attached to the frame only where the bar is shown:
  // in builds that ask for it, as inside this borderless window GTK would draw it as a strip of
  // the client area. A bar nobody sees is never built: every switch to a page would make its
  // hundreds of toolkit items anew.
  bool ShowsMenuBar() const override;
  bool AppendToMenuBar(CSMenuBase* menu, const std::wstring& title, CMessageSprite* owner) override;
  void ClearMenuBar() override;
  void HideMenuBar() override;
  void ShowMenuBar() override;
  void AddNativeMenuItem(int itemId, CSMenuBase* menu, unsigned int command) override;
  wxMenu* BuildNativeMenu(const NATIVE_MENU& menu) override;
  // A one-shot toolkit timer per call, owned by the frame.
  void CallAfterDelay(unsigned int ms, std::function<void()> fn) override;
  // A nested toolkit event loop, active while it runs.
  void RunModalLoop(const std::function<bool()>& done) override;

  // Draws the logical region (x1, y1)-(x2, y2) of the screen copy to dc, enlarged by the display
  // scale. User-interface thread only; false on any other thread or when nothing is drawn.
  bool FastBltImageSlide(wxDC* dc, int x1, int y1, int x2, int y2);

 protected:
  // The close ends here: the main window's own close handling runs first and calls it.
  void OnClose(wxCloseEvent& event);

  void WakeForMessage(const SPRITE_MES* record) override;
  bool HasToolkitCapture() const override;
  void CaptureToolkitMouse() override;
  void ReleaseToolkitMouse() override;
  void ShowInitError(const std::wstring& text) override;
  void PrepareToolkitWindow() override;
  double GetDisplayDensity() const override;
  double GetToolkitScale() const override;
  Rect GetDisplayClientArea() const override;
  void PlaceToolkitWindow(const Rect& rect) override;
  void ShowToolkitFullScreen(bool on) override;
  void FocusToolkitWindow() override;
  void FrameComposed(const Rect& dirty) override;
  Point GetPointerPosition() const override;
  void SetToolkitBusy(bool on) override;
  void RequestHelp() override;
  void CallLater(std::function<void()> fn) override;

  // The native menus: the bar (null until a menu is appended where it is shown) and the menus
  // taken off it by HideMenuBar with their titles, in bar order.
  wxMenuBar* m_pMenuBar = nullptr;
  std::vector<std::pair<wxMenu*, wxString>> m_rgHiddenMenus;

 private:
  void OnActivate(wxActivateEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnHelpPostMessage(wxCommandEvent& event);
  void OnFrameReady(wxThreadEvent& event);
  void OnExit(wxCommandEvent& event);
  // The toolkit's input, turned into the core's records.
  void OnMouse(wxMouseEvent& event);
  void OnToolkitZoom(wxZoomGestureEvent& event);
  void OnToolkitSetCursor(wxSetCursorEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnCheckTimer(wxTimerEvent& event);
  void OnToolkitMenuOpen(wxMenuEvent& event);
  void OnToolkitMenuCommand(wxCommandEvent& event);
  void OnToolkitUpdateMenu(wxUpdateUIEvent& event);
  // Sets the bar on the frame.
  void AttachMenuBar();
  // The cursor LoadCursor makes from a drawn kind's image, kept for the frame's life.
  const wxCursor& DrawnCursor(CursorKind kind, const char* const* xpm);

  // The client area: a child window that receives the input and paints the screen copy.
  wxWindow* m_pCanvas = nullptr;
  // Timer 99: the capture and tip check, every second from OnInitDialog to the close.
  wxTimer m_CheckTimer;
  // The one-shot timers of CallAfterDelay that have not fired yet.
  std::vector<std::unique_ptr<wxTimer>> m_rgDelayTimer;
  std::map<CursorKind, wxCursor> m_rgDrawnCursor;
  // The native item ids whose commands and updates are bound to the frame.
  std::set<int> m_rgBoundMenuItem;

  // Guards the two below: the render thread adds each frame's region, the user-interface
  // thread takes the sum when its event comes, so a busy user-interface thread gets one
  // event for many frames.
  wxCriticalSection m_csPending;
  Rect m_rcPending;
  bool m_bFramePending = false;
};
