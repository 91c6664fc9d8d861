#include "SEditView.h"

#include <algorithm>

#include "Application.h"
#include "BVDoc.h"
#include "Resample.h"
#include "SEditPage.h"

void CSEditView::MoveSprite(const Rect& rect) {
  const bool resized = rect.width != m_rectInParent.width || rect.height != m_rectInParent.height;
  CMessageSprite::MoveSprite(rect);
  if (resized) UpdateView();
}

void CSEditView::Free(bool bFlag) {
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_BmpView.Free();
  }
  CMessageSprite::Free(bFlag);
}

void CSEditView::OnChar(KeyEvent& event) {
  if (m_pObject) m_pObject->OnChar(static_cast<unsigned short>(event.GetKeyCode()), true, event);
}

void CSEditView::UpdateView() {
  CTarnholtImage8 fitted;
  CTarnholtImage16 flat;
  CTarnholtImage8 flat8;
  const int w = m_rectInParent.width - 10, h = m_rectInParent.height - 10;
  if (m_pDoc && w > 0 && h > 0 && m_pDoc->GetFlatImage(&flat, true, CPixel16(0, 0, 0, 65535)) &&
      flat.To8Bit(&flat8, 1)) {
    const int sw = int(flat8.m_nWidth), sh = int(flat8.m_nHeight);
    const double scale = std::min({1.0, double(w) / sw, double(h) / sh});
    const int fw = std::max(1, int(sw * scale)), fh = std::max(1, int(sh * scale));
    if (!fitted.Create(uint32_t(fw), uint32_t(fh)) || !FastThumbShrink(&flat8, &fitted, fw, fh, 0, 0, sw, sh)) {
      fitted.Free();
    }
  }
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_BmpView.Swap(fitted);
  }
  SetRedrawFlag();
}

bool CSEditView::RenderBaseLayer(unsigned int tick) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return CMessageSprite::RenderBaseLayer(tick);
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, g_App.m_Skin.m_Palette[3]);
  // Composed for the view's size before a resize shows nothing until composed again.
  const CTarnholtImage8& view = m_BmpView;
  if (view.m_pBuffer && view.m_nWidth <= m_BmpBase.m_nWidth && view.m_nHeight <= m_BmpBase.m_nHeight) {
    const uint32_t x0 = (m_BmpBase.m_nWidth - view.m_nWidth) / 2, y0 = (m_BmpBase.m_nHeight - view.m_nHeight) / 2;
    for (uint32_t y = 0; y < view.m_nHeight; ++y) {
      std::copy_n(view.GetBuffer(0, y), view.m_nWidth, m_BmpBase.GetBuffer(x0, y0 + y));
    }
  }
  UpdateRectangle(Rect(), true);
  return true;
}

void CSEditView::OnSave() {
  if (m_pPage && EditPageHooks().SaveDocument && EditPageHooks().SaveDocument(m_pPage)) m_pPage->MarkSaved();
}
