/*
 * Shows a tree of nodes as a flat table of rows, one fixed height each, scrolled by m_nOrigin.
 * UpdateTable walks the expanded nodes into m_rgItems, and selection, hover and hit tests then
 * work with row numbers. Input handlers change that state and set m_bRedraw; RenderBaseLayer
 * paints the rows and writes back where each expander, icon and name landed, which the mouse code
 * reads. The sprite lock guards this exchange with the render thread. The table holds pointers to
 * the nodes and does not own them.
 */
#include "STree.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include <wx/defs.h>

#include "Application.h"
#include "RenderWindow.h"

void CTreeNode::FreeChilds() {
  for (CTreeNode* child : m_rgpChildren) {
    child->Free();
    delete child;
  }
  m_rgpChildren.clear();
}

void CTreeNode::Free() {
  FreeChilds();
  m_bExpanded = false;
  m_bmpName.Free();
  m_strName.Free();
}

// Deletes the whole subtree in one recursion; the node itself stays, collapsed and without a name.
void CTreeNode::ClearNode() {
  for (CTreeNode* child : m_rgpChildren) {
    child->ClearNode();
    delete child;
  }
  m_rgpChildren.clear();
  m_bExpanded = false;
  m_bmpName.Free();
  m_strName.Free();
}

// The names stay, so MakeNameBitmap can render them again when a row needs one.
void CTreeNode::FreeNameBmp() {
  m_bmpName.Free();
  for (CTreeNode* child : m_rgpChildren) child->FreeNameBmp();
}

// Orders the direct children by name for 0 and by m_nData for 9; another type leaves them as they
// are. Equal children keep their order.
void CTreeNode::Sort(int nType) {
  if (m_rgpChildren.size() < 2) return;
  if (nType == 0) {
    std::stable_sort(m_rgpChildren.begin(), m_rgpChildren.end(), [](const CTreeNode* a, const CTreeNode* b) {
      // Nodes without a name come first and count as equal among themselves, which keeps the
      // ordering consistent as std::stable_sort requires.
      const bool emptyA = !a->m_strName.IsValid(), emptyB = !b->m_strName.IsValid();
      if (emptyA || emptyB) return emptyA && !emptyB;
      return wcscasecmp(a->m_strName.c_str(), b->m_strName.c_str()) < 0;
    });
  } else if (nType == 9) {
    std::stable_sort(m_rgpChildren.begin(), m_rgpChildren.end(),
                     [](const CTreeNode* a, const CTreeNode* b) { return a->m_nData < b->m_nData; });
  }
}

CSTree::CSTree() = default;

CSTree::~CSTree() = default;

// An existing bitmap is taken as current, so a changed name shows after FreeNameBmp has dropped
// the old one.
bool CSTree::MakeNameBitmap(CTreeNode* pNode) {
  if (pNode->m_bmpName.m_pBuffer) return true;
  return g_App.m_ImageRes.StringToBitmap(pNode->m_strName.c_str(), &pNode->m_bmpName, nullptr, 16, 0, nullptr, false);
}

void CSTree::PostToParent(unsigned int nMsg, unsigned long long wParam, long long lParam, bool bWithSender) {
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr)
    parent->PostMessage(nMsg, wParam, lParam, bWithSender ? this : nullptr);
}

// The selection is a row number of the old table, so it is dropped once the new one stands. The
// previous root is not freed here.
void CSTree::SetRoot(CTreeNode* pRoot) {
  m_pRoot = pRoot;
  UpdateTable();
  SelectItem(-1, true, true);
}

void CSTree::ClearTable() {
  CSpriteLock lock(this);
  m_rgItems.clear();
}

// The root itself gets no row. Row numbers held from before, the selection among them, are not
// remapped.
void CSTree::UpdateTable() {
  ClearTable();
  if (!m_pRoot) return;
  AddChildToTable(m_pRoot);
  m_bRedraw = true;
  UpdateScrollBar();
}

