#include "RenderWindowFrame.h"

#include "SButton.h"

#include <cairo.h>
#include <chrono>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <wx/app.h>
#include <wx/cshelp.h>
#include <wx/dnd.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/socket.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "Application.h"
#include "CursorXpm.h"
#include "RWDropTarget.h"
#include "RenderThread.h"
#include "TarnholtAssert.h"
#include "ToolkitClipboard.h"
#include "ToolkitCursor.h"
#include "WindowSprites.h"

wxDEFINE_EVENT(HELP_POST_EVENT, wxCommandEvent);

namespace {
// The render thread's word that the screen copy changed; the region travels beside it.
wxDEFINE_EVENT(FRAME_READY_EVENT, wxThreadEvent);

wxRect ToToolkit(const Rect& r) { return wxRect(r.x, r.y, r.width, r.height); }
Rect FromToolkit(const wxRect& r) { return Rect(r.x, r.y, r.width, r.height); }

constexpr int kCheckTimerID = 99;

KeyModifiers ModifiersOf(const wxKeyboardState& state) {
  return KeyModifiers{state.ShiftDown(), state.ControlDown(), state.AltDown(), state.MetaDown()};
}

MouseEvent FromToolkit(const wxMouseEvent& e) {
  MouseEvent m;
  m.position = Point(e.GetX(), e.GetY());
  m.leftDown = e.LeftIsDown();
  m.middleDown = e.MiddleIsDown();
  m.rightDown = e.RightIsDown();
  m.modifiers = ModifiersOf(e);
  m.wheelRotation = e.GetWheelRotation();
  m.wheelDelta = e.GetWheelDelta();
  m.horizontalWheel = e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
  return m;
}

KeyEvent FromToolkit(const wxKeyEvent& e) {
  KeyEvent k;
  k.keyCode = NormalizeKeyCode(e.GetKeyCode());
  const wxChar c = e.GetUnicodeKey();
  k.unicodeKey = c == WXK_NONE ? 0 : wchar_t(c);
  k.modifiers = ModifiersOf(e);
  // Synthesised events may carry no time; the repeat filter needs one.
  k.timestamp = e.GetTimestamp() != 0 ? e.GetTimestamp() : long(wxGetLocalTimeMillis().GetLo());
  return k;
}
}  // namespace

CRenderWindowFrame::CRenderWindowFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long,
                                       const wxString& name)
    // Resizable, or GTK fixes the window at its size for the window manager; the decorations
    // go below.
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxRESIZE_BORDER, name), m_CheckTimer(this, kCheckTimerID) {
  // GTK hands keys only to a child that holds the focus, never to a frame without one: the
  // canvas fills the client area and takes the input and the painting.
  m_pCanvas = new wxWindow;
  m_pCanvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_pCanvas->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE);
  // No decorations at all, but every function: the root frame draws the border and title,
  // and the window manager must still move, resize, maximise and make the window full screen
  // when asked (a window without the resize function stays at its size under many of them).
  m_gdkDecor = 0;
  m_gdkFunc = GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_MINIMIZE | GDK_FUNC_MAXIMIZE | GDK_FUNC_CLOSE;
  // Buttons without an interactive parent report their clicks to the window.
  SetButtonEventHandler(this);
  SetClipboardBackend(&ToolkitClipboard());
  Bind(wxEVT_ACTIVATE, &CRenderWindowFrame::OnActivate, this);
  Bind(wxEVT_CLOSE_WINDOW, &CRenderWindowFrame::OnClose, this);
  Bind(HELP_POST_EVENT, &CRenderWindowFrame::OnHelpPostMessage, this);
  Bind(wxEVT_MENU, &CRenderWindowFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_SIZE, &CRenderWindowFrame::OnSize, this);
  Bind(FRAME_READY_EVENT, &CRenderWindowFrame::OnFrameReady, this);
  Bind(wxEVT_TIMER, &CRenderWindowFrame::OnCheckTimer, this, kCheckTimerID);
  Bind(wxEVT_MENU_OPEN, &CRenderWindowFrame::OnToolkitMenuOpen, this);
  // The program paints every pixel itself; the toolkit never clears the window.
  m_pCanvas->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  m_pCanvas->Bind(wxEVT_PAINT, &CRenderWindowFrame::OnPaint, this);
  m_pCanvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  // A drag keeps every point the pointer passed through, also while this thread is busy (a
  // stroke drawn while a page prepares): the toolkit would send moves only as hints, each one
  // dropping those that follow until it is handled, and merge the moves queued meanwhile.
  m_pCanvas->Bind(wxEVT_CREATE, [this](wxWindowCreateEvent& event) {
    if (GdkWindow* window = m_pCanvas->GTKGetDrawingWindow()) {
      gdk_window_set_events(window, GdkEventMask(gdk_window_get_events(window) & ~GDK_POINTER_MOTION_HINT_MASK));
      gdk_window_set_event_compression(window, FALSE);
    }
    event.Skip();
  });
  for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                           wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_MOUSEWHEEL}) {
    m_pCanvas->Bind(type, &CRenderWindowFrame::OnMouse, this);
  }
  m_pCanvas->Bind(wxEVT_GESTURE_ZOOM, &CRenderWindowFrame::OnToolkitZoom, this);
  m_pCanvas->Bind(wxEVT_SET_CURSOR, &CRenderWindowFrame::OnToolkitSetCursor, this);
  for (const auto& type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR}) {
    m_pCanvas->Bind(type, &CRenderWindowFrame::OnKey, this);
  }
}

