#pragma once
// What the text renderer shares with its callers: the font record and the helpers of the text
// rules. The rendering itself is CBasicImageResource's (TextRender.cpp).
#include <string>
#include <vector>

#include "Rect.h"

// A font as the interface asks for it. Sizes are points, rendered as that many pixels; the
// face is stored as asked and mapped to an installed face only when it is used. Coverage is
// always grey: without antialiasing every pixel is either inked or not.
struct TEXT_FONT {
  std::wstring strFace;
  int nPointSize = 13;
  bool bBold = false;
  bool bItalic = false;
  bool bAntialias = true;
};

// The installed font families as fontconfig lists them, each once (a family's first name), in
// fontconfig's order. Any thread; empty when fontconfig cannot start.
std::vector<std::wstring> ListFontFamilies();

// The installed face that stands in for a face the interface names.
const wchar_t* MapFontFace(const wchar_t* face);

// The vertical offset of a face's text, for a text height h; 0 for faces not listed.
int FontOriginOffset(const wchar_t* face, int h);
// Adds one row of margin above and below the measured text and moves it by the face's
// offset. The offsets are scaled by the height of the first rectangle ever passed.
void AdjustFontOrigin(const TEXT_FONT& font, Rect& rect);

// Copies src to dst (which holds as many characters as src), turning backslash escapes into
// their characters: \\ \n \r; any other escaped character becomes a blank, and a trailing
// backslash ends the text.
void EscapeString(const wchar_t* src, wchar_t* dst);

// Where a wrapped line may be cut: before a control character or blank, one of : ; < = > ? @
// [ \ ] ^ _ ` { | } ~, or any character above U+0200.
bool IsTextBreakChar(wchar_t c);
