#pragma once
// The desktop clipboard through the toolkit, installed by the frame for the program's
// clipboard operations. Files are published as a URI list and in the GNOME file managers'
// own format; the latter always says "copy", since a cut is not marked on the clipboard.
// User-interface thread only.
#include "Clipboard.h"

class CToolkitClipboard : public IClipboardBackend {
 public:
  bool Offers(ClipboardFormat format) override;
  bool SetText(const wxString& text) override;
  bool SetFileNames(const wxArrayString& files) override;
  bool SetBitmap(const CTarnholtImage8& image) override;
  bool GetText(wxString* text) override;
  bool GetFileNames(wxArrayString* files) override;
  bool GetBitmap(CTarnholtImage8* image) override;
  bool Clear() override;
};

// The one toolkit clipboard.
CToolkitClipboard& ToolkitClipboard();

// The URI list of text/uri-list for file paths, and the paths of a list's file URIs (other
// URIs and comment lines are left out). Paths are UTF-8 on disk.
std::string FileUriList(const wxArrayString& files, const char* separator);
wxArrayString FilesFromUriList(const std::string& list);