CRenderWindowFrame::~CRenderWindowFrame() {
  SetButtonEventHandler(nullptr);
  SetClipboardBackend(nullptr);
  // A frame destroyed without its close (a failed start) must not leave threads running that
  // call back into it.
  EndRegisteredThreads();
  // The application's cursors are the toolkit's objects: they go while the toolkit runs.
  g_App.m_Cursors.Free();
  // A bar the frame does not hold is ours, and so are the menus taken off it.
  if (GetMenuBar() != m_pMenuBar) delete m_pMenuBar;
  for (const auto& [menu, title] : m_rgHiddenMenus) delete menu;
}

bool CRenderWindowFrame::Create() {
  wxInitAllImageHandlers();
  wxLog::SetLogLevel(wxLOG_FatalError);
  wxSocketBase::Initialize();
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  m_pCanvas->SetBackgroundColour(*wxBLACK);
  if (!CRenderWindow::Create()) return false;
  const wxSize client = GetClientSize();
  SetClientSizeCache(Size(client.x, client.y));
  return true;
}

bool CRenderWindowFrame::OnInitDialog() {
  const bool started = CRenderWindow::OnInitDialog();
  m_CheckTimer.Start(1000);
  Raise();
  m_pCanvas->SetFocus();
  return started;
}

wxCursor CRenderWindowFrame::LoadCursor(const char**) { return wxCursor(); }

CTarnholtCursor CRenderWindowFrame::MakeCursor(const char* const* xpm) {
  return WrapCursor(LoadCursor(const_cast<const char**>(xpm)));
}

Rect CRenderWindowFrame::GetDesktopArea() { return DesktopClientArea(); }

void CRenderWindowFrame::Maximize(bool on) { CRenderWindow::Maximize(on); }
bool CRenderWindowFrame::IsMaximized() const { return CRenderWindow::IsMaximized(); }
bool CRenderWindowFrame::IsFullScreen() const { return CRenderWindow::IsFullScreen(); }

Rect CRenderWindowFrame::GetToolkitWindowRect() const { return FromToolkit(GetScreenRect()); }

Point CRenderWindowFrame::GetScreenPointer() const {
  const wxPoint p = wxGetMousePosition();
  return Point(p.x, p.y);
}