// Depth first: an expanded A with children A1 and A2, followed by B, gives the rows A, A1, A2, B.
// The root's children are listed whether or not it is expanded.
void CSTree::AddChildToTable(CTreeNode* pNode) {
  if (pNode != m_pRoot && !pNode->m_bExpanded) {
    CSpriteLock lock(this);
    // Nothing below a collapsed node is shown, so its name bitmaps are given up until it is
    // expanded again.
    for (CTreeNode* child : pNode->m_rgpChildren) child->FreeNameBmp();
    return;
  }
  for (CTreeNode* child : pNode->m_rgpChildren) {
    TREE_ITEM_FLAT row;
    row.pNode = child;
    row.nLevel = child->GetLevel();
    {
      CSpriteLock lock(this);
      // A name that cannot be rendered leaves its node and subtree out.
      if (!MakeNameBitmap(child)) continue;
      m_rgItems.push_back(row);
    }
    AddChildToTable(child);
  }
}

void CSTree::SelectItem(int nRow, bool bEnsureVisible, bool bSlide) {
  if (nRow == -1 && m_nCurSel != -1) {
    {
      CSpriteLock lock(this);
      // No row is selected from here on, and the highlight is parked above the content.
      m_nCurSel = -1;
      m_nTagPos = m_nTagStart = -100;
    }
    PostToParent(SPM_TREE_SELCHANGE, (unsigned long long)-1, 0, true);
    m_bRedraw = true;
    if (m_bShowHighlight) return;
  }
  // With the highlight off, choosing the current row again is still reported to the parent.
  if (nRow == m_nCurSel && m_bShowHighlight) return;
  {
    CSpriteLock lock(this);
    // The slide starts at the old row, so this must run before m_nCurSel changes. With rows 20
    // high, going from row 2 to row 6 starts the tag at 40, and RenderBaseLayer moves it towards
    // 120.
    if (bSlide) m_nTagPos = m_nTagStart = m_nCurSel * m_nItemHeight;
    m_nCurSel = nRow;
    if (!bSlide) m_nTagPos = m_nTagStart = nRow * m_nItemHeight;
  }
  CTreeNode* node = nRow >= 0 && nRow < GetRowCount() ? m_rgItems[size_t(nRow)].pNode : nullptr;
  PostToParent(SPM_TREE_SELCHANGE, (unsigned long long)(long long)nRow, (long long)node, true);
  m_bRedraw = true;
  if (bEnsureVisible) EnsureItemVisible(m_nCurSel);
}

// A node that has no row, such as one below a collapsed parent, clears the selection.
void CSTree::SelectItem(CTreeNode* pNode, bool bEnsureVisible) {
  for (int i = 0; i < GetRowCount(); ++i)
    if (m_rgItems[size_t(i)].pNode == pNode) return SelectItem(i, bEnsureVisible, true);
  SelectItem(-1, false, true);
}

CTreeNode* CSTree::GetCurSelNode() {
  if (m_nCurSel < 0) return nullptr;
  // The table may have shrunk since the row was selected; such a selection is dropped and the
  // parent told.
  if (m_nCurSel >= GetRowCount()) {
    SelectItem(-1, true, true);
    return nullptr;
  }
  return m_rgItems[size_t(m_nCurSel)].pNode;
}

// Flips the flag and tells the parent; the table keeps its rows until UpdateTable runs.
void CSTree::ExpandItem(int nRow) {
  if (nRow < 0 || nRow >= GetRowCount()) return;
  CTreeNode* node = m_rgItems[size_t(nRow)].pNode;
  {
    // The render thread draws the row's expand icon by it.
    CSpriteLock lock(this);
    node->m_bExpanded = !node->m_bExpanded;
  }
  PostToParent(SPM_TREE_EXPANDED, (unsigned long long)nRow, (long long)node, true);
  m_bRedraw = true;
}

