#pragma once
// The dialog layouts the program ships: XRC files read by our own reader, with no toolkit
// windows made, so layouts load the same with or without a display and the geometry never
// depends on the theme. Only what the dialogs need is read: each object's class, its name as
// the control id, its label, position and size, and the dialog's title and size (the size of
// its client area).
#include <vector>

#include <wx/string.h>

#include "Rect.h"

struct XRC_OBJECT {
  wxString strClass;
  // A decimal name, or one of the standard button names; -1 for any other name or none.
  int nID = -1;
  wxString strLabel;
  Rect rect;  // pixels of the parent's client area
  std::vector<XRC_OBJECT> rgChildren;
};

struct XRC_DIALOG {
  int nID = -1;
  wxString strTitle;
  Size size;  // the client area
  std::vector<XRC_OBJECT> rgChildren;
};

// The id a layout's name stands for: a decimal number as it is, wxID_OK, wxID_CANCEL,
// wxID_YES and wxID_NO as 5100, 5101, 5103 and 5104; -1 otherwise.
int XrcNameToId(const wxString& name);

// Reads the top-level dialog object called name from the file. False when the file is
// missing or is no XRC document, when there is no such dialog, or when a position or size
// is not two integers.
bool LoadXrcDialog(const wxString& path, const wxString& name, XRC_DIALOG* dialog);