bool CRenderWindowFrame::DragFilesOut(const wxArrayString& files) {
  if (files.empty()) return false;
  wxFileDataObject data;
  for (const wxString& file : files) data.AddFile(file);
  // The toolkit runs the drag to its end; our grab would keep the pointer from it.
  if (m_pCanvas->HasCapture()) m_pCanvas->ReleaseMouse();
  wxDropSource source(data, m_pCanvas);
  source.DoDragDrop(wxDrag_CopyOnly);
  return true;
}

bool CRenderWindowFrame::BeginToolkitDrag(int edgeX, int edgeY, Point from) {
  GtkWidget* const widget = GetHandle();
  GdkWindow* const window = widget && GTK_IS_WINDOW(widget) ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return false;
#ifdef GDK_WINDOWING_X11
  // Without a window manager that follows such drags the request would be lost.
  if (GDK_IS_X11_DISPLAY(gdk_window_get_display(window)) &&
      !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                           gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"))) {
    return false;
  }
#endif
  // The window manager takes the pointer: our grab must go first.
  if (m_pCanvas->HasCapture()) m_pCanvas->ReleaseMouse();
  const guint32 time = gtk_get_current_event_time();
  if (edgeX == 0 && edgeY == 0) {
    gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, from.x, from.y, time);
    return true;
  }
  static const GdkWindowEdge kEdges[3][3] = {
      {GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST},
      {GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_EAST},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_EAST},
  };
  gtk_window_begin_resize_drag(GTK_WINDOW(widget), kEdges[edgeY + 1][edgeX + 1], 1, from.x, from.y, time);
  return true;
}

void CRenderWindowFrame::Iconize(bool iconize) { wxFrame::Iconize(iconize); }

void CRenderWindowFrame::RequestClose() { Close(false); }

void CRenderWindowFrame::SetCursorKind(CursorKind kind) {
  CRenderWindow::SetCursorKind(kind);
  wxStockCursor stock = wxCURSOR_ARROW;
  switch (kind) {
    case CursorKind::Blank: stock = wxCURSOR_BLANK; break;
    case CursorKind::Arrow: stock = wxCURSOR_ARROW; break;
    case CursorKind::Hand: stock = wxCURSOR_HAND; break;
    case CursorKind::IBeam: stock = wxCURSOR_IBEAM; break;
    case CursorKind::Cross: stock = wxCURSOR_CROSS; break;
    case CursorKind::SizeNS: stock = wxCURSOR_SIZENS; break;
    case CursorKind::SizeWE: stock = wxCURSOR_SIZEWE; break;
    case CursorKind::SizeNWSE: stock = wxCURSOR_SIZENWSE; break;
    case CursorKind::SizeNESW: stock = wxCURSOR_SIZENESW; break;
    case CursorKind::HandMove:
      // The application's open hand, once it has made one.
      if (g_App.m_Cursors.m_curHandMove.IsOk()) {
        m_pCanvas->SetCursor(ToolkitCursor(g_App.m_Cursors.m_curHandMove));
        return;
      }
      stock = wxCURSOR_HAND;
      break;
    case CursorKind::Sizing: stock = wxCURSOR_SIZING; break;
    case CursorKind::Pencil: stock = wxCURSOR_PENCIL; break;
    default:
      if (const char* const* xpm = CursorKindXpm(kind)) {
        m_pCanvas->SetCursor(DrawnCursor(kind, xpm));
        return;
      }
      break;
  }
  m_pCanvas->SetCursor(wxCursor(stock));
}

const wxCursor& CRenderWindowFrame::DrawnCursor(CursorKind kind, const char* const* xpm) {
  // Tools set their cursor on every mouse move: each is made once.
  auto found = m_rgDrawnCursor.find(kind);
  if (found == m_rgDrawnCursor.end()) {
    found = m_rgDrawnCursor.emplace(kind, LoadCursor(const_cast<const char**>(xpm))).first;
  }
  return found->second;
}

bool CRenderWindowFrame::ShowsMenuBar() const {
#ifdef VELMORA_NATIVE_MENU_BAR
  return true;
#else
  return false;
#endif
}

