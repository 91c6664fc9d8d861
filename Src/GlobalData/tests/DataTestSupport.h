/*
 * Gives a test its own folder tree and takes it away afterwards. SetUp points the environment at
 * the new root before the test body runs, so paths worked out there land inside it, and collects
 * message texts in m_boxes. A derived fixture that overrides TearDown has to call this one too.
 */
#pragma once
// Every folder root the global data reads (home, data, cache, shared settings) pointed at a
// fresh temporary folder, and the toolkit's message box answered by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/string.h>

#include "GlobalData.h"
#include "SafeFile.h"

namespace fs = std::filesystem;

class DataFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/velmora-data-XXXXXX";
    m_root = mkdtemp(tmpl);
    m_home = m_root + "/home";
    fs::create_directories(m_home);
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (m_root + "/etc:/etc/xdg").c_str(), 1);
    ToolkitMessageBoxHook() = [this](const wxString& text) { m_boxes.push_back(text); };
  }
  void TearDown() override {
    // The hook holds this fixture's address, so it must go before the fixture does.
    ToolkitMessageBoxHook() = nullptr;
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(m_root);
  }
  std::string DataFolder() const { return m_root + "/data/Velmora"; }
  std::string TempFolder() const { return m_root + "/cache/Velmora/tmp"; }
  std::string SharedFolder() const { return m_root + "/etc/Velmora"; }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string m_root, m_home;
  std::vector<wxString> m_boxes;
};
