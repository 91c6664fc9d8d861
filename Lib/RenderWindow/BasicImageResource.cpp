/*
 * Builds the paths of skin files, loads the images and strips the widgets share, and stretches
 * small frame images to larger sizes. The path getters all go through JoinPath and return the same
 * member buffer, so a result has to be used or copied before the next one is asked for.
 * LoadResource reads its folder and accent colour from g_App.m_Skin, which must be initialised
 * first. Both stretching functions cut the source with Slice and look positions up with Map, so a
 * row computed on its own matches that row of the fully expanded image.
 */
#include "BasicImageResource.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "Application.h"
#include "BlendTable.h"
#include "RenderWindow.h"
#include "SchemeFolders.h"
#include "TarnholtAssert.h"
#include "TextContext.h"

CBasicImageResource::CBasicImageResource() {
  // The primitives blend through the window's tables; a resource used before any window
  // exists builds them itself.
  if (!g_pFwdBlendTab || !g_pBkBlendTab) PrepareBlendingTable();
}

// Defaulted here rather than in the header, where CTextContext is only declared: the unique_ptr
// needs the complete type to delete it.
CBasicImageResource::~CBasicImageResource() = default;

const wchar_t* CBasicImageResource::JoinPath(const wchar_t* folder, const wchar_t* sub, const wxString& name) {
  const size_t f = std::wcslen(folder), s = std::wcslen(sub), n = name.length();
  // Counted in characters, not bytes. The test below uses >= to keep room for the terminator, so
  // the longest path is 1023 characters.
  const size_t capacity = sizeof(m_szPath) / sizeof(m_szPath[0]);
  // A path that does not fit is refused, never shortened into another file's name.
  if (f + s + n >= capacity) {
    TARNHOLT_ASSERT(!"resource path too long");
    m_szPath[0] = 0;
    return m_szPath;
  }
  std::wmemcpy(m_szPath, folder, f);
  std::wmemcpy(m_szPath + f, sub, s);
  std::wmemcpy(m_szPath + f + s, name.wc_str(), n);
  m_szPath[f + s + n] = 0;
  return m_szPath;
}

const wchar_t* CBasicImageResource::GetResourcePath(const wxString& name) {
  return JoinPath(g_App.m_Skin.m_szBasicPath, L"", name);
}

bool CBasicImageResource::LoadIcon(const wxString& name, CTarnholtImage8* out) {
  // The paths share one buffer: each is copied before the next is made.
  const std::wstring skin = GetSkinPath(name);
  if (out->LoadFile(skin.c_str())) return true;
  const std::wstring basic = GetResourcePath(name);
  return out->LoadFile(basic.c_str());
}

const wchar_t* CBasicImageResource::GetSkinPath(const wxString& name) {
  return JoinPath(g_App.m_Skin.m_szSkinPath, L"", name);
}

const wchar_t* CBasicImageResource::GetSchemePath(const wxString& name) {
  // The temporary string lives until the whole expression ends, by which time JoinPath has copied
  // it into the buffer.
  return JoinPath(SchemeFilePath(g_App.m_szAppPath, name.ToStdWstring()).c_str(), L"", wxString());
}

namespace {
// The bands of one direction of a nine-slice source.
struct SLICE {
  int corner = 0, tile = 0, end = 0;  // leading band, tile, trailing band
  bool Valid() const { return corner >= 0 && end >= 0; }
  // The source position for a destination position p out of size.
  int Map(int p, int size, int side) const {
    if (p < corner) return p;
    // The trailing band is aligned to the far edge. With side 50, corner 20, tile 10, end 20 and
    // size 100, position 99 reads 49, while 45 reads 20 + 25 % 10 = 25. If size is below corner +
    // end, the leading band wins and the trailing one loses its start.
    if (p >= size - end) return side - size + p;
    return corner + (p - corner) % tile;
  }
};

SLICE Slice(int side, int corner) {
  SLICE s;
  // At least 10, so the modulo in Map never divides by zero.
  s.tile = std::max((side - corner - 30) / 2, 10);
  s.corner = corner == 0 ? (side - s.tile) / 2 : corner;
  // May come out negative, which Valid reports: side 9 with corner 0 gives tile 10, corner 0 and
  // end -1.
  s.end = side - s.corner - s.tile;
  return s;
}
}  // namespace

