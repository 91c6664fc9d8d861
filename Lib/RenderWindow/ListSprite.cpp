/*
 * Lays out a scrolling list of cells in four show modes, handles its mouse and keyboard input and
 * paints it into m_BmpBase. CaculateItemSize gives each cell a target place in list coordinates;
 * subtracting m_ptOrigin turns these into sprite coordinates for drawing and hit testing. Input on
 * the user-interface thread changes origin, hover index and selection and sets redraw flags, and
 * RenderBaseLayer on the render thread glides the cells, fades the hover and repaints what is
 * flagged. The sprite lock guards this shared state; it is taken nested, and before the loaders'
 * locks.
 */
#include "ListSprite.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include <wx/defs.h>

#include "Application.h"
#include "HelpLoaderThread.h"
#include "RenderWindow.h"
#include "Resample.h"
#include "TarnholtAssert.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {
// Colours are looked up at each use rather than kept, so a changed palette shows at the next
// repaint.
CPixel8 Skin(int index) { return g_App.m_Skin.m_Palette[index]; }

// A press that moves less than this in both directions is a click.
constexpr int kClickSlop = 5;
// A sideways drag this long turns into a rubber band.
constexpr int kBandDistance = 50;
// Mouse-wheel and arrow-repeat steps of the content, in pixels.
constexpr int kRepeatStep = 4;
// The reflection fades out over this many rows and has to fit the 20 pixels DrawItem leaves below
// a thumbnail.
constexpr int kReflectionRows = 15;
}  // namespace

// ---- CListItem


CListItem::~CListItem() = default;

// Returns the item's own cached copy scaled to nSize, or null when there is no picture or scaling
// fails. The pointer is borrowed and points into the item. m_bmp is preferred, with the default
// picture standing in until it is loaded.
CTarnholtImage8* CListItem::GetThumbnail(int nSize, bool bCrop) {
  if (nSize <= 0) return nullptr;
  // The cache is recognised by its long side alone, which works for cropped squares and whole
  // pictures alike.
  if (m_bmpCache.m_pBuffer && int(m_bmpCache.GetLongSide()) == nSize) return &m_bmpCache;
  bool own = false;
  {
    // A loader thread may be writing m_bmp.
    CHelpLoaderLocks loaders;
    own = m_bmp.m_pBuffer != nullptr;
    const CTarnholtImage8* const src = own ? &m_bmp : m_pDefaultBmp;
    if (!src || !src->m_pBuffer) return nullptr;
    const int w = int(src->m_nWidth), h = int(src->m_nHeight);
    bool made = false;
    // A picture no larger than asked is copied as it is, never enlarged.
    if (nSize >= int(src->GetLongSide())) {
      made = m_bmpCache.DuplicateFrom(src);
    } else if (bCrop && nSize < std::min(w, h)) {
      // The largest centred square is cut out: a 300 by 200 picture gives the 200 by 200 part
      // starting at x = 50. A picture with its short side at or below nSize is scaled whole
      // instead.
      const Rect square = h < w ? Rect((w - h) / 2, 0, h, h) : Rect(0, (h - w) / 2, w, w);
      made = FastSubSampleResize(src, &m_bmpCache, nSize, nSize, 2, square);
    } else {
      // The long side becomes nSize and the other follows: 400 by 300 at 200 gives 200 by 150. The
      // lower bound of 1 keeps very narrow pictures from getting a side of zero.
      const int tw = w >= h ? nSize : std::max(w * nSize / h, 1);
      const int th = w >= h ? std::max(h * nSize / w, 1) : nSize;
      made = FastSubSampleResize(src, &m_bmpCache, tw, th, 2, Rect());
    }
    if (!made) {
      // A half-made cache must not stay behind, or the size test at the top could take it for a
      // finished one.
      m_bmpCache.Free();
      return nullptr;
    }
  }
  if (own) {
    // A light rim sets a loaded picture off from the dark cell.
    const int W = int(m_bmpCache.m_nWidth), H = int(m_bmpCache.m_nHeight);
    const auto lighten = [this](int x, int y) {
      CPixel8* p = m_bmpCache.GetBuffer(uint32_t(x), uint32_t(y));
      // Three parts colour and one part white: 0 becomes 64, 100 becomes 139, and 255 stays 255,
      // so the sum cannot overflow a byte.
      p->r = uint8_t((3 * p->r + 256) >> 2);
      p->g = uint8_t((3 * p->g + 256) >> 2);
      p->b = uint8_t((3 * p->b + 256) >> 2);
    };
    for (int y = 0; y < H; ++y) {
      lighten(0, y);
      if (W > 1) lighten(W - 1, y);
    }
    // The corners were done with the columns; starting at 1 and ending before W - 1 keeps them
    // from being lightened twice.
    for (int x = 1; x < W - 1; ++x) {
      lighten(x, 0);
      if (H > 1) lighten(x, H - 1);
    }
  }
  return &m_bmpCache;
}

