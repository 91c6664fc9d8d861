#pragma once
// Fixture files, private copies of them and peer tools for the ImageCore tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestPaths.h"
#include "WideString.h"

namespace testfiles {

using Bytes = std::vector<unsigned char>;

inline std::string DataPath(const std::string& name) { return TestDataPath(name); }
inline std::wstring Data(const std::string& name) { return Utf8ToWide(DataPath(name)); }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of our own under the test's temporary folder, removed with the object.
class CTempFile {
 public:
  CTempFile(const std::string& name, const Bytes& bytes)
      : m_path(testing::TempDir() + "velmora_" + std::to_string(getpid()) + "_" + name) {
    std::ofstream out(m_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static CTempFile CopyOf(const std::string& fixture) { return CTempFile(fixture, ReadBytes(DataPath(fixture))); }
  CTempFile(CTempFile&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;
  ~CTempFile() {
    if (!m_path.empty()) std::remove(m_path.c_str());
  }

  const std::string& Path() const { return m_path; }
  std::wstring Wide() const { return Utf8ToWide(m_path); }
  Bytes Read() const { return ReadBytes(m_path); }

 private:
  std::string m_path;
};

// A named pipe under the test's temporary folder, watched for as long as it lives: a reader
// that opens it and waits is freed after a while (its writing end is opened and closed, so the
// reader sees an empty file), and Waited() tells that one did.
class CFifo {
 public:
  explicit CFifo(const std::string& name)
      : m_path(testing::TempDir() + "velmora_" + std::to_string(getpid()) + "_" + name) {
    std::remove(m_path.c_str());
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
    m_watch = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_woken.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_done; })) {
        // Opening the writing end without waiting succeeds only while a reader has it open.
        const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        m_waited = true;
        close(fd);
      }
    });
  }
  CFifo(const CFifo&) = delete;
  CFifo& operator=(const CFifo&) = delete;
  ~CFifo() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_woken.notify_one();
    m_watch.join();
    std::remove(m_path.c_str());
  }

  bool Made() const { return m_made; }
  const std::string& Path() const { return m_path; }
  std::wstring Wide() const { return Utf8ToWide(m_path); }
  bool Waited() const { return m_waited; }

 private:
  std::string m_path;
  bool m_made = false;
  std::mutex m_mutex;  // guards m_done
  std::condition_variable m_woken;
  bool m_done = false;
  std::atomic<bool> m_waited{false};
  std::thread m_watch;
};

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a command, line by line; empty when it could not run.
inline std::vector<std::string> OutputLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return lines;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe)) {
    line += buffer;
    if (line.back() != '\n') continue;
    line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  pclose(pipe);
  return lines;
}

}  // namespace testfiles
