#pragma once
// The toolkit side of cursors and displays, for the window's frame: the only part of the
// window core's services that needs the GUI library. User-interface thread only.
#include <wx/utils.h>  // before cursor.h, which uses its busy-cursor functions
#include <wx/cursor.h>

#include "Rect.h"
#include "TarnholtCursor.h"

// A cursor from the lines of a built-in XPM image, its hot spot from the header (15, 15 when
// the header gives none); invalid when the image is not.
CTarnholtCursor LoadCursor(const char* const* xpm);
// The toolkit cursor a handle stands for; the null cursor for an invalid one.
const wxCursor& ToolkitCursor(const CTarnholtCursor& cursor);
// The union of the client areas of all displays, in screen coordinates.
Rect DesktopClientArea();