// Compares without regard to case, character by character, so "img10" sorts before "img2".
int ListDefaultSort(const CListItem* a, const CListItem* b) { return wcscasecmp(a->m_szText, b->m_szText); }

// ---- CListSprite: building the list (user-interface thread)

CListSprite::CListSprite() {
  // The list itself never fades.
  m_nAlpha = m_nNormalAlpha = m_nHoverAlpha = 255;
}

CListSprite::~CListSprite() {
  for (CListItem* item : m_rgpItems) {
    item->Free();
    delete item;
  }
  m_rgpItems.clear();
}

// The bar starts hidden with a provisional height. MoveSprite gives it its real place, and
// UpdateScrollBar shows it once the content is taller than the view.
bool CListSprite::OnCreate() {
  if (!m_ScrollBar.Create(this, nullptr, kScrollBarID, Rect(0, 0, CSScrollBar::kThickness, 100), 3)) return false;
  m_ScrollBar.ShowSprite(false);
  m_rgpChild.push_back(&m_ScrollBar);
  return true;
}

// With false only the items go and the sprite stays usable, which is what ResetList needs; with
// true the frames and the base class's resources go as well.
void CListSprite::Free(bool bFlag) {
  {
    CSpriteLock lock(this);
    for (CListItem* item : m_rgpItems) {
      item->Free();
      delete item;
    }
    m_rgpItems.clear();
    // Both are indexes into the list just emptied.
    m_nHoverItem = -1;
    m_nAnchorItem = -1;
  }
  if (bFlag) {
    m_bmpSelFrame.Free();
    m_bmpHoverFrame.Free();
    CMoveOverSprite::Free(bFlag);
  }
}

// Returns the new item's index, or -1 with nothing added. The image is copied, so the caller keeps
// its own. No layout happens here: the cell gets its place and size from CaculateItemSize.
int CListSprite::AddItem(const wchar_t* text, const CTarnholtImage8* image, unsigned int data) {
  CListItem* const item = NewItem();
  if (!item) return -1;
  sscpy(item->m_szText, std::size(item->m_szText), text);
  item->m_nData = data;
  if (image && !item->m_bmp.DuplicateFrom(image)) {
    delete item;
    return -1;
  }
  // The item is filled in before the lock is taken, so the render thread can only meet a finished
  // one.
  CSpriteLock lock(this);
  m_rgpItems.push_back(item);
  return int(m_rgpItems.size()) - 1;
}

void CListSprite::ResetList() {
  CSpriteLock lock(this);
  // The loaders must be kept out while the items they write into are deleted. The order of the two
  // locks matters: the render thread already holds the sprite lock when GetThumbnail asks for the
  // loaders', so the reverse order here could deadlock.
  CHelpLoaderLocks loaders;
  Free(false);
  m_ptOrigin = Point();
  SetRedrawFlag();
}

void CListSprite::Sort() {
  if (m_rgpItems.size() < 2) return;
  CSpriteLock lock(this);
  // A stable sort leaves items with equal text in their earlier order. The selection is stored in
  // the items and so moves with them.
  std::stable_sort(m_rgpItems.begin(), m_rgpItems.end(),
                   [](const CListItem* a, const CListItem* b) { return ListDefaultSort(a, b) < 0; });
  // Jumps the cells to their new places instead of letting them glide there.
  CaculateItemSize(true);
  SetRedrawFlag();
}

void CListSprite::SetShowMode(int mode) {
  CSpriteLock lock(this);
  m_nShowMode = mode;
  CaculateItemSize(false);
  for (CListItem* item : m_rgpItems) item->SaveMemory();
  m_ptOrigin = Point();
  // CaculateItemSize has already set the bar, but with the old origin; it is set again now that
  // the list is back at the top.
  UpdateScrollBar();
  SetRedrawFlag();
}

// Places item i at column i % columns and row i / columns. With bJump false only the target
// changes, and ProcessAnimation brings the cell there. An unknown mode keeps the previous cell
// size.
void CListSprite::CaculateItemSize(bool bJump) {
  CSpriteLock lock(this);
  const int W = m_rectInParent.width;
  switch (m_nShowMode) {
    case kRows: m_sizeItem = Size(W - 2, 20); break;
    case kSmallThumbs: m_sizeItem = Size(240, 60); break;
    case kThumbs: m_sizeItem = Size(110, 130); break;
    case kBigThumbs: m_sizeItem = Size(210, 230); break;
    default: break;
  }
  // The extra 10 lets the last column overhang the edge a little: a width of 540 gives 550 / 110 =
  // 5 columns of thumbnails. A width of zero or less would break the division, so it counts as one
  // column.
  m_nColumns = m_sizeItem.width > 0 ? std::max((W + 10) / m_sizeItem.width, 1) : 1;
  // Rounds up, so a part-filled row counts: 13 items in 6 columns make 3 rows.
  const int rows = (int(m_rgpItems.size()) + m_nColumns - 1) / m_nColumns;
  m_nTotalHeight = rows * m_sizeItem.height;
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    CListItem* const item = m_rgpItems[i];
    item->m_ptTarget = Point(int(i) % m_nColumns * m_sizeItem.width, int(i) / m_nColumns * m_sizeItem.height);
    item->m_size = m_sizeItem;
    if (bJump) item->m_ptCur = item->m_ptTarget;
  }
  // Dropping this frame is enough to make CheckItemFrameRes rebuild both for the new cell size.
  m_bmpSelFrame.Free();
  UpdateScrollBar();
}

