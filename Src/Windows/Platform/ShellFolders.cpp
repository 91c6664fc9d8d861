/*
 * Maps Windows folder numbers to the user's XDG folders and shows mounted volumes as drive
 * letters. C is always the root; the other letters live in m_letters, which Refresh brings up to
 * date before each lookup. VolumeTable hands out the Linux table unless SetVolumeTable has put
 * another in its place.
 */
#include "ShellFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "Folders.h"
#include "PathNames.h"
#include "WideString.h"

namespace win {

namespace {
bool IsFolder(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}


// Not owned: a table set here must outlive its use, and null brings the system's own back.
IVolumeTable* g_pVolumes = nullptr;  // user-interface thread
}  // namespace

std::string SpecialFolderPath(int csidl) {
  switch (csidl) {
    case kCsidlDesktopDirectory: return XdgUserFolder("XDG_DESKTOP_DIR", "Desktop");
    case kCsidlPersonal: return XdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case kCsidlMyPictures: return XdgUserFolder("XDG_PICTURES_DIR", "Pictures");
    default: return std::string();
  }
}

CLinuxVolumeTable::CLinuxVolumeTable(std::function<std::vector<std::string>()> mediaRoots)
    : m_fnMediaRoots(std::move(mediaRoots)) {}

std::string CLinuxVolumeTable::RootFolder(wchar_t letter) {
  if (letter == L'C') return "/";
  Refresh();
  const auto it = m_letters.find(letter);
  return it == m_letters.end() ? std::string() : it->second;
}

unsigned CLinuxVolumeTable::DriveType(wchar_t letter) {
  if (letter == L'C') return kDriveFixed;
  return RootFolder(letter).empty() ? kDriveNoRootDir : kDriveRemovable;
}

bool CLinuxVolumeTable::VolumeLabel(wchar_t letter, std::wstring* label) {
  const std::string root = RootFolder(letter);
  if (root.empty()) return false;
  // A mounted volume's folder carries its label; the root has none.
  *label = letter == L'C' ? std::wstring() : Utf8ToWide(LastPathComponent(root));
  return true;
}

// Keeps a volume's letter for as long as it stays mounted. With volumes at D and E, removing the
// first frees D while the second stays at E; the next new one gets D.
void CLinuxVolumeTable::Refresh() {
  std::vector<std::string> mounted;
  for (const std::string& media : m_fnMediaRoots()) {
    std::error_code error;
    // The error code lets a media folder that does not exist count as empty instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(media, error)) {
      if (IsFolder(entry.path().string())) mounted.push_back(entry.path().string());
    }
  }
  // Sorted so that new volumes get letters by path, not by the order the directory lists them.
  std::sort(mounted.begin(), mounted.end());
  for (auto it = m_letters.begin(); it != m_letters.end();) {
    it = std::find(mounted.begin(), mounted.end(), it->second) == mounted.end() ? m_letters.erase(it) : std::next(it);
  }
  for (const std::string& path : mounted) {
    const bool known = std::any_of(m_letters.begin(), m_letters.end(), [&](const auto& e) { return e.second == path; });
    if (known) continue;
    for (wchar_t letter = L'D'; letter <= L'Z'; ++letter) {
      // emplace fails on a letter in use, so the lowest free one is taken; with D to Z all taken
      // the volume gets none.
      if (m_letters.emplace(letter, path).second) break;
    }
  }
}

IVolumeTable& VolumeTable() {
  static CLinuxVolumeTable system(RemovableMediaRoots);
  return g_pVolumes ? *g_pVolumes : system;
}

void SetVolumeTable(IVolumeTable* table) { g_pVolumes = table; }

}  // namespace win