void CSTree::ClampOrigin() {
  CSpriteLock lock(this);
  // The upper limit comes first, so content shorter than the view ends at 0: 100 high in a view of
  // 300 gives -200, then 0.
  m_nOrigin = std::min(m_nOrigin, ContentHeight() - Height());
  m_nOrigin = std::max(m_nOrigin, 0);
}

void CSTree::EnsureItemVisible(int nRow) {
  const int y = GetItemYPos(nRow);
  // At the top a row must show whole, at the bottom about half of it is enough.
  if (y >= 0 && y <= Height() - m_nItemHeight / 2) return;
  {
    CSpriteLock lock(this);
    // Puts the row near the middle: row 30 at 20 pixels in a view of 200 gives 600 - 100 = 500,
    // before clamping.
    m_nOrigin = nRow * m_nItemHeight - Height() / 2;
    ClampOrigin();
  }
  m_bRedraw = true;
  UpdateScrollBar();
}

// Brings the scroll bar in line after a change of rows, height or origin. A view lower than 33
// pixels gets no bar.
void CSTree::UpdateScrollBar() {
  const int h = Height(), l = ContentHeight();
  if (h < 33) {
    m_ScrollBar.ShowSprite(false);
    return;
  }
  m_ScrollBar.ShowSprite(h < l);
  // Dragging and the bar's repeat steps may leave the origin out of range, so it is clamped before
  // the bar receives it.
  ClampOrigin();
  m_ScrollBar.UpdateScrollBar(m_nOrigin, 0, l, h);
}

int CSTree::GetItemUnderPoint(Point pt) {
  const int y = pt.y + m_nOrigin;
  // Tested before the division, which rounds towards zero and would turn -5 into row 0.
  if (y < 0) return -1;
  const int row = y / m_nItemHeight;
  if (row >= GetRowCount()) return -1;
  // The render step places the row's expander.
  CSpriteLock lock(this);
  // The indent to the left of a row's expander does not belong to the row.
  return pt.x < m_rgItems[size_t(row)].nExpanderX ? -1 : row;
}

void CSTree::SetExpanIcon(CTarnholtImage8* pExpanded, CTarnholtImage8* pCollapsed) {
  m_pExpandedIcon = pExpanded;
  m_pCollapsedIcon = pCollapsed;
}

void CSTree::SetItemIcon(int nRow, CTarnholtImage8* pIcon) {
  if (nRow < 0 || nRow >= GetRowCount()) return;
  // The node keeps the pointer, not a copy, so the picture must live as long as the node shows it.
  m_rgItems[size_t(nRow)].pNode->m_pIcon = pIcon;
  m_bRedraw = true;
}

void CSTree::MoveSprite(const Rect& rect) {
  CMoveOverSprite::MoveSprite(rect);
  m_ScrollBar.MoveSprite(rect.width - CSScrollBar::kThickness, 0, CSScrollBar::kThickness, rect.height);
  UpdateScrollBar();
}

bool CSTree::OnCreate() {
  if (!m_ScrollBar.Create(this, m_pTopWnd, kScrollBarId, Rect(0, 0, CSScrollBar::kThickness, 100), 2)) return false;
  m_ScrollBar.ShowSprite(false);
  m_rgpChild.push_back(&m_ScrollBar);
  CTarnholtImageList& icons = g_App.m_ImageRes.m_listIcons;
  if (icons.Size() > 5) SetExpanIcon(icons[5], icons[4]);
  return true;
}

void CSTree::Free(bool bFlag) {
  CMoveOverSprite::Free(bFlag);
  m_rgItems.clear();
}

