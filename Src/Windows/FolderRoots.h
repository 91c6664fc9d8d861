#pragma once
// The roots of the album's folder tree in the Windows front end: the special folders, the
// favourite folders and the drives C: to Z:, and the re-check of removable drives every 5
// seconds while the folder page is shown. The search-scope dialog asks for fixed drives only.
// User-interface thread.
#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct ROOT_ENTRY {
  // Icons of the entries; network drives have none.
  enum { ICON_NONE = -1, ICON_FOLDER, ICON_REMOVABLE, ICON_CDROM, ICON_FIXED };
  // Kinds beside the drive types.
  static constexpr int kSpecialFolder = 100, kFavouriteFolder = 101;
  std::wstring strName;
  std::wstring strPath;  // ends with its separator
  int nKind = 0;         // a drive type or one of the kinds above
  int nIcon = ICON_NONE;
  wchar_t cDrive = 0;  // the drive letter of a drive, else 0
  bool operator==(const ROOT_ENTRY&) const = default;
};

class CFolderRoots {
 public:
  static constexpr uint32_t kRecheckInterval = 5000;

  // The roots afresh, as the folder page builds them at start-up ("Init Root Folder") and the
  // search-scope dialog with fixedOnly. The re-check's clock starts now.
  void Build(bool fixedOnly);
  // The render clock while the folder page is visible: every kRecheckInterval ms the removable
  // drives are checked again. True when the roots changed.
  bool OnTick(uint32_t now);
  // A drive that is gone loses its entry and a removable drive without one gets it; when
  // anything changed the roots are built again and the selected folder stays selected while
  // its root is there. True when the roots changed.
  bool RecheckRemovableDrives();

  std::vector<ROOT_ENTRY> m_rgRoots;
  // The folder selected in the tree; "" when none.
  std::wstring m_strSelected;

 private:
  bool m_bFixedOnly = false;
  uint32_t m_nLastCheck = 0;
};

// A drive's display name: "LABEL(E:)", or "E:" without a label.
std::wstring DriveDisplayName(wchar_t letter, const std::wstring& label);

}  // namespace win
