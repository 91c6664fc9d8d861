/*
 * Fills an empty page with one colour sampled from the frame around it, and counts two kinds of
 * album message while the base page handles the others.
 */
#include "StandIns.h"

#include <algorithm>

#include "Application.h"

bool CStandInPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  const CTarnholtImage8* const res = frame ? frame->GetResFrame() : nullptr;
  // Without a CSTabFrame as parent, or with its image not loaded, the page is opaque black.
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
