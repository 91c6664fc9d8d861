#pragma once
// Saves that write a file in several steps, such as its image and then its metadata, each of
// which would otherwise replace the user's file on its own. Every writer of a user's file goes
// through here.
#include <functional>
#include <string>

// A private work file named with the target's extension, in the program's temporary folder.
// The steps write into Path(); Replace copies the finished file over the target whole
// (CImageCodec::CopyFile), so a failed step leaves the target as it was. The work file is
// removed with the object. Steps that run on another thread keep the object until they end.
class CWorkFile {
 public:
  CWorkFile() = default;
  ~CWorkFile() { Discard(); }
  CWorkFile(const CWorkFile&) = delete;
  CWorkFile& operator=(const CWorkFile&) = delete;

  // Makes a new, empty work file for target, discarding an earlier one. False when none can
  // be made or target is empty.
  bool Create(const wchar_t* target);
  const wchar_t* Path() const { return m_path.c_str(); }
  const wchar_t* Target() const { return m_target.c_str(); }
  bool IsOpen() const { return !m_path.empty(); }
  // Copies the work file over the target; false keeps the target as it was. The work file is
  // discarded either way.
  bool Replace();
  void Discard();

 private:
  std::wstring m_target;
  std::wstring m_path;
};

// The whole round in one call: Create, steps(work path), Replace.
bool WriteThroughWorkFile(const wchar_t* target, const std::function<bool(const wchar_t* work)>& steps);
