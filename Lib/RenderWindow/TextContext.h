#pragma once
// The Pango and Cairo side of text: one private font map and layout, measuring texts and
// rendering their coverage straight into an 8-bit image. Needs no display. Not thread-safe:
// its owner serialises every call (CBasicImageResource::m_csResDC).
#include <memory>
#include <string>
#include <vector>

#include "Rect.h"

class CTarnholtImage8;
struct TEXT_FONT;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

class CTextContext {
 public:
  // Null when the font machinery cannot start.
  static std::unique_ptr<CTextContext> Create();
  ~CTextContext();
  CTextContext(const CTextContext&) = delete;
  CTextContext& operator=(const CTextContext&) = delete;

  // The face (mapped to an installed one) at a size in pixels, for the calls that follow:
  // upright and antialiased, or with the style and antialiasing of the font.
  void SelectFont(const wchar_t* face, int pixelSize, bool bold);
  void SelectFont(const TEXT_FONT& font, int pixelSize);

  // The text for the calls that follow; Measure(n) then measures its first n characters.
  void SetText(const wchar_t* text, int len);
  int GetTextLength() const { return int(m_rgCharStart.size()) - 1; }
  // Logical extent in pixels: the advance width and the line height.
  Size Measure(int nChars);
  Size Measure() { return Measure(GetTextLength()); }

  // Draws the first nChars characters of the text in white, its top-left corner at (x, y) of
  // image, adding to the coverage already there. False when the image cannot be drawn on.
  bool Draw(CTarnholtImage8* image, int nChars, int x, int y);

 private:
  CTextContext() = default;

  PangoFontMap* m_pFontMap = nullptr;
  PangoContext* m_pContext = nullptr;
  PangoLayout* m_pLayout = nullptr;
  std::string m_strUtf8;               // the current text
  std::vector<int> m_rgCharStart;      // byte offset of every character, and of the end
  int m_nLaidOut = -1;                 // characters the layout holds now, -1 none
  std::wstring m_strFace;              // the selected font
  int m_nPixelSize = 0;
  bool m_bBold = false;
  bool m_bItalic = false;
  bool m_bAntialias = true;
};
