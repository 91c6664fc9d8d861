// Elevara: the Windows command line's reader on strings, the block writer, the copy with its
// refusals on a scheme folder of the test's own, and the built program started as a process
// on the shipped scheme folder beside it.
#include "Elevara.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SafeFile.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// A scheme file of one record whose n bytes make the file n + 10 bytes long.
Bytes OneRecordScheme(uint32_t n) {
  Bytes r(10 + n);
  // The length counts what follows its own 4 bytes: 2 for the kind, 4 for n and the n data bytes.
  // With n = 3 it holds 9, and the file is 13 bytes long.
  const uint32_t L = 6 + n;
  const uint16_t kind = 2;
  std::memcpy(r.data(), &L, 4);
  std::memcpy(r.data() + 4, &kind, 2);
  std::memcpy(r.data() + 6, &n, 4);
  // The data runs 5, 18, 31 and wraps at 256, so neighbouring bytes differ and a copy shifted by
  // one byte does not compare equal.
  for (uint32_t i = 0; i < n; ++i) r[10 + i] = uint8_t(i * 13 + 5);
  return r;
}

// An existing file is truncated. The temporary stream closes at the end of the statement, so the
// bytes can be read back as soon as this returns.
void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as no bytes, so a test that expects an empty file must also
// ask whether it exists.
Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A missing opening quote on the first path or closing quote on the second is tolerated. A line
// with just one path is refused, though its source has been filled in by then.
TEST(ElevaraCommandLine, TwoQuotedPathsAndTheReadersEdges) {
  const struct {
    const char* line;
    bool ok;
    const char* source;
    const char* destination;
  } kCases[] = {
      {"\"C:\\Users\\a\\Portrait.bvscm\" \"C:\\Velmora\\Schemes\\Portrait.bvscm\"", true, "C:\\Users\\a\\Portrait.bvscm",
       "C:\\Velmora\\Schemes\\Portrait.bvscm"},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"\"C:\\a.bvscm", false, "C:\\a.bvscm", ""},
      {"C:\\a.bvscm\" \"D:\\b.bvscm\"", true, "C:\\a.bvscm", "D:\\b.bvscm"},
      {"\"C:\\a.bvscm\" \"D:\\b.bvscm", true, "C:\\a.bvscm", "D:\\b.bvscm"},
      {"\"C:\\a.bvscm\"", false, "C:\\a.bvscm", ""},
      {"\"C:\\a.bvscm\"   \"\"D:\\b.bvscm\"", true, "C:\\a.bvscm", "D:\\b.bvscm"},
      {"\"\"\"", false, "", ""},
  };
  for (const auto& c : kCases) {
    // Both strings start with old text, so the empty lines pass only if the parser clears the
    // source even when it refuses.
    std::string source = "stale", destination = "stale";
    EXPECT_EQ(elevara::ParseCommandLine(c.line, source, destination), c.ok) << c.line;
    EXPECT_EQ(source, c.source) << c.line;
    if (c.ok) {
      EXPECT_EQ(destination, c.destination) << c.line;
    }
  }
  std::string argument;
  EXPECT_EQ(elevara::ReadArgument(nullptr, argument), nullptr);
}

TEST(ElevaraBlocks, TenThousandBytesGoInBlocksOf4096AndARefusalStops) {
  const Bytes bytes(10000, 7);
  std::vector<size_t> blocks;
  Bytes written;
  EXPECT_TRUE(elevara::WriteInBlocks(bytes, [&](const uint8_t* p, size_t n) {
    blocks.push_back(n);
    written.insert(written.end(), p, p + n);
    return true;
  }));
  // 10000 = 2 x 4096 + 1808, so the last block is a short one.
  EXPECT_EQ(blocks, (std::vector<size_t>{4096, 4096, 1808}));
  EXPECT_EQ(written, bytes);
  blocks.clear();
  // The sink accepts the first block and turns down the second. The third must then not be
  // offered, which the count of 2 shows.
  EXPECT_FALSE(elevara::WriteInBlocks(bytes, [&](const uint8_t*, size_t n) {
    blocks.push_back(n);
    return blocks.size() < 2;
  }));
  EXPECT_EQ(blocks.size(), 2u);
}