bool CRenderWindowFrame::AppendToMenuBar(CSMenuBase* menu, const std::wstring& title, CMessageSprite* owner) {
  TARNHOLT_ASSERT(menu);
  if (!ShowsMenuBar()) return true;
  if (!m_pMenuBar) m_pMenuBar = new wxMenuBar;
  if (m_pMenuBar->FindMenu(wxString(title)) != wxNOT_FOUND) return true;
  wxMenu* const native = menu ? menu->ConvertToWxMenu(owner) : nullptr;
  if (!native) return false;
  m_pMenuBar->Append(native, wxString(title));
  AttachMenuBar();
  return true;
}

void CRenderWindowFrame::AttachMenuBar() {
  if (GetMenuBar() != m_pMenuBar) SetMenuBar(m_pMenuBar);
}

void CRenderWindowFrame::ClearMenuBar() {
  if (GetMenuBar() == m_pMenuBar) SetMenuBar(nullptr);
  delete m_pMenuBar;
  m_pMenuBar = nullptr;
}

void CRenderWindowFrame::HideMenuBar() {
  if (!m_pMenuBar) return;
  // Menus already kept stay kept: a second hide (a dialog over the album preview) finds the
  // bar empty and must not lose them.
  const size_t kept = m_rgHiddenMenus.size();
  for (size_t i = m_pMenuBar->GetMenuCount(); i-- > 0;) {
    const wxString title = m_pMenuBar->GetMenuLabel(i);
    m_rgHiddenMenus.insert(m_rgHiddenMenus.begin() + std::ptrdiff_t(kept), {m_pMenuBar->Remove(i), title});
  }
}

void CRenderWindowFrame::ShowMenuBar() {
  if (m_rgHiddenMenus.empty()) return;
  if (!m_pMenuBar) m_pMenuBar = new wxMenuBar;
  for (const auto& [menu, title] : m_rgHiddenMenus) m_pMenuBar->Append(menu, title);
  m_rgHiddenMenus.clear();
  AttachMenuBar();
}

void CRenderWindowFrame::AddNativeMenuItem(int itemId, CSMenuBase* menu, unsigned int command) {
  CRenderWindow::AddNativeMenuItem(itemId, menu, command);
  if (!m_rgBoundMenuItem.insert(itemId).second) return;
  Bind(wxEVT_MENU, &CRenderWindowFrame::OnToolkitMenuCommand, this, itemId);
  Bind(wxEVT_UPDATE_UI, &CRenderWindowFrame::OnToolkitUpdateMenu, this, itemId);
}

wxMenu* CRenderWindowFrame::BuildNativeMenu(const NATIVE_MENU& menu) {
  auto native = std::make_unique<wxMenu>(wxString(menu.strTitle));
  for (const NATIVE_MENU::ITEM& item : menu.rgItems) {
    if (item.bSeparator) {
      native->AppendSeparator();
      continue;
    }
    wxMenu* sub = nullptr;
    if (item.pSubMenu && !(sub = BuildNativeMenu(*item.pSubMenu))) return nullptr;
    // The toolkit picks a fresh id for wxID_ANY.
    const int id = item.nID ? int(item.nID) : wxID_ANY;
    auto* added = new wxMenuItem(native.get(), id, wxString(item.strText), wxEmptyString,
                                 wxItemKind(item.nKind), sub);
    native->Append(added);
    if (added->IsCheckable()) added->Check(item.bChecked);
    added->Enable(item.bEnabled);
    if (item.nID) AddNativeMenuItem(added->GetId(), menu.pMenu, item.nID);
  }
  return native.release();
}

void CRenderWindowFrame::CallAfterDelay(unsigned int ms, std::function<void()> fn) {
  auto timer = std::make_unique<wxTimer>();
  wxTimer* const raw = timer.get();
  raw->Bind(wxEVT_TIMER, [this, raw, fn = std::move(fn)](wxTimerEvent&) {
    fn();
    // Not from inside its own event: the timer goes once the event is over.
    CallAfter([this, raw] { std::erase_if(m_rgDelayTimer, [raw](const auto& t) { return t.get() == raw; }); });
  });
  raw->StartOnce(int(ms));
  m_rgDelayTimer.push_back(std::move(timer));
}

