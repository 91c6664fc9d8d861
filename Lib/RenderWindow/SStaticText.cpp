/*
 * Renders the text into a bitmap when it is set, not when it is drawn, and on a redraw blends that
 * bitmap into the canvas in a skin colour. A box under 5 pixels high or wide gets a line instead.
 * SetText exchanges text and bitmap under the sprite lock that guards them against the drawing.
 */
#include "SStaticText.h"

#include <algorithm>

#include "Application.h"
#include "WideString.h"

namespace {
const CPixel8 kSeparator(80, 80, 80, 255);
}

CSStaticText::~CSStaticText() { m_bmpText.Free(); }

bool CSStaticText::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z,
                          const wchar_t* text, int style, int fontSize) {
  if (text) m_strText = text;
  m_nStyle = style;
  m_nFontSize = fontSize;
  if (!g_App.m_ImageRes.MultiLineStringToBitmap(&m_bmpText, m_strText.c_str(), rect.width, nullptr, m_nFontSize)) {
    return false;
  }
  return CSprite::Create(parent, wnd, id, rect, z);
}

bool CSStaticText::SetText(const wchar_t* text) {
  // Rendered aside and swapped in with the text under the lock: the render thread may be
  // drawing the old ones.
  CTarnholtImage8 fresh;
  // A failed rendering returns before anything is exchanged, so the old text stays together with
  // the old picture.
  if (!g_App.m_ImageRes.MultiLineStringToBitmap(&fresh, text ? text : L"", m_rectInParent.width, nullptr,
                                                m_nFontSize)) {
    return false;
  }
  CSpriteLock lock(this);
  m_strText = text;
  m_bmpText.Swap(fresh);
  m_bRedraw = true;
  return true;
}

bool CSStaticText::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw) return false;
  CTarnholtImage8& canvas = m_BmpBase;
  if (!canvas.m_pBuffer) return false;
  std::fill(canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  CBasicImageResource& res = g_App.m_ImageRes;
  // Height is tested first, so a box thin both ways gets a horizontal line. The second row is
  // drawn only where the canvas has one.
  if (h < 5) {
    res.MoveTo(Point(0, 0));
    res.LineTo(&canvas, Point(w, 0), kSeparator, 10, 0, 255);
    if (h > 1) {
      res.MoveTo(Point(0, 1));
      res.LineTo(&canvas, Point(w, 1), kSeparator, 10, 0, 255);
    }
  } else if (w < 5) {
    res.MoveTo(Point(0, 0));
    res.LineTo(&canvas, Point(0, h), kSeparator, 10, 0, 255);
    if (w > 1) {
      res.MoveTo(Point(1, 0));
      res.LineTo(&canvas, Point(1, h), kSeparator, 10, 0, 255);
    }
  } else if (m_bmpText.m_pBuffer && m_strText.IsValid()) {
    // Centres the text: 16 pixels of text in a height of 40 start at 12. Text taller than the box
    // gets a negative start and loses about as much at the top as at the bottom, cut by the
    // rectangle passed along.
    res.BlendText(&canvas, &m_bmpText, 0, (h - int(m_bmpText.m_nHeight)) / 2, g_App.m_Skin.m_Palette[2],
                  Rect(0, 0, w, h));
  }
  UpdateRectangle(Rect(), true);
  return true;
}

void CSStaticText::GetValueString(wchar_t* buffer, int length, int) {
  if (!buffer || length <= 0) return;
  // Too short for even a shortened text: an empty one, never what the buffer held.
  if (length < 3) {
    buffer[0] = L'\0';
    return;
  }
  sscpy(buffer, size_t(length), m_strText.c_str());
}
