#pragma once
// Where a test finds its folder's fixtures (tests/data), the program folder with the shipped
// files, and the sources: the build writes them to test_paths.txt beside each test program
// (velmora_tests), so no checkout's path is compiled into a test and another checkout's build
// is served from the compiler cache.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_paths {
struct Paths {
  std::string data, program, source;
};

inline const Paths& Get() {
  static const Paths paths = [] {
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_paths.txt";
    Paths read;
    std::ifstream in(file);
    if (!std::getline(in, read.data) || !std::getline(in, read.program) || !std::getline(in, read.source)) {
      std::fprintf(stderr, "no test paths in %s: a test program runs from its build folder\n", file.c_str());
      std::abort();
    }
    return read;
  }();
  return paths;
}
}  // namespace test_paths

// The folder's tests/data, and a file in it.
inline const std::string& TestDataDir() { return test_paths::Get().data; }
inline std::string TestDataPath(const std::string& name) { return TestDataDir() + "/" + name; }
// The program folder: the program and the files it ships.
inline const std::string& ProgramDir() { return test_paths::Get().program; }
// The top of the checkout the tests were built from.
inline const std::string& SourceDir() { return test_paths::Get().source; }
