/*
 * Tests the global data against real files in a temporary tree: the settings file, the profile
 * store, the installer's language and the temporary files. Settings are built byte by byte with
 * ConfigBytes and fed to ReadConfig through Parse, or written to disk and loaded by Init. Round
 * trips load into a second CGlobalData, so that what is checked came from the disk. The clock, the
 * log target and the write failure are process-wide settings, which a test must put back.
 */
#include "GlobalData.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <set>
#include <thread>

#include <wx/log.h>

#include "DataTestSupport.h"
#include "Folders.h"
#include "WideString.h"

namespace {
using namespace std::string_literals;
// The record starts zeroed, so the reserved bytes and the space behind the texts have known values
// when whole records are compared. Favourite(7) gives "fav 7" and "/photos/7".
_FAV_FOLDER_ Favourite(int i) {
  _FAV_FOLDER_ folder = {};
  std::swprintf(folder.szName, 32, L"fav %d", i);
  std::swprintf(folder.szPath, 1024, L"/photos/%d", i);
  return folder;
}

// The copy is unchecked: the path must stay below 1024 characters.
_SEARCH_PATH_ SearchPath(const wchar_t* path) {
  _SEARCH_PATH_ record = {};
  std::wcscpy(record.szPath, path);
  return record;
}

// Builds "config.dat" bytes field by field.
struct ConfigBytes {
  std::string bytes;
  // Appends the value's memory as it stands, so the argument's type decides the width: uint8_t(1)
  // adds one byte, a plain 1 would add four.
  template <class T>
  ConfigBytes& Add(const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  // Converts to two bytes first, the width of the counts and lengths in the file, so plain
  // integers can be passed.
  ConfigBytes& Count(uint16_t n) { return Add(n); }
  // Adds neither a length nor a terminator; the caller puts a Count in front. L"/album" adds 6 * 4
  // = 24 bytes.
  ConfigBytes& Text(const std::wstring& text) {
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return *this;
  }
};

CONFIG_CONTENT Parse(const std::string& bytes) {
  // The cast is harmless because the stream is opened for reading only. It reads straight from the
  // string's memory, which outlives it here.
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  // fmemopen refuses an empty buffer; an empty file reads like one that ends at once.
  if (!file) file = std::fopen("/dev/null", "rb");
  CONFIG_CONTENT content = ReadConfig(file);
  std::fclose(file);
  return content;
}

// Stands in for the normal log output, so a test can count the warnings.
class CaptureLog : public wxLog {
 public:
  std::vector<wxString> m_lines;

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { m_lines.push_back(msg); }
};

// A missing file gives 0xFFFF, which no masked permission value can equal, so the comparison fails
// instead of passing by chance.
unsigned Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
}
}  // namespace

// Base for the tests with a data object. m_data has no paths until Start or Init runs; the profile
// calls and GetTempFileName work without them.
class GlobalDataTest : public DataFoldersTest {
 protected:
  std::string ConfigPath() const { return DataFolder() + "/config.dat"; }
  // The data object as a start leaves it, with a config.dat written by the test when given.
  void Start(const std::string* config = nullptr) {
    // The folder has to exist before the test's own file can be written. It is made with the
    // ordinary process mask, not as a private folder.
    fs::create_directories(DataFolder());
    if (config) WriteAll(ConfigPath(), *config);
    // A failed assertion leaves only Start; the calling test runs on.
    ASSERT_TRUE(m_data.Init());
  }
  std::wstring Home() const { return Utf8ToWide(m_home); }

  CGlobalData m_data;
};

TEST_F(GlobalDataTest, FirstStartWritesTheDefaultFile) {
  for (const bool pictures : {true, false}) {
    SCOPED_TRACE(pictures);
    // Without the old "config.dat", Init takes the first-start path in both rounds.
    fs::remove_all(DataFolder());
    fs::remove_all(m_home + "/Pictures");
    if (pictures) fs::create_directory(m_home + "/Pictures");
    CGlobalData data;
    ASSERT_TRUE(data.Init());
    const std::wstring album = pictures ? Home() + L"/Pictures" : Home();
    EXPECT_EQ(data.m_szAlbumFolder, album);
    // Version, no favourites, the album's length and text, no search paths: 1 + 2 + 2 + 4n + 2
    // bytes, so a folder of 10 characters gives 47. The text carries no terminator.
    EXPECT_EQ(ReadAll(ConfigPath()),
              ConfigBytes().Add(uint8_t(1)).Count(0).Count(uint16_t(album.size())).Text(album).Count(0).bytes);
  }
}

