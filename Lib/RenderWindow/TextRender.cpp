// Text into coverage bitmaps, and coverage bitmaps onto canvases.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>
#include <vector>

#include "BasicImageResource.h"
#include "BlendTable.h"
#include "StringTab.h"
#include "TarnholtAssert.h"
#include "TextContext.h"
#include "WideString.h"

namespace {
// Characters of a single-line text that are rendered; the rest is dropped.
constexpr int kMaxLineChars = 1023;
// Characters of a multi-line text that are rendered.
constexpr int kMaxMultiLineChars = 4095;
constexpr int kMaxPieceChars = 255;
// Cairo draws on nothing larger; a text beyond it is clipped.
constexpr int kMaxTextSide = 32767;

struct FACE_OFFSET {
  const wchar_t* face;
  int num, den;  // the offset is num * h / den
};

// Faces whose text sits too high or too low in its measured box; the first equal name counts.
constexpr FACE_OFFSET kFaceOffsets[] = {
    {L"STIXIntegralsD", 2, 1},       {L"STIXIntegralsUpD", 2, 1},     {L"STIXSizeTwoSym", 2, 1},
    {L"STIXNonUnicode", 1, 2},       {L"STIXSizeOneSym", 1, 1},       {L"Diwan Kufi", 1, 2},
    {L"STIXSizeFourSym", 2, 1},      {L"STIXSizeThreeSym", 4, 1},     {L"Academy Engraved LET", -1, 1},
    {L"Adobe Caslon Pro", -1, 1},    {L"Adobe Garamond Pro", -1, 1},  {L"Adobe Hebrew", -1, 1},
    {L"Al Bayan", 1, 4},             {L"Al Nile", -1, 4},             {L"Al Tarikh", -2, 1},
    {L"Apple Braille", -1, 1},       {L"Apple Symbols", -3, 2},       {L"Arial Hebrew", -1, 1},
    {L"Baskerville Old Face", -1, 1}, {L"Bauhaus 93", -1, 1},         {L"Birch Std", -1, 1},
    {L"Beirut", -1, 1},              {L"Chaparral Pro", -1, 1},       {L"Charlemagne Std", -3, 2},
    {L"Courier New", -1, 2},         {L"Corsiva Hebrew", -2, 1},      {L"DIN Condensed", -1, 1},
    {L"Damascus", -2, 1},            {L"Farah", -1, 1},               {L"Farisi", 1, 1},
    {L"GB18030 Bitmap", 1, 1},       {L"Giddyup Std", -1, 1},         {L"Gujarati Sangam MN", -1, 1},
    {L"DecoType Naskh", 3, 2},       {L"HeadLineA", -1, 1},           {L"Hei", -1, 2},
    {L"Helvetica", -1, 10},          {L"Helvetica CY", -1, 1},
};

void Clear(CTarnholtImage8* image) { std::fill_n(image->m_pBuffer, image->m_nTotalPixel, CPixel8()); }
}  // namespace

const wchar_t* MapFontFace(const wchar_t* face) {
  if (!face || !*face) return L"Liberation Sans";
  // Metric-compatible stand-ins, so that layouts made for the original faces still fit.
  if (std::wcscmp(face, L"Helvetica") == 0) return L"Liberation Sans";
  if (std::wcscmp(face, L"Lucida Grande") == 0) return L"DejaVu Sans";
  return face;
}

int FontOriginOffset(const wchar_t* face, int h) {
  if (!face) return 0;
  for (const FACE_OFFSET& entry : kFaceOffsets) {
    if (std::wcscmp(entry.face, face) == 0) return entry.num * h / entry.den;
  }
  return 0;
}

void AdjustFontOrigin(const TEXT_FONT& font, Rect& rect) {
  // The offsets are scaled once, by the first text measured in the run.
  static const int firstHeight = rect.GetHeight();
  rect.y -= 1;
  rect.height += 2;
  rect.y += FontOriginOffset(MapFontFace(font.strFace.c_str()), firstHeight);
}

