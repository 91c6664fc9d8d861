#pragma once
// Stand-ins for parts of the program that are not built yet, each as small as the main window
// needs it to be. Each goes when its real part lands:
// - CPhotoCache and g_PhotoDB: the photo database; only the view counts, in memory.
#include <map>
#include <string>

class CPhotoCache {
 public:
  // Adds n to the file's view count, stopping at the 32-bit limit.
  void AddImportance(const wchar_t* path, int n);
  unsigned int GetImportance(const wchar_t* path) const;

 private:
  std::map<std::wstring, unsigned int> m_Importance;
};
extern CPhotoCache g_PhotoDB;
