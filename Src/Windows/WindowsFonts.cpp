/*
 * Fills the text tool's font list whenever it is found empty and sorts it by face name before a
 * font menu is prepared from it.
 */
#include "WindowsFonts.h"

#include <algorithm>

#include "Application.h"
#include "FontFamilies.h"
#include "Utf16.h"

namespace win {

void EnumAllFonts(CTextTool& tool) {
  g_App.WriteLog(L"Enum All fonts");
  for (const FONT_FAMILY& family : EnumFontFamilies()) {
    g_App.WriteLog(family.strFace);
    if (family.bRaster || family.strFace.empty() || family.strFace[0] == L'@' || family.nCharSet == kSymbolCharset) {
      continue;
    }
    // The cap applies in enumeration order, before the sort, so the families dropped are the last
    // enumerated and not the last by name.
    if (int(tool.m_rgpFonts.size()) >= CTextTool::kMaxFonts) break;
    if (tool.AddFont(family.strFace, family.nCharSet)) g_App.WriteLog(L"Add Font OK");
  }
  std::sort(tool.m_rgpFonts.begin(), tool.m_rgpFonts.end(), CompareFontsName);
}

bool CompareFontsName(const wxSharedPtr<CTextTool::_FONT_>& a, const wxSharedPtr<CTextTool::_FONT_>& b) {
  // Wide characters of 32 bits would order differently: U+1F600 starts with the unit D83D and so
  // sorts before U+FF21.
  return WideToUtf16(a->szFaceName) < WideToUtf16(b->szFaceName);
}

bool PrepareTextToolFonts(CTextTool& tool) {
  if (tool.m_rgpFonts.empty()) {
    EnumAllFonts(tool);
    g_App.WriteLog(L"Enum fonts OK");
    if (tool.m_bMenusMade) tool.PrepareFontMenu();
  }
  return !tool.m_rgpFonts.empty();
}

}  // namespace win
