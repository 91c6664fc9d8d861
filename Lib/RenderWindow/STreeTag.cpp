/*
 * Turns the chain of m_pParent links above one node into name bitmaps, fits them to the bar's
 * width and draws them with a brightness that follows the mouse. UpdateTagShow rebuilds the tags
 * when the node or the rectangle changes. Each frame, RenderBaseLayer steps the brightness and
 * then lays out the tags, and the mouse handlers hit-test the places it wrote. Those handlers
 * share the hovered and pressed indexes with the frame under the sprite lock. A tag reaching full
 * light makes the frame post a message to the bar itself, and ProcessMessage answers it by opening
 * the sibling menu.
 */
#include "STreeTag.h"

#include <algorithm>

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"

CSTreeTag::CSTreeTag() = default;

CSTreeTag::~CSTreeTag() { FreeTags(); }

const wchar_t* CSTreeTag::GetNodeName(CTreeNode* pNode) {
  return pNode && pNode->m_strName.IsValid() ? pNode->m_strName.c_str() : L" ";
}

// Null empties the bar: no tags are built, and the next redraw leaves just the cleared buffer.
void CSTreeTag::SetCurNode(CTreeNode* pNode) {
  CSpriteLock lock(this);
  m_pCurNode = pNode;
  // The last drop-down listed children of a tree the owner may be rebuilding.
  m_pMenuParent = nullptr;
  UpdateTagShow();
  m_bRedraw = true;
}

void CSTreeTag::FreeTags() {
  CSpriteLock lock(this);
  m_rgTags.clear();
}

void CSTreeTag::UpdateTagShow() {
  TARNHOLT_ASSERT(m_rectInParent.height >= 10);
  // The render step draws the tags, their count and widths under the sprite's lock.
  CSpriteLock lock(this);
  m_nShowCount = 0;
  FreeTags();
  if (!m_pCurNode) return;
  for (CTreeNode* node = m_pCurNode; node; node = node->m_pParent) {
    _ONE_TAG_ tag;
    tag.pNode = node;
    tag.pBitmap = std::make_unique<CTarnholtImage8>();
    // A name that cannot be rendered gets no tag, so the ancestors after it move down one index.
    if (!g_App.m_ImageRes.StringToBitmap(GetNodeName(node), tag.pBitmap.get(), nullptr, 0, 0, nullptr, true)) continue;
    // The 10 extra pixels hold the gap and the chevron after the name; drawing subtracts them
    // again to see whether a name was shrunk.
    tag.nWidth = int(tag.pBitmap->m_nWidth) + 10;
    m_rgTags.push_back(std::move(tag));
  }
  const int width = m_rectInParent.width, count = int(m_rgTags.size());
  int total = 0;
  // Counts outwards from the node, so the oldest ancestors are the ones dropped when space runs
  // out.
  while (m_nShowCount < count && total + m_rgTags[size_t(m_nShowCount)].nWidth <= width)
    total += m_rgTags[size_t(m_nShowCount++)].nWidth;
  if (m_nShowCount < 3 && m_nShowCount < count) {
    // The node, its parent and grandparent always show, the widest shrunk first.
    const int shown = std::min(count, 3);
    // With width 200 and tags of 80, 70 and 60 the excess is 10. The first tag gives up 4 three
    // times, ending at 68, and the total is 198. On a tie the lower index shrinks.
    int excess = -width;
    for (int i = 0; i < shown; ++i) excess += m_rgTags[size_t(i)].nWidth;
    while (excess > 0) {
      int widest = 0;
      for (int i = 1; i < shown; ++i)
        if (m_rgTags[size_t(i)].nWidth > m_rgTags[size_t(widest)].nWidth) widest = i;
      m_rgTags[size_t(widest)].nWidth -= 4;
      excess -= 4;
    }
    m_nShowCount = shown;
  }
}

void CSTreeTag::MoveSprite(const Rect& rect) {
  // UpdateTagShow fits the tags to m_rectInParent, so the new rectangle has to be in place first.
  CMessageSprite::MoveSprite(rect);
  UpdateTagShow();
}

bool CSTreeTag::OnCreate() { return m_Menu.Create(nullptr, m_pTopWnd, kMenuId, Rect(0, 0, 100, 100), 201); }

void CSTreeTag::Free(bool bFlag) {
  FreeTags();
  m_nShowCount = 0;
  if (bFlag) m_Menu.Free(true);
  CMessageSprite::Free(bFlag);
}

int CSTreeTag::GetTagUnderPoint(Point pt) const {
  if (!PointIn(pt)) return -1;
  for (int i = 0; i < m_nShowCount && i < int(m_rgTags.size()); ++i) {
    const _ONE_TAG_& tag = m_rgTags[size_t(i)];
    // Both ends are exclusive, so the pixel where two tags meet belongs to neither. Callers hold
    // the sprite lock, since nLeft changes during drawing.
    if (tag.nLeft < pt.x && pt.x < tag.nLeft + tag.nWidth) return i;
  }
  return -1;
}

