/*
 * Turns a text or a ready-made image into the tip's picture in two stages. CreateFromText and
 * CreateFromImage prepare a source bitmap, drop the old canvas and set m_bRedraw; RenderBaseLayer
 * later paints that source into m_BmpBase, once a canvas exists. The two sources replace each
 * other, and the text form also needs the frames that OnCreate loads.
 */
#include "STip.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <vector>

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "TextRender.h"
#include "WideString.h"

CSTip::~CSTip() {
  m_bmpText.Free();
  m_bmpImage.Free();
}

bool CSTip::OnCreate() {
  CBasicImageResource& res = g_App.m_ImageRes;
  const std::wstring plain = res.GetResourcePath(L"tip.png");
  if (!m_bmpFrame.LoadFile(plain.c_str())) return false;
  const std::wstring pointer = res.GetResourcePath(L"tippoint.png");
  if (!m_bmpPointerFrame.LoadFile(pointer.c_str())) return false;
  m_nClassID = 0;
  return true;
}

void CSTip::FreeCanvasLocked() {
  CSpriteLock own(this);
  FreeBaseCache();
}

void CSTip::EscapeString() {
  wchar_t copy[kTextChars + 1];
  // The expansion writes into m_szText itself, so it has to read from a copy.
  std::wmemcpy(copy, m_szText, kTextChars + 1);
  ::EscapeString(copy, m_szText);
}

bool CSTip::CreateFromText(const wchar_t* text, bool pointer) {
  if (!text) text = L"";
  // The comparison is with the stored text, after cutting and expansion; a text that either step
  // changed is built again.
  if (m_bmpText.m_pBuffer && std::wcscmp(text, m_szText) == 0) {
    m_bPointer = pointer;
    m_bRedraw = true;
    return true;
  }
  // Canvas, image and old text bitmap go before anything new is made, so a failure below does not
  // bring the previous tip back.
  FreeCanvasLocked();
  m_bmpImage.Free();
  m_bmpText.Free();
  sscpy(m_szText, kTextChars, text);
  m_szText[kTextChars] = 0;
  EscapeString();

  // Lines end at CR or LF; a run of breaks is one break.
  std::vector<std::wstring> lines;
  // Blank lines vanish: "a\r\n\r\nb" gives the two lines "a" and "b", and trailing breaks add
  // none.
  for (const wchar_t* p = m_szText; *p;) {
    while (*p == L'\r' || *p == L'\n') ++p;
    const wchar_t* end = p;
    while (*end && *end != L'\r' && *end != L'\n') ++end;
    if (end > p) lines.emplace_back(p, size_t(std::min<ptrdiff_t>(end - p, kTextChars - 1)));
    p = end;
  }
  CBasicImageResource& res = g_App.m_ImageRes;
  std::vector<CTarnholtImage8> bitmaps(lines.size());
  size_t made = 0;
  for (; made < lines.size(); ++made) {
    const bool ok = lines.size() == 1
                        ? res.MultiLineStringToBitmap(&bitmaps[made], lines[made].c_str(), 1024)
                        : res.StringToBitmap(lines[made].c_str(), &bitmaps[made], nullptr, 0, 0, nullptr, true);
    if (!ok) break;
  }
  // With no line rendered there is no text bitmap, and RenderBaseLayer leaves the canvas alone.
  if (made == 0) return true;
  uint32_t width = 0, height = 0;
  for (size_t i = 0; i < made; ++i) {
    width = std::max(width, bitmaps[i].m_nWidth);
    height += bitmaps[i].m_nHeight;
  }
  if (!m_bmpText.Create(width, height)) return false;
  // Shorter lines do not cover their right-hand end, which must be transparent.
  std::fill(m_bmpText.m_pBuffer, m_bmpText.m_pBuffer + m_bmpText.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  uint32_t top = 0;
  for (size_t i = 0; i < made; ++i) {
    for (uint32_t y = 0; y < bitmaps[i].m_nHeight; ++y) {
      std::copy_n(bitmaps[i].GetBuffer(0, y), bitmaps[i].m_nWidth, m_bmpText.GetBuffer(0, top + y));
    }
    top += bitmaps[i].m_nHeight;
  }
  m_bPointer = pointer;
  m_bRedraw = true;
  return true;
}

bool CSTip::CreateFromImage(CTarnholtImage8* image) {
  // With the text bitmap gone as well, a later CreateFromText builds even the same text anew.
  m_bmpText.Free();
  m_szText[0] = 0;
  FreeCanvasLocked();
  m_bRedraw = true;
  return m_bmpImage.DuplicateFrom(image);
}

bool CSTip::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8& canvas = m_BmpBase;
  if (m_bmpImage.m_pBuffer) {
    std::fill(canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel, CPixel8(0, 0, 0, 0));
    res.BlendImage(&canvas, &m_bmpImage, 0, 0, true);
  } else {
    if (!m_bmpText.m_pBuffer) return false;
    const bool ok = m_bPointer ? res.ExpandImage(&canvas, &m_bmpPointerFrame, 19, 9)
                               : res.ExpandImage(&canvas, &m_bmpFrame, 0, 0);
    if (!ok) return false;
    const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
    // The two outermost pixels on each side keep the frame's own alpha, so its edge stays soft.
    if (m_bOpaque) {
      for (int y = 2; y < H - 2; ++y) {
        for (int x = 2; x < W - 2; ++x) canvas.GetBuffer(uint32_t(x), uint32_t(y))->a = 255;
      }
    }
    const int tw = int(m_bmpText.m_nWidth), th = int(m_bmpText.m_nHeight);
    // With a pointer the text is centred below the first 5 rows: for H 45 and th 20 it starts at
    // row 15, without a pointer at row 12.
    const int y = m_bPointer ? (H - 5 - th) / 2 + 5 : (H - th) / 2;
    res.BlendText(&canvas, &m_bmpText, (W - tw) / 2, y, g_App.m_Skin.m_Palette[4]);
  }
  UpdateRectangle(Rect(), true);
  return true;
}
