// The preset store on a small record: what loads from files of other record sizes and damaged
// ones, the user's copy over the one beside the program, saving whole and safely, and finding.
#include "StructFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks a preset store whose file is a two-byte record size followed by the records. The fixture
// moves both places the store looks in, the user's data folder and the program's folder, into a
// fresh temporary directory. Tests put raw bytes there, call Load or Save, and compare the list in
// memory and the bytes on disk. Load prefers the user's copy and falls back to the program's,
// while Save writes the user's copy and leaves the other alone.
struct TEST_RECORD {
  wchar_t szName[4];
  int32_t nA;
  int32_t nB;
};
// Four wchar_t of 4 bytes and two int32_t, without padding. The cases that cut records at 16 or 25
// bytes count on this layout.
static_assert(sizeof(TEST_RECORD) == 24);

constexpr const wchar_t* kName = L"test_mac.set";

// At most three characters are copied, so the zeroed fourth stays as the terminator. The zeroing
// also fixes the bytes behind a short name, which the byte comparisons of saved files need.
TEST_RECORD Record(int32_t a, int32_t b, const wchar_t* name = L"r") {
  TEST_RECORD r{};
  std::wcsncpy(r.szName, name, 3);
  r.nA = a;
  r.nB = b;
  return r;
}

bool operator==(const TEST_RECORD& x, const TEST_RECORD& y) {
  return std::wcscmp(x.szName, y.szName) == 0 && x.nA == y.nA && x.nB == y.nB;
}

// A file in the store's format: head, then the records cut to nSize bytes (or padded).
std::string FileOf(size_t nSize, const std::vector<TEST_RECORD>& records) {
  // Low byte first: a size of 24 gives 0x18, 0x00.
  std::string bytes = {char(nSize & 0xFF), char(nSize >> 8)};
  for (const TEST_RECORD& r : records) {
    std::string one(reinterpret_cast<const char*>(&r), sizeof r);
    // Size 0 leaves nothing of the record, so the file is the head alone. Padding is non-zero, so
    // it cannot pass for cleared fields.
    one.resize(nSize, '\x7f');
    bytes += one;
  }
  return bytes;
}

// Looks at nA alone. The difference has to fit an int, as it does for the values 1 to 4 compared
// here.
int CompareA(const TEST_RECORD* x, const TEST_RECORD* y) { return x->nA - y->nA; }

class StructFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/velmora-presets-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    fs::create_directories(m_root + "/program");
    // g_App is shared by the whole test process, so its path is kept for TearDown to put back.
    std::wcscpy(m_szSavedAppPath, g_App.m_szAppPath);
    std::wcscpy(g_App.m_szAppPath, Utf8ToWide(m_root + "/program/").c_str());
  }
  void TearDown() override {
    std::wcscpy(g_App.m_szAppPath, m_szSavedAppPath);
    // Switches the forced write failure off, even when a test stopped before doing so itself.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(m_root);
  }
  std::string UserCopy() const { return m_root + "/data/Tarnholt Softwares/test_mac.set"; }
  std::string Beside() const { return m_root + "/program/test_mac.set"; }
  static void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string m_root;
  wchar_t m_szSavedAppPath[1024] = {};
};

