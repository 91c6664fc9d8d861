#include "GlobalData.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>

#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include "Folders.h"
#include "PathNames.h"
#include "SafeFile.h"
#include "StringTab.h"
#include "WideString.h"

CGlobalData g_Data;

namespace {
const wchar_t kConfigFileName[] = L"config.dat";
const char kProfileName[] = "/Velmora.cfg";
const char kTempExtension[] = ".bvtmp";
const char kInstallerHandOver[] = "/._Velmora_Tmp";
// A language name; anything longer is not what an installer leaves.
constexpr off_t kMaxHandOverBytes = 4096;
// Temporary names fit a _TEMP_FILE_ with its terminator.
constexpr size_t kMaxTempName = std::size(_TEMP_FILE_{}.szName) - 1;

template <size_t N>
void Terminate(wchar_t (&field)[N]) {
  field[N - 1] = 0;
}

bool IsFolder(const wchar_t* path) {
  struct stat st;
  return stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file of one copy of the profile; the shared folder is made only for a write.
wxString ProfilePath(bool bUser, bool forWrite) {
  if (bUser) {
    const std::string folder = UserDataFolder();
    return folder.empty() ? wxString() : wxString::FromUTF8(folder + kProfileName);
  }
  const wxString folder = wxString::FromUTF8(SharedConfigFolder());
  if (forWrite && !CreateDir(folder)) return {};
  return folder + wxString::FromUTF8(kProfileName);
}

// Only the named file: no global file is looked up, and a new file is the user's alone. The
// path is absolute already; taking it as it stands keeps the toolkit from asking for its
// standard folders.
std::unique_ptr<wxFileConfig> OpenProfile(const wxString& path) {
  auto config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH, wxConvAuto());
  config->SetUmask(0077);
  return config;
}

template <class T>
bool ReadProfile(const wxString& section, const wxString& key, T* value, bool bUser) {
  const wxString path = ProfilePath(bUser, false);
  if (path.empty()) return false;
  // A damaged file is read as far as it goes, without a word to the user.
  wxLogNull quiet;
  const auto config = OpenProfile(path);
  if (!config->HasGroup(section)) return false;
  config->SetPath(wxS("/") + section);
  return config->Read(key, value);
}

template <class T>
bool WriteProfile(const wxString& section, const wxString& key, const T& value, bool bUser) {
  const wxString path = ProfilePath(bUser, true);
  if (path.empty()) return false;
  wxLogNull quiet;
  const auto config = OpenProfile(path);
  config->SetPath(wxS("/") + section);
  return config->Write(key, value) && config->Flush();
}

// One field or record, whole.
template <class T>
bool ReadRecord(FILE* file, T* record) {
  return std::fread(record, sizeof(T), 1, file) == 1;
}

bool ReadConfigBody(FILE* file, CONFIG_CONTENT* content) {
  uint8_t version;
  uint16_t favourites;
  if (!ReadRecord(file, &version) || !ReadRecord(file, &favourites)) return false;
  if (favourites > CGlobalData::kMaxFavFolders) {
    content->bTooManyFavourites = true;
    return false;
  }
  for (uint16_t i = 0; i < favourites; ++i) {
    _FAV_FOLDER_ folder;
    if (!ReadRecord(file, &folder)) return false;
    Terminate(folder.szName);
    Terminate(folder.szPath);
    content->vFavFolders.push_back(folder);
  }
  uint16_t length;
  if (!ReadRecord(file, &length) || length >= std::size(content->szAlbumFolder)) return false;
  if (std::fread(content->szAlbumFolder, sizeof(wchar_t), length, file) != length) return false;
  content->szAlbumFolder[length] = 0;
  uint16_t paths;
  if (!ReadRecord(file, &paths)) return true;
  for (uint16_t i = 0; i < paths; ++i) {
    _SEARCH_PATH_ path;
    if (!ReadRecord(file, &path)) break;
    Terminate(path.szPath);
    content->vSearchPaths.push_back(path);
  }
  return true;
}

// Every write of the file is checked; nothing but a whole file replaces the old one.
bool WriteConfig(const CGlobalData& data) {
  CSafeFileWriter out;
  if (!out.Open(WideToUtf8(data.m_szConfigFile))) return false;
  const uint8_t version = 1;
  const uint16_t favourites = uint16_t(std::min(data.m_vFavFolders.size(), CGlobalData::kMaxFavFolders));
  // The album's pages fill this buffer; an unterminated one must not take the write past it.
  const uint16_t length = uint16_t(wcsnlen(data.m_szAlbumFolder, std::size(data.m_szAlbumFolder) - 1));
  const uint16_t paths = uint16_t(std::min<size_t>(data.m_vSearchPaths.size(), UINT16_MAX));
  return out.Write(&version, 1) && out.Write(&favourites, 2) &&
         out.Write(data.m_vFavFolders.data(), favourites * sizeof(_FAV_FOLDER_)) && out.Write(&length, 2) &&
         out.Write(data.m_szAlbumFolder, length * sizeof(wchar_t)) && out.Write(&paths, 2) &&
         out.Write(data.m_vSearchPaths.data(), paths * sizeof(_SEARCH_PATH_)) && out.Commit();
}
}  // namespace

