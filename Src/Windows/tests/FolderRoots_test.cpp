// The folder tree's roots: special folders, favourites and drives by their rules, and a
// removable drive coming and going with the 5-second re-check on a held clock while the
// selection stays.
#include <gtest/gtest.h>

#include <map>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "FolderRoots.h"
#include "RenderThread.h"
#include "ShellFolders.h"
#include "WindowsGlobalData.h"

using namespace win;

namespace {
// Drives a test plugs in and out; each root is a folder of the test's own.
class FakeVolumes : public IVolumeTable {
 public:
  struct DRIVE {
    std::string root;
    unsigned type;
    std::wstring label;
  };
  // The count comes before the index because operator[] on a map inserts a missing key: asking
  // after Z: would otherwise leave an entry of type 0 behind, and Z: would count as present from
  // then on.
  std::string RootFolder(wchar_t letter) override { return m_drives.count(letter) ? m_drives[letter].root : ""; }
  unsigned DriveType(wchar_t letter) override { return m_drives.count(letter) ? m_drives[letter].type : kDriveNoRootDir; }
  bool VolumeLabel(wchar_t letter, std::wstring* label) override {
    // A letter without a drive leaves *label as the caller set it; a drive with an empty label
    // still returns true.
    if (!m_drives.count(letter)) return false;
    *label = m_drives[letter].label;
    return true;
  }
  std::map<wchar_t, DRIVE> m_drives;
};
}  // namespace

// Runs CFolderRoots on drives that are plain folders under m_root, with the favourites replaced
// and the render tick held at 1000, so that a test decides both which drives exist and what time
// it is.
class FolderRootsTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    WindowsPlatformTest::SetUp();
    SetVolumeTable(&m_Volumes);
    for (const char* name : {"c", "d", "e", "f", "g", "Desktop", "Pictures", "fav"}) {
      fs::create_directories(m_root + "/" + name);
    }
    // H: points to a folder that is not created, and the folder e exists without an E: in the
    // table; the tests rely on both.
    m_Volumes.m_drives = {{L'C', {m_root + "/c", kDriveFixed, L""}},
                          {L'D', {m_root + "/d", kDriveCdRom, L"DVD"}},
                          {L'F', {m_root + "/f", kDriveRemote, L"share"}},
                          {L'G', {m_root + "/g", kDriveUnknown, L"odd"}},
                          {L'H', {m_root + "/missing", kDriveFixed, L""}}};
    // The favourites are program-wide, so the list found here is kept for TearDown to put back.
    m_SavedFavourites = win::g_Data.m_vFavFolders;
    _FAV_FOLDER_ favourite = {};
    std::wcscpy(favourite.szName, L"Holiday");
    const std::wstring path(m_root.begin(), m_root.end());
    std::wcscpy(favourite.szPath, (path + L"/fav").c_str());
    win::g_Data.m_vFavFolders = {favourite};
    HoldRenderTick(1000);
  }
  void TearDown() override {
    ReleaseRenderTick();
    win::g_Data.m_vFavFolders = m_SavedFavourites;
    // The table is a member of this fixture, so it has to be taken out before the fixture is
    // destroyed.
    SetVolumeTable(nullptr);
    WindowsPlatformTest::TearDown();
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const ROOT_ENTRY& e : m_Roots.m_rgRoots) names.push_back(e.strName);
    return names;
  }
  std::wstring Path(const std::string& name) const { return std::wstring(m_root.begin(), m_root.end()) + L"/" +
                                                            std::wstring(name.begin(), name.end()); }
  FakeVolumes m_Volumes;
  CFolderRoots m_Roots;
  std::vector<_FAV_FOLDER_> m_SavedFavourites;
};

TEST_F(FolderRootsTest, SpecialFoldersFavouritesThenTheDrivesThatAreThere) {
  m_Roots.Build(false);
  // Documents does not exist; G: is of unknown type and H: has no root folder.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Desktop", L"Pictures", L"Holiday", L"C:", L"DVD(D:)", L"share(F:)"}));
  const std::vector<ROOT_ENTRY>& roots = m_Roots.m_rgRoots;
  EXPECT_EQ(roots[0].strPath, Path("Desktop/"));
  EXPECT_EQ(roots[2].strPath, Path("fav/"));
  EXPECT_EQ(roots[2].nKind, ROOT_ENTRY::kFavouriteFolder);
  EXPECT_EQ(roots[3].strPath, Path("c/"));
  EXPECT_EQ(roots[3].nIcon, ROOT_ENTRY::ICON_FIXED);
  EXPECT_EQ(roots[4].nIcon, ROOT_ENTRY::ICON_CDROM);
  EXPECT_EQ(roots[5].nIcon, ROOT_ENTRY::ICON_NONE) << "network drives have no icon";

  // H: is a fixed drive too and is left out for its missing folder, so C: alone remains of the
  // five.
  m_Roots.Build(true);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"C:"}) << "the search scope's fixed drives";
}

TEST_F(FolderRootsTest, ARemovableDriveComesAndGoesWithinOneRecheckKeepingTheSelection) {
  m_Roots.Build(false);
  m_Roots.m_strSelected = Path("c/Photos/");
  // Six roots: two special folders, the favourite, then C:, D: and F:. E: belongs between D: and
  // F:, so it lands at index 5, which is before - 1.
  const size_t before = m_Roots.m_rgRoots.size();

  m_Volumes.m_drives[L'E'] = {m_root + "/e", kDriveRemovable, L"PHOTOS"};
  // One millisecond short of the interval counted from the held tick 1000, so the new drive is not
  // reported yet.
  EXPECT_FALSE(m_Roots.OnTick(1000 + 4999));
  EXPECT_TRUE(m_Roots.OnTick(1000 + 5000));
  ASSERT_EQ(m_Roots.m_rgRoots.size(), before + 1);
  const ROOT_ENTRY& stick = m_Roots.m_rgRoots[before - 1];
  EXPECT_EQ(stick.strName, L"PHOTOS(E:)");
  EXPECT_EQ(stick.nIcon, ROOT_ENTRY::ICON_REMOVABLE);
  EXPECT_EQ(m_Roots.m_strSelected, Path("c/Photos/"));

  EXPECT_FALSE(m_Roots.OnTick(1000 + 10000)) << "nothing changed";
  m_Volumes.m_drives[L'E'].label = L"";
  // The drive stays in the table and loses only its folder, which is enough for its root to go.
  fs::remove(m_root + "/e");
  EXPECT_TRUE(m_Roots.OnTick(1000 + 15000));
  EXPECT_EQ(m_Roots.m_rgRoots.size(), before);

  fs::create_directories(m_root + "/e");
  EXPECT_TRUE(m_Roots.RecheckRemovableDrives());
  EXPECT_EQ(m_Roots.m_rgRoots[before - 1].strName, L"E:") << "no label";
  // A folder below the drive's root, since the selection need not be the root itself to be cleared
  // with it.
  m_Roots.m_strSelected = Path("e/DCIM/");
  fs::remove(m_root + "/e");
  EXPECT_TRUE(m_Roots.RecheckRemovableDrives());
  EXPECT_EQ(m_Roots.m_strSelected, L"") << "the selected folder went with its drive";
}

TEST(DriveDisplayNameTest, LabelAndLetter) {
  EXPECT_EQ(DriveDisplayName(L'E', L"PHOTOS"), L"PHOTOS(E:)");
  EXPECT_EQ(DriveDisplayName(L'Z', L""), L"Z:");
  EXPECT_EQ(DriveDisplayName(L'E', std::wstring(32, L'x')), std::wstring(32, L'x') + L"(E:)");
}