void EscapeString(const wchar_t* src, wchar_t* dst) {
  TARNHOLT_ASSERT(src && dst);
  if (!src || !dst) return;
  for (; *src; ++src) {
    if (*src != L'\\') {
      *dst++ = *src;
      continue;
    }
    const wchar_t next = *++src;
    if (next == 0) break;
    *dst++ = next == L'\\' ? L'\\' : next == L'n' ? L'\n' : next == L'r' ? L'\r' : L' ';
  }
  *dst = 0;
}

std::vector<std::wstring> ListFontFamilies() {
  std::vector<std::wstring> families;
  if (!FcInit()) return families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    // A family with names in several languages comes as one pattern; its first name is the
    // one the face is asked for by. Styles of one family may still come as patterns of their own.
    std::set<std::wstring> seen;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || !name) continue;
      std::wstring family = Utf8ToWide(reinterpret_cast<const char*>(name));
      if (seen.insert(family).second) families.push_back(std::move(family));
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return families;
}

bool IsTextBreakChar(wchar_t c) {
  const unsigned code = unsigned(c);
  return code < 33 || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) ||
         (code >= 123 && code <= 126) || code > 512;
}

bool CBasicImageResource::CreateTextContext() {
  wxCriticalSectionLocker lock(m_csResDC);
  if (!m_pResDC) m_pResDC = CTextContext::Create();
  return bool(m_pResDC);
}

bool CBasicImageResource::StringToBitmap(const wchar_t* text, CTarnholtImage8* bmp, const wchar_t* face, int size,
                                         int maxWidth, bool* truncated, bool bold) {
  TARNHOLT_ASSERT(bmp);
  if (!bmp) return false;
  wxCriticalSectionLocker lock(m_csResDC);
  if (!text || !*text) {
    if (truncated) *truncated = false;
    if (!bmp->Create(1, uint32_t(std::max(size, 1)))) return false;
    Clear(bmp);
    return true;
  }
  TEXT_FONT font;
  font.strFace = face && *face ? face : GetDefaultFontName();
  font.nPointSize = size > 0 ? size : GetDefaultFontSize();
  font.bBold = bold;
  return StringToBitmapFromFont(font, text, bmp, maxWidth, truncated, true);
}

namespace {
// Shortens a text that is too wide: the longest prefix that fits with ".." after it, else a
// blank as wide as "..". Prefix widths grow with the prefix, so bisection finds the first
// candidate that counting down from the longest would find.
void ShortenToFit(CTextContext& ctx, std::wstring& shown, Size& extent, int maxWidth) {
  const std::wstring whole = shown;
  auto candidate = [&](int n) {
    shown = whole.substr(0, size_t(n)) + L"..";
    ctx.SetText(shown.c_str(), int(shown.size()));
    return ctx.Measure();
  };
  int lo = 0, hi = int(whole.size()) - 2;  // the longest fitting so far (0: none), the longest left
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (candidate(mid).width < maxWidth) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  extent = candidate(lo);
  if (lo == 0) shown = L" ";
}
}  // namespace

