/*
 * Finds scheme files in two places, the user's own folder and the one beside the program, and lets
 * the user's file hide a shipped one of the same name. Lookup and listing both take their folders
 * from SchemeFolders, whose order decides which file wins.
 */
#include "SchemeFolders.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "Folders.h"
#include "WideString.h"

namespace {
const std::wstring SCHEMES = L"Schemes/";

bool IsFile(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(WideToUtf8(path), ec);
}
}  // namespace

// A slash, "." or ".." would make the joined path name something other than an entry of the scheme
// folder.
bool IsSchemeFileName(const std::wstring& name) {
  return !name.empty() && name.find(L'/') == std::wstring::npos && name != L"." && name != L"..";
}

std::wstring UserSchemeFolder() {
  const std::string data = UserDataFolder();
  if (data.empty()) return {};
  const std::string folder = data + "/Schemes";
  return MakeFolders(folder, 0700) ? Utf8ToWide(folder) + L"/" : std::wstring();
}

// programFolder must end in a slash, as it is joined directly. The shipped folder is always added,
// so the list is never empty and front() is valid.
std::vector<std::wstring> SchemeFolders(const std::wstring& programFolder) {
  std::vector<std::wstring> folders;
  if (std::wstring user = UserSchemeFolder(); !user.empty()) folders.push_back(std::move(user));
  folders.push_back(programFolder + SCHEMES);
  return folders;
}

std::wstring SchemeFilePath(const std::wstring& programFolder, const std::wstring& fileName) {
  const std::vector<std::wstring> folders = SchemeFolders(programFolder);
  for (const std::wstring& folder : folders) {
    if (IsFile(folder + fileName)) return folder + fileName;
  }
  // A file found nowhere gets its path in the first folder, the user's when that could be made.
  return folders.front() + fileName;
}

std::vector<SCHEME_ENTRY> ListSchemes(const std::wstring& programFolder) {
  const std::vector<std::wstring> folders = SchemeFolders(programFolder);
  const std::wstring shipped = programFolder + SCHEMES;
  std::map<std::wstring, SCHEME_ENTRY> byName;
  for (const std::wstring& folder : folders) {
    // A folder that can't be opened gives an empty iteration instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(folder), ec)) {
      if (!entry.is_regular_file(ec) || entry.path().extension() != WideToUtf8(SCHEME_EXTENSION)) continue;
      const std::wstring name = Utf8ToWide(entry.path().stem().string());
      // The earlier folder wins: the user's copy shadows the shipped one.
      byName.try_emplace(name, SCHEME_ENTRY{name, folder + Utf8ToWide(entry.path().filename().string()),
                                            folder == shipped});
    }
  }
  std::vector<SCHEME_ENTRY> list;
  // The map yields names in character-code order, so "Zebra" comes before "apple".
  for (auto& [name, entry] : byName) list.push_back(std::move(entry));
  return list;
}
