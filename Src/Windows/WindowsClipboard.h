#pragma once
// The Windows front end's clipboard: file lists with their drop effect for the album's copy,
// cut and paste, bitmaps out of and into the editor, and text from other programs. Each call
// opens the system clipboard and closes it again in every case; a call that cannot open it,
// finds no data or runs out of memory returns 0, false or nothing and changes nothing.
// User-interface thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Clipboard.h"

class CTarnholtImage8;

namespace win {

class CClipboard {
 public:
  // The byte size of the data in that format, 0 when there is none. A bitmap is there as a
  // CF_DIB or a CF_DIBV5.
  static size_t HaveContent(ClipboardFormat format);
  // Empties the clipboard and puts a copy of the bytes there in that format.
  static bool SetFormatData(unsigned format, const void* data, size_t size);
  // A copy of the bytes in that format; false when there are none.
  static bool GetFormatData(unsigned format, std::vector<uint8_t>* data);
  // The paths of list (length characters, NUL after each path and an empty path at the end)
  // as a file list with the drop effect of a copy or a cut. 0, or the system's error code:
  // kErrorAccessDenied when the clipboard is held open, kErrorInvalidParameter for a list
  // without its closing empty path.
  static unsigned CutOrCopyFiles(const wchar_t* list, size_t length, bool copy);
  // Copies the clipboard's files into the folder, or moves them when they were cut, then
  // empties the clipboard. False when there was no file list or not every item went.
  static bool PasteFile(const wchar_t* destination);
  // The image as a CF_DIB.
  static bool CopyBitmap(const CTarnholtImage8* image);
  // The edit page's paste of an image: the CF_DIB, else the CF_DIBV5. A picture that cannot
  // be pasted shows "unsupportunPatternpaste" and leaves the image as it was.
  static bool PasteBitmap(CTarnholtImage8* image);
  // CF_TEXT from the system code page (UTF-8 here), up to its first NUL.
  static bool GetText(std::wstring* text);
};

constexpr unsigned kErrorInvalidParameter = 87;

// The registered format of the drop effect.
unsigned PreferredDropEffectFormat();

}  // namespace win
