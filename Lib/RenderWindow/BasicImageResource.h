#pragma once
// The shared drawing resource of the interface: the skin images many sprites share, the
// resource paths and nine-slice stretching (BasicImageResource.cpp), the drawing primitives
// every sprite paints its canvas with (DrawPrimitives.cpp) and the text renderer
// (TextRender.cpp). One instance lives in g_App. Canvases are BGRA with straight alpha.
#include <memory>

#include <wx/string.h>
#include <wx/thread.h>

#include "ImageList.h"
#include "Rect.h"
#include "TarnholtImage.h"
#include "TextRender.h"

class CTextContext;

class CBasicImageResource {
 public:
  CBasicImageResource();
  ~CBasicImageResource();
  CBasicImageResource(const CBasicImageResource&) = delete;
  CBasicImageResource& operator=(const CBasicImageResource&) = delete;

  // Loads the skin images and strips from the resource folder and makes the text context;
  // false at the first that fails. Once, at start, on the user-interface thread.
  bool LoadResource();

  // Resource folder or skin folder followed by name, or the scheme file named name (the
  // user's, else the shipped one, else where the user's would be: SchemeFilePath), in one
  // buffer shared by the three: valid until the next call, so callers copy it at once. ""
  // when the path does not fit. User-interface thread only.
  const wchar_t* GetResourcePath(const wxString& name);
  const wchar_t* GetSkinPath(const wxString& name);
  const wchar_t* GetSchemePath(const wxString& name);
  // An icon file from the skin folder, else from the resource folder; false when neither
  // holds one that reads. User-interface thread only.
  bool LoadIcon(const wxString& name, CTarnholtImage8* out);

  // Nine-slice stretch of src over the whole of dst: the corner bands keep their size, the
  // middle tile repeats. A corner of 0 centres a tile of (side - 30) / 2, at least 10. False
  // when src is too small for its bands.
  bool ExpandImage(CTarnholtImage8* dst, const CTarnholtImage8* src, int cornerWidth, int cornerHeight);
  // Pixels x0 .. width - 1 of row y of the image ExpandImage would make at width x height.
  bool GetVirtualLineInExpandedImage(int x0, int y, unsigned width, unsigned height, CPixel8* out,
                                     const CTarnholtImage8* src, int cornerWidth, int cornerHeight);

  // Drawing primitives. They take no lock: the caller owns the target image. Opacities run
  // from 0 to 256, alphas from 0 to 255; values outside are clamped. Line widths are in
  // tenths of a pixel.

  // The part of base covered by layer with its top-left corner at (x, y), cut to the clip
  // when one is given. False when nothing overlaps; a clip may still leave an empty or
  // negative size, which the drawing loops skip.
  bool AdjustRectSize(const CTarnholtImage8* base, const CTarnholtImage8* layer, int x, int y,
                      const Rect* clip, Rect* out) const;
  // Blends layer by its own alpha times opacity / 256. With bAlpha the base alpha takes the
  // coverage too ("over"); otherwise it stays. A clip of width 0 means the whole base.
  void BlendImage(CTarnholtImage8* base, const CTarnholtImage8* layer, int x, int y, bool bAlpha,
                  Rect clip = Rect(), int opacity = 256);
  // Restores the covered area from ref (a cached background the size of base), then blends.
  void BlendImageWithRef(CTarnholtImage8* base, const CTarnholtImage8* ref, const CTarnholtImage8* layer,
                         int x, int y, bool bAlpha);
  // Tints the rectangle by each pixel's own alpha; alpha 255 also paints transparent pixels.
  void FillSolidRect(CTarnholtImage8* image, const Rect& rect, CPixel8 colour, int alpha);
  // A one-pixel outline whose four corner pixels stay untouched.
  void Rectangle(CTarnholtImage8* image, Rect rect, CPixel8 colour, int alpha);
  // Anti-aliased segments from the current point; style 1 dashes in black.
  void MoveTo(Point pt) { m_ptCur = pt; }
  void LineTo(CTarnholtImage8* image, Point to, CPixel8 colour, int width, int style, int alpha);
  // Lines along the rectangle's edges; the right and bottom ones run on the excluded edge.
  void RectangleFrame(CTarnholtImage8* image, Rect rect, CPixel8 colour, int width, int style, int alpha);
  // The ellipse inscribed in the rectangle, as a polygon of width + height + 4 segments.
  void Round(CTarnholtImage8* image, Rect rect, CPixel8 colour, int width, int style, int alpha);
  // A one-pixel vertical or horizontal colour ramp, t raised to gamma. Mode 1 runs from
  // colour2 at both ends to colour1 in the middle; other modes from colour1 to colour2.
  void GradientLine(CTarnholtImage8* image, Point from, Point to, CPixel8 colour1, CPixel8 colour2,
                    double gamma, int mode);

