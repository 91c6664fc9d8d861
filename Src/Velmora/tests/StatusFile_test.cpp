// The crash-recovery status file: its bytes, a round trip, and what a damaged file yields.
#include "StatusFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "WideString.h"

namespace fs = std::filesystem;

namespace {
// Two histories with files in a private folder of their own.
class StatusFileTest : public ::testing::Test {
 protected:
  // The sizes matter to the tests below: his1.bvtmp holds two steps in 200 bytes, his2.bvtmp three
  // steps in 300.
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-status-XXXXXX";
    // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
    // string literal.
    m_folder = mkdtemp(tmpl);
    MakeHistory(m_first, "his1.bvtmp", 2);
    MakeHistory(m_second, "his2.bvtmp", 3);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // A history of `steps` steps of 100 bytes each, back to back in its file.
  void MakeHistory(CBVHistory& history, const std::string& name, int steps) {
    const std::string path = m_folder + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size_t(steps) * 100, 'h');
    const std::wstring wide = Utf8ToWide(path);
    // Copies no terminating zero, so the rest of m_szTempFile has to be zero already.
    std::copy(wide.begin(), wide.end(), history.m_szTempFile);
    for (int i = 0; i < steps; ++i) {
      HIS_HEAD step;
      step.szLabel[0] = wchar_t(L'a' + i);
      // Step i covers bytes i * 100 up to (i + 1) * 100, so the last step ends exactly at the end
      // of the file and cutting even one byte damages it.
      step.nOffset = uint32_t(i * 100);
      step.nSize = 100;
      // Only step 0 holds a whole document, so a listing for any later step has to reach back to
      // it.
      step.nType = i == 0 ? HIS_HEAD::kDocument : HIS_HEAD::kLayer;
      step.nLayerID = i;
      // Pointers mean nothing in a file: this one must not be stored. The history frees it.
      step.pParam = new uint8_t[4]();
      history.m_rgSteps.push_back(step);
    }
    // With the last step current there is no redo tail, and Encode lists every step.
    history.m_nCurStep = steps - 1;
  }
  std::vector<uint8_t> Encode() { return EncodeStatusFile({&m_first, &m_second}); }
  std::vector<STATUS_DOCUMENT> Read(const std::vector<uint8_t>& bytes) {
    // fmemopen takes a non-const buffer; mode "rb" never writes to it, which is what makes the
    // const_cast acceptable.
    std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"),
                                               fclose);
    // Not every C library opens a buffer of size 0, so an empty file is played by /dev/null, which
    // ends at the first read.
    if (bytes.empty()) file.reset(fopen("/dev/null", "rb"));
    return ReadStatusFile(file.get(), m_folder);
  }
  // Low byte first and without a bounds check: at + 1 must lie inside bytes. 257 is stored as 01
  // 01.
  static void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
  }
  static void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
  }
  // Offsets of the second document's fields.
  static constexpr size_t kSecondPath = 2 + 2048 + 4 + 2 * 1184;
  // 4422 + 2048 = 6470; the second document's heads follow the four count bytes, from 6474.
  static constexpr size_t kSecondCount = kSecondPath + 2048;

  std::string m_folder;
  CBVHistory m_first, m_second;
};

// Pins the layout byte by byte: a 16-bit document count, then for each document a path of 2048
// bytes, a 32-bit step count and heads of 1184 bytes. A change here makes files already written
// unreadable.
TEST_F(StatusFileTest, TwoDocumentsLieAtTheirOffsets) {
  const std::vector<uint8_t> bytes = Encode();
  // 2 + 2 * 2052 + 5 * 1184 = 10026, the five heads being 2 of the first history and 3 of the
  // second.
  ASSERT_EQ(bytes.size(), 2 + 2 * (2048 + 4) + 5 * 1184u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 0);
  // The path field: UTF-32 little-endian, zero after the text, to the end of its 2048 bytes.
  const std::string first = m_folder + "/his1.bvtmp";
  // Comparing one byte per character is enough because the path is plain ASCII; the three upper
  // bytes of each unit must be zero.
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(bytes[2 + 4 * i], uint8_t(first[i])) << i;
    ASSERT_EQ(bytes[2 + 4 * i + 1] | bytes[2 + 4 * i + 2] | bytes[2 + 4 * i + 3], 0);
  }
  EXPECT_TRUE(std::all_of(bytes.begin() + 2 + 4 * first.size(), bytes.begin() + 2050, [](uint8_t b) { return !b; }));
  EXPECT_EQ(bytes[2050], 2);
  EXPECT_EQ(bytes[2051] | bytes[2052] | bytes[2053], 0);
  // The second step head of the first document: its offset field at 128, its type at 136,
  // and no pointer at 1176.
  const size_t head = 2054 + 1184;
  uint32_t offset = 0;
  // Copied out rather than read through a cast pointer, which could be misaligned; the comparison
  // expects a little-endian machine.
  std::memcpy(&offset, &bytes[head + 128], 4);
  EXPECT_EQ(offset, 100u);
  EXPECT_EQ(bytes[head + 136], HIS_HEAD::kLayer);
  EXPECT_EQ(bytes[head], uint8_t('b'));
  // MakeHistory gave each step a non-null pParam, so zeros here show that the pointer was cleared
  // on encoding.
  EXPECT_TRUE(std::all_of(bytes.begin() + head + 1176, bytes.begin() + head + 1184, [](uint8_t b) { return !b; }));
  // The second document starts right behind the first one's two heads, without padding.
  EXPECT_EQ(bytes[kSecondPath], uint8_t(m_folder[0]));
  EXPECT_EQ(bytes[kSecondCount], 3);
}