bool CBasicImageResource::StringToBitmapFromFont(const TEXT_FONT& font, const wchar_t* text, CTarnholtImage8* bmp,
                                                 int maxWidth, bool* truncated, bool shrink) {
  TARNHOLT_ASSERT(bmp && text);
  if (!bmp || !text) return false;
  std::wstring shown(text, std::min(std::wcslen(text), size_t(kMaxLineChars)));
  // Sizes are rendered two smaller than asked: the interface was laid out for that.
  const int pixelSize = font.nPointSize - 2;
  if (truncated) *truncated = false;
  {
    wxCriticalSectionLocker lock(m_csResDC);
    if (!CreateTextContext()) return false;
    CTextContext& ctx = *m_pResDC;
    ctx.SelectFont(font, pixelSize);
    ctx.SetText(shown.c_str(), int(shown.size()));
    Size extent = ctx.Measure();
    if (extent.width < 0 || extent.width > 65535 || extent.height < 0 || extent.height > 65535) extent = {32, 32};

    const bool tooWide = maxWidth > 0 && extent.width >= maxWidth;
    if (!tooWide || !shrink || pixelSize <= GetDefaultFontSize()) {
      if (tooWide) {
        if (truncated) *truncated = true;
        if (maxWidth >= 32) {
          ShortenToFit(ctx, shown, extent, maxWidth);
        } else {
          shown = L"..";  // keeps the width of the whole text
        }
        ctx.SetText(shown.c_str(), int(shown.size()));
      }
      Rect rect(0, 0, std::min(extent.width, kMaxTextSide), std::min(extent.height, kMaxTextSide - 2));
      AdjustFontOrigin(font, rect);
      if (!bmp->Create(uint32_t(rect.width), uint32_t(rect.height))) return false;
      Clear(bmp);
      return ctx.Draw(bmp, ctx.GetTextLength(), -rect.x, -rect.y);
    }
  }
  // Too wide at a large size: once more at the default size, with the lock let go meanwhile.
  TEXT_FONT smaller = font;
  smaller.nPointSize = GetDefaultFontSize();
  return StringToBitmapFromFont(smaller, text, bmp, maxWidth, truncated, shrink);
}

int CBasicImageResource::NextPieceLength(const wchar_t* text, int len, int maxWidth, const TEXT_FONT& measuring) {
  // A piece ends before the last break character that follows a prefix narrower than
  // maxWidth, else just before the first prefix that is too wide. Prefixes of two characters
  // and more are measured; a rest whose prefix without its last character fits is taken whole.
  if (len <= 2) return len;
  wxCriticalSectionLocker lock(m_csResDC);
  if (!CreateTextContext()) return len;
  CTextContext& ctx = *m_pResDC;
  ctx.SelectFont(measuring, measuring.nPointSize);
  ctx.SetText(text, len);
  auto fits = [&](int n) { return ctx.Measure(n).width < maxWidth; };
  // The first too-wide prefix: galloping out from the start keeps the measured prefixes
  // within twice the piece, then bisection between the last that fitted and it.
  int fit = 1, tooWide = len;
  for (int n = 2;; n = std::min(2 * n, len - 1)) {
    if (!fits(n)) {
      tooWide = n;
      break;
    }
    fit = n;
    if (n >= len - 1) break;
  }
  if (tooWide >= len) return len;
  while (tooWide - fit > 1) {
    const int mid = fit + (tooWide - fit) / 2;
    if (fits(mid)) {
      fit = mid;
    } else {
      tooWide = mid;
    }
  }
  for (int p = tooWide - 1; p >= 2; --p) {
    if (IsTextBreakChar(text[p])) return p;
  }
  return tooWide - 1;
}

