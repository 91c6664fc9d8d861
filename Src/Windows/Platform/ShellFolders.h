#pragma once
// The shell's special folders and the drives, as the album's folder tree lists its roots. On
// Linux the special folders are the XDG user folders, and the drives are a volume table of the
// file-system root and the removable media the session has mounted.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace win {

constexpr int kCsidlPersonal = 0x05, kCsidlDesktopDirectory = 0x10, kCsidlMyPictures = 0x27;
// "" for a folder that is not known. From $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else ~/Desktop, ~/Documents and ~/Pictures; a named folder may not exist.
std::string SpecialFolderPath(int csidl);

// Drive types.
constexpr unsigned kDriveUnknown = 0, kDriveNoRootDir = 1, kDriveRemovable = 2, kDriveFixed = 3, kDriveRemote = 4,
                   kDriveCdRom = 5, kDriveRamDisk = 6;

class IVolumeTable {
 public:
  virtual ~IVolumeTable() = default;
  // The folder a drive letter's root stands for, "" when the letter has no drive.
  virtual std::string RootFolder(wchar_t letter) = 0;
  // kDriveNoRootDir for a letter without a drive.
  virtual unsigned DriveType(wchar_t letter) = 0;
  // False when the volume cannot be asked; an empty label is no failure.
  virtual bool VolumeLabel(wchar_t letter, std::wstring* label) = 0;
};

// C: is the file-system root; the folders below the removable-media roots take the letters from
// D: on in the order they are first seen (sorted by path within one look), keep them while they
// stay and give them back when they go. Every question looks at the media again.
class CLinuxVolumeTable : public IVolumeTable {
 public:
  explicit CLinuxVolumeTable(std::function<std::vector<std::string>()> mediaRoots);
  std::string RootFolder(wchar_t letter) override;
  unsigned DriveType(wchar_t letter) override;
  // The mounted folder's name, the volume's label as the session mounts it; none for C:.
  bool VolumeLabel(wchar_t letter, std::wstring* label) override;

 private:
  void Refresh();
  std::function<std::vector<std::string>()> m_fnMediaRoots;
  std::map<wchar_t, std::string> m_letters;
};

// The table in use: the Linux one unless a test has put its own in place.
IVolumeTable& VolumeTable();
// Null restores the Linux table. The table is borrowed.
void SetVolumeTable(IVolumeTable* table);

}  // namespace win