  // Text. A text bitmap holds the ink coverage in all four channels, one row of margin above
  // and below the text. Any thread may render; the text context is shared under m_csResDC.

  // One line. A null face or a size of 0 means the defaults. With maxWidth > 0 a text that
  // does not fit is first rendered smaller (sizes above 15) and then shortened with "..";
  // truncated (may be null) tells whether it was shortened.
  bool StringToBitmap(const wchar_t* text, CTarnholtImage8* bmp, const wchar_t* face = nullptr, int size = 0,
                      int maxWidth = 0, bool* truncated = nullptr, bool bold = false);
  bool StringToBitmapFromFont(const TEXT_FONT& font, const wchar_t* text, CTarnholtImage8* bmp, int maxWidth,
                              bool* truncated, bool shrink);
  // Lines, escapes expanded, each line wrapped at maxWidth when it is not 0, stacked into one
  // bitmap. The text is never changed.
  bool MultiLineStringToBitmap(CTarnholtImage8* bmp, const wchar_t* text, int maxWidth,
                               const wchar_t* face = nullptr, int size = 0);
  // Draws a text bitmap in a colour. On transparent pixels the colour keeps its exact value
  // and the coverage becomes the alpha.
  void BlendText(CTarnholtImage8* base, const CTarnholtImage8* text, int x, int y, CPixel8 colour,
                 Rect clip = Rect());
  // Draws digits and plus signs from the big (20-pixel) or small (5-pixel) digit strip with
  // BlendText, moving right by a frame for each; other characters are skipped and take no room.
  void PutDigi(CTarnholtImage8* image, const wchar_t* digits, int x, int y, CPixel8 colour, bool big);
  static const wchar_t* GetDefaultFontName() { return L"Helvetica"; }
  static int GetDefaultFontSize() { return 13; }

  // Makes the text context when it is missing; false when the font machinery cannot start.
  bool CreateTextContext();

 private:
  const wchar_t* JoinPath(const wchar_t* folder, const wchar_t* sub, const wxString& name);
  // The length of the next wrapped piece of the first len characters of text.
  int NextPieceLength(const wchar_t* text, int len, int maxWidth, const TEXT_FONT& measuring);

 public:
  // Guards m_pResDC; recursive, so a renderer may call another renderer.
  wxCriticalSection m_csResDC;
  wchar_t m_szPath[1024] = {};  // what the path functions return
  // The fonts and layout all text is measured and rendered with.
  std::unique_ptr<CTextContext> m_pResDC;
  // The images are read-only after LoadResource; any thread may read them.
  CTarnholtImage8 m_imgFrame;       // the main window's frame, nine-slice
  CTarnholtImage8 m_imgButton;      // the button face
  CTarnholtImage8 m_imgRoundFrame;  // rounded panels, edit fields, list items
  CTarnholtImage8 m_imgTabTitle;    // the current tab's highlight, in the accent colour
  // The digit strips: frames 0 to 9 the digits, frame 10 the plus sign.
  CTarnholtImageList m_listDigi;
  CTarnholtImageList m_listSmallDigi;
  // The small control icons, by index: 0-3 check box (off, on, disabled off, disabled on),
  // 4-5 tree node, 6-9 radio button, 10-15 indicators, 16-17 menu, 18-19 metro panel.
  CTarnholtImageList m_listIcons;
  CTarnholtImage8 m_imgScrollBar;
  // The union of the usable areas of all displays, in screen coordinates.
  Rect m_rectDesktop;
  // Start of the next LineTo. Not guarded: lines are drawn on the user-interface thread.
  Point m_ptCur;
};
