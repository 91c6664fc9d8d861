/*
 * Keeps the rows as child nodes of m_Root and leaves showing them to the tree view it derives
 * from. Adding or clearing rows ends in UpdateTable, or in SetRoot while no root has been set. A
 * row's index is its position among the root's children, and its data is stored in its node.
 */
#include "FlatSimpleList.h"

#include "TarnholtAssert.h"

CFlatSimpleList::~CFlatSimpleList() {
  // The rows go before the tree's table could be drawn again.
  ClearTable();
  m_Root.Free();
}

int CFlatSimpleList::AddItem(const wchar_t* szText, CTarnholtImage8* pIcon) {
  auto* node = new CTreeNode;
  node->m_strName = szText;
  node->m_pIcon = pIcon;
  m_Root.m_rgpChildren.push_back(node);
  if (m_pRoot)
    UpdateTable();
  else
    SetRoot(&m_Root);
  // Rows are only appended, so the new one is last: the third row returns 2.
  return int(m_Root.m_rgpChildren.size()) - 1;
}

void CFlatSimpleList::ResetContents() {
  {
    CSpriteLock lock(this);
    // The table points into the rows: it goes with them.
    m_rgItems.clear();
    m_Root.Free();
    // The render thread slides the selection band by it.
    m_nCurSel = -1;
  }
  if (!m_pRoot) SetRoot(&m_Root);
  UpdateTable();
}

unsigned int CFlatSimpleList::GetItemData(int nRow) const {
  TARNHOLT_ASSERT(nRow >= 0 && nRow < int(m_Root.m_rgpChildren.size()));
  // An index out of range reads as 0, which a caller cannot tell from stored data of 0.
  if (nRow < 0 || nRow >= int(m_Root.m_rgpChildren.size())) return 0;
  return m_Root.m_rgpChildren[size_t(nRow)]->m_nData;
}

void CFlatSimpleList::SetItemData(int nRow, unsigned int nData) {
  TARNHOLT_ASSERT(nRow >= 0 && nRow < int(m_Root.m_rgpChildren.size()));
  if (nRow < 0 || nRow >= int(m_Root.m_rgpChildren.size())) return;
  m_Root.m_rgpChildren[size_t(nRow)]->m_nData = nData;
}

bool CFlatSimpleList::RenderBaseLayer(unsigned int tick) {
  // The tree draws first, so that the border lies over its pixels.
  const bool result = CSTree::RenderBaseLayer(tick);
  if (m_bRedraw && m_BmpBase.m_pBuffer) {
    const uint32_t w = m_BmpBase.m_nWidth, h = m_BmpBase.m_nHeight;
    const CPixel8 border(255, 255, 255, 64);
    for (uint32_t x = 0; x < w; ++x) {
      m_BmpBase.PutPixel(x, 0, border);
      m_BmpBase.PutPixel(x, h - 1, border);
    }
    for (uint32_t y = 0; y < h; ++y) {
      m_BmpBase.PutPixel(0, y, border);
      m_BmpBase.PutPixel(w - 1, y, border);
    }
  }
  return result;
}