void CSTree::DrawHighlightTag(int y, int nStrength, int nHeight) {
  const int a = y - m_nOrigin;
  if (nHeight > m_nItemHeight) {
    // A tag higher than a row fades as it grows. With rows of 20 and strength 128, a height of 25
    // gives 192, 30 gives 128 and 40 gives 0.
    const int d = ((nHeight - m_nItemHeight) * 256) / m_nItemHeight;
    nStrength = nStrength * (256 - std::min(d, 256)) / 128;
  }
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  if (a + nHeight <= 0 || a >= h) return;
  const CPixel8 accent = g_App.m_Skin.m_Palette[CTarnholtSkin::kAccent];
  const CPixel8 ink(accent.r, accent.g, accent.b, uint8_t(std::clamp(nStrength, 0, 255)));
  for (int row = std::max(a, 0); row < std::min(a + nHeight, h); ++row) {
    CPixel8* p = m_BmpBase.GetBuffer(0, uint32_t(row));
    // The colour replaces what is there instead of blending, so tags must be drawn before the
    // names. The outermost column on each side stays free.
    for (int x = 1; x <= w - 2; ++x) p[x] = ink;
  }
}

// Draws one row and records its layout in the table. True means that the row starts below the
// canvas, so the caller can stop; a row above it returns false and the loop goes on.
bool CSTree::DrawItem(int nRow) {
  TREE_ITEM_FLAT& row = m_rgItems[size_t(nRow)];
  CTreeNode* node = row.pNode;
  const int y = GetItemYPos(nRow);
  if (!MakeNameBitmap(node)) return false;
  const CTarnholtImage8& name = node->m_bmpName;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  const int m = (m_nItemHeight - int(name.m_nHeight)) / 2;
  const int top = y + m, bottom = y + m_nItemHeight - m - 1;  // the name's first and last rows
  if (bottom < 0 || top >= h) return top > h;
  int x = row.nLevel * kIndent;
  row.nExpanderX = x;
  row.bExpander = row.bIcon = false;
  if (x > w) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (m_pExpandedIcon && !node->m_rgpChildren.empty()) {
    CTarnholtImage8* icon = node->m_bExpanded ? m_pExpandedIcon : m_pCollapsedIcon;
    if (icon && icon->m_pBuffer) {
      // Invisible while the tree rests at its normal opacity, fading in with the hover.
      const int s = nRow == m_nHoverExpander ? 255 : 192;
      // With a normal alpha of 100, a hover alpha of 200 and 150 reached, 192 becomes 96. The two
      // alphas must differ, as their difference is the divisor.
      const int strength = std::max(0, s * (m_nAlpha - m_nNormalAlpha) / (m_nHoverAlpha - m_nNormalAlpha));
      res.BlendImage(&m_BmpBase, icon, x, y + (m_nItemHeight - int(icon->m_nHeight)) / 2, true, Rect(), strength);
      x += int(icon->m_nWidth) + 1;
      row.bExpander = true;
    }
  }
  // Without an expander the name is still indented by the icon's width, or by 16 when there is no
  // icon. nExpanderX then equals nIconX, so OnMouseMove finds no expander to hit.
  if (!row.bExpander) {
    x += m_pExpandedIcon ? int(m_pExpandedIcon->m_nWidth) : 16;
    row.nExpanderX = x;
  }
  row.nIconX = x;
  if (node->m_pIcon && node->m_pIcon->m_pBuffer) {
    res.BlendImage(&m_BmpBase, node->m_pIcon, x, y + (m_nItemHeight - int(node->m_pIcon->m_nHeight)) / 2, true);
    x += int(node->m_pIcon->m_nWidth) + 1;
    row.bIcon = true;
  }
  x += 4;
  row.nTextX = x;
  row.nTextY = std::max(top, 0);
  const int g0 = g_App.m_Skin.m_Palette[0].GetGray2();
  const int x1 = std::min(w, x + int(name.m_nWidth));
  for (int cy = std::max(top, 0); cy <= std::min(bottom, h - 1); ++cy) {
    const int by = cy - top;
    if (by >= int(name.m_nHeight)) break;
    CPixel8* dst = m_BmpBase.GetBuffer(0, uint32_t(cy));
    const CPixel8* src = name.GetBuffer(0, uint32_t(by));
    for (int cx = std::max(x, 0); cx < x1; ++cx) {
      // The red channel of the name bitmap serves as coverage. A canvas value of 100 with k 128
      // and g0 255 becomes (100 x 128 + 128 x 255) >> 8 = 177.
      const int k = src[cx - x].r;
      CPixel8& p = dst[cx];
      p.r = uint8_t((p.r * (256 - k) + k * g0) >> 8);
      p.g = uint8_t((p.g * (256 - k) + k * g0) >> 8);
      p.b = uint8_t((p.b * (256 - k) + k * g0) >> 8);
      // The canvas starts out transparent, so the text has to raise the alpha to be seen.
      p.a = std::max<uint8_t>(p.a, uint8_t(k));
    }
  }
  if (nRow == m_nHoverItem && nRow != m_nCurSel && nRow != m_nHoverExpander && bottom < h) {
    const CPixel8 grey = g_App.m_Skin.m_Palette[2];
    CPixel8* line = m_BmpBase.GetBuffer(0, uint32_t(bottom));
    for (int cx = std::max(x, 0); cx < x1; ++cx) line[cx] = CPixel8(grey.r, grey.g, grey.b, 255);
    // OnMouseMove shows the full name as a tip when this is false.
    row.bTextInside = x + int(name.m_nWidth) < w;
  }
  OnShowExtraItemInfo(nRow, y);
  return false;
}