void CListSprite::ClampOrigin() {
  // The lower bound is applied last, because content shorter than the view gives a negative limit:
  // 390 - 500 = -110 becomes 0.
  m_ptOrigin.y = std::max(std::min(m_ptOrigin.y, m_nTotalHeight - m_rectInParent.height), 0);
}

void CListSprite::UpdateScrollBar() {
  // The render thread draws the bar under these locks too.
  CSpriteLock lock(this);
  const int H = m_rectInParent.height;
  // Callers may set an origin out of range and rely on this call to bring it back.
  ClampOrigin();
  if (H >= m_nTotalHeight) {
    if (m_ScrollBar.IsVisible(false)) m_ScrollBar.ShowSprite(false);
    return;
  }
  if (!m_ScrollBar.IsVisible(false)) m_ScrollBar.ShowSprite(true);
  m_ScrollBar.UpdateScrollBar(m_ptOrigin.y, 0, m_nTotalHeight, H);
}

// Scrolls as little as possible, going by the target place so that a cell still gliding does not
// mislead it. An index without an item is ignored.
void CListSprite::EnsureItemVisible(int index) {
  const CListItem* const item = GetItem(index);
  if (!item) return;
  const int y = item->m_ptTarget.y, h = m_sizeItem.height, H = m_rectInParent.height;
  CSpriteLock lock(this);
  const int old = m_ptOrigin.y;
  if (y < m_ptOrigin.y) {
    m_ptOrigin.y = y;
  } else if (m_ptOrigin.y + H - h < y) {
    // Puts the cell's bottom edge on the view's: with a view of 300 and a cell of 130 at y = 260,
    // the origin becomes 90.
    m_ptOrigin.y = y + h - H;
  }
  if (m_ptOrigin.y == old) return;
  ClampOrigin();
  SetRedrawFlag();
  UpdateScrollBar();
}

void CListSprite::MoveSprite(int x, int y, int cx, int cy) {
  CSpriteLock lock(this);
  CMoveOverSprite::MoveSprite(Rect(x, y, cx, cy));
  m_ScrollBar.MoveSprite(cx - CSScrollBar::kThickness, 0, CSScrollBar::kThickness, cy);
  m_ptOrigin = Point();
  // The layout comes after the base call because it reads the width from m_rectInParent. The cells
  // glide to their new columns.
  CaculateItemSize(false);
}

// Null for an index out of range, so callers can pass the -1 that stands for no item.
CListItem* CListSprite::GetItem(int index) const {
  return index >= 0 && index < int(m_rgpItems.size()) ? m_rgpItems[size_t(index)] : nullptr;
}

int CListSprite::GetFirstSel() const {
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    if (m_rgpItems[i]->m_bSelected) return int(i);
  }
  return -1;
}

// Passing null starts from the front, so a loop can begin with null and feed each result back in
// until null returns. An item that is not in the list also restarts from the front.
CListItem* CListSprite::GetNextSelItem(CListItem* item) const {
  auto it = std::find(m_rgpItems.begin(), m_rgpItems.end(), item);
  it = it == m_rgpItems.end() ? m_rgpItems.begin() : it + 1;
  const auto next = std::find_if(it, m_rgpItems.end(), [](const CListItem* i) { return i->m_bSelected; });
  return next == m_rgpItems.end() ? nullptr : *next;
}

// ---- Selection

void CListSprite::PostToParent(unsigned int msg, int index) {
  CMessageSprite* const parent = AsMessageSprite(m_pParent);
  if (!parent) return;
  // The index is widened with its sign, so -1 survives the unsigned parameter when converted back;
  // the item pointer is then null.
  parent->PostMessage(msg, static_cast<unsigned long long>(static_cast<long long>(index)),
                      reinterpret_cast<long long>(GetItem(index)), this);
}

