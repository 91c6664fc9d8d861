/*
 * Sets up the global data the rest of the front end reads from g_Data: folders, settings, edition
 * and version. Init works in dependent steps, and a failed step returns false with the earlier
 * ones left in place. The profile methods pass their arguments on to the free functions of the
 * same names.
 */
#include "WindowsGlobalData.h"

#include <sys/stat.h>

#include <cerrno>

#include "PlatformServices.h"
#include "Profile.h"
#include "WideString.h"

namespace win {

CGlobalData g_Data;

namespace {
constexpr double kVersion = 3.0, kEditionVersion = 2.99;

// The folder part of a path, with its separator.
std::string FolderOf(const std::string& path) {
  // The slash is kept so that a file name can be appended directly: "/opt/app/run" gives
  // "/opt/app/". A path without a slash gives an empty folder.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

bool CGlobalData::Init() {
  std::string folder = AppDataFolder();
  if (folder.empty()) return false;
  if (folder.back() != '/') folder += '/';
  // mkdir makes one level only, so the application-data folder itself has to exist already.
  folder += "Brenvik/";
  // Only a missing parent stops here; an existing folder, or any other refusal, is left to the
  // settings file to find out.
  if (mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) return false;
  if (!CopyPath(m_szDataFolder, Utf8ToWide(folder)) || !CopyPath(m_szConfigFile, Utf8ToWide(folder + "config.dat"))) {
    return false;
  }
  // The data folder and settings file paths have to be set before this point.
  if (!LoadConfig()) return false;
  ScanAndClearUnuseTempFiles();
  const std::string module = ModuleFileName();
  if (!CopyPath(m_szProgramFolder, Utf8ToWide(FolderOf(module)))) return false;
  WriteProfileString(wxS("Program"), wxS("Path"), wxString::FromUTF8(module), true);
  // Read with bUser false, from the per-machine hive, and needed before the version number is
  // chosen below: 2.99 when the value is not 0, otherwise 3.0.
  m_bEdition = GetProfileInt(wxS("Version"), wxS("Quellmann"), 0, false) != 0;
  GetProfileString(wxS("Program"), wxS("Skin"), wxEmptyString, m_szSkin, std::size(m_szSkin), true);
  m_dVersion = m_bEdition ? kEditionVersion : kVersion;
  return true;
}

int CGlobalData::GetProfileInt(const wxString& section, const wxString& key, int nDefault, bool bUser) {
  // The win:: is needed here and in the methods below: without it the name would find the member
  // itself and the call would never leave the class.
  return win::GetProfileInt(section, key, nDefault, bUser);
}

bool CGlobalData::GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                                   wxString& strValue, bool bUser) {
  return win::GetProfileString(section, key, strDefault, strValue, bUser);
}

bool CGlobalData::GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                                   wchar_t* pBuffer, unsigned int nLength, bool bUser) {
  return win::GetProfileString(section, key, strDefault, pBuffer, nLength, bUser);
}

// The last parameter is unnamed because it has no effect: true and false write to the same place.
bool CGlobalData::WriteProfileInt(const wxString& section, const wxString& key, int nValue, bool) {
  return win::WriteProfileInt(section, key, nValue);
}

bool CGlobalData::WriteProfileString(const wxString& section, const wxString& key, const wxString& strValue, bool) {
  return win::WriteProfileString(section, key, strValue);
}

}  // namespace win
