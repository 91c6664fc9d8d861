#pragma once
// The desktop clipboard: texts for the edit fields and the text tool, lists of files for the
// album's copy, cut and paste, and pictures going out of and into the editor. User-interface
// thread only. The clipboard itself is the toolkit's: the toolkit frame installs its backend,
// tests install a fake, and with none installed every operation fails.
#include <wx/arrstr.h>
#include <wx/string.h>

class CTarnholtImage8;

// The toolkit's numbers for the three formats the program uses.
enum class ClipboardFormat : int { Bitmap = 2, UnicodeText = 13, FileNames = 15 };

// The clipboard as the toolkit offers it. Each call opens the clipboard for itself and closes
// it again; a call that cannot open it fails.
class IClipboardBackend {
 public:
  virtual ~IClipboardBackend() = default;
  virtual bool Offers(ClipboardFormat format) = 0;
  // Each replaces the clipboard's content; false when the clipboard refused the data.
  virtual bool SetText(const wxString& text) = 0;
  virtual bool SetFileNames(const wxArrayString& files) = 0;
  // With its alpha.
  virtual bool SetBitmap(const CTarnholtImage8& image) = 0;
  // False when the format is not offered or its data cannot be read.
  virtual bool GetText(wxString* text) = 0;
  virtual bool GetFileNames(wxArrayString* files) = 0;
  virtual bool GetBitmap(CTarnholtImage8* image) = 0;
  virtual bool Clear() = 0;
};

// Null uninstalls. The backend is borrowed and must outlive its installation.
void SetClipboardBackend(IClipboardBackend* backend);

class CClipboard {
 public:
  // The clipboard can be opened and offers data in this format.
  static bool HaveContent(ClipboardFormat format);
  static bool SetContent(const wxString& text);
  // Empty when the clipboard holds no text.
  static wxString GetTextContent();
  static wxArrayString GetFileNames();
  // A cut puts the same list there as a copy; the album remembers which it was. False for an
  // empty list, which leaves the clipboard as it was.
  static bool CutOrCopyFiles(const wxArrayString& files);
  // Copies or moves the files and folders on the clipboard into folder, never replacing a
  // file there: one whose name is taken gets the next free name ("IMG_0001 (2).JPG"); a
  // folder already there is merged, keeping its own files. A moved folder whose copy was not
  // complete stays where it was. Nothing is copied onto itself and no folder into itself or
  // below itself. A move empties the clipboard. False when any item failed; leftOut (when
  // given) receives the names on the clipboard that were not pasted whole.
  static bool PasteFile(wxString folder, bool move, wxArrayString* leftOut = nullptr);
  static bool CopyBitmap(CTarnholtImage8* image);
  // From the first file named on the clipboard when it holds names, else from its bitmap;
  // alpha 255 where the picture has none.
  static bool GetBitmap(CTarnholtImage8* image);
};