// Empty here. DrawItem calls it last, with the row's top on the canvas, so anything drawn lands
// over the finished row.
void CSTree::OnShowExtraItemInfo(int, int) {}

bool CSTree::RenderBaseLayer(unsigned int tick) {
  const bool faded = CMoveOverSprite::RenderBaseLayer(tick);
  const int target = m_nCurSel * m_nItemHeight;
  int spread = 0;
  if (m_nTagPos != target && m_nCurSel != -1) {
    const int distance = std::abs(m_nTagPos - target);
    if (g_bAnimation && distance > 1) {
      const int start = std::abs(m_nTagStart - target);
      // Grows from 0 at the start of the slide towards 256 near its end; halfway there it is 128.
      spread = start == 0 ? 0 : 256 - (distance * 256) / start;
      // Halving the distance slows the tag down as it arrives: from 40 to 120 it passes 80, 100,
      // 110, 115, 117, 118 and 119, and the last pixel is a jump.
      m_nTagPos = (m_nTagPos + target) / 2;
    } else {
      m_nTagPos = target;
    }
    m_bRedraw = true;
  } else if (m_nCurSel == -1) {
    m_nTagPos = target;
  }
  if (!m_bRedraw) return faded;
  if (!m_BmpBase.m_pBuffer) return faded;
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  UpdateRectangle(Rect(), true);
  if (m_bShowHighlight) {
    DrawHighlightTag(m_nTagPos, 256, m_nItemHeight);
    if (spread > 0) {
      // Two paler copies close in on the target's size and place in reverse, growing and moving
      // apart: with rows of 20 and spread 128 they are 30 high and 42 pixels above and below it.
      const int ghost = m_nItemHeight + spread * m_nItemHeight / 256;
      DrawHighlightTag(target - spread / 3, 128, ghost);
      DrawHighlightTag(target + spread / 3, 128, ghost);
    }
  }
  for (int i = 0; i < GetRowCount(); ++i)
    if (DrawItem(i)) break;
  return true;
}

void CSTree::OnMouseWheel(Point, short delta) {
  if (!m_BmpBase.m_pBuffer) return;
  {
    CSpriteLock lock(this);
    // The delta is taken as pixels, and a positive one moves towards the top.
    m_nOrigin -= delta;
    m_nOrigin = std::clamp(m_nOrigin, 0, std::max(0, ContentHeight() - int(m_BmpBase.m_nHeight)));
  }
  m_bRedraw = true;
  UpdateScrollBar();
}

bool CSTree::OverScrollBar(Point pt) const {
  return m_ScrollBar.IsVisible(false) && m_ScrollBar.m_rectInParent.Contains(pt);
}

