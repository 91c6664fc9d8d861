/*
 * Turns built-in XPM images into toolkit cursors, passes cursors to the core and back in a
 * CTarnholtCursor, and measures the desktop over all displays.
 */
#include "ToolkitCursor.h"

#include <memory>

#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>

#include "CursorXpm.h"
#include "TarnholtAssert.h"

wxCursor LoadXpmCursor(const char* const* xpm) {
  TARNHOLT_ASSERT(xpm);
  if (!xpm) return wxCursor();
  wxImage image;
  {
    // A broken built-in image is our fault, not the user's: no error box for it.
    wxLogNull quiet;
    image = wxImage(xpm);
  }
  if (!image.IsOk()) return wxCursor();
  const Point hot = XpmHotSpot(xpm);
  // Set before the cursor is built, because wxCursor reads the hot spot from the image's options.
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hot.x);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hot.y);
  return wxCursor(image);
}

CTarnholtCursor WrapCursor(const wxCursor& cursor) {
  if (!cursor.IsOk()) return CTarnholtCursor();
  return CTarnholtCursor(std::make_shared<wxCursor>(cursor));
}

const wxCursor& ToolkitCursor(const CTarnholtCursor& cursor) {
  // The cast relies on the handle being the wxCursor that WrapCursor stored; the reference is good
  // only while that cursor is kept.
  return cursor.IsOk() ? *static_cast<const wxCursor*>(cursor.GetHandle()) : wxNullCursor;
}

Rect DesktopClientArea() {
  Rect area;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect r = wxDisplay(i).GetClientArea();
    area.Union(Rect(r.x, r.y, r.width, r.height));
  }
  return area;
}