// Applies a click to the selection and tells the parent. A list without multiple selection treats
// each mode as a plain click.
void CListSprite::SelectItem(int nIndex, int nMode) {
  if (!m_bMultiSelect) nMode = kPlainClick;
  CListItem* const target = GetItem(nIndex);
  {
    CSpriteLock lock(this);
    switch (nMode) {
      case kPlainClick:
      case kSelectOnly:
        // A plain click on an item already selected leaves a multiple selection intact and sends
        // no message; kSelectOnly always reduces it. With no target, both clear everything.
        if (nMode == kPlainClick && target && target->m_bSelected) return;
        for (CListItem* item : m_rgpItems) item->m_bSelected = false;
        SetRedrawFlag();
        if (target) target->Select(true);
        break;
      case kShiftClick: {
        if (!target) break;
        const int count = int(m_rgpItems.size());
        int from = nIndex, to = nIndex;
        // The range runs from the lowest selected item below the click: with 2 and 5 selected, a
        // click on 8 selects 2 to 8. Failing that, it runs up to the first selected item above:
        // with 9 selected, a click on 4 adds 4 to 8. With neither, only the clicked item is added.
        int below = 0;
        while (below < nIndex && !m_rgpItems[size_t(below)]->m_bSelected) ++below;
        if (below < nIndex) {
          from = below;
        } else {
          int above = nIndex + 1;
          while (above < count && !m_rgpItems[size_t(above)]->m_bSelected) ++above;
          if (above < count) to = above - 1;
        }
        for (int i = from; i <= to; ++i) m_rgpItems[size_t(i)]->Select(true);
        break;
      }
      case kCtrlClick:
        if (target) target->Select(!target->m_bSelected);
        break;
      default:
        break;
    }
  }
  // Posted after the sprite lock is released, with the index even when it is -1.
  PostToParent(SPM_LIST_SELCHANGE, nIndex);
}

// The band replaces the selection: an item is selected exactly when the centre of its cell lies
// inside, so cells that are merely touched stay out.
void CListSprite::SelectItemUnderBox() {
  CSpriteLock lock(this);
  for (CListItem* item : m_rgpItems) {
    const Rect cell = item->GetItemRect().Offset(Point() - m_ptOrigin);
    item->m_bSelected = m_rcBand.Contains(RectCenterPoint(cell));
  }
  SetRedrawFlag();
}

int CListSprite::GetItemUnderPoint(Point pt) {
  // The render thread moves the gliding cells.
  CSpriteLock lock(this);
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    // The gutters between cells hit nothing.
    Rect cell = m_rgpItems[i]->GetItemRect().Offset(Point() - m_ptOrigin);
    if (cell.Deflate(5, 5).Contains(pt)) return int(i);
  }
  return -1;
}

// ---- Input (user-interface thread)

bool CListSprite::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    const int scrollable = m_nTotalHeight - m_rectInParent.height;
    int y = m_ptOrigin.y;
    switch (pMes->nMsg) {
      case SPM_SCROLL_CHANGED:
        if (pMes->pSender == &m_ScrollBar) y = m_ScrollBar.GetPos();
        break;
      case SPM_SCROLL_REPEAT_INC:
        // The step may overshoot, and UpdateScrollBar trims it: with 90 pixels to scroll, 88
        // becomes 92 and then 90.
        if (y < scrollable) y += kRepeatStep;
        break;
      case SPM_SCROLL_REPEAT_DEC:
        if (y > 0) y = std::max(y - kRepeatStep, 0);
        break;
      default:
        return CMoveOverSprite::ProcessMessage(pMes);
    }
    CSpriteLock lock(this);
    m_ptOrigin.y = y;
    SetRedrawFlag();
    UpdateScrollBar();
  }
  return CMoveOverSprite::ProcessMessage(pMes);
}

void CListSprite::OnMouseWheel(Point, short delta) {
  if (!m_BmpBase.m_pBuffer) return;
  CSpriteLock lock(this);
  // One pixel for each unit of delta; a positive delta moves towards the top.
  m_ptOrigin.y -= delta;
  ClampOrigin();
  SetRedrawFlag();
  UpdateScrollBar();
}

void CListSprite::OnLButtonDown(Point pt, MouseEvent& event) {
  if (m_pTopWnd) m_pTopWnd->HideTip();
  if (GetSpriteUnderCursor(pt) == &m_ScrollBar) {
    m_ScrollBar.OnLButtonDown(m_ScrollBar.ParentToClient(pt), event);
    return;
  }
  {
    CSpriteLock lock(this);
    // State 0 is no drag, 1 scrolls the content with the pointer, 2 draws the rubber band.
    m_nDragState = 1;
    m_ptPress = pt;
    m_rcBand = Rect();
    // Scrolling is worked out from this fixed start on each move, so clamping and rounding do not
    // add up.
    m_nPressOrigin = m_ptOrigin.y;
  }
  SetMouseCapture();
  CMoveOverSprite::OnLButtonDown(pt, event);
}

