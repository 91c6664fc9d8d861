#pragma once
// Toolkit cursors and displays for the frame and the main window. User-interface thread only.
#include <wx/utils.h>  // before cursor.h, which uses its busy-cursor functions
#include <wx/cursor.h>

#include "Rect.h"
#include "TarnholtCursor.h"

// A cursor from the lines of a built-in XPM image, its hot spot from the header ((15, 15) when
// the header gives none); the empty cursor when the image is not valid. The main window's
// LoadCursor.
wxCursor LoadXpmCursor(const char* const* xpm);
// A toolkit cursor for the core to keep (invalid for an invalid one), and the way back.
CTarnholtCursor WrapCursor(const wxCursor& cursor);
const wxCursor& ToolkitCursor(const CTarnholtCursor& cursor);
// The union of the client areas of all displays, in screen coordinates.
Rect DesktopClientArea();