TEST_F(StatusFileTest, WrittenFileReadsBackAsTheHistories) {
  const std::string path = m_folder + "/" + kStatusFileName;
  ASSERT_TRUE(WriteStatusFile(path, {&m_first, &m_second}));
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
  const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file.get(), m_folder);
  ASSERT_EQ(documents.size(), 2u);
  for (size_t d = 0; d < 2; ++d) {
    const CBVHistory& history = d ? m_second : m_first;
    EXPECT_EQ(documents[d].strHistoryFile, history.m_szTempFile);
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same s.
    ASSERT_EQ(documents[d].rgSteps.size(), history.m_rgSteps.size());
    for (size_t s = 0; s < history.m_rgSteps.size(); ++s) {
      const HIS_HEAD& read = documents[d].rgSteps[s];
      EXPECT_EQ(read.nOffset, history.m_rgSteps[s].nOffset);
      EXPECT_EQ(read.nLayerID, history.m_rgSteps[s].nLayerID);
      EXPECT_EQ(read.szLabel[0], history.m_rgSteps[s].szLabel[0]);
      EXPECT_EQ(read.pParam, nullptr);
    }
  }
}

// A long history is listed with the steps that rebuild its current step: from the nearest
// whole-document step to the current one, the redo tail left out.
TEST_F(StatusFileTest, EachHistoryListsTheStepsOfItsCurrentState) {
  CBVHistory empty, strokes;
  MakeHistory(strokes, "his3.bvtmp", 1000);
  // A second whole-document step in mid-history, so that the nearest one is not simply step 0.
  strokes.m_rgSteps[400].nType = HIS_HEAD::kDocument;
  struct CASE {
    int nCurrent;
    // Current 700 lists 400 to 700, which is 301 steps. Current 399 lies before the later document
    // step and falls back to step 0, giving 400.
    uint32_t nFirst, nCount;
  } cases[] = {{999, 400, 600}, {700, 400, 301}, {399, 0, 400}, {0, 0, 1}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.nCurrent);
    strokes.m_nCurStep = c.nCurrent;
    // The empty history is skipped and not counted, so strokes comes back at index 1 of two
    // documents.
    const std::vector<uint8_t> bytes = EncodeStatusFile({&empty, &m_first, &strokes});
    EXPECT_EQ(bytes[0], 2);
    const std::vector<STATUS_DOCUMENT> documents = Read(bytes);
    ASSERT_EQ(documents.size(), 2u);
    ASSERT_EQ(documents[1].rgSteps.size(), c.nCount);
    EXPECT_EQ(documents[1].rgSteps.front().nOffset, c.nFirst * 100);
    EXPECT_EQ(documents[1].rgSteps.back().nOffset, uint32_t(c.nCurrent) * 100);
  }
  EXPECT_TRUE(EncodeStatusFile({&empty}).empty());
  EXPECT_TRUE(EncodeStatusFile({}).empty());
}

// The file is its owner's alone, and a write with nothing to list leaves no older file behind.
TEST_F(StatusFileTest, TheFileIsPrivateAndGoesWhenNothingIsLeftToList) {
  const std::string path = m_folder + "/" + kStatusFileName;
  // Under this mask an ordinarily created file would be readable by all, so the owner-only mode
  // must come from the writer itself.
  const mode_t mask = umask(022);
  const bool written = WriteStatusFile(path, {&m_first});
  // Restored before the assertion, which would otherwise leave the changed mask to the rest of the
  // process.
  umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  CBVHistory empty;
  EXPECT_TRUE(WriteStatusFile(path, {&empty}));
  EXPECT_FALSE(fs::exists(path));
}