void CSTree::OnMouseMove(Point pt, MouseEvent& event) {
  // A drag-scroll keeps the capture wherever the pointer goes, until the button goes up.
  if (!m_bDragging) {
    CMoveOverSprite::OnMouseMove(pt, event);
  } else {
    m_bHover = PointIn(pt);
  }
  if (OverScrollBar(pt)) return;
  if (m_bHover) {
    const int hover = GetItemUnderPoint(pt);
    if (hover != m_nHoverItem) {
      // The render step draws the hover mark from it.
      CSpriteLock lock(this);
      m_nHoverItem = hover;
      m_bRedraw = true;
    }
    if (m_pTopWnd) {
      TREE_ITEM_FLAT row;
      if (hover >= 0) {
        // Placed, and its name measured, by the render step.
        CSpriteLock lock(this);
        // Copied, so that the tip is shown without holding the lock.
        row = m_rgItems[size_t(hover)];
      }
      if (row.pNode && !row.bTextInside) {
        // The tip is placed once per row, not at each move within it.
        if (m_nTipRow != hover) {
          const Point at = ClientToTop(Point(row.nTextX - 4, row.nTextY - 4));
          m_pTopWnd->ShowTipAt(at.x, at.y, row.pNode->m_strName.c_str(), false, false, false);
          m_nTipRow = hover;
        }
      } else if (m_nTipRow != -1) {
        m_pTopWnd->HideTip();
        m_nTipRow = -1;
      }
    }
    {
      // The render step places the rows' expanders and draws the hovered one.
      CSpriteLock lock(this);
      // Both ends are excluded, so a row without an expander never matches.
      const int expander =
          hover >= 0 && m_rgItems[size_t(hover)].nExpanderX < pt.x && pt.x < m_rgItems[size_t(hover)].nIconX ? hover : -1;
      if (expander != m_nHoverExpander) {
        m_nHoverExpander = expander;
        m_bRedraw = true;
      }
    }
    OnSetCursor(pt);
  } else if (m_nTipRow != -1 && m_pTopWnd) {
    m_pTopWnd->HideTip();
    m_nTipRow = -1;
  }
  if (m_bDragging) {
    {
      CSpriteLock lock(this);
      // The content follows the pointer: pressed at 100 with origin 50, a move up to 70 gives
      // origin 80. UpdateScrollBar then clamps it.
      m_nOrigin = m_nPressOrigin + m_ptPress.y - pt.y;
    }
    UpdateScrollBar();
    m_bRedraw = true;
  }
}

void CSTree::OnLButtonDown(Point pt, MouseEvent& event) {
  if (!OverScrollBar(pt)) {
    const int row = GetItemUnderPoint(pt);
    CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr;
    const Point inRow(pt.x, pt.y - GetItemYPos(row));
    // The parent may claim a press on a row; no drag starts then, and the release selects nothing.
    // The point within the row travels packed: x 12 and y 5 give 5 x 65536 + 12 = 327692.
    const bool taken = row >= 0 && parent &&
                       parent->OnDirectCallback(kPressCallback, unsigned(row), unsigned(inRow.x + inRow.y * 65536));
    if (!taken) {
      // A press beside the rows starts a drag too. Whether it was a click is decided on release.
      m_bDragging = true;
      m_ptPress = pt;
      m_nPressOrigin = m_nOrigin;
      SetMouseCapture();
    }
    if (m_pTopWnd) m_pTopWnd->HideTip();
    m_nTipRow = -1;
  }
  CMoveOverSprite::OnLButtonDown(pt, event);
}

void CSTree::OnLButtonUp(Point pt, MouseEvent& event) {
  // A release less than 5 pixels from the press in both directions is a click, and the expander
  // takes it before the row. This has to come before m_bDragging is cleared below.
  if (m_bDragging && std::abs(pt.x - m_ptPress.x) < 5 && std::abs(pt.y - m_ptPress.y) < 5) {
    if (m_nHoverExpander != -1) {
      ExpandItem(m_nHoverExpander);
    } else if (m_nHoverItem != -1) {
      SelectItem(m_nHoverItem, true, true);
      if (m_bClickWave && m_pTopWnd) m_pTopWnd->AddClickWave();
    }
  }
  if (m_bDragging) {
    m_bDragging = false;
    ReleaseMouseCapture();
  }
  CMoveOverSprite::OnLButtonUp(pt, event);
}