void CListSprite::OnMouseMove(Point pt, MouseEvent& event) {
  // A drag keeps the capture wherever the pointer goes, until the button goes up.
  if (m_nDragState == 0) {
    CMoveOverSprite::OnMouseMove(pt, event);
  } else {
    m_bHover = PointIn(pt);
  }
  if (GetSpriteUnderCursor(pt) == &m_ScrollBar) return;
  {
    CSpriteLock lock(this);
    // The change is one way: once a band has begun, moving back does not return to scrolling
    // before the button goes up.
    if (m_nDragState == 1 && std::abs(pt.x - m_ptPress.x) >= kBandDistance) m_nDragState = 2;
    if (m_nDragState == 1) {
      // The content follows the pointer: pressed at y = 200 with origin 40, a move to 150 gives
      // origin 90.
      m_ptOrigin.y = m_nPressOrigin + m_ptPress.y - pt.y;
      UpdateScrollBar();
      SetRedrawFlag();
    } else if (m_nDragState == 2) {
      m_rcBand = Rect(m_ptPress, Size(pt.x - m_ptPress.x, pt.y - m_ptPress.y));
      // Dragging left or up from the press point gives a negative width or height, which the hit
      // test and the drawing cannot use.
      NormalizeRect(m_rcBand);
      SelectItemUnderBox();
    }
  }
  if (!m_bHover) {
    if (m_pTopWnd) m_pTopWnd->HideTip();
    return;
  }
  const int index = GetItemUnderPoint(pt);
  if (index != m_nHoverItem) {
    m_nHoverItem = index;
    const CListItem* const item = GetItem(index);
    // Only a text that did not fit its cell gets a tip, placed at the cell's lower left corner.
    // The flag is set when DrawItem makes the text picture.
    if (item && item->m_bTextCut && m_pTopWnd) {
      const Point at = ClientToTop(item->m_ptTarget + Point(-m_ptOrigin.x, m_sizeItem.height - m_ptOrigin.y));
      m_pTopWnd->ShowTipAt(at.x, at.y, item->m_szText, false, false, false);
    } else if (m_pTopWnd) {
      m_pTopWnd->HideTip();
    }
    CSpriteLock lock(this);
    SetRedrawFlag();
  }
  OnSetCursor(pt);
}

void CListSprite::OnLButtonUp(Point pt, MouseEvent& event) {
  if (m_nDragState != 0) {
    // Only the press and release points are compared, so a drag that returns to its start still
    // counts as a click. The hit test must come before the drag state is cleared only in the sense
    // that the click belongs to this drag; Ctrl takes precedence over Shift.
    if (std::abs(pt.x - m_ptPress.x) < kClickSlop && std::abs(pt.y - m_ptPress.y) < kClickSlop) {
      const int index = GetItemUnderPoint(pt);
      if (event.ControlDown()) {
        SelectItem(index, kCtrlClick);
      } else if (event.ShiftDown()) {
        SelectItem(index, kShiftClick);
      } else {
        m_nAnchorItem = index;
        SelectItem(index, kPlainClick);
      }
    }
    ReleaseMouseCapture();
    // The capture is gone, so the next move inside takes it again.
    m_bHover = false;
    OnLossMouseCapture();
  }
  // Over the scroll bar this hands the release to it.
  CMoveOverSprite::OnLButtonUp(pt, event);
}

// Ends a drag however it stops; OnLButtonUp calls it directly as well. Items the band selected
// stay selected.
void CListSprite::OnLossMouseCapture() {
  CSpriteLock lock(this);
  m_nDragState = 0;
  m_rcBand = Rect();
}

void CListSprite::OnLButtonDbClk(Point pt, MouseEvent& event) {
  if (GetSpriteUnderCursor(pt) == &m_ScrollBar) {
    CMoveOverSprite::OnLButtonDbClk(pt, event);
    return;
  }
  // A double click between cells is posted too, with index -1 and a null item.
  PostToParent(SPM_LIST_ACTIVATE, GetItemUnderPoint(pt));
}

// The hover index doubles as the keyboard cursor: the navigation keys move it without selecting,
// and Enter or Space then selects. A page of 6 columns in a view 500 high with cells of 130 is
// 3000 / 130 = 23 items.
void CListSprite::OnKeyDown(KeyEvent& event) {
  if (m_rgpItems.empty()) return;
  const int mode = event.ControlDown() ? kCtrlClick : event.ShiftDown() ? kShiftClick : kPlainClick;
  const int last = int(m_rgpItems.size()) - 1;
  // A page of cells, a part row counted by its share; before the first layout a row.
  const int page = m_sizeItem.height > 0 ? m_nColumns * m_rectInParent.height / m_sizeItem.height : m_nColumns;
  const int K = m_nHoverItem;
  int next = K;
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
      if (K < 0) return;
      SelectItem(K, mode);
      if (mode == kPlainClick) PostToParent(SPM_LIST_ACTIVATE, K);
      return;
    case WXK_SPACE:
      if (K >= 0) SelectItem(K, mode);
      return;
    case WXK_END: next = last; break;
    case WXK_HOME: next = 0; break;
    // Without a cursor, the backward keys start at the last item and the forward keys at the
    // first.
    case WXK_LEFT: next = K < 0 ? last : std::max(K - 1, 0); break;
    case WXK_UP: next = K < 0 ? last : std::max(K - m_nColumns, 0); break;
    case WXK_RIGHT: next = K < 0 ? 0 : std::min(K + 1, last); break;
    case WXK_DOWN: next = K < 0 ? 0 : std::min(K + m_nColumns, last); break;
    case WXK_PAGEUP: next = K < 0 ? last : std::max(K - page, 0); break;
    case WXK_PAGEDOWN: next = K < 0 ? 0 : std::min(K + page, last); break;
    default: return;
  }
  if (next == K) return;
  m_nHoverItem = next;
  EnsureItemVisible(next);
  CSpriteLock lock(this);
  SetRedrawFlag();
}