void CRenderWindowFrame::RunModalLoop(const std::function<bool()>& done) {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  while (!done()) {
    if (loop.Pending()) {
      loop.Dispatch();
      continue;
    }
    // Nothing is waiting from the toolkit: the events queued by the program (posted sprite
    // messages, calls), the idle work, then a wait for the next event, short enough that a
    // result set by idle work is seen soon.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    if (done()) break;
    const bool more = loop.ProcessIdle();
    if (done()) break;
    loop.DispatchTimeout(more ? 0 : 10);
  }
}

void CRenderWindowFrame::OnToolkitMenuCommand(wxCommandEvent& event) {
  // Only items on the bar: a menu that left it takes no commands.
  if (!m_pMenuBar || !m_pMenuBar->FindItem(event.GetId())) return;
  OnHelpMenuProcess(event.GetId());
}

void CRenderWindowFrame::OnToolkitUpdateMenu(wxUpdateUIEvent& event) {
  UpdateMenuEvent update;
  update.id = event.GetId();
  if (!OnUpdateMenu(update)) return;
  if (update.enableSet) event.Enable(update.enabled);
  if (update.checkSet) event.Check(update.checked);
  if (update.textSet) event.SetText(wxString(update.text));
}

void CRenderWindowFrame::OnToolkitMenuOpen(wxMenuEvent& event) {
  MenuEvent open;
  open.menuId = event.GetMenuId();
  OnMenuBarPopup(open);
  event.Skip();
}

bool CRenderWindowFrame::FastBltImageSlide(wxDC* dc, int x1, int y1, int x2, int y2) {
  TARNHOLT_ASSERT(wxIsMainThread());
  if (!wxIsMainThread() || !dc) return false;
  auto* cr = static_cast<cairo_t*>(dc->GetHandle());
  if (!cr) return false;
  wxCriticalSectionLocker lock(m_csScreen);
  SCREEN_REGION region;
  if (!EnlargeScreenRegion(x1, y1, x2, y2, &region) || region.size.width <= 0 || region.size.height <= 0) {
    return false;
  }
  const CTarnholtImage8& image = *region.pImage;
  // Our pixels are b, g, r, a in memory: cairo's RGB24, which ignores the fourth byte, reads
  // them in place.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(image.m_pBuffer), CAIRO_FORMAT_RGB24, int(image.m_nWidth),
      int(image.m_nHeight), int(image.m_nWidth) * 4);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  const double scale = region.dScale;
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_save(cr);
  cairo_rectangle(cr, region.dst.x, region.dst.y, region.size.width / scale, region.size.height / scale);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, region.dst.x - region.src.x / scale, region.dst.y - region.src.y / scale);
  cairo_paint(cr);
  cairo_restore(cr);
  // The pixels stay ours: cairo must hold nothing of them once the lock goes.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return true;
}

void CRenderWindowFrame::HideFromScreen() {
  Hide();
  // The request would otherwise wait in the connection's buffer for the next event loop.
  gdk_display_flush(gdk_display_get_default());
}

void CRenderWindowFrame::OnClose(wxCloseEvent&) {
  m_CheckTimer.Stop();
  CloseWindow();
  Destroy();
  // The frame goes at the next idle time, which otherwise waits for the next input event.
  wxWakeUpIdle();
}

void CRenderWindowFrame::WakeForMessage(const SPRITE_MES* record) {
  auto* event = new wxCommandEvent(HELP_POST_EVENT, GetId());
  event->SetClientData(const_cast<SPRITE_MES*>(record));
  wxQueueEvent(this, event);
}