void CSTree::OnLossMouseCapture() {
  if (m_bDragging) {
    // Cleared before the release, so a further call of this handler finds nothing to do.
    m_bDragging = false;
    ReleaseMouseCapture();
  }
}

void CSTree::OnLButtonDbClk(Point pt, MouseEvent& event) {
  // A double click on a child, such as the scroll bar, is not one on the row behind it.
  if (!GetSpriteUnderCursor(pt)) {
    const int row = GetItemUnderPoint(pt);
    if (row >= 0) PostToParent(SPM_TREE_DBLCLK, unsigned(row), (long long)m_rgItems[size_t(row)].pNode, true);
  }
  CMoveOverSprite::OnLButtonDbClk(pt, event);
}

bool CSTree::OnSetCursor(Point pt) {
  if (GetSpriteUnderCursor(pt)) return CMoveOverSprite::OnSetCursor(pt);
  if (m_nHoverItem != -1 && m_nHoverExpander == -1) {
    if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Hand);
    return true;
  }
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
  return CMoveOverSprite::OnSetCursor(pt);
}

void CSTree::OnKeyDown(KeyEvent& event) {
  const int count = GetRowCount();
  if (count == 0) return;
  const int last = count - 1, cur = m_nCurSel;
  // Whole rows in view: 210 pixels at 20 each make a page of 10.
  const int page = int(unsigned(std::max(Height(), 0)) / unsigned(m_nItemHeight));
  switch (event.GetKeyCode()) {
    case WXK_BACK: PostToParent(SPM_TREE_KEY, 0, 0, false); return;
    // Up and Down wrap round at the ends, while the page keys stop there. With nothing selected,
    // Up takes the last row and Down the first.
    case WXK_UP: SelectItem(cur <= 0 ? last : cur - 1, true, true); return;
    case WXK_DOWN: SelectItem(cur < 0 || cur >= last ? 0 : cur + 1, true, true); return;
    case WXK_END: SelectItem(last, true, true); return;
    case WXK_HOME: SelectItem(0, true, true); return;
    case WXK_ADD:
    case WXK_SUBTRACT: {
      if (cur < 0 || cur > last) return;
      const CTreeNode* node = m_rgItems[size_t(cur)].pNode;
      const bool expand = event.GetKeyCode() == WXK_ADD;
      // ExpandItem toggles, so it is called when the state differs from the one the key asks for.
      if (!node->m_rgpChildren.empty() && node->m_bExpanded != expand) ExpandItem(cur);
      return;
    }
    case WXK_PAGEUP: SelectItem(std::max(cur - page, 0), true, true); return;
    case WXK_PAGEDOWN: SelectItem(std::min(cur + page, last), true, true); return;
    default: break;
  }
}

bool CSTree::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->pSender == &m_ScrollBar) {
    CSpriteLock lock(this);
    bool changed = false;
    if (pMes->nMsg == SPM_SCROLL_CHANGED) {
      m_nOrigin = m_ScrollBar.GetPos();
      changed = true;
    } else if (pMes->nMsg == SPM_SCROLL_REPEAT_INC && m_nOrigin < ContentHeight() - Height()) {
      // A repeat step is a quarter of a row, 5 pixels for rows of 20. It may overshoot the end,
      // which UpdateScrollBar corrects.
      m_nOrigin += m_nItemHeight / 4;
      changed = true;
    } else if (pMes->nMsg == SPM_SCROLL_REPEAT_DEC && m_nOrigin > 0) {
      m_nOrigin = std::max(0, m_nOrigin - m_nItemHeight / 4);
      changed = true;
    }
    if (changed) {
      m_bRedraw = true;
      UpdateScrollBar();
    }
  }
  return CMoveOverSprite::ProcessMessage(pMes);
}