// ---- Drawing (render thread, under the sprite lock)

bool CListSprite::RenderBaseLayer(unsigned int tick) {
  CMoveOverSprite::RenderBaseLayer(tick);
  if (!m_BmpBase.m_pBuffer) return false;
  // The cells move before the decision what to repaint, since a single moving cell leaves its old
  // place behind and forces a full repaint.
  const bool moved = ProcessAnimation() > 0;
  const bool full = moved || m_bRedraw;
  // Still cells do not overlap, so after the erase each cell lies on the plain background.
  m_bPlainBackground = full && !moved;
  if (full) {
    OnEraseBackGround();
    UpdateRectangle(Rect(), true);
    // Even an empty list reports a change here, because the background has just been erased.
    if (m_sizeItem.width == 0 || m_rgpItems.empty()) return true;
    for (CListItem* item : m_rgpItems) item->m_bRedraw = true;
  }
  bool drew = false, any = false;
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    // Must come before the flag is tested: a fading hover is what flags a cell when the rest
    // stands still.
    UpdateMouseOverAlpha(int(i));
    CListItem* const item = m_rgpItems[i];
    if (!item->m_bRedraw) continue;
    drew = DrawItem(unsigned(i));
    any = true;
    item->m_bRedraw = false;
  }
  // The band is translucent and is drawn only after an erase; blending it again over an unerased
  // canvas would make it denser each time.
  if (full && m_nDragState != 0 && m_rcBand.width != 0) {
    CBasicImageResource& res = g_App.m_ImageRes;
    res.FillSolidRect(&m_BmpBase, m_rcBand, Skin(0), 64);
    res.RectangleFrame(&m_BmpBase, m_rcBand, Skin(2), 10, 0, 255);
  }
  return any ? drew : full;
}

void CListSprite::OnEraseBackGround() {
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, Skin(5));
}

// Moves each cell one step towards its target and returns how many moved. With the animation off,
// the cells jump and the result is 0.
int CListSprite::ProcessAnimation() {
  if (!m_bPosAnimation) {
    for (CListItem* item : m_rgpItems) item->m_ptCur = item->m_ptTarget;
    return 0;
  }
  int moved = 0;
  for (CListItem* item : m_rgpItems) {
    const Point cur = item->m_ptCur, target = item->m_ptTarget;
    if (cur == target) continue;
    // Marks the place the cell is leaving; DrawItem marks the one it arrives at.
    UpdateRectangle(item->GetItemRect().Offset(Point() - m_ptOrigin), true);
    // Without this snap a glide might never end, as the division rounds down: from 98 towards 100
    // with k = 12 the step gives 1976 / 20 = 98 again.
    if (std::abs(target.x - cur.x) < 3 || std::abs(target.y - cur.y) < 3) {
      item->m_ptCur = target;
    } else {
      // Each cell its own pace, so a new layout does not move as one block.
      const int k = TarnholtRand() % 10 + 3;
      // A weighted mean of target and current place, with k from 3 to 12: from 0 towards 110 the
      // first step reaches 80 at k = 3 and 44 at k = 12.
      item->m_ptCur = Point((target.x * 8 + k * cur.x) / (k + 8), (target.y * 8 + k * cur.y) / (k + 8));
    }
    item->m_bRedraw = true;
    ++moved;
  }
  return moved;
}

// Fades the hover frame in and out by one step per frame. The hover message is sent only on
// reaching full strength, and the matching leave message only when fading from there, so a pointer
// passing quickly over a cell sends neither.
void CListSprite::UpdateMouseOverAlpha(int index) {
  CListItem* const item = GetItem(index);
  if (!item) return;
  const int a = item->m_nHoverAlpha;
  int v = a;
  if (index == m_nHoverItem) {
    // The first step goes straight to 64, the following ones add 14.
    if (a < kHoverFull) v = std::max(a + 14, 64);
    if (v >= kHoverFull) {
      v = kHoverFull;
      if (a < kHoverFull) {
        PostMessage(SPM_LIST_HOVER, ListHoverParam(true, item->RegistryID()), reinterpret_cast<long long>(item),
                    nullptr);
      }
    }
  } else if (a != 0) {
    // Halving in whole numbers does reach zero, since 1 / 2 is 0.
    v = a / 2;
    if (a == kHoverFull) {
      PostMessage(SPM_LIST_HOVER, ListHoverParam(false, item->RegistryID()), reinterpret_cast<long long>(item),
                  nullptr);
    }
  }
  if (v == a) return;
  item->m_nHoverAlpha = uint8_t(v);
  // A selected cell shows the selection frame instead of the hover frame, so its fade needs no
  // repaint.
  if (!item->m_bSelected) item->m_bRedraw = true;
}

