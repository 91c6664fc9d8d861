#pragma once
// The Windows front end's global data: the toolkit build's settings file, temporary files and
// localisation, with Windows folders, the registry profile store, the edition flag and the
// program version number.
#include "GlobalData.h"

namespace win {

class CGlobalData : public ::CGlobalData {
 public:
  // The data folder "Brenvik/" in the application-data folder (an existing one is accepted, a
  // missing parent is not), "config.dat", old temporary files cleared, the program folder,
  // [Program] "Path" written, the edition flag, the skin and the version number. False when the
  // program cannot run.
  bool Init();

  // The shared interface of the profile store; every write goes to the per-user hive.
  int GetProfileInt(const wxString& section, const wxString& key, int nDefault, bool bUser);
  bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                        wxString& strValue, bool bUser);
  bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                        wchar_t* pBuffer, unsigned int nLength, bool bUser);
  bool WriteProfileInt(const wxString& section, const wxString& key, int nValue, bool bUser);
  bool WriteProfileString(const wxString& section, const wxString& key, const wxString& strValue, bool bUser);

  // [Version] "Quellmann" of the per-machine hive: this edition checks against its own version
  // and sends no usage events.
  bool m_bEdition = false;
  // What the new-version question compares with: 3.0, or 2.99 for the edition.
  double m_dVersion = 3.0;
};

extern CGlobalData g_Data;

}  // namespace win
