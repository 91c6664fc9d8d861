/*
 * Lists font families, from the function stored in FontFamilyList when one is set and from
 * fontconfig otherwise. The fontconfig path folds the patterns it gets, one per style, into one
 * entry per family name in the order first met.
 */
#include "FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <map>

#include "WideString.h"

namespace win {

namespace {
std::vector<FONT_FAMILY> FontconfigFamilies() {
  std::vector<FONT_FAMILY> families;
  if (!FcInit()) return families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_OUTLINE, FC_CHARSET, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    // The styles of one family come as patterns of their own; the family's first name is
    // the one it is asked for by.
    std::map<std::wstring, size_t> seen;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* name = nullptr;
      if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch || !name) continue;
      FcBool outline = FcFalse;
      FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
      FcCharSet* chars = nullptr;
      const bool latin = FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
                         FcCharSetHasChar(chars, 'A') && FcCharSetHasChar(chars, 'Z');
      const std::wstring face = Utf8ToWide(reinterpret_cast<const char*>(name));
      auto [it, added] = seen.emplace(face, families.size());
      // A new family starts as raster and symbol, and its styles can only turn that round. A
      // bitmap style followed by an outline one that has A and Z ends as not raster and ANSI, and
      // so does the reverse order.
      if (added) families.push_back({face, true, kSymbolCharset});
      FONT_FAMILY& family = families[it->second];
      if (outline) family.bRaster = false;
      if (latin) family.nCharSet = kAnsiCharset;
    }
    // The names and character sets read above belong to the patterns in this set, so they are not
    // freed one by one and must not be used after this.
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return families;
}
}  // namespace

std::function<std::vector<FONT_FAMILY>()>& FontFamilyList() {
  static std::function<std::vector<FONT_FAMILY>()> list;
  return list;
}

std::vector<FONT_FAMILY> EnumFontFamilies() {
  const auto& list = FontFamilyList();
  return list ? list() : FontconfigFamilies();
}

}  // namespace win
