#include "RenderWindowFrame.h"

#include <cairo.h>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/socket.h>
#include <wx/thread.h>

#include "Application.h"
#include "TarnholtAssert.h"
#include "ToolkitCursor.h"

wxDEFINE_EVENT(HELP_POST_EVENT, wxCommandEvent);

namespace {
// The render thread's word that the screen copy changed; the region travels beside it.
wxDEFINE_EVENT(FRAME_READY_EVENT, wxThreadEvent);

wxRect ToToolkit(const Rect& r) { return wxRect(r.x, r.y, r.width, r.height); }
Rect FromToolkit(const wxRect& r) { return Rect(r.x, r.y, r.width, r.height); }
}  // namespace

CRenderWindowFrame::CRenderWindowFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long,
                                       const wxString& name)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, 0, name) {
  Bind(wxEVT_ACTIVATE, &CRenderWindowFrame::OnActivate, this);
  // The program paints every pixel itself; the toolkit never clears the window.
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_CLOSE_WINDOW, &CRenderWindowFrame::OnClose, this);
  Bind(HELP_POST_EVENT, &CRenderWindowFrame::OnHelpPostMessage, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  Bind(wxEVT_PAINT, &CRenderWindowFrame::OnPaint, this);
  Bind(wxEVT_MENU, &CRenderWindowFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_SIZE, &CRenderWindowFrame::OnSize, this);
  Bind(FRAME_READY_EVENT, &CRenderWindowFrame::OnFrameReady, this);
}

CRenderWindowFrame::~CRenderWindowFrame() {
  // A frame destroyed without its close (a failed start) must not leave threads running that
  // call back into it.
  EndRegisteredThreads();
  // The application's cursors are the toolkit's objects: they go while the toolkit runs.
  g_App.m_Cursors.Free();
}

bool CRenderWindowFrame::Create() {
  wxInitAllImageHandlers();
  wxLog::SetLogLevel(wxLOG_FatalError);
  wxSocketBase::Initialize();
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  if (!CRenderWindow::Create()) return false;
  const wxSize client = GetClientSize();
  SetClientSizeCache(Size(client.x, client.y));
  return true;
}

bool CRenderWindowFrame::OnInitDialog() {
  const bool started = CRenderWindow::OnInitDialog();
  Raise();
  SetFocus();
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
        SetCursor(ToolkitCursor(g_App.m_Cursors.m_curHandMove));
        return;
      }
      stock = wxCURSOR_HAND;
      break;
  }
  SetCursor(wxCursor(stock));
}

// The tip's placement and the popup stack's input rules come with the focus and popup
// handling; until then the frame keeps the stack and shows no tip.
void CRenderWindowFrame::ShowTipAt(int, int, const wchar_t*, bool, bool, bool) {}
void CRenderWindowFrame::ShowTipAt(int, int, CTarnholtImage8*) {}
void CRenderWindowFrame::HideTip() {}

void CRenderWindowFrame::Popup(CPopupSprite* popup) {
  std::erase(m_rgPopup, popup);
  m_rgPopup.push_back(popup);
}

void CRenderWindowFrame::RemovePopup(CPopupSprite* popup) { std::erase(m_rgPopup, popup); }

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

void CRenderWindowFrame::OnClose(wxCloseEvent&) {
  CloseWindow();
  Destroy();
}

void CRenderWindowFrame::WakeForMessage(const SPRITE_MES* record) {
  auto* event = new wxCommandEvent(HELP_POST_EVENT, GetId());
  event->SetClientData(const_cast<SPRITE_MES*>(record));
  wxQueueEvent(this, event);
}

bool CRenderWindowFrame::HasToolkitCapture() const { return HasCapture(); }
void CRenderWindowFrame::CaptureToolkitMouse() { CaptureMouse(); }
void CRenderWindowFrame::ReleaseToolkitMouse() { ReleaseMouse(); }

void CRenderWindowFrame::ShowInitError(const std::wstring& text) {
  wxMessageBox(wxString(text), wxS("Message"), wxOK | wxCENTRE, nullptr);
}

void CRenderWindowFrame::PrepareToolkitWindow() { SetMinSize(wxSize(kRestoredWidth, kRestoredHeight)); }

double CRenderWindowFrame::GetDisplayDensity() const { return wxDisplay(this).GetPPI().x; }

double CRenderWindowFrame::GetToolkitScale() const { return GetContentScaleFactor(); }

Rect CRenderWindowFrame::GetDisplayClientArea() const { return FromToolkit(wxDisplay(this).GetClientArea()); }

void CRenderWindowFrame::PlaceToolkitWindow(const Rect& rect) { SetSize(ToToolkit(rect)); }

void CRenderWindowFrame::ShowToolkitFullScreen(bool on) { ShowFullScreen(on, wxFULLSCREEN_ALL); }

void CRenderWindowFrame::FocusToolkitWindow() { SetFocus(); }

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
  RefreshRect(wxRect(from.x - 1, from.y - 1, to.x - from.x + 2, to.y - from.y + 2), false);
}

void CRenderWindowFrame::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxRect box = GetUpdateRegion().GetBox();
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