// Gives a test its own temporary root: Schemes stands in for the program's scheme folder and user
// holds the sources. Install passes that folder along and keeps the refusal's text in m_problem.
class ElevaraCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/velmora-elevara-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The folder as the system names it, links resolved, as the program finds its own.
    m_root = fs::canonical(tmpl).string();
    m_schemes = m_root + "/Schemes";
    fs::create_directories(m_schemes);
    fs::create_directories(m_root + "/user");
  }
  void TearDown() override {
    // The failure point is set through a static call and would outlast the test, so it is reset
    // before the next one writes.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(m_root);
  }
  bool Install(const std::string& source, const std::string& destination) {
    m_problem.clear();
    return elevara::InstallScheme(source, destination, m_schemes, m_problem);
  }
  std::string m_root, m_schemes, m_problem;
};

TEST_F(ElevaraCopyTest, ASchemeIsCopiedWholeOverTheOldOne) {
  const std::string source = m_root + "/user/Portrait.bvscm", destination = m_schemes + "/Portrait.bvscm";
  Write(source, OneRecordScheme(9990));
  Write(destination, OneRecordScheme(3));
  EXPECT_TRUE(Install(source, destination)) << m_problem;
  EXPECT_EQ(Read(destination), OneRecordScheme(9990));
  EXPECT_EQ(Read(destination).size(), 10000u);

  // An empty source is a valid scheme. The destination must end up present and empty, not removed.
  Write(source, {});
  EXPECT_TRUE(Install(source, destination)) << m_problem;
  EXPECT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);
}

// Whatever the rules refuse leaves the destination as it was.
TEST_F(ElevaraCopyTest, RefusedSourcesAndDestinationsLeaveTheDestinationAlone) {
  const std::string good = m_root + "/user/good.bvscm", old = m_schemes + "/Portrait.bvscm";
  Write(good, OneRecordScheme(20));
  // The length field claims 0xFFFFFFFF bytes where 2 follow.
  Write(m_root + "/user/garbled.bvscm", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
  // The length still says 26, but 25 bytes follow it.
  Bytes cut = OneRecordScheme(20);
  cut.pop_back();
  Write(m_root + "/user/cut.bvscm", cut);
  // One byte over the limit is enough.
  std::ofstream(m_root + "/user/huge.bvscm").close();
  fs::resize_file(m_root + "/user/huge.bvscm", elevara::kMaxSourceBytes + 1);
  // The link leads to a good scheme, so the refusal must come from the link itself and not from
  // the content.
  fs::create_symlink(good, m_root + "/user/link.bvscm");
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo((m_root + "/user/pipe.bvscm").c_str(), 0600), 0);
  fs::create_directories(m_root + "/Other");
  fs::create_directories(m_schemes + "/Sub");
  fs::create_symlink(m_root + "/Other", m_schemes + "/Linked");
  // Writing through this link would create Other/x.bvscm, which is looked for after the loop.
  fs::create_symlink(m_root + "/Other/x.bvscm", m_schemes + "/dangling.bvscm");
  // The rows first pair a bad source with a good destination, then the good source with a bad
  // destination. The path through ".." names the right file and is refused all the same.
  const struct {
    std::string source, destination;
  } kCases[] = {
      {m_root + "/user/garbled.bvscm", old},
      {m_root + "/user/cut.bvscm", old},
      {m_root + "/user/huge.bvscm", old},
      {m_root + "/user/link.bvscm", old},
      {m_root + "/user/pipe.bvscm", old},
      {m_root + "/user", old},
      {m_root + "/user/missing.bvscm", old},
      {"", old},
      {good, m_root + "/Other/Portrait.bvscm"},
      {good, m_schemes + "/../Schemes/Portrait.bvscm"},
      {good, m_schemes + "/Portrait.txt"},
      {good, m_schemes + "/.bvscm"},
      {good, m_schemes + "/Sub/Portrait.bvscm"},
      {good, m_schemes + "/Linked/Portrait.bvscm"},
      {good, m_schemes + "/dangling.bvscm"},
      {good, m_schemes + "/" + std::string(1100, 'p') + ".bvscm"},
      {good, ""},
  };
  for (const auto& c : kCases) {
    // The old scheme is written anew for each row, so damage done by one row cannot show up as the
    // failure of another.
    Write(old, OneRecordScheme(3));
    EXPECT_FALSE(Install(c.source, c.destination)) << c.source << " -> " << c.destination;
    EXPECT_FALSE(m_problem.empty()) << c.source << " -> " << c.destination;
    EXPECT_EQ(Read(old), OneRecordScheme(3)) << c.source << " -> " << c.destination;
  }
  EXPECT_FALSE(fs::exists(m_root + "/Other/Portrait.bvscm"));
  EXPECT_FALSE(fs::exists(m_root + "/Other/x.bvscm"));
  EXPECT_TRUE(fs::is_empty(m_schemes + "/Sub"));

  // A scheme folder reached through a link is no scheme folder.
  fs::create_symlink(m_schemes, m_root + "/SchemesLink");
  std::string problem;
  // Folder and destination go through the same link, so their paths agree and the link alone is
  // the reason to refuse. Install cannot be used here because it passes m_schemes.
  EXPECT_FALSE(elevara::InstallScheme(good, m_root + "/SchemesLink/Portrait.bvscm", m_root + "/SchemesLink", problem));
  EXPECT_EQ(Read(old), OneRecordScheme(3));
}

