#include "StandIns.h"

#include <limits>

CPhotoCache g_PhotoDB;

void CPhotoCache::AddImportance(const wchar_t* path, int n) {
  if (!path) return;
  unsigned int& count = m_Importance[path];
  const long long sum = (long long)count + n;
  if (sum >= 0 && sum <= (long long)std::numeric_limits<unsigned int>::max()) count = (unsigned int)sum;
}

unsigned int CPhotoCache::GetImportance(const wchar_t* path) const {
  const auto it = m_Importance.find(path);
  return it == m_Importance.end() ? 0 : it->second;
}
