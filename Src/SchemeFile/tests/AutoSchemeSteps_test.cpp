/*
 * Puts scheme files together byte by byte in a fresh temporary folder and checks what the reader
 * and writer make of them. Record and Pattern build the bytes, and the fixture's Write and Read
 * move them to and from disk without the scheme code, so a mistake shared by loading and saving
 * still shows. The failed-write test uses a static switch in CSafeFileWriter, which has to be off
 * again before the next test.
 */
#include "AutoSchemeSteps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SafeFile.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// One file record as the format has it, with L and n given apart so that damage can be made.
Bytes Record(uint32_t L, uint16_t kind, uint32_t n, const Bytes& body) {
  // The fields are copied one by one because a struct of them would be padded to 12 bytes; the
  // file has 4 + 2 + 4 = 10. L does not count itself, so a sound record takes L + 4 bytes.
  Bytes r(10);
  std::memcpy(r.data(), &L, 4);
  std::memcpy(r.data() + 4, &kind, 2);
  std::memcpy(r.data() + 6, &n, 4);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}
// The sound form: a body of 1 byte gives L = 7 and n = 1, 11 bytes in the file.
Bytes Record(uint16_t kind, const Bytes& body) { return Record(uint32_t(6 + body.size()), kind, uint32_t(body.size()), body); }

// As 7 is odd, the bytes repeat only after 256 of them, so a shifted or partly copied body does
// not compare equal. The seed tells bodies of the same length apart.
Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + size_t(seed));
  return b;
}

// The left side is taken by value so that temporaries can be chained into one file image.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Goes through Bytes(), so inline and heap steps are compared in the same way.
Bytes StepBytes(const AUTO_STEP& step) { return Bytes(step.Bytes(), step.Bytes() + step.m_nLength); }

class SchemeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X letters, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/velmora-schemes-XXXXXX";
    m_root = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The limit is static and outlives the test. A test stopped early by a failed ASSERT would
    // otherwise leave later writes failing.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(m_root);
  }
  std::wstring Path(const std::string& name) const { return Utf8ToWide(m_root + "/" + name); }
  void Write(const std::string& name, const Bytes& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // a test loads the file.
    std::ofstream(m_root + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                std::streamsize(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(m_root + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string m_root;
};

// The writer's records read back byte for byte, on both sides of the inline limit.
TEST_F(SchemeFileTest, WrittenStepsLoadByteForByte) {
  CAutoSchemeSteps written;
  // The lengths sit on the edges: no bytes, the last inline length, the first heap length and
  // MAX_LENGTH.
  const struct {
    uint16_t kind;
    uint32_t n;
  } steps[] = {{2, 0}, {38, 1023}, {27, 1024}, {20, 65530}};
  // The pattern is a temporary that dies with this statement; the step can outlive it because Make
  // copies the bytes.
  for (const auto& s : steps) written.m_rgSteps.push_back(AUTO_STEP::Make(s.kind, Pattern(s.n, s.kind).data(), s.n));
  ASSERT_TRUE(WriteSchemeFile(Path("a.bvscm").c_str(), written));

  CAutoSchemeSteps loaded;
  ASSERT_TRUE(loaded.Load(Path("a.bvscm").c_str()));
  ASSERT_EQ(loaded.m_rgSteps.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    const AUTO_STEP& step = *loaded.m_rgSteps[i];
    EXPECT_EQ(step.m_nKind, steps[i].kind);
    EXPECT_EQ(StepBytes(step), Pattern(steps[i].n, steps[i].kind));
    EXPECT_EQ(step.m_pHeap != nullptr, steps[i].n >= 1024) << steps[i].n;
  }
  // A step without bytes is a record of L = 6 and n = 0.
  const Bytes file = Read("a.bvscm");
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), Record(2, {}));
}

// Load appends to the steps already there, while the name is that of the last file loaded.
TEST_F(SchemeFileTest, TwoFilesLoadIntoOneListInOrder) {
  Write("one.bvscm", Record(2, {}) + Record(13, {1}));
  Write("two.bvscm", Record(27, Pattern(8, 0)));
  CAutoSchemeSteps steps;
  ASSERT_TRUE(steps.Load(Path("one.bvscm").c_str()));
  ASSERT_TRUE(steps.Load(Path("two.bvscm").c_str()));
  std::vector<int> kinds;
  for (const AUTO_STEP_PTR& s : steps.m_rgSteps) kinds.push_back(s->m_nKind);
  EXPECT_EQ(kinds, (std::vector<int>{2, 13, 27}));
  EXPECT_STREQ(steps.m_szName, L"two");
}

TEST_F(SchemeFileTest, LoadSetsNamePathAndFlag) {
  // The dot in the folder name checks that the extension is looked for in the file name and not in
  // the whole path.
  fs::create_directories(m_root + "/some.folder");
  Write("some.folder/Portrait.bvscm", Record(3, {}));
  CAutoSchemeSteps steps;
  steps.m_bFolder = true;
  const std::wstring path = Path("some.folder/Portrait.bvscm");
  ASSERT_TRUE(steps.Load(path.c_str()));
  EXPECT_STREQ(steps.m_szName, L"Portrait");
  EXPECT_EQ(std::wstring(steps.m_szPath), path);
  EXPECT_FALSE(steps.m_bFolder);
}

TEST_F(SchemeFileTest, AMissingFileOrOverlongPathChangesNothing) {
  CAutoSchemeSteps steps;
  steps.m_rgSteps.push_back(AUTO_STEP::Make(2, nullptr, 0));
  std::wcscpy(steps.m_szName, L"kept");
  EXPECT_FALSE(steps.Load(Path("none.bvscm").c_str()));
  // 1100 letters do not fit the 1024 characters of m_szPath.
  const std::wstring overlong = Path(std::string(1100, 'x'));
  EXPECT_FALSE(steps.Load(overlong.c_str()));
  EXPECT_EQ(steps.m_rgSteps.size(), 1u);
  EXPECT_STREQ(steps.m_szName, L"kept");
}

// Damage ends the reading at the record it hits; what came before stays.
TEST_F(SchemeFileTest, DamagedFilesGiveTheStepsBeforeTheDamage) {
  // These two records take 10 + 11 = 21 bytes, so damage placed after them is reported at byte 21,
  // and damage after the first alone at byte 10.
  const Bytes good = Record(2, {}) + Record(13, {1});
  const Bytes sharpen = Record(25, Pattern(304, 1));
  Bytes wideSize = Pattern(304, 2);
  wideSize[0] = wideSize[1] = 0xFF;  // a record size of 65535
  // L still promises 14 bytes after the length word, but 13 are left.
  Bytes cut = Record(27, Pattern(8, 0));
  cut.pop_back();
  // L decides where the next record starts. With L = 10 and n = 1 the step gets one byte, the
  // other three are skipped and reading goes on. With L = 8 there is room for 2 bytes, so n = 3 is
  // damage. A nested-scheme step is reported too, yet the records after it are still read.
  const struct {
    const char* name;
    Bytes file;
    std::vector<int> kinds;
    const char* problem;  // what the reader reports it left out; empty for a file read whole
  } cases[] = {
      {"empty file", {}, {}, ""},
      {"last record cut", good + cut, {2, 13}, "a record cut short at byte 21"},
      {"length word cut", good + Bytes{6, 0}, {2, 13}, "a record length cut short at byte 21"},
      {"L = 65537 first", Record(65537, 2, 0, Pattern(65531, 0)) + good, {}, "a record length out of range at byte 0"},
      {"L below 6", Record(2, {}) + Record(5, 3, 0, {}) + good, {2}, "a record length out of range at byte 10"},
      {"n beyond L - 6", Record(2, {}) + Record(8, 13, 3, {1, 2}) + good, {2}, "a step longer than its record at byte 10"},
      {"n below L - 6", Record(10, 13, 1, {1, 2, 3, 4}) + good, {13, 2, 13}, ""},
      {"L = 65536 holds 65530 bytes", Record(20, Pattern(65530, 3)) + good, {20, 2, 13}, ""},
      {"kind 36 dropped", Record(36, Pattern(16, 0)) + good, {2, 13}, "a nested-scheme step left out at byte 0"},
      {"short sharpen step kept for the runner", Record(25, Pattern(10, 0)) + sharpen, {25, 25}, ""},
      {"sharpen size 65535 kept for the runner", Record(25, wideSize) + good, {25, 2, 13}, ""},
  };
  for (const auto& c : cases) {
    Write("d.bvscm", c.file);
    CAutoSchemeSteps steps;
    // The old text must be replaced even when there is nothing to report.
    std::string problem = "stale";
    ASSERT_TRUE(steps.Load(Path("d.bvscm").c_str(), &problem)) << c.name;
    std::vector<int> kinds;
    for (const AUTO_STEP_PTR& s : steps.m_rgSteps) kinds.push_back(s->m_nKind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

// Only regular files are read: a FIFO or a folder in a scheme's place is refused at once,
// without waiting for a writer.
TEST_F(SchemeFileTest, OnlyRegularFilesLoad) {
  ASSERT_EQ(mkfifo((m_root + "/pipe.bvscm").c_str(), 0600), 0);
  fs::create_directory(m_root + "/folder.bvscm");
  for (const char* name : {"pipe.bvscm", "folder.bvscm"}) {
    CAutoSchemeSteps steps;
    std::string problem;
    EXPECT_FALSE(steps.Load(Path(name).c_str(), &problem)) << name;
    EXPECT_EQ(problem, "it is not a regular file") << name;
    EXPECT_STREQ(steps.m_szPath, L"") << name;
  }
  CAutoSchemeSteps steps;
  std::string problem;
  EXPECT_FALSE(steps.Load(Path("none.bvscm").c_str(), &problem));
  EXPECT_EQ(problem, "it cannot be opened");
}

TEST_F(SchemeFileTest, TheWriterRefusesNestedSchemesAndKeepsTheOldFileOnFailure) {
  Write("keep.bvscm", Record(2, {}));
  CAutoSchemeSteps steps;
  // A valid step comes before the nested one, so the old file must survive whether the writer
  // refuses at once or halfway.
  steps.m_rgSteps.push_back(AUTO_STEP::Make(13, Bytes{1}.data(), 1));
  steps.m_rgSteps.push_back(AUTO_STEP::Make(CAutoSchemeSteps::KIND_NESTED, Pattern(8, 0).data(), 8));
  EXPECT_FALSE(WriteSchemeFile(Path("keep.bvscm").c_str(), steps));
  EXPECT_EQ(Read("keep.bvscm"), Record(2, {}));

  steps.m_rgSteps.pop_back();
  steps.m_rgSteps.push_back(AUTO_STEP::Make(27, Pattern(2000, 0).data(), 2000));
  // The new file needs 11 + 2010 = 2021 bytes, so the write breaks off inside the second record.
  CSafeFileWriter::FailAfterBytesForTest(1000);
  EXPECT_FALSE(WriteSchemeFile(Path("keep.bvscm").c_str(), steps));
  EXPECT_EQ(Read("keep.bvscm"), Record(2, {}));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_TRUE(WriteSchemeFile(Path("keep.bvscm").c_str(), steps));
  EXPECT_EQ(Read("keep.bvscm"), Record(13, {1}) + Record(27, Pattern(2000, 0)));
}

TEST(AutoStep, ATooLongStepIsNotMade) {
  // 65531 is one byte above MAX_LENGTH. A null source is refused when n is not 0, though a step
  // without bytes may be made from null.
  EXPECT_FALSE(AUTO_STEP::Make(2, Pattern(65531, 0).data(), 65531));
  EXPECT_FALSE(AUTO_STEP::Make(2, nullptr, 4));
}
}  // namespace
