#pragma once
// The window's tooltip: a short text, white on the skin's tip frame (plain, or with a pointer
// at its top), or a ready-made image. Passive: never hit-tested, no input. The window owns the
// only one and shows it through ShowTextAt / ShowImageAt.
#include "MessageSprite.h"

class CSTip : public CMessageSprite {
 public:
  // Margins of the frame around the text; the pointer adds to the height and moves the tip
  // left so the pointer sits under the requested point.
  static constexpr int kMarginX = 8, kMarginY = 8, kPointerMarginY = 14, kPointerShiftX = 13;
  static constexpr int kTextChars = 1024;

  CSTip() = default;
  ~CSTip() override;

  // Loads the two frames from the resource folder; false when either is missing.
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;

  // Builds the text tip; the same text with a bitmap already made is kept as it is.
  bool CreateFromText(const wchar_t* text, bool pointer);
  // The tip becomes a copy of the image.
  bool CreateFromImage(const CTarnholtImage8* image);
  // Expands the escapes of m_szText in place.
  void EscapeString();

  // User-interface thread. Hides the tip, builds it, sizes it to its content and places it at
  // a window point inside a client area of the given size, then shows it. False (hidden) when
  // the content cannot be made or there is nothing to show.
  bool ShowTextAt(int x, int y, const wchar_t* text, bool pointer, bool opaque, bool left, Size client);
  bool ShowImageAt(int x, int y, const CTarnholtImage8* image, Size client);

  CTarnholtImage8 m_bmpFrame;
  CTarnholtImage8 m_bmpPointerFrame;
  wchar_t m_szText[kTextChars + 1] = {};
  bool m_bPointer = false;
  CTarnholtImage8 m_bmpText;
  CTarnholtImage8 m_bmpImage;
  bool m_bOpaque = false;

 private:
  // Frees the canvas where the render thread may be composing it.
  void FreeCanvasLocked();
  void Place(int x, int y, int w, int h, Size client);
};