// Runs once a frame. A hovered tag gains 10 up to 100, so a full fade takes ten frames; others
// lose 10 down to 0. A pressed ancestor jumps to 160 and falls back to 100 on release.
void CSTreeTag::UpdateAlphaOfTag() {
  for (int i = 0; i < int(m_rgTags.size()); ++i) {
    _ONE_TAG_& tag = m_rgTags[size_t(i)];
    const int before = tag.nLight;
    if (i >= m_nShowCount) {
      tag.nLight = 0;
    } else if (i == m_nPressTag && i != 0) {
      tag.nLight = std::max(tag.nLight, kPressLight);
    } else {
      if (i != 0) tag.nLight = std::min(tag.nLight, kFullLight);
      if (i == m_nHoverTag) {
        if (tag.nLight < kFullLight) {
          tag.nLight += 10;
          if (tag.nLight >= kFullLight) {
            tag.nLight = kFullLight;
            // Posted only on the step that reaches full light, so a resting mouse asks for one
            // menu. The tag must dim before it can ask again.
            PostMessage(SPM_TAG_HOVER, unsigned(i), reinterpret_cast<long long>(tag.pNode), this);
          }
        }
      } else if (tag.nLight > 0) {
        tag.nLight = std::max(0, tag.nLight - 10);
      }
    }
    if (tag.nLight != before) m_bRedraw = true;
  }
}

bool CSTreeTag::RenderBaseLayer(unsigned int) {
  UpdateAlphaOfTag();
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  UpdateRectangle(Rect(), true);
  if (!m_pCurNode) return true;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  auto put = [&](int x, int y, CPixel8 c) {
    if (x >= 0 && y >= 0 && x < w && y < h) m_BmpBase.PutPixel(x, y, c);
  };
  int edge = 0;
  // Runs from the oldest shown ancestor down to index 0, which puts the current node rightmost.
  for (int i = std::min(m_nShowCount, int(m_rgTags.size())) - 1; i >= 0; --i) {
    _ONE_TAG_& tag = m_rgTags[size_t(i)];
    tag.nLeft = edge;
    const CTarnholtImage8& name = *tag.pBitmap;
    int n = int(name.m_nWidth);
    const bool cut = n > tag.nWidth - 10;
    // A shrunk name gives up 8 more pixels for two dots: a 70 pixel name in a 68 pixel tag shows
    // 50, with the dots at 54 and 58 and the chevron from 61.
    if (cut) n = std::max(0, tag.nWidth - 18);
    const int x0 = edge + (tag.nWidth - n - 10 - (cut ? 8 : 0)) / 2;
    const int y0 = (h - 14) / 2;
    edge += tag.nWidth;
    if (x0 >= w) continue;
    for (int by = 0; by < int(name.m_nHeight); ++by) {
      const int y = y0 + by;
      if (y < 0 || y >= h) continue;
      for (int bx = 0; bx < n && x0 + bx < w; ++bx) {
        if (x0 + bx < 0) continue;
        // The red channel serves as the text's strength, halved at rest: 255 gives 127, then 227
        // at full hover. The light is added to blank pixels too, so the name's whole box glows.
        const int v = std::min(255, name.GetPixel(bx, by).r * 128 / 256 + tag.nLight);
        if (v == 0) continue;
        CPixel8& p = *m_BmpBase.GetBuffer(x0 + bx, y);
        p = CPixel8(uint8_t(v), uint8_t(v), uint8_t(v), std::max<uint8_t>(p.a, uint8_t(v)));
      }
    }
    const uint8_t c = uint8_t(std::min(255, 128 + tag.nLight));
    const CPixel8 grey(c, c, c, 255);
    if (cut) {
      const int bottom = y0 + int(name.m_nHeight) - 1;
      put(x0 + n + 4, bottom, grey);
      put(x0 + n + 8, bottom, grey);
    }
    if (i != 0) {
      const int xc = x0 + tag.nWidth - 7, yc = (h - 6) / 2;
      // Three 2 by 2 blocks form the chevron; the current node, at index 0, has none.
      for (const Point block : {Point(xc, yc), Point(xc + 2, yc + 2), Point(xc, yc + 4)})
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) put(block.x + dx, block.y + dy, grey);
    }
  }
  return true;
}