TEST_F(GlobalDataTest, InitSetsUpFoldersAndRecordsTheProgram) {
  fs::create_directories(m_home + "/Pictures");
  Start();
  EXPECT_EQ(WideToUtf8(m_data.m_szDataFolder), DataFolder());
  EXPECT_EQ(WideToUtf8(m_data.m_szConfigFile), ConfigPath());
  EXPECT_EQ(WideToUtf8(m_data.m_szProgramFolder), ProgramFolder());
  // Comparing the whole file also proves that no line break follows the folder.
  EXPECT_EQ(ReadAll(DataFolder() + "/global.cfg"), ProgramFolder());
  wxString path;
  EXPECT_TRUE(m_data.GetProfileString("Program", "Path", "", path, true));
  EXPECT_EQ(path.utf8_string(), ProgramFile());
  // Start made this folder with the ordinary mask, so under a looser one this checks that Init
  // narrows an existing folder too.
  EXPECT_EQ(Mode(DataFolder()), 0700u);
  EXPECT_EQ(Mode(DataFolder() + "/Velmora.cfg"), 0600u);
}

// The same start from a copy of this test program in a folder with a non-ASCII name.
TEST_F(GlobalDataTest, GlobalCfgKeepsANonAsciiProgramFolder) {
  // The escapes are UTF-8 for two accented letters and two CJK characters, so sequences of two and
  // of three bytes are both covered.
  const std::string folder = m_root + "/Pr\xc3\xb6gr\xc3\xa4m \xe5\x86\x99\xe7\x9c\x9f";
  fs::create_directories(folder);
  // The program folder is that of the running executable, so only a process started from the copy
  // can report this one.
  const std::string copy = folder + "/tests";
  fs::copy_file(ProgramFile(), copy);
  // The filter keeps the child from running this test again and starting children without end. By
  // default a filter that matches nothing also exits with 0, so the name here must follow any
  // renaming of that test.
  const std::string filter = "--gtest_filter=GlobalDataTest.InitSetsUpFoldersAndRecordsTheProgram";
  char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  pid_t child;
  ASSERT_EQ(posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, hence both checks. The test program exits with
  // 0 only when nothing failed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(GlobalDataTest, InitReadsTheSkin) {
  fs::create_directories(DataFolder());
  WriteAll(DataFolder() + "/Velmora.cfg", "[Program]\nSkin=" + std::string(100, 's') + "\n");
  Start();
  // m_szSkin holds 64 characters, so 63 of the 100 fit before the terminator.
  EXPECT_EQ(m_data.m_szSkin, std::wstring(63, L's'));
}

TEST_F(GlobalDataTest, InitFailsWithoutItsFolders) {
  // Each case plants one obstacle. The folder named "config.dat" is found by stat, so LoadConfig
  // does not treat it as a first start and write defaults; its test for a regular file refuses the
  // folder even if it opens.
  const struct {
    const char* what;
    std::function<void(const std::string& root)> plant;
  } cases[] = {
      {"temporary folder is a link",
       [](const std::string& root) {
         fs::create_directories(root + "/cache/Velmora");
         fs::create_directories(root + "/elsewhere");
         fs::create_directory_symlink(root + "/elsewhere", root + "/cache/Velmora/tmp");
       }},
      {"data folder is a file",
       [](const std::string& root) {
         fs::create_directories(root + "/data");
         WriteAll(root + "/data/Velmora", "x");
       }},
      {"config.dat cannot be opened",
       [](const std::string& root) { fs::create_directories(root + "/data/Velmora/config.dat"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last obstacle has to go first: a plain file at "data/Velmora" would stop the next case
    // from making a folder there.
    fs::remove_all(m_root + "/cache");
    fs::remove_all(m_root + "/data");
    c.plant(m_root);
    CGlobalData data;
    EXPECT_FALSE(data.Init());
  }
}

TEST_F(GlobalDataTest, FavouritesAboveTheLimitGiveTheDefaults) {
  const std::wstring album = Home();
  // 256 is kMaxFavFolders, the largest count read back; 257 is the first one refused.
  for (const int n : {256, 257}) {
    SCOPED_TRACE(n);
    ConfigBytes file;
    file.Add(uint8_t(1)).Count(uint16_t(n));
    for (int i = 0; i < n; ++i) file.Add(Favourite(i));
    file.Count(uint16_t(album.size())).Text(album).Count(0);
    CaptureLog* log = new CaptureLog;
    // The call hands back the previous target, which then belongs to the caller. In the second
    // round it is null, and deleting that does nothing.
    delete wxLog::SetActiveTarget(log);
    fs::create_directories(DataFolder());
    WriteAll(ConfigPath(), file.bytes);
    CGlobalData data;
    ASSERT_TRUE(data.Init());
    // Detached before log is deleted below, so nothing can be logged through a dead object.
    wxLog::SetActiveTarget(nullptr);
    EXPECT_EQ(data.m_vFavFolders.size(), n == 256 ? 256u : 0u);
    EXPECT_EQ(log->m_lines.size(), n == 256 ? 0u : 1u);
    if (n == 256) {
      EXPECT_STREQ(data.m_vFavFolders[255].szPath, L"/photos/255");
    }
    // The same folder comes about in two ways: at 256 it is read from the file, at 257 the content
    // is dropped and the default is the home folder, as there is no Pictures.
    EXPECT_EQ(data.m_szAlbumFolder, album);
    delete log;
  }
}

TEST_F(GlobalDataTest, SavingWritesAtMostTheFavouritesAStartAccepts) {
  Start();
  // The list in memory may exceed the limit; WriteConfig cuts both the count and the records to
  // 256. Were 300 written, the next start would refuse the file and lose them all.
  for (int i = 0; i < 300; ++i) m_data.m_vFavFolders.push_back(Favourite(i));
  m_data.SaveConfig();
  EXPECT_TRUE(m_boxes.empty());
  CGlobalData again;
  ASSERT_TRUE(again.Init());
  ASSERT_EQ(again.m_vFavFolders.size(), 256u);
  // The last record kept is number 255, so the first 256 were saved and the tail was cut.
  EXPECT_STREQ(again.m_vFavFolders[255].szName, L"fav 255");
}

TEST_F(GlobalDataTest, SearchPathsRoundTrip) {
  // The folder must really exist, as LoadConfig replaces an album folder it cannot find with the
  // default.
  fs::create_directories(m_home + "/Pictures/Holidays");
  Start();
  std::wcscpy(m_data.m_szAlbumFolder, (Home() + L"/Pictures/Holidays").c_str());
  m_data.m_vFavFolders.push_back(Favourite(7));
  m_data.SaveConfig();
  const size_t without = fs::file_size(ConfigPath());
  for (const wchar_t* path : {L"/a", L"/b/Ünïcødé", L"/c"}) m_data.m_vSearchPaths.push_back(SearchPath(path));
  m_data.SaveConfig();
  // The two-byte count is in the file even with no paths, so three paths add exactly 3 * 4096 =
  // 12288 bytes.
  EXPECT_EQ(fs::file_size(ConfigPath()), without + 3 * 4096);
  CGlobalData again;
  ASSERT_TRUE(again.Init());
  ASSERT_EQ(again.m_vSearchPaths.size(), 3u);
  EXPECT_STREQ(again.m_vSearchPaths[1].szPath, L"/b/Ünïcødé");
  EXPECT_EQ(again.m_szAlbumFolder, Home() + L"/Pictures/Holidays");
  ASSERT_EQ(again.m_vFavFolders.size(), 1u);
  // Compares the record's 4736 bytes, the reserved ones included, not just its texts.
  EXPECT_EQ(std::memcmp(&again.m_vFavFolders[0], &m_data.m_vFavFolders[0], sizeof(_FAV_FOLDER_)), 0);
}

TEST_F(GlobalDataTest, AMissingAlbumFolderKeepsTheRest) {
  const std::wstring gone = L"/no/such/folder";
  const std::string file = ConfigBytes().Add(uint8_t(1)).Count(1).Add(Favourite(1)).Count(uint16_t(gone.size()))
                               .Text(gone).Count(1).Add(SearchPath(L"/s")).bytes;
  Start(&file);
  // The file itself is complete, so only the album folder falls back, here to the home folder
  // because no Pictures exists.
  EXPECT_EQ(m_data.m_szAlbumFolder, Home());
  EXPECT_EQ(m_data.m_vFavFolders.size(), 1u);
  EXPECT_EQ(m_data.m_vSearchPaths.size(), 1u);
}

// A file cut anywhere before the end of the album folder is incomplete: nothing of it is
// kept. Cut later, it keeps what it holds, with the whole search-path records read.
TEST(ReadConfig, CutFilesFollowTheIncompleteRule) {
  const std::wstring album = L"/album";
  const std::string whole = ConfigBytes().Add(uint8_t(1)).Count(2).Add(Favourite(1)).Add(Favourite(2))
                                .Count(uint16_t(album.size())).Text(album).Count(2).Add(SearchPath(L"/s1"))
                                .Add(SearchPath(L"/s2")).bytes;
  // Version, count, two favourites, length and text: 1 + 2 + 9472 + 2 + 24 = 9501. The whole file
  // has 9501 + 2 + 8192 = 17695 bytes.
  const size_t albumEnd = 1 + 2 + 2 * 4736 + 2 + album.size() * 4;
  std::set<size_t> cuts;
  for (const size_t boundary : {size_t(0), size_t(1), size_t(3), size_t(3 + 4736), size_t(3 + 2 * 4736),
                                albumEnd - album.size() * 4, albumEnd, albumEnd + 2, albumEnd + 2 + 4096,
                                whole.size()}) {
    // For boundary 0, subtracting 1 wraps to the largest size_t, which the length check below
    // drops. Cuts that coincide merge in the set.
    for (const size_t c : {boundary - 1, boundary, boundary + 1, boundary + 2000}) {
      if (c <= whole.size()) cuts.insert(c);
    }
  }
  for (const size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const CONFIG_CONTENT content = Parse(whole.substr(0, cut));
    // A file that ends exactly behind the album text has no search-path count, and ReadConfigBody
    // accepts that.
    const bool complete = cut >= albumEnd;
    EXPECT_EQ(content.bComplete, complete);
    EXPECT_EQ(content.vFavFolders.size(), complete ? 2u : 0u);
    EXPECT_EQ(content.szAlbumFolder, complete ? album : L"");
    // Only whole records count. A cut at 15599 leaves 15599 - 9503 = 6096 bytes of paths, which is
    // one record; the 2000 bytes behind it are ignored.
    const size_t paths = cut < albumEnd + 2 ? 0 : (cut - albumEnd - 2) / 4096;
    EXPECT_EQ(content.vSearchPaths.size(), std::min<size_t>(paths, 2));
  }
}

TEST(ReadConfig, DamagedFieldsNeverOverrun) {
  // No text in this record has a terminator, so the reader must set one itself: it overwrites the
  // last character, leaving 31 and 1023. The reserved bytes must come through unchanged.
  _FAV_FOLDER_ full;
  std::wmemset(full.szName, L'n', 32);
  std::wmemset(full.szPath, L'p', 1024);
  std::memset(full.byReserved, 0xAB, sizeof full.byReserved);
  _SEARCH_PATH_ longPath;
  std::wmemset(longPath.szPath, L'q', 1024);
  const std::wstring longAlbum(1023, L'a');
  // An album length of 1023 is the longest accepted, since the buffer of 1024 also needs the
  // terminator. The version byte is read but not judged, so the case with version 9 is complete.
  const struct {
    const char* what;
    std::string bytes;
    bool complete;
  } cases[] = {
      {"album length 1024", ConfigBytes().Add(uint8_t(1)).Count(0).Count(1024).Text(std::wstring(1024, L'a')).Count(0).bytes, false},
      {"album length 65535", ConfigBytes().Add(uint8_t(1)).Count(0).Count(65535).Text(std::wstring(2000, L'a')).bytes, false},
      {"album length 1023", ConfigBytes().Add(uint8_t(1)).Count(0).Count(1023).Text(longAlbum).Count(0).bytes, true},
      {"count above the limit", ConfigBytes().Add(uint8_t(1)).Count(65535).bytes, false},
      {"unterminated texts", ConfigBytes().Add(uint8_t(9)).Count(1).Add(full).Count(0).Count(1).Add(longPath).bytes, true},
      {"garbage", "\x01\xff\xff garbage \x00\x00\x13"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CONFIG_CONTENT content = Parse(c.bytes);
    EXPECT_EQ(content.bComplete, c.complete);
    for (const _FAV_FOLDER_& f : content.vFavFolders) {
      EXPECT_EQ(std::wcslen(f.szName), 31u);
      EXPECT_EQ(std::wcslen(f.szPath), 1023u);
      EXPECT_EQ(f.byReserved[511], 0xAB);
    }
    for (const _SEARCH_PATH_& p : content.vSearchPaths) EXPECT_EQ(std::wcslen(p.szPath), 1023u);
    EXPECT_LT(std::wcslen(content.szAlbumFolder), 1024u);
  }
  // Index 2 is the case with length 1023; it moves if the table is reordered.
  EXPECT_EQ(Parse(cases[2].bytes).szAlbumFolder, longAlbum);
}

TEST_F(GlobalDataTest, AFailingSaveKeepsTheOldFileAndSaysSo) {
  Start();
  m_data.m_vFavFolders.push_back(Favourite(1));
  m_data.SaveConfig();
  const std::string before = ReadAll(ConfigPath());
  // The write breaks at the start, inside the first favourite (bytes 3 to 4738) and just short of
  // the old file's length, where the longer new file is still being written.
  for (const int64_t failAfter : {int64_t(0), int64_t(100), int64_t(before.size() - 1)}) {
    SCOPED_TRACE(failAfter);
    m_boxes.clear();
    // Memory now differs from the disk, so a save that got through would show as a changed file.
    m_data.m_vFavFolders.push_back(Favourite(2));
    CSafeFileWriter::FailAfterBytesForTest(failAfter);
    m_data.SaveConfig();
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(ReadAll(ConfigPath()), before);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Can not write application data. The changes to this program settings may loss.");
  }
  // "config.dat", "Velmora.cfg" and "global.cfg": a work file left behind by a failed save would
  // make it more than three.
  EXPECT_EQ(std::distance(fs::directory_iterator(DataFolder()), fs::directory_iterator()), 3);
}

// These tests skip Init, because the profile calls work out their file's path anew each time.
class ProfileTest : public GlobalDataTest {
 protected:
  std::string UserProfile() const { return DataFolder() + "/Velmora.cfg"; }
};

TEST_F(ProfileTest, ReadsGiveTheDefaultForWhatIsNotThere) {
  EXPECT_EQ(m_data.GetProfileInt("Editor", "AutoWizard", 1, true), 1);
  fs::create_directories(DataFolder());
  // FillB fits a 64-bit long but not an int. GetProfileInt checks the range and gives the default;
  // plain truncation would give 1215752191. FillG is no number, so the read itself fails.
  WriteAll(UserProfile(), "[Editor]\nFillR=12\nFillG=abc\nFillB=99999999999\nFillA=-7\n");
  const struct {
    const char* section;
    const char* key;
    int expected;
  } cases[] = {
      {"Editor", "FillR", 12},     {"Editor", "FillA", -7},    {"Editor", "FillG", 5},
      {"Editor", "FillB", 5},      {"Editor", "Missing", 5},   {"Album", "FillR", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(m_data.GetProfileInt(c.section, c.key, 5, true), c.expected);
  }
  // An empty default is not assigned, so the old value survives the first call; the second call's
  // default replaces it.
  wxString value = "kept";
  EXPECT_FALSE(m_data.GetProfileString("Editor", "Missing", "", value, true));
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(m_data.GetProfileString("Editor", "Missing", "default", value, true));
  EXPECT_EQ(value, "default");
  // The buffer form starts from an empty string of its own, so unlike the string form it clears
  // the old content.
  wchar_t buffer[8] = L"junk";
  EXPECT_FALSE(m_data.GetProfileString("Nowhere", "Missing", "", buffer, 8, true));
  EXPECT_STREQ(buffer, L"");
}

TEST_F(ProfileTest, ABufferGetsTheStartOfALongValue) {
  // Two different halves show which part survives: 63 characters are the 50 x's and 13 y's.
  const wxString value(std::wstring(50, L'x') + std::wstring(50, L'y'));
  ASSERT_TRUE(m_data.WriteProfileString("TextTool", "Font", value, true));
  wchar_t buffer[64];
  EXPECT_TRUE(m_data.GetProfileString("TextTool", "Font", "", buffer, 64, true));
  EXPECT_EQ(std::wstring(buffer), value.ToStdWstring().substr(0, 63));
}

TEST_F(ProfileTest, WritesCreateOnePrivateSectionAndRoundTrip) {
  // Quotes, "=", ";" and "#" can mean something in a settings file, and the other letters need
  // UTF-8, so both escaping and encoding must work in both directions.
  const wxString text = wxString::FromUTF8("Ünïcødé 写真 \"quoted\" = ; #");
  ASSERT_TRUE(m_data.WriteProfileInt("Editor", "FillR", -123, true));
  EXPECT_EQ(ReadAll(UserProfile()), "[Editor]\nFillR=-123\n");
  EXPECT_EQ(Mode(DataFolder()), 0700u);
  // OpenProfile sets the mask 0077, which leaves read and write for the owner only.
  EXPECT_EQ(Mode(UserProfile()), 0600u);
  ASSERT_TRUE(m_data.WriteProfileString("User", "Name", text, true));
  wxString back;
  EXPECT_TRUE(m_data.GetProfileString("User", "Name", "", back, true));
  EXPECT_EQ(back, text);
  // A write rewrites the whole file from what was parsed before, so the earlier entry must still
  // be there after the second write.
  EXPECT_EQ(m_data.GetProfileInt("Editor", "FillR", 0, true), -123);
}

TEST_F(ProfileTest, DamagedFilesReadAsFarAsTheyGo) {
  fs::create_directories(DataFolder());
  const std::string longLine = "[Album]\nViewMode=2\nLong=" + std::string(200000, 'z') + "\n";
  // The s suffix keeps the zero bytes; a plain literal would end at the first one.
  const std::string binary = "\x00\xff\xfe[Edi\x01tor\n\x80\x81=\x00\n[Album]\nSort=4\n"s;
  for (const std::string& file : {longLine, binary, std::string("\xef\xbb\xbf[Album]\nSort=\xc3\x28\n")}) {
    WriteAll(UserProfile(), file);
    EXPECT_EQ(m_data.GetProfileInt("Editor", "AutoWizard", 1, true), 1);
    // The result is left unchecked on purpose: what a damaged line yields is open, the call only
    // has to return.
    m_data.GetProfileInt("Album", "Sort", 0, true);
    // A write has to succeed on top of the damage and be readable afterwards.
    EXPECT_TRUE(m_data.WriteProfileInt("Mask", "GraphicBackType", 2, true));
    EXPECT_EQ(m_data.GetProfileInt("Mask", "GraphicBackType", 0, true), 2);
  }
  // The loop left another file here. ViewMode stands before the line of 200000 characters and must
  // read as 2, not as the default 3.
  WriteAll(UserProfile(), longLine);
  EXPECT_EQ(m_data.GetProfileInt("Album", "ViewMode", 3, true), 2);
}

TEST_F(ProfileTest, TheSharedCopyIsOnlyMadeForAWrite) {
  wxString language;
  EXPECT_FALSE(m_data.GetProfileString("Program", "Language", "", language, false));
  // A read only puts the path together; ProfilePath makes the folder for writes alone.
  EXPECT_FALSE(fs::exists(SharedFolder()));
  EXPECT_FALSE(fs::exists(m_root + "/etc"));

  // CreateDir makes a single level, so the parent has to be there before a write can succeed.
  fs::create_directories(m_root + "/etc");
  WriteAll(SharedFolder(), "a plain file where the folder goes");
  // mkdir reports that the name exists, which CreateDir lets pass at first; its stat then finds a
  // plain file and the write is given up.
  EXPECT_FALSE(m_data.WriteProfileString("Program", "Language", "Deutsch", false));

  fs::remove(SharedFolder());
  EXPECT_TRUE(m_data.WriteProfileString("Program", "Language", "Deutsch", false));
  EXPECT_TRUE(m_data.GetProfileString("Program", "Language", "", language, false));
  EXPECT_EQ(language, "Deutsch");
  // The copies are separate files: a value in the shared one does not show through the per-user
  // one.
  EXPECT_FALSE(m_data.GetProfileString("Program", "Language", "", language, true));
}

TEST_F(ProfileTest, TheInstallersLanguageMovesIntoTheProfile) {
  const std::string handOver = m_home + "/._Velmora_Tmp";
  // The literals are split after \xa7 because the "a" that follows would be read as another hex
  // digit. The 5000 bytes exceed the limit of 4096, so that file is turned down before it is read.
  const struct {
    const char* what;
    std::string content;
    const char* language;  // null: the profile is left alone and so is the file
  } cases[] = {
      {"plain", "Deutsch", "Deutsch"},
      {"line break", "Fran\xc3\xa7" "ais\r\n", "Fran\xc3\xa7" "ais"},
      {"byte-order mark", "\xef\xbb\xbfSvenska", "Svenska"},
      {"binary", std::string("ab\x00\x01\x02", 5), nullptr},
      {"oversized", std::string(5000, 'x'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the language stored by the case before, which would otherwise be found in the cases
    // that expect none.
    fs::remove_all(DataFolder());
    WriteAll(handOver, c.content);
    m_data.SetLangugeFromInstallationFlag();
    wxString language;
    const bool found = m_data.GetProfileString("Program", "Language", "", language, true);
    EXPECT_EQ(found, c.language != nullptr);
    if (c.language) {
      EXPECT_EQ(language.utf8_string(), c.language);
    }
    // The file goes only after its language was stored; a refused one stays where it is.
    EXPECT_EQ(fs::exists(handOver), c.language == nullptr);
  }
  // A link is not a hand-over.
  fs::remove_all(DataFolder());
  WriteAll(m_root + "/target", "Deutsch");
  // The last case was refused and left its file, which would block the link's name.
  fs::remove(handOver);
  fs::create_symlink(m_root + "/target", handOver);
  m_data.SetLangugeFromInstallationFlag();
  // lstat sees the link itself, so the call returns before a profile is written.
  EXPECT_FALSE(fs::exists(DataFolder() + "/Velmora.cfg"));
}

class TempFileTest : public GlobalDataTest {
 protected:
  void TearDown() override {
    // The clock is shared by the whole process; a frozen one would reach into later tests.
    SetTempFileClockForTest(nullptr);
    GlobalDataTest::TearDown();
  }
  // Cuts off the folder and its slash; the path must lie in TempFolder().
  std::string Name(const wchar_t* path) const { return WideToUtf8(path).substr(TempFolder().size() + 1); }
};

TEST_F(TempFileTest, NamesAreReservedAndDistinctAcrossThreads) {
  // With the time, the process id and the prefix all equal, only the counter can keep the names
  // apart.
  SetTempFileClockForTest([] { return std::time_t(1000000000); });
  std::vector<std::wstring> paths[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([this, t, &paths] {
      for (int i = 0; i < 500; ++i) {
        wchar_t path[1024];
        // Each thread fills its own list, so the test needs no lock. A failed call adds nothing
        // and shows up as a total below 1000.
        if (m_data.GetTempFileName(path, 1024, L"his")) paths[t].push_back(path);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::wstring> all(paths[0].begin(), paths[0].end());
  all.insert(paths[1].begin(), paths[1].end());
  EXPECT_EQ(all.size(), 1000u);
  EXPECT_EQ(m_data.m_vTempFiles.size(), 1000u);
  EXPECT_EQ(std::distance(fs::directory_iterator(TempFolder()), fs::directory_iterator()), 1000);
  for (const std::wstring& path : all) {
    // symlink_status looks at the entry itself; a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(WideToUtf8(path))));
    EXPECT_NE(path.find(L"1000000000.bvtmp"), std::wstring::npos);
  }
}

TEST_F(TempFileTest, NamesFitTheirRecordAndTheBuffer) {
  wchar_t path[1024];
  ASSERT_TRUE(m_data.GetTempFileName(path, 1024, std::wstring(100, L'p').c_str()));
  const std::string name = Name(path);
  // szName has 64 places, one of them for the terminator. The long prefix is shortened to make
  // room, and the extension stays whole.
  EXPECT_EQ(name.size(), 63u);
  EXPECT_EQ(name.rfind("ppp", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 6), ".bvtmp");
  EXPECT_EQ(WideToUtf8(m_data.m_vTempFiles.back().szName), name);

  const size_t before = m_data.m_vTempFiles.size();
  // The folder's path alone is longer than 19 characters, so the new file's path cannot fit. The
  // file must be deleted again and not recorded, which leaves the single file from above.
  wchar_t small[20] = L"junk";
  EXPECT_FALSE(m_data.GetTempFileName(small, 20, L"his"));
  EXPECT_STREQ(small, L"");
  EXPECT_EQ(m_data.m_vTempFiles.size(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(TempFolder()), fs::directory_iterator()), 1);
}

TEST_F(TempFileTest, APlantedLinkIsNeverFollowed) {
  // A fixed time makes the coming names predictable, so links can be put in their way.
  SetTempFileClockForTest([] { return std::time_t(42); });
  wchar_t path[1024];
  ASSERT_TRUE(m_data.GetTempFileName(path, 1024, L"mhis"));
  // The next names differ only in the counter: plant links under all of them.
  const std::string first = WideToUtf8(path);
  // Picks the counter out of the name: in "mhis1234-5-42.bvtmp" it is the 5 between the last two
  // dashes.
  const size_t counterEnd = first.rfind("-42.bvtmp");
  const size_t counterStart = first.rfind('-', counterEnd - 1) + 1;
  const int counter = std::stoi(first.substr(counterStart, counterEnd - counterStart));
  const std::string victim = m_root + "/victim";
  WriteAll(victim, "precious");
  // Blocks the next 19 counter values, so simply taking the following name would hit a link.
  for (int next = counter + 1; next < counter + 20; ++next) {
    fs::create_symlink(victim, first.substr(0, counterStart) + std::to_string(next) + "-42.bvtmp");
  }
  ASSERT_TRUE(m_data.GetTempFileName(path, 1024, L"mhis"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(WideToUtf8(path))));
  // Writing through the returned path would change the victim if that path were one of the links.
  WriteAll(WideToUtf8(path), "history");
  EXPECT_EQ(ReadAll(victim), "precious");
}

// For the copy holding the instance lock every earlier writer of the private folder has ended:
// each temporary file there that this run did not make goes, whatever its age or the process
// its name gives (which may run again under that id), a save's and a turn's work copies too.
// Links, files of other kinds and this run's own stay.
TEST_F(TempFileTest, TheCleanUpTakesEveryTemporaryFileThisRunDidNotMake) {
  fs::create_directories(TempFolder());
  const std::string outside = m_root + "/outside.bvtmp";
  WriteAll(outside, "not ours");
  // Together with a prefix and a process id this has the shape IsTempFileName looks for: digits,
  // dash, digits, dash, digits before the extension.
  const std::string unique = "-3-" + std::to_string(std::time(nullptr));
  // Names with this process's own id are among those to be deleted: the id alone does not make a
  // file this run's.
  const std::string thisPid = std::to_string(getpid()) + unique, parentPid = std::to_string(getppid()) + unique;
  // "other.tmp" has no digits before its extension, and "bench-1-2.png.txt" loses only ".txt" and
  // then ends in a letter, so neither counts as temporary. The two links have matching names and
  // stay because lstat shows what they are.
  const struct {
    std::string name;
    bool link;
    bool kept;
  } cases[] = {
      {"fresh.bvtmp", false, false},         {".hidden.bvtmp", false, false},
      {"his" + thisPid + ".bvtmp", false, false}, {"pagemem" + parentPid + ".bvtmp", false, false},
      {"bvsave" + parentPid + ".png", false, false}, {"bvtrans" + thisPid + ".jpg", false, false},
      {"prt001" + parentPid + ".bvtmp", false, false}, {"other.tmp", false, true},
      {"BVStatus.flg", false, true},          {"BVCrash.last.log", false, true},
      {"bench-1-2.png.txt", false, true},     {"link.bvtmp", true, true},
      {"link" + parentPid + ".png", true, true},
  };
  for (const auto& c : cases) {
    const std::string path = TempFolder() + "/" + c.name;
    if (c.link) {
      fs::create_symlink(outside, path);
    } else {
      WriteAll(path, "x");
    }
  }
  wchar_t own[1024];
  ASSERT_TRUE(m_data.GetTempFileName(own, 1024, L"his"));
  m_data.ScanAndClearUnuseTempFiles();
  for (const auto& c : cases) {
    // Asks about the entry itself, so a link is judged by its own presence and not by its
    // target's.
    EXPECT_EQ(fs::exists(fs::symlink_status(TempFolder() + "/" + c.name)), c.kept) << c.name;
  }
  EXPECT_TRUE(fs::exists(WideToUtf8(own)));
  EXPECT_EQ(ReadAll(outside), "not ours");
}

TEST_F(TempFileTest, FreeDeletesExactlyThisRunsFiles) {
  wchar_t a[1024], b[1024];
  ASSERT_TRUE(m_data.GetTempFileName(a, 1024, L"prt000"));
  ASSERT_TRUE(m_data.GetTempFileName(b, 1024, L"prt001"));
  EXPECT_STRNE(a, b);
  // The name has the right shape, but Free goes by the recorded list and not by names, so the file
  // must stay.
  const std::string other = TempFolder() + "/his1-1-1.bvtmp";
  WriteAll(other, "another run's history");
  fs::remove(WideToUtf8(b));  // its owner already deleted it
  // Deleting the missing second file simply fails; Free ignores the result and carries on with its
  // list.
  m_data.Free();
  EXPECT_FALSE(fs::exists(WideToUtf8(a)));
  EXPECT_TRUE(fs::exists(other));
}
