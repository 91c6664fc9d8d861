#pragma once
// What the whole program needs to find its files and settings: the per-user data folder, the
// program folder, the settings file "config.dat" with the favourite folders, the album folder
// and the search paths, this run's temporary files, the localisation and the skin name. Also
// the profile store "Velmora.cfg", typed settings by section and key. One object, g_Data.
// User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "Localize.h"

// The records of "config.dat" and of the temporary-file list, 4-byte wide characters, stored
// as they are in memory.
struct _FAV_FOLDER_ {
  wchar_t szName[32];   // display name
  wchar_t szPath[1024];
  uint8_t byReserved[512];  // not interpreted; zero in new records
};
static_assert(sizeof(wchar_t) == 4);
static_assert(sizeof(_FAV_FOLDER_) == 4736);
static_assert(offsetof(_FAV_FOLDER_, szPath) == 128 && offsetof(_FAV_FOLDER_, byReserved) == 4224);

struct _SEARCH_PATH_ {
  wchar_t szPath[1024];
};
static_assert(sizeof(_SEARCH_PATH_) == 4096);

struct _TEMP_FILE_ {
  wchar_t szName[64];  // file name inside the private temporary folder
};
static_assert(sizeof(_TEMP_FILE_) == 256);

// What a "config.dat" holds. A file that ends before the album folder, announces more
// favourites than a start accepts or stores an album folder too long for its buffer leaves
// bComplete false, with no favourites and no search paths.
struct CONFIG_CONTENT {
  std::vector<_FAV_FOLDER_> vFavFolders;
  std::vector<_SEARCH_PATH_> vSearchPaths;
  wchar_t szAlbumFolder[1024] = {};
  bool bComplete = false;
  bool bTooManyFavourites = false;
};

class CGlobalData {
 public:
  // At most this many favourites are written and read back: a start refuses more.
  static constexpr size_t kMaxFavFolders = 256;

  // Folders, settings file, recorded program path, "global.cfg" and skin. False when the
  // per-user data folder or the private temporary folder cannot be had, or "config.dat" exists
  // but cannot be opened: the program cannot run then. Old temporary files are left to the
  // start-up, which clears them once crash recovery had its chance.
  bool Init();

  // The profile store. bUser picks the per-user copy, else the shared one. Every call parses
  // the file again; a missing file, section or key gives the default.
  int GetProfileInt(const wxString& section, const wxString& key, int nDefault, bool bUser);
  // True when the key was found. A non-empty default is assigned first, so a missing key
  // leaves it in strValue; with an empty one a missing key leaves strValue as it was.
  bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                        wxString& strValue, bool bUser);
  // The same into a buffer of nLength characters, cut to fit and terminated; a missing key
  // with an empty default leaves "".
  bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                        wchar_t* pBuffer, unsigned int nLength, bool bUser);
  // Store the value and rewrite the whole file at once; false when the shared folder cannot be
  // made or the file cannot be written.
  bool WriteProfileInt(const wxString& section, const wxString& key, int nValue, bool bUser);
  bool WriteProfileString(const wxString& section, const wxString& key, const wxString& strValue, bool bUser);

  // Rewrites "global.cfg" in the per-user data folder with the program folder, UTF-8, no line
  // break, for the plug-in hosts that look for us; the program never reads it.
  bool WriteStringGlobalCfg();
  // The program folder, without a trailing separator.
  wxString GetAppPath() const;
  // Moves the language an installer left in "~/._Velmora_Tmp" into the profile.
  void SetLangugeFromInstallationFlag();

  // "config.dat". LoadConfig is false only when an existing file cannot be opened; a damaged
  // one gives the defaults. SaveConfig replaces the file only when every byte was written and
  // otherwise tells the user, leaving the old file.
  bool LoadConfig();
  void SaveConfig();
  // The album folder becomes ~/Pictures when that exists, else the home folder.
  void SetLastAlbumAsDefault();

  // Makes a new empty temporary file with a name of its own, ending in pExtension (with its dot;
  // null: the program's own), puts its path into pPath (nLength characters) and records it for
  // Free. False, with pPath empty, when no file could be made or its path does not fit.
  bool GetTempFileName(wchar_t* pPath, int nLength, const wchar_t* pPrefix, const char* pExtension = nullptr);
  // Deletes from the private folder every temporary file that this run did not make, with the
  // work files beside the user's files that earlier runs noted there. Only for the copy holding
  // the instance lock, after the recovery: every earlier writer of that folder has ended then.
  void ScanAndClearUnuseTempFiles();
  // Deletes the temporary files recorded in this run, unless m_bKeepTempFiles.
  void Free();

  // The run ends with work that the next start offers to recover: its files stay. Init clears it.
  bool m_bKeepTempFiles = false;

  std::vector<_TEMP_FILE_> m_vTempFiles;  // grows under m_tempLock
  std::vector<_FAV_FOLDER_> m_vFavFolders;
  std::vector<_SEARCH_PATH_> m_vSearchPaths;
  wchar_t m_szAlbumFolder[1024] = {};
  wchar_t m_szConfigFile[1024] = {};
  wchar_t m_szDataFolder[1024] = {};
  wchar_t m_szProgramFolder[1024] = {};
  CLocalize m_Localize;
  wchar_t m_szSkin[64] = {};

 private:
  // Histories and page swaps ask for names from worker threads too.
  std::mutex m_tempLock;
};

extern CGlobalData g_Data;

// Creates one folder level (0777 less the process mask); true when it exists afterwards.
bool CreateDir(const wxString& path);

// Reads a "config.dat" from a stream; never fails, damage shows in the result.
CONFIG_CONTENT ReadConfig(FILE* file);

// The toolkit's own message box (caption "Message", an OK button, centred, no parent), for a
// failure no window of ours may be there to show. The program installs wxMessageBox; tests
// answer it. Left empty, the text goes to the toolkit's log.
std::function<void(const wxString& text)>& ToolkitMessageBoxHook();