TEST_F(ElevaraCopyTest, AFailedWriteKeepsTheOldDestination) {
  const std::string source = m_root + "/user/Portrait.bvscm", destination = m_schemes + "/Portrait.bvscm";
  Write(source, OneRecordScheme(9990));
  Write(destination, OneRecordScheme(3));
  // 5000 lies inside the second 4096-byte block of the 10000-byte file, so the write breaks off
  // with part of the data already out.
  CSafeFileWriter::FailAfterBytesForTest(5000);
  EXPECT_FALSE(Install(source, destination));
  EXPECT_EQ(Read(destination), OneRecordScheme(3));
  // One entry in the folder means that no partly written file stays beside the old scheme.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_schemes), fs::directory_iterator()), 1);
}

// The built program beside the shipped schemes: exit 0 after a copy, else 1 and the message.
TEST(ElevaraProgram, ExitsZeroOnlyAfterACopy) {
  const std::string program = ProgramDir() + "/elevara";
  const std::string schemes = fs::canonical(ProgramDir() + "/Schemes").string();
  char tmpl[] = "/tmp/velmora-elevara-run-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string source = std::string(tmpl) + "/Portrait.bvscm";
  // The shipped folder is shared, so the process id keeps test runs that overlap from using the
  // same file name.
  const std::string destination = schemes + "/velmora-elevara-test-" + std::to_string(getpid()) + ".bvscm";
  Write(source, OneRecordScheme(100));
  // Starts the program with stderr sent to a file and returns its exit code, or -1 if it did not
  // exit normally. The codes 126 and 127 mark a failed redirection or start, so neither passes for
  // the program's own 0 or 1.
  const auto run = [&](std::vector<std::string> args, std::string& err) {
    const std::string errFile = std::string(tmpl) + "/err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // This runs in the child, so the test's own stderr stays as it is. _exit leaves without
      // running the exit handlers and buffers inherited from the test.
      if (!freopen(errFile.c_str(), "w", stderr)) _exit(126);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    // The error file is complete only once the child has ended, so the wait comes before the read.
    waitpid(pid, &status, 0);
    std::ifstream in(errFile);
    err.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string err;
  EXPECT_EQ(run({source, destination}, err), 0) << err;
  EXPECT_EQ(Read(destination), OneRecordScheme(100));
  EXPECT_EQ(err, "");
  // Without this removal the check after the refused runs would find the file of the successful
  // one.
  fs::remove(destination);
  const std::vector<std::vector<std::string>> kRefused = {
      {}, {source}, {source, std::string(tmpl) + "/elsewhere.bvscm"}, {source + ".missing", destination}};
  for (const auto& args : kRefused) {
    EXPECT_EQ(run(args, err), 1) << args.size();
    // rfind from position 0 matches at the start or not at all, so further detail may follow the
    // fixed text.
    EXPECT_EQ(err.rfind(std::string(elevara::kFailureCaption) + ": " + elevara::kFailureText, 0), 0u) << err;
  }
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(std::string(tmpl) + "/elsewhere.bvscm"));
  fs::remove_all(tmpl);
}

}  // namespace