bool CRenderWindowFrame::HasToolkitCapture() const { return m_pCanvas->HasCapture(); }
void CRenderWindowFrame::CaptureToolkitMouse() {
  m_pCanvas->CaptureMouse();
  // The toolkit's grab asks for motion hints, and a hint's answer drops every move queued before
  // it: while this thread is busy, a drag under the grab came out as one or two points. The same
  // grab again, with every move and the canvas's other events (the wheel among them).
  GdkWindow* window = m_pCanvas->GTKGetDrawingWindow();
  if (!window || !m_pCanvas->HasCapture()) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  const int events = (gdk_window_get_events(window) | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                      GDK_POINTER_MOTION_MASK) & ~GDK_POINTER_MOTION_HINT_MASK;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_device_grab(pointer, window, GDK_OWNERSHIP_NONE, FALSE, GdkEventMask(events), nullptr, GDK_CURRENT_TIME);
  G_GNUC_END_IGNORE_DEPRECATIONS
}
void CRenderWindowFrame::ReleaseToolkitMouse() { m_pCanvas->ReleaseMouse(); }

void CRenderWindowFrame::ShowInitError(const std::wstring& text) {
  wxMessageBox(wxString(text), wxS("Message"), wxOK | wxCENTRE, nullptr);
}

void CRenderWindowFrame::PrepareToolkitWindow() {
  m_pCanvas->SetDropTarget(new CRWDropTarget(this));
  m_pCanvas->EnableTouchEvents(wxTOUCH_ZOOM_GESTURE);
  SetMinSize(wxSize(kRestoredWidth, kRestoredHeight));
}

double CRenderWindowFrame::GetDisplayDensity() const { return wxDisplay(this).GetPPI().x; }

double CRenderWindowFrame::GetToolkitScale() const { return GetContentScaleFactor(); }

Rect CRenderWindowFrame::GetDisplayClientArea() const { return FromToolkit(wxDisplay(this).GetClientArea()); }

void CRenderWindowFrame::PlaceToolkitWindow(const Rect& rect) { SetSize(ToToolkit(rect)); }

void CRenderWindowFrame::ShowToolkitFullScreen(bool on) { ShowFullScreen(on, wxFULLSCREEN_ALL); }

void CRenderWindowFrame::FocusToolkitWindow() { m_pCanvas->SetFocus(); }

Point CRenderWindowFrame::GetPointerPosition() const {
  const wxPoint p = m_pCanvas->ScreenToClient(wxGetMousePosition());
  return Point(p.x, p.y);
}

void CRenderWindowFrame::SetToolkitBusy(bool on) {
  if (!on) {
    if (wxIsBusy()) wxEndBusyCursor();
    return;
  }
  wxBeginBusyCursor();
  // The work that follows holds this thread, which paints: the ring, and a box answered just
  // before, reach the screen first. A frame the render thread began before the change is
  // followed by one that has it, so two composed frames are waited for, as long as they take on
  // a loaded machine; the bound is for a render thread that has nothing to draw or has stopped.
  if (!IsShownOnScreen()) return;
  wxThreadEvent ready(FRAME_READY_EVENT);
  OnFrameReady(ready);
  for (int frame = 0; frame < 2; ++frame) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 * CRenderThread::kFramePeriod);
    for (;;) {
      {
        wxCriticalSectionLocker lock(m_csPending);
        if (m_bFramePending) break;
      }
      if (std::chrono::steady_clock::now() > end) break;
      wxMilliSleep(1);
    }
    OnFrameReady(ready);
  }
  m_pCanvas->Update();
  gdk_display_flush(gdk_display_get_default());
}

void CRenderWindowFrame::RequestHelp() {
  wxHelpEvent help(wxEVT_HELP, GetId(), wxDefaultPosition, wxHelpEvent::Origin_Unknown);
  help.SetEventObject(this);
  GetEventHandler()->ProcessEvent(help);
}

void CRenderWindowFrame::CallLater(std::function<void()> fn) { CallAfter(std::move(fn)); }

void CRenderWindowFrame::FrameComposed(const Rect& dirty) {
  bool queue;
  {
    wxCriticalSectionLocker lock(m_csPending);
    m_rcPending.Union(dirty);
    queue = !m_bFramePending;
    m_bFramePending = true;
  }
  if (queue) wxQueueEvent(this, new wxThreadEvent(FRAME_READY_EVENT));
}