// Keeps one pair of frames for the current cell size and rebuilds it when the size differs or the
// selection frame was dropped. On failure both are freed, so the next call tries again.
bool CListSprite::CheckItemFrameRes() {
  const Size cell = m_sizeItem;
  if (m_bmpHoverFrame.m_pBuffer && int(m_bmpHoverFrame.m_nWidth) == cell.width &&
      int(m_bmpHoverFrame.m_nHeight) == cell.height && m_bmpSelFrame.m_pBuffer) {
    return true;
  }
  CBasicImageResource& res = g_App.m_ImageRes;
  if (cell.width <= 0 || cell.height <= 0 || !m_bmpHoverFrame.Create(uint32_t(cell.width), uint32_t(cell.height)) ||
      !res.ExpandImage(&m_bmpHoverFrame, &res.m_imgRoundFrame, 0, 0) || !m_bmpSelFrame.DuplicateFrom(&m_bmpHoverFrame)) {
    m_bmpHoverFrame.Free();
    m_bmpSelFrame.Free();
    return false;
  }
  const CPixel8 accent = Skin(CTarnholtSkin::kAccent);
  for (uint32_t i = 0; i < m_bmpSelFrame.m_nTotalPixel; ++i) {
    CPixel8& p = m_bmpSelFrame.m_pBuffer[i];
    // The selection frame keeps the alpha of the hover frame, and with it the shape, and takes
    // only the accent colour.
    p = CPixel8(accent.r, accent.g, accent.b, p.a);
  }
  return true;
}

// Each size is 10 pixels less than the cell in its tighter direction, so it must change together
// with CaculateItemSize.
int CListSprite::ThumbnailSize() const {
  switch (m_nShowMode) {
    case kBigThumbs: return 200;
    case kSmallThumbs: return 50;
    default: return 100;
  }
}

bool CListSprite::DrawItem(unsigned int nIndex) {
  CListItem* const item = GetItem(int(nIndex));
  if (!item || item->m_ptCur.x == -100) return false;
  CTarnholtImage8& canvas = m_BmpBase;
  const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
  const Rect R = item->GetItemRect().Offset(Point() - m_ptOrigin);
  // Stays true only for a cell that touches the canvas; the test below resets it.
  item->m_bShown = true;
  if (R.x >= W || R.y >= H || R.LastCol() < 0 || R.LastRow() < 0) {
    item->SaveMemory();
    item->m_bShown = false;
    return false;
  }
  CBasicImageResource& res = g_App.m_ImageRes;
  // The text picture is made once and reused until it is dropped. This also sets m_bTextCut, which
  // the tip in OnMouseMove depends on.
  if (!item->m_bmpText.m_pBuffer &&
      !res.StringToBitmap(item->m_szText, &item->m_bmpText, nullptr, m_nShowMode == kBigThumbs ? 14 : 13,
                          std::max(m_sizeItem.width - m_nTextMargin - 16, 1), &item->m_bTextCut, true)) {
    return false;
  }
  // Darkens what the cell showed before; on the plain background it would change nothing.
  if (!m_bPlainBackground) res.FillSolidRect(&canvas, R, Skin(5), 128);
  if (!CheckItemFrameRes()) return false;
  if (item->m_bSelected) {
    res.BlendImage(&canvas, &m_bmpSelFrame, R.x, R.y, false, Rect(), item->GetItemAlpha());
  } else if (item->m_nHoverAlpha > 0) {
    res.BlendImage(&canvas, &m_bmpHoverFrame, R.x, R.y, false, Rect(), item->m_nHoverAlpha);
  }
  Rect thumbRect;
  if (m_nShowMode != kRows) {
    const int S = ThumbnailSize();
    if (const CTarnholtImage8* T = item->GetThumbnail(S, m_nShowMode != kBigThumbs)) {
      const int tw = int(T->m_nWidth), th = int(T->m_nHeight);
      const int x = m_nShowMode == kSmallThumbs ? R.x + (S - tw) / 2 + 4 : R.x + (R.width - tw) / 2;
      // Small thumbnails are centred in height beside their text; the others stand 20 pixels above
      // the cell's bottom, so pictures of different heights share a base line.
      const int y = m_nShowMode == kSmallThumbs ? R.y + (m_sizeItem.height - th) / 2 : R.y + m_sizeItem.height - th - 20;
      thumbRect = Rect(x, y, tw, th);
      const int A = item->GetItemAlpha();
      // The frame must not show through a dimmed thumbnail.
      if (A < 255 && (!m_bPlainBackground || item->m_nHoverAlpha > 0)) {
        res.FillSolidRect(&canvas, thumbRect, Skin(5), 255);
      }
      res.BlendImage(&canvas, T, x, y, false, Rect(), A);
      // Drawn from the finished thumbnail and before the text, which lies over the same bottom
      // strip.
      if (m_nShowMode != kSmallThumbs) DrawReflection(R, A);
    }
  }
  // The row list has no thumbnail, but its text is all it shows.
  DrawTextPart(int(nIndex), R, thumbRect);
  UpdateRectangle(R, true);
  return true;
}

