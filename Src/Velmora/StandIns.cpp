#include "StandIns.h"

#include <algorithm>
#include <limits>

#include "Application.h"

CPhotoCache g_PhotoDB;

bool CStandInPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  const CTarnholtImage8* const res = frame ? frame->GetResFrame() : nullptr;
  const CPixel8 page = res && res->m_pBuffer ? res->GetPixelSafe(5, 5) : CPixel8(0, 0, 0, 255);
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, page);
  UpdateRectangle(Rect(), true);
  return true;
}

bool CSAlbumPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes->nMsg == SPM_ALBUM_DIR_CHANGED) {
    ++m_nDirChanges;
    return true;
  }
  if (pMes->nMsg == SPM_ALBUM_VOLUMES_CHANGED) {
    ++m_nVolumeChanges;
    return true;
  }
  return CStandInPage::ProcessMessage(pMes);
}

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
