/*
 * Lists the places a folder tree can start from and keeps that list current as drives come and go.
 * Build fills it in a fixed order: special folders, favourites, then drives by letter. OnTick
 * limits how often the drives are compared with the list, and a difference leads to a full Build
 * rather than a patched entry. Drives are recognised by their letter, and root paths carry a
 * closing separator that the selection test relies on.
 */
#include "FolderRoots.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>

#include "Application.h"
#include "RenderThread.h"
#include "ShellFolders.h"
#include "WideString.h"
#include "WindowsGlobalData.h"

namespace win {

namespace {
// The volume label fits a buffer of this many characters.
constexpr size_t kMaxLabel = 32;

std::wstring AsFolder(std::wstring path) {
  if (path.empty() || path.back() != L'/') path += L'/';
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A drive is there when its root is a folder and its type is known and has a root.
bool DriveIsThere(wchar_t letter, unsigned* type) {
  IVolumeTable& volumes = VolumeTable();
  *type = volumes.DriveType(letter);
  // The type is stored before this test, so the caller has it on false as well; the root is looked
  // up only for a usable type.
  return *type != kDriveUnknown && *type != kDriveNoRootDir && IsFolder(volumes.RootFolder(letter));
}

int DriveIcon(unsigned type) {
  switch (type) {
    case kDriveRemovable: return ROOT_ENTRY::ICON_REMOVABLE;
    case kDriveCdRom: return ROOT_ENTRY::ICON_CDROM;
    case kDriveFixed:
    case kDriveRamDisk: return ROOT_ENTRY::ICON_FIXED;
    default: return ROOT_ENTRY::ICON_NONE;
  }
}

ROOT_ENTRY DriveEntry(wchar_t letter, unsigned type) {
  IVolumeTable& volumes = VolumeTable();
  std::wstring label;
  if (!volumes.VolumeLabel(letter, &label)) label.clear();
  if (label.size() > kMaxLabel) label.resize(kMaxLabel);
  ROOT_ENTRY entry;
  entry.strName = DriveDisplayName(letter, label);
  entry.strPath = AsFolder(Utf8ToWide(volumes.RootFolder(letter)));
  entry.nKind = int(type);
  entry.nIcon = DriveIcon(type);
  entry.cDrive = letter;
  return entry;
}

// Relies on the separator that closes folder: /media/usb/ is no prefix of /media/usb2/photos. An
// empty path is below no root.
bool IsBelow(const std::wstring& path, const std::wstring& folder) { return path.rfind(folder, 0) == 0; }
}  // namespace

std::wstring DriveDisplayName(wchar_t letter, const std::wstring& label) {
  // Room for 40 characters: a 32-character label, the four of (E:) and the NUL need 37. A longer
  // label has to be cut beforehand, as DriveEntry does.
  wchar_t name[kMaxLabel + 8];
  if (label.empty()) {
    std::swprintf(name, std::size(name), L"%lc:", wint_t(letter));
  } else {
    std::swprintf(name, std::size(name), L"%ls(%lc:)", label.c_str(), wint_t(letter));
  }
  return name;
}

void CFolderRoots::Build(bool fixedOnly) {
  m_bFixedOnly = fixedOnly;
  m_nLastCheck = GetRenderTick();
  m_rgRoots.clear();
  if (!fixedOnly) {
    const struct {
      int csidl;
      const wchar_t* name;
    } special[] = {{kCsidlDesktopDirectory, L"Desktop"}, {kCsidlPersonal, L"Documents"}, {kCsidlMyPictures, L"Pictures"}};
    for (const auto& folder : special) {
      const std::string path = SpecialFolderPath(folder.csidl);
      if (!IsFolder(path)) continue;
      m_rgRoots.push_back({folder.name, AsFolder(Utf8ToWide(path)), ROOT_ENTRY::kSpecialFolder, ROOT_ENTRY::ICON_FOLDER, 0});
    }
    // Favourites are listed without looking whether the folder exists, unlike the special folders
    // above.
    for (const _FAV_FOLDER_& favourite : g_Data.m_vFavFolders) {
      m_rgRoots.push_back({favourite.szName, AsFolder(favourite.szPath), ROOT_ENTRY::kFavouriteFolder,
                           ROOT_ENTRY::ICON_FOLDER, 0});
    }
  }
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    unsigned type;
    if (!DriveIsThere(letter, &type) || (fixedOnly && type != kDriveFixed)) continue;
    m_rgRoots.push_back(DriveEntry(letter, type));
  }
}

// With the last check at 4294966296 and now at 4000 the difference is 5000, so the check runs.
bool CFolderRoots::OnTick(uint32_t now) {
  // Unsigned, so a clock that wraps still measures the interval.
  if (now - m_nLastCheck < kRecheckInterval) return false;
  m_nLastCheck = now;
  return RecheckRemovableDrives();
}

bool CFolderRoots::RecheckRemovableDrives() {
  bool changed = false;
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    const auto listed = std::find_if(m_rgRoots.begin(), m_rgRoots.end(),
                                     [letter](const ROOT_ENTRY& e) { return e.cDrive == letter; });
    unsigned type;
    const bool there = DriveIsThere(letter, &type);
    // Only presence counts, so a new label alone changes nothing. A listed drive of whatever type
    // that vanished is a change; of the unlisted ones just a removable drive is, and not in a
    // fixed-only list.
    if (listed != m_rgRoots.end() && !there) {
      changed = true;
    } else if (listed == m_rgRoots.end() && there && type == kDriveRemovable && !m_bFixedOnly) {
      changed = true;
    }
  }
  if (!changed) return false;
  const std::wstring selected = m_strSelected;
  const uint32_t lastCheck = m_nLastCheck;
  Build(m_bFixedOnly);
  // Build has set the clock to the render tick; the earlier time is put back so that the interval
  // keeps running from the check OnTick noted.
  m_nLastCheck = lastCheck;
  const bool rootThere = std::any_of(m_rgRoots.begin(), m_rgRoots.end(),
                                     [&](const ROOT_ENTRY& e) { return IsBelow(selected, e.strPath); });
  m_strSelected = rootThere ? selected : std::wstring();
  return true;
}

}  // namespace win
