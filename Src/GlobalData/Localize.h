#pragma once
// The language files shipped in "basic/Localize/" and the language the user chose. The choice
// lives in the profile and is applied once at start, before any page is made; a new choice
// shows at the next start. User-interface thread.
#include <vector>

#include <wx/string.h>

struct LOCALIZE_FILE {
  wchar_t szPath[512];
  wchar_t szName[256];  // the file name without its extension
};

class CLocalize {
 public:
  // The menus' commands: the built-in texts, then one per language file in list order.
  static constexpr int kDefaultLanguageCommand = 21500;
  static constexpr int kFirstLanguageCommand = 21501;

  // Reads the chosen language from the profile (per-user, then shared), lists the files and
  // applies the matching one (names compared ignoring case). False only when the chosen
  // language's file is not a string file; the built-in texts stay then. A choice without a
  // file is forgotten for this run.
  bool TryTranslate();
  // Appends the "*.txt" files of "basic/Localize/" in the program folder, links left out.
  void EnumAllFiles();
  // Takes the texts of one language file for the keys the program has (case-sensitive); the
  // string table keeps its own where the file has none, or where taking it would be unsafe.
  bool ReplaceWithFile(const wchar_t* pFile);
  // Records a new choice ("" for the built-in texts) for the next start and tells the user.
  void ChangeLanguage(const wchar_t* pName);

  std::vector<LOCALIZE_FILE> m_vFiles;
  wxString m_strLanguage;  // empty: the built-in texts
};