// The half-record case keeps 2 + 60 bytes: two whole records of 24 and 12 bytes of the third,
// which is dropped.
TEST_F(StructFileTest, LoadsWhatAFileHoldsOrKeepsTheList) {
  const std::vector<TEST_RECORD> stored = {Record(1, 10, L"a"), Record(2, 20, L"b"), Record(3, 30, L"c")};
  const TEST_RECORD kept = Record(99, 99, L"old");
  const struct {
    const char* name;
    bool exists;
    std::string bytes;
    bool result;
    std::vector<TEST_RECORD> list;
  } kCases[] = {
      // 16 of 24 bytes: the name only, the two numbers zero.
      {"8 bytes shorter", true, FileOf(16, stored), true, {Record(0, 0, L"a"), Record(0, 0, L"b"), Record(0, 0, L"c")}},
      {"1 byte longer", true, FileOf(25, stored), false, {kept}},
      {"two and a half records", true, FileOf(24, stored).substr(0, 2 + 24 * 5 / 2), true, {stored[0], stored[1]}},
      {"record size 0", true, FileOf(0, stored) + "xyz", true, {}},
      {"a 1-byte file", true, std::string(1, '\x18'), true, {}},
      {"an empty file", true, "", true, {}},
      {"no copy anywhere", false, "", true, {kept}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder; a file left by the case before would be found by the one that
    // expects no copy.
    fs::remove(UserCopy());
    if (c.exists) Write(UserCopy(), c.bytes);
    CStructFile<TEST_RECORD> store;
    // Starting from an old record tells a list that was replaced, even by an empty one, from a
    // list left untouched.
    store.m_rgItems = {kept};
    EXPECT_EQ(store.Load(kName), c.result);
    EXPECT_EQ(store.m_rgItems, c.list);
  }
}

TEST_F(StructFileTest, TheUserCopyShadowsTheOneBesideTheProgramOnceSaved) {
  const std::string beside = FileOf(24, {Record(1, 1), Record(2, 2)});
  Write(Beside(), beside);
  CStructFile<TEST_RECORD> store;
  ASSERT_TRUE(store.Load(kName));
  EXPECT_EQ(store.m_rgItems.size(), 2u);
  // The first load made the folder, private to the user.
  struct stat st;
  ASSERT_EQ(stat((m_root + "/data/Tarnholt Softwares").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(std::wstring(store.m_szDir), Utf8ToWide(m_root + "/data/Tarnholt Softwares/"));
  // The path names the user's copy even though the records came from the program's folder, and
  // loading does not create that file.
  EXPECT_EQ(std::wstring(store.m_szFile), Utf8ToWide(UserCopy()));
  EXPECT_FALSE(fs::exists(UserCopy()));

  store.m_rgItems.clear();
  ASSERT_TRUE(store.Save(kName));
  // The length is given because a plain literal would end at the zero byte. An empty list still
  // writes its head.
  EXPECT_EQ(Read(UserCopy()), std::string("\x18\0", 2));
  EXPECT_EQ(Read(Beside()), beside);
  CStructFile<TEST_RECORD> again;
  ASSERT_TRUE(again.Load(kName));
  // The empty user copy has to win, or the two deleted presets would come back from the program's
  // folder.
  EXPECT_TRUE(again.m_rgItems.empty());

  again.m_rgItems = {Record(5, 6, L"x")};
  ASSERT_TRUE(again.Save(kName));
  EXPECT_EQ(Read(UserCopy()), FileOf(24, {Record(5, 6, L"x")}));
}

TEST_F(StructFileTest, AFailedSaveLeavesTheOldFileAsItWas) {
  CStructFile<TEST_RECORD> store;
  store.m_rgItems = {Record(1, 1), Record(2, 2)};
  ASSERT_TRUE(store.Save(kName));
  const std::string before = Read(UserCopy());
  store.m_rgItems.push_back(Record(3, 3));
  // The whole file would take 2 + 3 * 24 = 74 bytes, so the writes break off at the start, inside
  // the head, and 4 bytes into the second record.
  for (const int64_t after : {0, 1, 30}) {
    SCOPED_TRACE(after);
    CSafeFileWriter::FailAfterBytesForTest(after);
    EXPECT_FALSE(store.Save(kName));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(Read(UserCopy()), before);
  }
  EXPECT_EQ(store.m_rgItems.size(), 3u);
  // The preset file alone; a temporary file left by a failed save would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_root + "/data/Tarnholt Softwares"), fs::directory_iterator()), 1);
}

TEST_F(StructFileTest, WithoutAFolderNothingIsReadOrWritten) {
  // A good file lies beside the program, so a failing Load cannot be put down to having nothing to
  // read.
  Write(Beside(), FileOf(24, {Record(1, 1)}));
  const struct {
    const char* name;
    std::string data;  // XDG_DATA_HOME; empty: neither it nor HOME is set
    const wchar_t* file;
  } kCases[] = {
      {"no data folder", "", kName},
      {"a folder path that does not fit", m_root + "/" + std::string(1100, 'd'), kName},
      {"a name with a folder in it", m_root + "/data", L"../test_mac.set"},
  };
  const char* home = std::getenv("HOME");
  // Copied, because the pointer from getenv may not outlive the unsetenv below.
  const std::string savedHome = home ? home : "";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.data.empty()) {
      unsetenv("XDG_DATA_HOME");
      unsetenv("HOME");
    } else {
      setenv("XDG_DATA_HOME", c.data.c_str(), 1);
    }
    CStructFile<TEST_RECORD> store;
    store.m_rgItems = {Record(7, 7)};
    EXPECT_FALSE(store.CheckFile(c.file));
    EXPECT_FALSE(store.Load(c.file));
    EXPECT_FALSE(store.Save(c.file));
    EXPECT_EQ(store.m_rgItems, std::vector<TEST_RECORD>{Record(7, 7)});
    EXPECT_EQ(store.m_szFile[0], L'\0');
  }
  if (home) setenv("HOME", savedHome.c_str(), 1);
  // Where "../" would have led from the store's folder inside data.
  EXPECT_FALSE(fs::exists(m_root + "/data/test_mac.set"));
}

TEST_F(StructFileTest, FindsTheFrontMostMatchAndSorts) {
  CStructFile<TEST_RECORD> store;
  store.m_rgItems = {Record(3, 1), Record(1, 2), Record(3, 3), Record(2, 4)};
  const TEST_RECORD key = Record(3, 0);
  // Two records have nA 3, and comparing addresses shows that the first is returned. The list is
  // still unsorted here, so the search must not rely on order.
  EXPECT_EQ(store.FindSame(CompareA, &key), &store.m_rgItems[0]);
  const TEST_RECORD none = Record(4, 0);
  EXPECT_EQ(store.FindSame(CompareA, &none), nullptr);
  store.Sort(CompareA);
  std::vector<int32_t> order;
  for (const TEST_RECORD& r : store.m_rgItems) order.push_back(r.nA);
  // Only nA is compared, which leaves the order of the two equal records open.
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 3}));
}

}  // namespace
