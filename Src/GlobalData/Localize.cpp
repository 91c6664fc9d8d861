/*
 * Turns the stored language choice into the program's texts. TryTranslate reads the name from the
 * profile in g_Data, lists the language files into m_vFiles and hands the matching one to
 * ReplaceWithFile, which updates the string table in g_App. ChangeLanguage only stores a name and
 * reports the outcome, leaving that table alone. The folder comes from g_App.m_szAppPath, so that
 * must be set first.
 */
#include "Localize.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "Application.h"
#include "Folders.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"
#include "StringTab.h"
#include "WideString.h"

namespace {
// Both fields of a LOCALIZE_FILE hold whole texts or nothing: a cut path names another file.
bool Fill(LOCALIZE_FILE* file, const wxString& path, const wxString& name) {
  return CopyPath(file->szPath, path.ToStdWstring()) && CopyPath(file->szName, name.ToStdWstring());
}
}  // namespace

bool CLocalize::TryTranslate() {
  m_strLanguage.clear();
  if (!g_Data.GetProfileString(wxS("Program"), wxS("Language"), wxEmptyString, m_strLanguage, true)) {
    // A per-user value that is present but empty counts as found, so a user's choice of the
    // built-in texts overrides a shared language.
    g_Data.GetProfileString(wxS("Program"), wxS("Language"), wxEmptyString, m_strLanguage, false);
  }
  // Runs before the test for an empty name, so m_vFiles is filled even when the built-in texts
  // stay.
  EnumAllFiles();
  if (m_strLanguage.empty()) return true;
  for (const LOCALIZE_FILE& file : m_vFiles) {
    if (m_strLanguage.IsSameAs(file.szName, false)) return ReplaceWithFile(file.szPath);
  }
  m_strLanguage.clear();
  return true;
}

void CLocalize::EnumAllFiles() {
  const wxString folder = wxString(g_App.m_szAppPath) + wxS("basic/Localize/");
  wxLogNull quiet;
  wxDir dir(folder);
  if (!dir.IsOpened()) return;
  wxString entry;
  for (bool more = dir.GetFirst(&entry, wxS("*.txt"), wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&entry)) {
    const wxString path = folder + entry;
    // A planted link could make us read any file of the user's as a language.
    if (IsSymLink(path.utf8_string()) || !wxFileName::FileExists(path)) continue;
    LOCALIZE_FILE file;
    if (Fill(&file, path, wxFileName(entry).GetName())) m_vFiles.push_back(file);
  }
}

bool CLocalize::ReplaceWithFile(const wchar_t* pFile) {
  CStringTab language;
  if (!pFile || !language.LoadResFile(pFile)) return false;
  language.Sort();
  g_App.m_StringTab.ReplaceFrom(language);
  return true;
}

void CLocalize::ChangeLanguage(const wchar_t* pName) {
  m_strLanguage = pName ? pName : L"";
  wxString stored;
  // The value is read back because success is reported only for a name the next start will find.
  const bool ok = g_Data.WriteProfileString(wxS("Program"), wxS("Language"), m_strLanguage, true) &&
                  g_Data.GetProfileString(wxS("Program"), wxS("Language"), wxEmptyString, stored, true) &&
                  stored.IsSameAs(m_strLanguage, false);
  const wchar_t* text = ok ? Str(L"restartTosee") : Str(L"unexpect");
  ShowOkBox(text, MessageIcon::Notice);
}
