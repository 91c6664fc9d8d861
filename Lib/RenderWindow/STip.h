#pragma once
// The window's tooltip: a short text, white on the skin's tip frame (plain, or with a pointer
// at its top), or a ready-made image. Passive: never hit-tested, no input. The window owns the
// only one, and sizes and places it.
#include "WindowSprites.h"

class CSTip : public CSTipBase {
 public:
  static constexpr int kTextChars = 1024;

  CSTip() = default;
  ~CSTip() override;

  // Loads the two frames from the resource folder; false when either is missing.
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;

  // Builds the text tip; the same text with a bitmap already made is kept as it is.
  bool CreateFromText(const wchar_t* text, bool pointer) override;
  // The tip becomes a copy of the image.
  bool CreateFromImage(CTarnholtImage8* image) override;
  Size GetTextSize() const override { return Size(int(m_bmpText.m_nWidth), int(m_bmpText.m_nHeight)); }
  // Expands the escapes of m_szText in place.
  void EscapeString();

  CTarnholtImage8 m_bmpFrame;
  CTarnholtImage8 m_bmpPointerFrame;
  wchar_t m_szText[kTextChars + 1] = {};
  bool m_bPointer = false;
  CTarnholtImage8 m_bmpText;
  CTarnholtImage8 m_bmpImage;

 private:
  // Frees the canvas where the render thread may be composing it.
  void FreeCanvasLocked();
};
