// The text tool's engine: the character list, the keys, the caret, and the layout and
// rendering of a text layer's image.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <wx/defs.h>

#include "Application.h"
#include "BVDoc.h"
#include "Clipboard.h"
#include "RenderWindow.h"
#include "Resample.h"
#include "TextTool.h"

namespace {

// Coverage to alpha through a square root, so that faint edges stay visible.
const std::array<uint16_t, 256> kCoverageAlpha = [] {
  std::array<uint16_t, 256> table{};
  // Coverage 64, about a quarter, becomes alpha 32831, about half; 0 and 255 still map to 0 and
  // 65535.
  for (int c = 0; c < 256; ++c) table[size_t(c)] = uint16_t(std::sqrt(c / 255.0) * 65535);
  return table;
}();

// Spacing beyond this (only a foreign layer holds it) would carry lines out of any image.
constexpr int kMinSpacing = -100, kMaxSpacing = 1000;

int StyleSize(const TEXT_SET& style) { return std::clamp(int(style.nSize), CTextTool::kMinSize, CTextTool::kMaxSize); }

// Characters a stored or pasted text may hold besides line breaks: printable code points.
bool IsPrintableCode(wchar_t c) {
  // The signed 32-bit copy turns codes above 0x7FFFFFFF negative, so they fail the lower bound.
  // Surrogate halves are not characters and are refused too.
  const int32_t code = int32_t(c);
  return code >= 32 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

}  // namespace

// ---- The character list

void CTextTool::CopyAllChars() {
  if (!m_pTextLayer) return;
  std::vector<wxSharedPtr<_CHAR_>> chars;
  const wchar_t* text = m_pTextLayer->m_szText;
  // A block without its terminator ends at the limit.
  for (size_t i = 0; i < std::size(m_pTextLayer->m_szText) && text[i] && chars.size() < size_t(kMaxChars); ++i) {
    if (IsPrintableCode(text[i]) || text[i] == 10 || text[i] == 13) chars.emplace_back(new _CHAR_(text[i]));
  }
  {
    CViewLock lock(this);
    // UpdateText returns at once without m_pTextSet, so it has to be set before the call below.
    m_pTextSet = &m_pTextLayer->m_TextSet;
    m_rgpChars.swap(chars);
    // The old lines index the list just swapped out; UpdateText builds new ones.
    m_rgLines.clear();
    m_nPos = int(m_rgpChars.size());
  }
  OnFontChanged();
  UpdateText(true);
}

// The new character starts with an empty glyph, so UpdateText(false) renders it and reuses the
// glyphs already made. At kMaxChars the key is dropped and the text does not count as modified.
void CTextTool::AddChar(wchar_t code) {
  if (m_rgpChars.size() >= size_t(kMaxChars)) return;
  m_bModified = true;
  {
    CViewLock lock(this);
    m_nPos = std::clamp(m_nPos, 0, int(m_rgpChars.size()));
    m_rgpChars.emplace(m_rgpChars.begin() + m_nPos, new _CHAR_(code));
    ++m_nPos;
  }
  UpdateText(false);
}

// Leaves m_nPos alone: Delete keeps the caret in place, while Backspace moves it back afterwards.
// Until then the caret may stand one past the end, which GetCaretRect treats as the end.
void CTextTool::DeleteChar(int index) {
  if (index < 0 || index >= int(m_rgpChars.size())) return;
  {
    CViewLock lock(this);
    m_rgpChars.erase(m_rgpChars.begin() + index);
  }
  UpdateText(false);
  m_bModified = true;
}

void CTextTool::Paste() {
  const wxString text = CClipboard::GetTextContent();
  if (text.empty()) return;
  bool inserted = false;
  {
    CViewLock lock(this);
    m_nPos = std::clamp(m_nPos, 0, int(m_rgpChars.size()));
    for (const wxUniChar ch : text) {
      // What does not fit is cut from the end of the pasted text; characters already behind the
      // caret stay.
      if (m_rgpChars.size() >= size_t(kMaxChars)) break;
      const wchar_t code = wchar_t(ch.GetValue());
      // A carriage return always goes: a CR LF pair becomes one line break.
      if (!IsPrintableCode(code) && code != 10) continue;
      m_rgpChars.emplace(m_rgpChars.begin() + m_nPos, new _CHAR_(code));
      ++m_nPos;
      inserted = true;
    }
  }
  if (inserted) m_bModified = true;
  UpdateText(false);
}

// ---- Keys and the caret

bool CTextTool::OnChar(unsigned short nKey, bool bFromKeyDown, KeyEvent& event) {
  if (!m_pTextLayer) return true;
  if (!bFromKeyDown) {
    // Delete acts on key down; here its code would be typed into the text as a character.
    if (nKey != WXK_DELETE) AddChar(wchar_t(nKey));
    return true;
  }
  const int length = int(m_rgpChars.size());
  // Does no range check: callers pass a position from 0 to the text's length.
  auto moveTo = [&](int pos) {
    {
      CViewLock lock(this);
      m_nPos = pos;
    }
    SetRedrawFlag();
  };
  switch (nKey) {
    case WXK_BACK:
      if (m_nPos > 0) {
        DeleteChar(m_nPos - 1);
        moveTo(m_nPos - 1);
      }
      break;
    case 10:
    case WXK_RETURN: AddChar(wchar_t(nKey)); break;
    case 'V':
    case 'v':
      if (event.ControlDown()) {
        Paste();
      } else {
        AddChar(wchar_t(nKey));
      }
      break;
    case WXK_DELETE:
      DeleteChar(m_nPos);
      SetRedrawFlag();
      break;
    case WXK_END: moveTo(length); break;
    case WXK_HOME: moveTo(0); break;
    case WXK_LEFT:
      if (m_nPos > 0) moveTo(m_nPos - 1);
      break;
    case WXK_RIGHT:
      if (m_nPos < length) moveTo(m_nPos + 1);
      break;
    case WXK_UP:
    case WXK_DOWN: {
      const auto line = std::find_if(m_rgLines.begin(), m_rgLines.end(),
                                     [&](const _LINE_& l) { return l.nFirst <= m_nPos && m_nPos <= l.nLast; });
      if (line == m_rgLines.end()) break;
      const auto target = nKey == WXK_UP ? line - 1 : line + 1;
      if ((nKey == WXK_UP && line == m_rgLines.begin()) || (nKey == WXK_DOWN && target == m_rgLines.end())) break;
      // The column is counted in characters, not pixels, and stops at the target's last index.
      // With "abcd", a break, "ef", a break and "g", Down from 3 gives min(5 + 3, 7) = 7, in front
      // of the second break.
      moveTo(std::min(target->nFirst + (m_nPos - line->nFirst), target->nLast));
      break;
    }
    case WXK_INSERT:
      if (event.ShiftDown()) Paste();
      break;
    default: break;
  }
  return true;
}

void CTextTool::ChangeCursorPosByPoint(Point p) {
  if (m_rgpChars.empty() || m_rgLines.empty() || !m_pTextLayer || !m_pTextSet) return;
  // Cells are stored in layer coordinates, so the layer's offset comes off first.
  p = p - m_pTextLayer->m_ptOffset;
  const int size = StyleSize(*m_pTextSet);
  const auto rectOf = [&](int i) { return m_rgpChars[size_t(i)]->rect; };
  // A point below all lines matches none in the loop and keeps this default, the last line.
  size_t line = m_rgLines.size() - 1;
  if (p.y <= 0) {
    line = 0;
  } else {
    for (size_t i = 0; i < m_rgLines.size(); ++i) {
      const Rect first = rectOf(m_rgLines[i].nFirst);
      const int top = first.y;
      // A line reaches down to the next one's top, so a click in the gap made by line spacing
      // belongs to the line above.
      int bottom = i + 1 < m_rgLines.size() ? rectOf(m_rgLines[i + 1].nFirst).y : first.GetBottom();
      if (bottom == top) bottom = top + size;
      if (top <= p.y && p.y <= bottom) {
        line = i;
        break;
      }
    }
  }
  const _LINE_& l = m_rgLines[line];
  // In a line closed by a break nLast is the break itself, so a click right of the text puts the
  // caret in front of it.
  int pos = p.x < 0 ? l.nFirst : l.nLast;
  // A character's hit zone lies 5 pixels to its left, so a click on its right end goes after it.
  for (int j = l.nFirst; j < l.nLast; ++j) {
    // With cells at 0-10 and 10-20, x = 7 misses the first zone, which ends by 5, and falls in the
    // second, so the caret goes between the two.
    const Rect r = rectOf(j);
    if (r.x - 5 <= p.x && p.x <= r.GetRight() - 5) {
      pos = j;
      break;
    }
  }
  {
    CViewLock lock(this);
    m_nPos = pos;
  }
  SetRedrawFlag();
}

Rect CTextTool::GetCaretRect() const {
  if (!m_pTextSet || !m_pTextLayer) return Rect();
  const int size = StyleSize(*m_pTextSet);
  const int n = int(m_rgpChars.size());
  if (m_nPos >= 0 && m_nPos < n) {
    const _CHAR_& c = *m_rgpChars[size_t(m_nPos)];
    Rect r = c.rect;
    // A break's cell has no width, so the caret gets half the font size to be visible.
    if (!c.bPrintable) r.width = size / 2;
    return r;
  }
  if (n == 0) return Rect(0, 0, size / 2, size);
  const _CHAR_& last = *m_rgpChars[size_t(n - 1)];
  // Behind a printable last character the caret borrows that character's width and height.
  if (last.bPrintable) return Rect(last.rect.GetRight(), last.rect.y, last.rect.width, last.rect.height);
  const int width = int(m_pTextLayer->m_Bmp.m_nWidth);
  const int align = m_pTextSet->nAlignment;
  // After a final break the caret stands on a line that has no cell yet, so its place is worked
  // out from the alignment. Width 200 and size 40 give left 0, centre 90 or right 180.
  const int left = align == 0 ? 0 : align == 1 ? (width - size / 2) / 2 : width - size / 2;
  const int spacing = std::clamp(int(m_pTextSet->nLineSpacing), kMinSpacing, kMaxSpacing);
  return Rect(left, last.rect.GetBottom() + size * spacing / 100, size / 2, size);
}

// ---- Layout and rendering

void CTextTool::UpdateText(bool bRebuild) {
  if (!m_pTextLayer || !m_pTextSet) return;
  const TEXT_SET style = *m_pTextSet;
  const int size = StyleSize(style);
  const int spacing = std::clamp(int(style.nLineSpacing), kMinSpacing, kMaxSpacing);
  // Must agree with the enlargement CreateFont gives m_Font, or glyphs come out at the wrong size:
  // antialiased size 20 is drawn at 80 and reduced by 4.
  const int factor = !style.bAntialias ? 1 : size < 25 ? 4 : size < 50 ? 2 : 1;
  CBasicImageResource& res = g_App.m_ImageRes;

  // Glyphs: OnRender never reads them, so they are made outside the view's lock.
  for (const wxSharedPtr<_CHAR_>& c : m_rgpChars) {
    if (!c->bPrintable || (!bRebuild && c->glyph.m_pBuffer)) continue;
    // Freed first, so that a failed rendering leaves an empty glyph and not one in the old style.
    // The next update tries empty glyphs again.
    c->glyph.Free();
    const wchar_t text[2] = {c->code, 0};
    CTarnholtImage8 rendered;
    if (!m_bFontMade || !res.StringToBitmapFromFont(m_Font, text, &rendered, 0, nullptr, false)) continue;
    if (factor > 1) {
      const int w = int(rendered.m_nWidth) / factor, h = int(rendered.m_nHeight) / factor;
      // A tiny glyph can divide down to nothing: 3 pixels wide at factor 4 gives 0. It then stays
      // empty.
      if (w < 1 || h < 1 || !FastSubSampleResize(&rendered, &c->glyph, w, h, factor, Rect())) continue;
    } else {
      c->glyph.Swap(rendered);
    }
    if (style.bUnderline && c->glyph.m_pBuffer) {
      const uint32_t gw = c->glyph.m_nWidth, gh = c->glyph.m_nHeight;
      // The underline is part of the glyph, so switching it needs a rebuild. It takes a sixteenth
      // of the height and at least one row: 2 rows of 40, 1 row of 10.
      const uint32_t rows = std::max<uint32_t>(gh / 16, 1);
      std::fill_n(c->glyph.GetBuffer(0, gh - rows), size_t(gw) * rows, CPixel8(255, 255, 255, 255));
    }
  }

  // Layout: cells side by side, lines spaced by a percentage of their height.
  const int n = int(m_rgpChars.size());
  std::vector<Rect> rects(static_cast<size_t>(n));
  std::vector<_LINE_> lines;
  // W and H start at 8, so an empty text still gets a small image.
  int x = 0, y = 0, h = 0, W = 8, H = 8, first = 0;
  for (int i = 0; i < n; ++i) {
    const _CHAR_& c = *m_rgpChars[size_t(i)];
    if (c.bPrintable) {
      rects[size_t(i)] = c.rect;
      // A character without a glyph keeps its earlier cell and takes no room in the line.
      if (!c.glyph.m_pBuffer) continue;
      rects[size_t(i)] = Rect(x, y, int(c.glyph.m_nWidth), int(c.glyph.m_nHeight));
      x += int(c.glyph.m_nWidth);
      h = std::max(h, int(c.glyph.m_nHeight));
      W = std::max(W, x);
      H = std::max(H, y + h);
    } else {
      // The break's cell sits at the end of its line, giving the caret and clicks a position
      // there.
      rects[size_t(i)] = Rect(x, y, 0, size);
      if (h == 0) h = size;
      y = y + h + h * spacing / 100;
      x = 0;
      h = 0;
      // Makes room for the line after the break even while it is empty.
      H = std::max(H, y + size);
      lines.push_back({first, i});
      first = i + 1;
    }
  }
  // After a final break first equals n; the clamp keeps the last line's indices inside the list.
  if (n > 0) lines.push_back({std::min(first, n - 1), n - 1});

  // Alignment within the widest line; the layer's left edge stays.
  if (style.nAlignment != 0) {
    for (const _LINE_& l : lines) {
      // A text of a single character is the one case that fails this test; it stays where it is.
      if (!((l.nLast > l.nFirst && l.nFirst >= 0 && l.nLast < n) || (l.nLast == l.nFirst && n > 1))) continue;
      const int w = rects[size_t(l.nLast)].GetRight() - rects[size_t(l.nFirst)].x;
      // In a width of 200, a line of 120 moves by 40 when centred and by 80 when right-aligned.
      const int shift = style.nAlignment == 1 ? (W - w) / 2 : W - w;
      for (int k = l.nFirst; k <= l.nLast; ++k) rects[size_t(k)].x += shift;
    }
  }
  {
    // Cells and lines change under one lock, so the render thread cannot see new cells with old
    // line indices.
    CViewLock lock(this);
    for (int i = 0; i < n; ++i) m_rgpChars[size_t(i)]->rect = rects[size_t(i)];
    m_rgLines.swap(lines);
  }

  // Composition: the text colour with the coverage as alpha; a later cell wins where two meet.
  CTarnholtImage16 image;
  // If the image cannot be made, the layer keeps its previous one, while the text below is still
  // stored.
  if (image.Create(uint32_t(W), uint32_t(H))) {
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(0, 0, 0, 0));
    const Rect bounds(0, 0, W, H);
    for (const wxSharedPtr<_CHAR_>& c : m_rgpChars) {
      if (!c->bPrintable || !c->glyph.m_pBuffer) continue;
      // Only a cell kept from an earlier layout can reach outside.
      const Rect cell = Rect(c->rect).Intersect(bounds);
      for (int gy = cell.y; gy < cell.GetBottom(); ++gy) {
        const CPixel8* src = c->glyph.GetBuffer(uint32_t(cell.x - c->rect.x), uint32_t(gy - c->rect.y));
        CPixel16* dst = image.GetBuffer(uint32_t(cell.x), uint32_t(gy));
        for (int gx = 0; gx < cell.width; ++gx) {
          // Uncovered pixels are skipped, or a cell overlapping the line above at negative spacing
          // would erase it.
          if (!src[gx].g) continue;
          dst[gx] = style.color;
          // Written after the colour, whose assignment also sets alpha.
          dst[gx].a = kCoverageAlpha[src[gx].g];
        }
      }
    }
    // The view's lock is taken before the layer's. The old image ends up in the local variable,
    // which outlives both locks, so it is released outside them.
    CViewLock view(this);
    wxCriticalSectionLocker lock(m_pTextLayer->m_csLayer);
    m_pTextLayer->m_Bmp.Swap(image);
  }

  if (m_pDoc) m_pDoc->SetContentChangedFlag();
  {
    wxCriticalSectionLocker lock(m_pTextLayer->m_csLayer);
    // Clearing the whole block removes the tail of a longer earlier text. The copy fits because
    // loading, typing and pasting all stop at kMaxChars.
    std::fill(std::begin(m_pTextLayer->m_szText), std::end(m_pTextLayer->m_szText), L'\0');
    for (int i = 0; i < n; ++i) m_pTextLayer->m_szText[i] = m_rgpChars[size_t(i)]->code;
  }
  // The input method's window goes below the text.
  if (m_pEditView && g_pMainWindow) {
    // Uses the height of the image just swapped in, so this has to come after the composition.
    const Point below(m_pTextLayer->m_ptOffset.x,
                      m_pTextLayer->m_ptOffset.y + int(m_pTextLayer->m_Bmp.m_nHeight) + 40);
    const Point client = LogicToScreen(below) + m_pEditView->GetRectShow().GetTopLeft();
    g_pMainWindow->MoveFocusPos(m_pEditView->GetViewSprite()->ClientToTop(client));
  }
}