// Damage inside one document drops that document alone while the layout can still be followed; a
// bad count or a cut ends the reading, keeping the intact documents before it.
TEST_F(StatusFileTest, DamagedFilesOpenOnlyWhatIsIntact) {
  const std::vector<uint8_t> good = Encode();
  const std::string outside = fs::temp_directory_path() / "velmora-outside.bvtmp";
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    size_t documents;
  } cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, 2},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, 0},
      {"count 0", [](std::vector<uint8_t>& b) { PutU16(b, 0, 0); }, 0},
      {"count 257", [](std::vector<uint8_t>& b) { PutU16(b, 0, 257); }, 0},
      {"cut in the count", [](std::vector<uint8_t>& b) { b.resize(1); }, 0},
      {"cut in the first path", [](std::vector<uint8_t>& b) { b.resize(1000); }, 0},
      {"cut in a head of the first", [](std::vector<uint8_t>& b) { b.resize(2054 + 1184 + 10); }, 0},
      {"cut in the second path", [](std::vector<uint8_t>& b) { b.resize(kSecondPath + 4); }, 1},
      {"cut in the last head", [](std::vector<uint8_t>& b) { b.pop_back(); }, 1},
      {"first path unterminated",
       [](std::vector<uint8_t>& b) { std::fill(b.begin() + 2, b.begin() + 2050, uint8_t('a')); }, 1},
      {"step count 0", [](std::vector<uint8_t>& b) { PutU32(b, kSecondCount, 0); }, 1},
      {"step count beyond the file", [](std::vector<uint8_t>& b) { PutU32(b, kSecondCount, 4); }, 1},
      {"step count near 2^32", [](std::vector<uint8_t>& b) { PutU32(b, kSecondCount, 0xFFFFFFF0u); }, 1},
      {"first head past its file",
       [](std::vector<uint8_t>& b) {
         // Adding the step size of 100 gives 0xFFFFFF64, which still fits in 32 bits: the step
         // lies far past the 200-byte file without any wrap-around.
         const uint32_t offset = 0xFFFFFF00u;
         std::memcpy(&b[2054 + 128], &offset, 4);
       },
       1},
      {"second path outside the folder",
       [&](std::vector<uint8_t>& b) {
         // The whole field is cleared first because the copy below brings no terminator.
         std::fill(b.begin() + kSecondPath, b.begin() + kSecondCount, 0);
         const std::wstring wide = Utf8ToWide(outside);
         std::memcpy(&b[kSecondPath], wide.data(), wide.size() * 4);
       },
       1},
      {"second path climbing out",
       [&](std::vector<uint8_t>& b) {
         // The text still begins with m_folder, so comparing prefixes alone would accept it. The
         // extra character copied is the terminator.
         const std::wstring wide = Utf8ToWide(m_folder + "/../his2.bvtmp");
         std::memcpy(&b[kSecondPath], wide.data(), (wide.size() + 1) * 4);
       },
       1},
      // A longer tail an earlier write left behind is never reached.
      {"tail behind the end", [](std::vector<uint8_t>& b) { b.insert(b.end(), 5000, 0xAB); }, 2},
  };
  // Exists and is long enough for the three steps, so its place is the only ground for refusing
  // it.
  std::ofstream(outside, std::ios::binary) << std::string(300, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(Read(bytes).size(), c.documents);
  }
  fs::remove(outside);
}

// The status bytes stay intact throughout; only the second history's file changes, and the first
// must still be returned.
TEST_F(StatusFileTest, OnlyRegularHistoryFilesInTheFolderAreReplayed) {
  const std::vector<uint8_t> bytes = Encode();
  const std::string second = m_folder + "/his2.bvtmp";
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a link in its place",
       [&] {
         // The link leads to a regular file with the right content in the same folder, so it is
         // refused for being a link.
         fs::rename(second, m_folder + "/real.bvtmp");
         fs::create_symlink(m_folder + "/real.bvtmp", second);
       }},
      {"a folder in its place",
       [&] {
         fs::remove(second);
         fs::create_directory(second);
       }},
      {"gone", [&] { fs::remove(second); }},
      {"shorter than its steps", [&] { fs::resize_file(second, 250); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    const std::vector<STATUS_DOCUMENT> documents = Read(bytes);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].strHistoryFile, m_first.m_szTempFile);
    // Puts a regular file of 300 bytes back for the next case. remove_all also takes a folder and
    // removes a link without following it; removing an absent real.bvtmp is no error.
    fs::remove_all(second);
    fs::remove(m_folder + "/real.bvtmp");
    std::ofstream(second, std::ios::binary) << std::string(300, 'h');
  }
  // Another extension is not a history of ours.
  STATUS_DOCUMENT other{Utf8ToWide(m_folder + "/notes.txt"), m_second.m_rgSteps};
  // In the folder and long enough for the steps, which leaves the extension as the reason for the
  // refusal.
  std::ofstream(m_folder + "/notes.txt") << std::string(300, 'x');
  EXPECT_FALSE(IsRecoverableHistory(other, m_folder));
}
}  // namespace