std::function<void(const wxString& text)>& ToolkitMessageBoxHook() {
  static std::function<void(const wxString&)> hook;
  return hook;
}

bool CreateDir(const wxString& path) {
  const std::string utf8 = path.utf8_string();
  if (utf8.empty()) return false;
  if (mkdir(utf8.c_str(), 0777) != 0 && errno != EEXIST) return false;
  struct stat st;
  return stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CONFIG_CONTENT ReadConfig(FILE* file) {
  CONFIG_CONTENT content;
  content.bComplete = ReadConfigBody(file, &content);
  if (!content.bComplete) {
    content.vFavFolders.clear();
    content.vSearchPaths.clear();
    content.szAlbumFolder[0] = 0;
  }
  return content;
}

bool CGlobalData::Init() {
  m_bKeepTempFiles = false;
  const std::string dataFolder = UserDataFolder();
  if (dataFolder.empty() || !CopyPath(m_szDataFolder, Utf8ToWide(dataFolder)) ||
      !CopyPath(m_szConfigFile, Utf8ToWide(dataFolder) + L"/" + kConfigFileName)) {
    return false;
  }
  // Histories, recovery and every other temporary file need the private folder; one that is a
  // link or someone else's is refused, and the program cannot run without it.
  if (PrivateTempFolder().empty()) return false;
  if (!LoadConfig()) return false;
  const std::string program = ProgramFile();
  if (!CopyPath(m_szProgramFolder, GetAppPath().ToStdWstring())) return false;
  WriteProfileString(wxS("Program"), wxS("Path"), wxString::FromUTF8(program), true);
  WriteStringGlobalCfg();
  GetProfileString(wxS("Program"), wxS("Skin"), wxEmptyString, m_szSkin, std::size(m_szSkin), true);
  return true;
}

int CGlobalData::GetProfileInt(const wxString& section, const wxString& key, int nDefault, bool bUser) {
  long value;
  if (!ReadProfile(section, key, &value, bUser) || value < INT_MIN || value > INT_MAX) return nDefault;
  return int(value);
}

bool CGlobalData::GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                                   wxString& strValue, bool bUser) {
  if (!strDefault.empty()) strValue = strDefault;
  wxString found;
  if (!ReadProfile(section, key, &found, bUser)) return false;
  strValue = found;
  return true;
}

bool CGlobalData::GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault,
                                   wchar_t* pBuffer, unsigned int nLength, bool bUser) {
  if (!pBuffer || nLength == 0) return false;
  wxString value;
  const bool found = GetProfileString(section, key, strDefault, value, bUser);
  CutCopy(pBuffer, nLength, value.wc_str());
  return found;
}

bool CGlobalData::WriteProfileInt(const wxString& section, const wxString& key, int nValue, bool bUser) {
  return WriteProfile(section, key, long(nValue), bUser);
}

bool CGlobalData::WriteProfileString(const wxString& section, const wxString& key, const wxString& strValue,
                                     bool bUser) {
  return WriteProfile(section, key, strValue, bUser);
}

bool CGlobalData::WriteStringGlobalCfg() {
  const std::string path = GetAppPath().utf8_string();
  const std::string folder = UserDataFolder();
  if (folder.empty()) return false;
  CSafeFileWriter out;
  return out.Open(folder + "/global.cfg") && out.Write(path.data(), path.size()) && out.Commit();
}

wxString CGlobalData::GetAppPath() const { return wxString::FromUTF8(ProgramFolder()); }

