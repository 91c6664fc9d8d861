#pragma once
// The text tool's font list in the Windows front end: filled on the user-interface thread from
// the screen's font families when the tool is activated with an empty list, instead of by the
// font thread.
#include <wx/sharedptr.h>

#include "TextTool.h"

namespace win {

// Every family but raster fonts, vertical variants ("@" faces) and symbol fonts, each with its
// character set and sample, sorted by face name. Faces whose sample cannot be made are left
// out.
void EnumAllFonts(CTextTool& tool);
// UTF-16 code-unit order of the face names, as the platform compares them.
bool CompareFontsName(const wxSharedPtr<CTextTool::_FONT_>& a, const wxSharedPtr<CTextTool::_FONT_>& b);
// Before the text tool is activated: fills an empty list. False when it stays empty, and the
// tool is not activated.
bool PrepareTextToolFonts(CTextTool& tool);

}  // namespace win
