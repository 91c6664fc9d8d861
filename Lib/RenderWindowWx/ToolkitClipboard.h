#pragma once
// The desktop clipboard through the toolkit, installed by the frame for the program's
// clipboard operations. Files are published as a URI list and in the GNOME file managers'
// own format; the latter always says "copy", since a cut is not marked on the clipboard.
// A picture is offered as PNG, encoded when another program asks for it; pasted back here it
// is taken as it was copied. User-interface thread only.
#include <memory>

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

 private:
  // The picture last copied, alive while the clipboard holds it.
  std::weak_ptr<const CTarnholtImage8> m_pCopied;
};

// The one toolkit clipboard.
CToolkitClipboard& ToolkitClipboard();

// The URI list of text/uri-list for file paths, and the paths of a list's file URIs (other
// URIs and comment lines are left out). Paths are UTF-8 on disk.
std::string FileUriList(const wxArrayString& files, const char* separator);
wxArrayString FilesFromUriList(const std::string& list);
