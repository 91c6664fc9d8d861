// The Linux behaviour of the platform services: where the folders are and how a file is opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/WindowsTestSupport.h"

using namespace win;

class PlatformServicesTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    WindowsPlatformTest::SetUp();
    // Default hooks go in after the base set-up, so that hooks in place by then do not answer for
    // the Linux code under test.
    PlatformHooks() = CPlatformHooks();
  }
};

TEST_F(PlatformServicesTest, FoldersComeFromTheEnvironment) {
  EXPECT_EQ(AppDataFolder(), m_root + "/data");
  EXPECT_TRUE(fs::is_directory(m_root + "/data"));
  EXPECT_EQ(MachineHiveFile(), m_root + "/etc/Velmora/HKEY_LOCAL_MACHINE.hive");
  // /proc/self/exe is a link to the running program; resolving it gives the real path to compare
  // with.
  EXPECT_EQ(ModuleFileName(), fs::canonical("/proc/self/exe").string());
}

// A stand-in xdg-open on the PATH writes the arguments it was given, one a line.
TEST_F(PlatformServicesTest, ShellOpenHandsThePathOverAsOneArgument) {
  const std::string bin = m_root + "/bin", log = m_root + "/args.txt";
  fs::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << log << "; done\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  const char* oldPath = getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  // A shell would split this name at its spaces, end the command at the semicolon and expand
  // $HOME. The log's first line equals the whole path if it travelled as a single argument.
  const std::string manual = m_root + "/My Manual; rm -rf $HOME.pdf";
  std::ofstream(manual) << "%PDF";

  EXPECT_EQ(ShellOpen(manual), kShellOpenOk);
  std::string line;
  // The script may still be running when ShellOpen returns, so the log is polled, 500 times 10 ms
  // or about 5 seconds at most.
  for (int i = 0; i < 500 && line.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::getline(in, line);
  }
  EXPECT_EQ(line, manual);
  EXPECT_EQ(ShellOpen(m_root + "/missing.pdf"), kShellFileNotFound);
  // With no xdg-open to be found, a file that does exist gives a different error from a missing
  // one.
  setenv("PATH", (m_root + "/nowhere").c_str(), 1);
  EXPECT_EQ(ShellOpen(manual), kShellNoAssociation);
  setenv("PATH", savedPath.c_str(), 1);
}

// Only web addresses reach the browser: a peer's text must not name a program or a local file.
TEST_F(PlatformServicesTest, OnlyAWebAddressIsOpenedInTheBrowser) {
  std::vector<std::string> opened;
  PlatformHooks().OpenBrowser = [&](const std::string& address) {
    opened.push_back(address);
    return kShellOpenOk;
  };
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"https://velmora.test/news?id=1", true}, {"HTTP://velmora.test", true},
      {"https://", false},                      {"http:/velmora.test", false},
      {"file:///etc/passwd", false},            {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},                {"https://a.test/\nrm -rf ~", false},
      {"", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    EXPECT_EQ(OpenBrowser(c.address), c.web ? kShellOpenOk : kShellFileNotFound) << c.address;
    // The result alone is not enough: a refused address must never have reached the hook.
    EXPECT_EQ(opened.size(), c.web ? 1u : 0u) << c.address;
  }
}