void CListSprite::DrawReflection(Rect R, int alpha) {
  CTarnholtImage8& canvas = m_BmpBase;
  const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
  // The cell's background, sampled inside the canvas even for a cell cut off at an edge.
  const CPixel8 B = canvas.GetPixelSafe(R.x + 1, R.LastRow() - 1);
  for (int i = 0; i < kReflectionRows; ++i) {
    // Source and target start on the same row and move apart, so no row already written as
    // reflection is read again.
    const int src = R.LastRow() - 20 - i, dst = R.LastRow() - 20 + i;
    if (src < 0 || dst < 0 || dst >= H || src >= H) continue;
    // The weight out of 256 falls from 160 on the first row to 11 on the last at full alpha; a
    // dimmed cell lowers it in proportion.
    const int t = (160 - i * 160 / kReflectionRows) * alpha / 255;
    const CPixel8* s = canvas.GetBuffer(0, uint32_t(src));
    CPixel8* d = canvas.GetBuffer(0, uint32_t(dst));
    for (int x = std::max(R.x + 3, 0); x < R.LastCol() - 3 && x < W; ++x) {
      d[x] = CPixel8(uint8_t((s[x].r * t + B.r * (256 - t)) >> 8), uint8_t((s[x].g * t + B.g * (256 - t)) >> 8),
                     uint8_t((s[x].b * t + B.b * (256 - t)) >> 8), 255);
    }
  }
}

uint8_t CListSprite::TextGrey(const CListItem* item, Rect R) const {
  const int A = item->GetItemAlpha();
  const int back = m_BmpBase.GetPixelSafe(R.x + 1, R.y + 1).GetGray2();
  // Mixes the text colour into the cell's background by the item's alpha: grey 200 over 40 gives
  // 199 at alpha 255 and 120 at 128.
  return uint8_t((Skin(0).GetGray2() * A + (256 - A) * back) >> 8);
}

void CListSprite::DrawTextLine(const CTarnholtImage8& text, int x0, int x1, int y, uint8_t grey) {
  CTarnholtImage8& canvas = m_BmpBase;
  const CPixel8 colour(grey, grey, grey, 255);
  const int tw = int(text.m_nWidth), th = int(text.m_nHeight);
  if (tw < x1 - x0) {
    g_App.m_ImageRes.BlendText(&canvas, &text, x0, y, colour, Rect(x0, y, x1 - x0, 16));
    return;
  }
  // Cut by hand, with two dots where it ends.
  const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
  // The last 8 pixels are kept for the two dots. In a very narrow cell the width turns negative
  // and no column is drawn.
  const int width = std::min(x1 - x0 - 8, tw);
  for (int r = 0; r < th; ++r) {
    const int cy = y + r;
    if (cy <= 0 || cy >= H) continue;
    const CPixel8* cov = text.GetBuffer(0, uint32_t(r));
    for (int c = 0; c < width; ++c) {
      const int cx = x0 + c;
      if (cx <= 0 || cx >= W || cov[c].r == 0) continue;
      CPixel8* d = canvas.GetBuffer(uint32_t(cx), uint32_t(cy));
      // The red channel of the text picture serves as coverage, and the target colour moves
      // towards grey by that share of 256.
      const int k = cov[c].r;
      d->r = uint8_t(d->r + (((grey - d->r) * k) >> 8));
      d->g = uint8_t(d->g + (((grey - d->g) * k) >> 8));
      d->b = uint8_t(d->b + (((grey - d->b) * k) >> 8));
      d->a = 255;
    }
  }
  canvas.PutPixelSafe(x1 - 6, y + th - 1, colour);
  canvas.PutPixelSafe(x1 - 2, y + th - 1, colour);
}

void CListSprite::DrawTextPart(int nIndex, Rect R, Rect) {
  const CListItem* const item = GetItem(nIndex);
  if (!item || !item->m_bmpText.m_pBuffer) return;
  const int tw = int(item->m_bmpText.m_nWidth), th = int(item->m_bmpText.m_nHeight);
  int x0 = R.x + 8, y = R.LastRow() - th - 4;
  const int x1 = R.LastCol() - 8;
  if (m_nShowMode == kSmallThumbs) {
    // Clears the small thumbnail, which takes 50 pixels from x = 4.
    x0 = R.x + 58;
    y = R.y + 2;
  } else if (m_nShowMode == kRows) {
    // A row is a line of text, read from the left.
    y = R.y + (R.height - th) / 2;
  } else if (tw < x1 - x0) {
    // Centres a text that fits: 50 pixels in a space of 93 shift it by 21. A longer one starts at
    // the left and is cut by DrawTextLine.
    x0 += (x1 - x0 - tw) / 2;
  }
  DrawTextLine(item->m_bmpText, x0, x1, y, TextGrey(item, R));
}
