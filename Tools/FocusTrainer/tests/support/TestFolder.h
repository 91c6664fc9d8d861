/*
 * Gives a test a place to write files and a way to compare them whole; Path and Wide name the same
 * file for narrow and wide interfaces.
 */
#pragma once
// A private temporary folder for one test, removed with the object, and the bytes of a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WideString.h"

class CTestFolder {
 public:
  // The process id keeps test programs that run side by side apart. Objects within one process
  // share the folder, so use one at a time.
  CTestFolder() : m_path(std::filesystem::path(testing::TempDir()) / ("velmora_focus_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(m_path);
  }
  ~CTestFolder() { std::filesystem::remove_all(m_path); }
  // A copy's destructor would remove the folder under the other object.
  CTestFolder(const CTestFolder&) = delete;
  CTestFolder& operator=(const CTestFolder&) = delete;

  std::filesystem::path Path(const std::string& name) const { return m_path / name; }
  std::wstring Wide(const std::string& name) const { return Utf8ToWide(Path(name).string().c_str()); }

 private:
  std::filesystem::path m_path;
};

// A file that cannot be opened gives an empty vector.
inline std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