void CGlobalData::SetLangugeFromInstallationFlag() {
  const std::string home = HomeFolder();
  if (home.empty()) return;
  const std::string path = home + kInstallerHandOver;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHandOverBytes) return;
  std::wstring text;
  if (!ReadTextFile(wxString::FromUTF8(path), &text)) return;
  // An installer that echoes the name leaves a line break after it.
  while (!text.empty() && std::iswspace(wint_t(text.back()))) text.pop_back();
  if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20; })) return;
  // The file goes only once the choice is safely in the profile.
  if (WriteProfileString(wxS("Program"), wxS("Language"), wxString(text), true)) unlink(path.c_str());
}

bool CGlobalData::LoadConfig() {
  m_vFavFolders.clear();
  m_szAlbumFolder[0] = 0;
  const std::string path = WideToUtf8(m_szConfigFile);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    SetLastAlbumAsDefault();
    SaveConfig();
    return true;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // A folder opens too, and would read as an empty file.
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    return false;
  }
  CONFIG_CONTENT content = ReadConfig(file);
  std::fclose(file);
  if (content.bTooManyFavourites) {
    wxLogWarning("%s announces more than %zu favourite folders; they were dropped.", path, kMaxFavFolders);
  }
  if (!content.bComplete) {
    SetLastAlbumAsDefault();
    return true;
  }
  m_vFavFolders = std::move(content.vFavFolders);
  m_vSearchPaths.insert(m_vSearchPaths.end(), content.vSearchPaths.begin(), content.vSearchPaths.end());
  std::wmemcpy(m_szAlbumFolder, content.szAlbumFolder, std::size(m_szAlbumFolder));
  if (!IsFolder(m_szAlbumFolder)) SetLastAlbumAsDefault();
  return true;
}

void CGlobalData::SaveConfig() {
  if (WriteConfig(*this)) return;
  const wxString text = wxS("Can not write application data. The changes to this program settings may loss.");
  if (const auto& hook = ToolkitMessageBoxHook()) {
    hook(text);
  } else {
    wxLogError("%s", text);
  }
}

void CGlobalData::SetLastAlbumAsDefault() {
  const std::wstring home = Utf8ToWide(HomeFolder());
  const std::wstring pictures = home + L"/Pictures";
  if (!(IsFolder(pictures.c_str()) && CopyPath(m_szAlbumFolder, pictures))) CopyPath(m_szAlbumFolder, home);
}

bool CGlobalData::GetTempFileName(wchar_t* pPath, int nLength, const wchar_t* pPrefix, const char* pExtension) {
  if (!pPath || nLength <= 0) return false;
  pPath[0] = 0;
  const std::string path =
      CreateTempFile(WideToUtf8(pPrefix ? pPrefix : L""), pExtension ? pExtension : kTempExtension, kMaxTempName);
  if (path.empty()) return false;
  if (!CopyPath(pPath, size_t(nLength), Utf8ToWide(path))) {
    unlink(path.c_str());
    return false;
  }
  _TEMP_FILE_ record = {};
  CutCopy(record.szName, Utf8ToWide(LastPathComponent(path)).c_str());
  const std::lock_guard<std::mutex> lock(m_tempLock);
  m_vTempFiles.push_back(record);
  return true;
}

namespace {
// A name CreateTempFile gives (prefix, process id, "-", counter, "-", time, extension), or an
// earlier run's ".bvtmp" name.
bool IsTempFileName(const std::string& name) {
  if (name.ends_with(kTempExtension)) return true;
  const size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot == std::string::npos || dot == 0 ? name.size() : dot);
  size_t at = stem.size();
  for (int field = 0; field < 3; ++field) {
    const size_t end = at;
    while (at > 0 && std::isdigit(static_cast<unsigned char>(stem[at - 1]))) --at;
    if (at == end) return false;
    if (field < 2 && (at == 0 || stem[--at] != '-')) return false;
  }
  return true;
}
}  // namespace

void CGlobalData::ScanAndClearUnuseTempFiles() {
  const std::string folder = PrivateTempFolder();
  if (folder.empty()) return;
  // The work files that earlier runs noted beside the user's files, and those of the safe
  // replaces in this folder itself (the status file's).
  RemoveNotedWorkFiles(folder);
  RemoveStaleWorkFiles(folder);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTempFileName(name) || MadeByThisRun(name)) continue;
    // Only plain files of ours: lstat sees a link as a link and never what it points at.
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

void CGlobalData::Free() {
  if (m_bKeepTempFiles) return;
  const std::string folder = RunTempFolder();
  if (folder.empty()) return;
  const std::lock_guard<std::mutex> lock(m_tempLock);
  for (const _TEMP_FILE_& file : m_vTempFiles) unlink((folder + "/" + WideToUtf8(file.szName)).c_str());
}