bool CBasicImageResource::ExpandImage(CTarnholtImage8* dst, const CTarnholtImage8* src, int cornerWidth,
                                      int cornerHeight) {
  TARNHOLT_ASSERT(dst && src && dst->m_pBuffer && src->m_pBuffer);
  if (!dst || !src || !dst->m_pBuffer || !src->m_pBuffer || cornerWidth < 0 || cornerHeight < 0) return false;
  const int sw = int(src->m_nWidth), sh = int(src->m_nHeight);
  const int w = int(dst->m_nWidth), h = int(dst->m_nHeight);
  const SLICE cols = Slice(sw, cornerWidth), rows = Slice(sh, cornerHeight);
  // Too small a source would be read outside its pixels.
  if (!cols.Valid() || !rows.Valid()) return false;
  // The column lookup is the same for every row, so it is worked out once.
  std::vector<int> column(static_cast<size_t>(w));
  for (int j = 0; j < w; ++j) column[size_t(j)] = cols.Map(j, w, sw);
  for (int i = 0; i < h; ++i) {
    const CPixel8* from = src->GetBuffer(0, uint32_t(rows.Map(i, h, sh)));
    CPixel8* to = dst->GetBuffer(0, uint32_t(i));
    for (int j = 0; j < w; ++j) to[j] = from[column[size_t(j)]];
  }
  return true;
}

bool CBasicImageResource::GetVirtualLineInExpandedImage(int x0, int y, unsigned width, unsigned height, CPixel8* out,
                                                        const CTarnholtImage8* src, int cornerWidth, int cornerHeight) {
  TARNHOLT_ASSERT(out && src && src->m_pBuffer);
  if (!out || !src || !src->m_pBuffer || cornerWidth < 0 || cornerHeight < 0) return false;
  // The upper limits keep the casts to int below from turning negative.
  if (x0 < 0 || y < 0 || unsigned(y) >= height || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  const int sw = int(src->m_nWidth), sh = int(src->m_nHeight);
  const SLICE cols = Slice(sw, cornerWidth), rows = Slice(sh, cornerHeight);
  if (!cols.Valid() || !rows.Valid()) return false;
  const CPixel8* from = src->GetBuffer(0, uint32_t(rows.Map(y, int(height), sh)));
  // Here width is that of the whole virtual image, not a count: out receives width - x0 pixels
  // from its start, so x0 90 and width 100 write ten. An x0 at or past width writes nothing and
  // still succeeds.
  for (int j = x0; j < int(width); ++j) *out++ = from[cols.Map(j, int(width), sw)];
  return true;
}

namespace {
// An empty path is JoinPath's refusal, so it fails without trying a file.
bool LoadSkinImage(const wchar_t* path, CTarnholtImage8* image) { return *path && image->LoadFile(path); }
}  // namespace

bool CBasicImageResource::LoadResource() {
  struct {
    const wchar_t* file;
    CTarnholtImage8* image;
  } const images[] = {
      {L"frame.png", &m_imgFrame},
      {L"btn.png", &m_imgButton},
      {L"roundframe.png", &m_imgRoundFrame},
      {L"tabtitlebk.png", &m_imgTabTitle},
  };
  for (const auto& entry : images) {
    if (!LoadSkinImage(GetResourcePath(entry.file), entry.image)) return false;
  }
  // The highlight keeps its shape in alpha and takes the skin's accent colour.
  const CPixel8 accent = g_App.m_Skin.m_Palette[CTarnholtSkin::kAccent];
  // The tint is written into the pixels, so a later change of the accent shows only after another
  // load.
  for (uint32_t i = 0; i < m_imgTabTitle.m_nTotalPixel; ++i) {
    CPixel8& p = m_imgTabTitle.m_pBuffer[i];
    p = CPixel8(accent.r, accent.g, accent.b, p.a);
  }

  m_listDigi.Free();
  m_listSmallDigi.Free();
  if (!m_listDigi.Create(GetResourcePath(L"digi.png"), 20)) return false;
  if (!m_listSmallDigi.Create(GetResourcePath(L"smalldigi.png"), 5)) return false;
  if (!LoadSkinImage(GetResourcePath(L"scrollbar.png"), &m_imgScrollBar)) return false;

  // The widgets pick icons by their index in the one list, so the order is fixed.
  m_listIcons.Free();
  const struct {
    const wchar_t* file;
    int frameWidth;
  } icons[] = {
      {L"checkbox.png", 20}, {L"expand.png", 16},   {L"ratio.png", 20},
      {L"indicator.png", 12}, {L"menuicon.png", 16}, {L"mpanel.png", 40},
  };
  for (const auto& strip : icons) {
    if (!m_listIcons.Add(GetResourcePath(strip.file), strip.frameWidth)) return false;
  }

  if (!CreateTextContext()) return false;
  m_rectDesktop = g_pMainWindow ? g_pMainWindow->GetDesktopArea() : Rect();
  return true;
}