void CRenderWindowFrame::OnFrameReady(wxThreadEvent&) {
  Rect dirty;
  {
    wxCriticalSectionLocker lock(m_csPending);
    dirty = m_rcPending;
    m_rcPending = Rect();
    m_bFramePending = false;
  }
  if (dirty.IsEmpty()) return;
  // One device pixel more on each side covers the rounding of the conversion.
  const Point from = iCT(dirty.GetTopLeft()), to = iCT(Point(dirty.GetRight(), dirty.GetBottom()));
  m_pCanvas->RefreshRect(wxRect(from.x - 1, from.y - 1, to.x - from.x + 2, to.y - from.y + 2), false);
}

void CRenderWindowFrame::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(m_pCanvas);
  const wxRect box = m_pCanvas->GetUpdateRegion().GetBox();
  const Point from = CT(Point(box.x, box.y)), to = CT(Point(box.GetRight() + 1, box.GetBottom() + 1));
  // Before the first frame the screen copy is empty and nothing is drawn.
  FastBltImageSlide(&dc, from.x, from.y, to.x + 1, to.y + 1);
}

void CRenderWindowFrame::OnActivate(wxActivateEvent& event) {
  ActivateWindow(event.GetActive());
  event.Skip();
}

void CRenderWindowFrame::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  SetClientSizeCache(Size(client.x, client.y));
  event.Skip();
}

void CRenderWindowFrame::OnHelpPostMessage(wxCommandEvent& event) {
  DeliverSpriteMessage(static_cast<const SPRITE_MES*>(event.GetClientData()));
}

void CRenderWindowFrame::OnExit(wxCommandEvent&) { Close(false); }

void CRenderWindowFrame::OnMouse(wxMouseEvent& event) {
  DeliverPostedMessages();
  MouseEvent mouse = FromToolkit(event);
  bool skip = false;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    skip = OnLButtonDown(mouse);
  } else if (type == wxEVT_LEFT_UP) {
    skip = OnLButtonUp(mouse);
  } else if (type == wxEVT_LEFT_DCLICK) {
    skip = OnLButtonDblClk(mouse);
  } else if (type == wxEVT_RIGHT_DOWN) {
    skip = OnRButtonDown(mouse);
  } else if (type == wxEVT_RIGHT_UP) {
    skip = OnRButtonUp(mouse);
  } else if (type == wxEVT_MOTION) {
    skip = OnMouseMove(mouse);
  } else if (type == wxEVT_ENTER_WINDOW) {
    skip = OnEnterWindow(mouse);
  } else if (type == wxEVT_MOUSEWHEEL) {
    skip = OnMouseWheel(mouse);
  }
  event.Skip(skip);
}

void CRenderWindowFrame::OnToolkitZoom(wxZoomGestureEvent& event) {
  DeliverPostedMessages();
  const wxPoint p = event.GetPosition();
  event.Skip(OnGestureZoom(Point(p.x, p.y), event.GetZoomFactor(), event.IsGestureStart()));
}

void CRenderWindowFrame::OnToolkitSetCursor(wxSetCursorEvent& event) {
  OnSetCursor();
  // Sprites set the window's cursor; the event only reports it.
  event.SetCursor(m_pCanvas->GetCursor());
}

void CRenderWindowFrame::OnKey(wxKeyEvent& event) {
  DeliverPostedMessages();
  KeyEvent key = FromToolkit(event);
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_KEY_DOWN) {
    // wxGTK 3.2 leaves the event's own repeat flag unset (IsAutoRepeat reads garbage): a press
    // of a key that is still held is the desktop's repeat.
    key.autoRepeat = IsKeyDown(key.keyCode);
    event.Skip(OnKeyDown(key));
  } else if (type == wxEVT_KEY_UP) {
    event.Skip(OnKeyUp(key));
  } else {
    OnChar(key);
  }
}

void CRenderWindowFrame::OnCheckTimer(wxTimerEvent&) { VerifyMouseCapturesList(); }