// The hit test reads the tags' places, which the render step sets as it draws them, and the
// hovered and pressed tags change under the same lock it reads them under.
void CSTreeTag::OnMouseMove(Point pt, MouseEvent& event) {
  CMessageSprite::OnMouseMove(pt, event);
  int tag;
  {
    CSpriteLock lock(this);
    tag = GetTagUnderPoint(pt);
    if (tag == -1) {
      // Leaving the pressed tag cancels the press, and coming back does not restore it.
      // OnLButtonUp can therefore ignore the release point.
      m_nHoverTag = m_nPressTag = -1;
    } else {
      m_nHoverTag = tag;
      if (m_nHoverTag != m_nPressTag) m_nPressTag = -1;
    }
  }
  if (tag == -1) {
    ReleaseMouseCapture();
    if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
    return;
  }
  SetMouseCapture();
}

bool CSTreeTag::OnSetCursor(Point pt) {
  int tag, hover;
  {
    CSpriteLock lock(this);
    tag = GetTagUnderPoint(pt);
    hover = m_nHoverTag;
  }
  if (tag == -1) return CMessageSprite::OnSetCursor(pt);
  // The current node keeps the arrow because clicking it does nothing.
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(hover == 0 ? CursorKind::Arrow : CursorKind::Hand);
  return true;
}

void CSTreeTag::OnLButtonDown(Point pt, MouseEvent&) {
  CSpriteLock lock(this);
  m_nPressTag = GetTagUnderPoint(pt);
  m_bRedraw = true;
}

void CSTreeTag::OnLButtonUp(Point, MouseEvent&) {
  CTreeNode* clicked = nullptr;
  {
    CSpriteLock lock(this);
    // Index 0 is excluded: the current node is already shown. The node is picked under the lock
    // and posted after it is released.
    if (m_nPressTag > 0 && m_nPressTag < int(m_rgTags.size())) clicked = m_rgTags[size_t(m_nPressTag)].pNode;
    m_nPressTag = -1;
    m_bRedraw = true;
  }
  if (!clicked) return;
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) {
    parent->PostMessage(SPM_TAG_CLICKED, 0, reinterpret_cast<long long>(clicked), this);
  }
  if (m_pTopWnd) m_pTopWnd->AddClickWave();
}

// The caller must have checked tag against m_rgTags. Nothing opens for the root or an only child.
void CSTreeTag::OpenSiblingMenu(int tag, CTreeNode* pNode) {
  CTreeNode* parent = pNode->m_pParent;
  if (!parent || parent->m_rgpChildren.size() < 2 || !m_pTopWnd) return;
  m_Menu.Free(false);
  unsigned int own = 0;
  for (size_t i = 0; i < parent->m_rgpChildren.size(); ++i) {
    CTreeNode* child = parent->m_rgpChildren[i];
    if (child == pNode) {
      own = unsigned(i + 1);
      continue;
    }
    // Ids are the child's index plus one, leaving 0 to the separator. For the second of three
    // children the menu reads 1, 3, separator, 2.
    m_Menu.AddMenuItemI(nullptr, unsigned(i + 1), GetNodeName(child), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  m_Menu.AddMenuItemI(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
  m_Menu.AddMenuItemI(nullptr, own, GetNodeName(pNode), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  m_Menu.m_bCloseOnLeave = true;
  m_Menu.m_pOwner = this;
  int left;
  {
    CSpriteLock lock(this);
    left = m_rgTags[size_t(tag)].nLeft;
  }
  const Point at = ClientToTop(Point(left, m_rectInParent.height));
  m_pTopWnd->PopupMenu(&m_Menu, at, false, true, this);
  CSpriteLock lock(this);
  m_pMenuParent = parent;
  // Dropping the hover lets the tag dim, so that a later visit can fade it up and open the menu
  // again.
  m_nHoverTag = -1;
}

bool CSTreeTag::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_TAG_HOVER && pMes->pSender == this) {
    // The owner may have moved the bar to another node since the frame asked: only a node
    // still on its tag opens a menu.
    const size_t tag = size_t(pMes->wParam);
    CTreeNode* node = reinterpret_cast<CTreeNode*>(pMes->lParam);
    // The posted pointer is only compared until it matches a current tag; it is not followed
    // before that.
    if (tag < m_rgTags.size() && int(tag) < m_nShowCount && m_rgTags[tag].pNode == node) OpenSiblingMenu(int(tag), node);
  } else if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_Menu) {
    const unsigned long long k = pMes->wParam;
    CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr;
    // SetCurNode clears m_pMenuParent, so a choice from a menu opened for an earlier node is
    // ignored. The range check guards against children removed since the menu was filled.
    if (parent && m_pMenuParent && k >= 1 && k <= m_pMenuParent->m_rgpChildren.size())
      parent->PostMessage(SPM_TAG_CLICKED, 0, reinterpret_cast<long long>(m_pMenuParent->m_rgpChildren[k - 1]), this);
  }
  return CMessageSprite::ProcessMessage(pMes);
}