bool CBasicImageResource::MultiLineStringToBitmap(CTarnholtImage8* bmp, const wchar_t* text, int maxWidth,
                                                  const wchar_t* face, int size) {
  TARNHOLT_ASSERT(bmp);
  if (!bmp) return false;
  if (!text || !*text) {
    if (!bmp->Create(1, 1)) return false;
    Clear(bmp);
    return true;
  }
  if (!face || !*face) face = GetDefaultFontName();
  if (size <= 0) size = GetDefaultFontSize();
  // Escapes are expanded in a copy: the text may be the string table's own.
  std::wstring source(text, std::min(std::wcslen(text), size_t(kMaxMultiLineChars)));
  std::vector<wchar_t> expanded(source.size() + 1);
  EscapeString(source.c_str(), expanded.data());

  TEXT_FONT measuring;
  measuring.strFace = face;
  measuring.nPointSize = size;
  measuring.bBold = true;
  std::vector<std::unique_ptr<CTarnholtImage8>> pieces;
  auto addPiece = [&](const wchar_t* piece) {
    auto image = std::make_unique<CTarnholtImage8>();
    if (!StringToBitmap(piece, image.get(), face, size, 0, nullptr, true)) return false;
    pieces.push_back(std::move(image));
    return true;
  };
  wchar_t line[kMaxLineChars + 1];
  bool ok = true;
  for (const wchar_t* next = GetLine(expanded.data(), line); next && ok; next = GetLine(next, line)) {
    const int len = int(std::wcslen(line));
    if (maxWidth == 0 || len == 0) {
      ok = addPiece(line);
      continue;
    }
    for (int pos = 0; pos < len && ok;) {
      const int n = std::min(NextPieceLength(line + pos, len - pos, maxWidth, measuring), kMaxPieceChars);
      std::wstring piece(line + pos + (line[pos] == L' ' ? 1 : 0), line + pos + n);
      ok = addPiece(piece.c_str());
      pos += n;
    }
  }
  if (pieces.empty()) return true;

  uint32_t width = 0, height = 0;
  for (const auto& piece : pieces) {
    width = std::max(width, piece->m_nWidth);
    height += piece->m_nHeight;
  }
  if (!bmp->Create(width, height)) return false;
  Clear(bmp);
  uint32_t top = 0;
  for (const auto& piece : pieces) {
    for (uint32_t y = 0; y < piece->m_nHeight; ++y) {
      std::memcpy(bmp->GetBuffer(0, top + y), piece->GetBuffer(0, y), piece->m_nWidth * sizeof(CPixel8));
    }
    top += piece->m_nHeight;
  }
  return true;
}

void CBasicImageResource::BlendText(CTarnholtImage8* base, const CTarnholtImage8* text, int x, int y,
                                    CPixel8 colour, Rect clip) {
  TARNHOLT_ASSERT(base && text);
  if (!base || !text || !base->m_pBuffer || !text->m_pBuffer || !g_pFwdBlendTab) return;
  Rect r;
  if (!AdjustRectSize(base, text, x, y, clip.width == 0 ? nullptr : &clip, &r)) return;
  const unsigned char* fwd = g_pFwdBlendTab;
  const unsigned char* bk = g_pBkBlendTab;
  for (int row = r.GetTop(); row < r.GetBottom(); ++row) {
    CPixel8* p = base->GetBuffer(uint32_t(r.GetLeft()), uint32_t(row));
    const CPixel8* t = text->GetBuffer(uint32_t(r.GetLeft() - x), uint32_t(row - y));
    for (int col = r.GetLeft(); col < r.GetRight(); ++col, ++p, ++t) {
      const unsigned l = t->r;
      if (l == 0) continue;
      if (p->a == 0) {
        // Text on a transparent canvas keeps its colour exactly and its coverage as alpha.
        *p = CPixel8(colour.r, colour.g, colour.b, uint8_t(l));
        continue;
      }
      const unsigned char* f = fwd + l * 256;
      const unsigned char* b = bk + l * 256;
      p->r = uint8_t(f[colour.r] + b[p->r]);
      p->g = uint8_t(f[colour.g] + b[p->g]);
      p->b = uint8_t(f[colour.b] + b[p->b]);
      p->a = uint8_t(f[255] + b[p->a]);
    }
  }
}

void CBasicImageResource::PutDigi(CTarnholtImage8* image, const wchar_t* digits, int x, int y, CPixel8 colour,
                                  bool big) {
  TARNHOLT_ASSERT(image && digits);
  if (!image || !digits) return;
  const CTarnholtImageList& strip = big ? m_listDigi : m_listSmallDigi;
  const int step = big ? 20 : 5;
  for (; *digits; ++digits) {
    int frame;
    if (*digits == L'+') {
      frame = 10;
    } else if (*digits >= L'0' && *digits <= L'9') {
      frame = int(*digits - L'0');
    } else {
      continue;
    }
    if (frame < strip.Size()) BlendText(image, strip[frame], x, y, colour);
    x += step;
  }
}
