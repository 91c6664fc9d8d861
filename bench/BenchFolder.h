#pragma once
// A folder of the run's own for a benchmark's files, so that nothing stays behind.
#include <cstdlib>
#include <filesystem>
#include <string>

// A folder of the run's own under the system's temporary folder, removed with the object. A
// function-local static one is removed at exit, after everything made later has gone.
class CBenchFolder {
 public:
  CBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_folder = pattern;
  }
  ~CBenchFolder() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }
  CBenchFolder(const CBenchFolder&) = delete;
  CBenchFolder& operator=(const CBenchFolder&) = delete;
  bool Ready() const { return !m_folder.empty(); }
  const std::string& Root() const { return m_folder; }
  // Points the program's per-user data, settings and cache folders (XDG_*_HOME) in here.
  void HoldProgramData() const {
    if (!Ready()) return;
    setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
  }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

 private:
  std::string m_folder;
};
