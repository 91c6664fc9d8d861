/*
 * Stacks child pages under clickable title bars and decides which of them are unfolded in the
 * height at hand. Adding a page, resizing and clicking a title all end in Arrangement, which
 * settles the flags in m_rgPages, stores the top of each title bar and moves or hides the pages.
 * Painting and hit testing both read those stored tops, so they match the pages once Arrangement
 * has run. Mouse moves record the title under the pointer, and the button handlers act on that
 * record, not on their own point.
 */
#include "SVerticalFrames.h"

#include <algorithm>
#include <numeric>

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"

CSVerticalFrames::~CSVerticalFrames() { CMessageSprite::Free(true); }

int CSVerticalFrames::FindPage(CSTabPage* page) const {
  for (size_t i = 0; i < m_rgPages.size(); ++i) {
    if (m_rgPages[i].pPage == page) return int(i);
  }
  return -1;
}

int CSVerticalFrames::AddPage(CSTabPage* page, int priority, int height) {
  TARNHOLT_ASSERT(page);
  if (!page) return -1;
  if (const int index = FindPage(page); index >= 0) return index;
  // The 100 by 100 rectangle is a placeholder until Arrangement unfolds the page and moves it. The
  // page enters the two lists only after Create succeeds, so a failure leaves both as they were.
  if (!page->Create(this, nullptr, unsigned(m_rgPages.size() + 1), Rect(0, 0, 100, 100), 2)) return -1;
  page->ShowSprite(false);
  {
    CSpriteLock lock(this);
    m_rgpChild.push_back(page);
    m_rgPages.push_back({page, false, height, 0, priority});
  }
  Arrangement(kFitByPriority);
  return int(m_rgPages.size()) - 1;
}

int CSVerticalFrames::ComparePriority(const _PAGE_HEAD_* a, const _PAGE_HEAD_* b) {
  if (a->nPriority > b->nPriority) return -1;
  return a->nPriority < b->nPriority ? 1 : 0;
}

void CSVerticalFrames::Arrangement(int nMustShow) {
  if (m_rgPages.empty()) return;
  CSpriteLock lock(this);
  const int count = int(m_rgPages.size());
  // Title bars take their room whether their pages are folded or not. With a height of 400 and
  // three pages, 400 - 16 - 60 leaves 324 for contents.
  int avail = m_rectInParent.height - 2 * kMargin - kTitleHeight * count;
  const _PAGE_HEAD_* const must = nMustShow >= 0 && nMustShow < count ? &m_rgPages[size_t(nMustShow)] : nullptr;
  const auto unfolded = [this] {
    return std::accumulate(m_rgPages.begin(), m_rgPages.end(), 0,
                           [](int sum, const _PAGE_HEAD_& p) { return sum + (p.bShow ? p.nHeight : 0); });
  };
  if (nMustShow != kKeepFlags) {
    // A requested page that is still folded is counted in advance, so the loop makes room for it
    // before its flag is set.
    int need = unfolded() + (must && !must->bShow ? must->nHeight : 0);
    while (need > avail) {
      _PAGE_HEAD_* lowest = nullptr;
      for (_PAGE_HEAD_& p : m_rgPages) {
        // Among equal priorities the first in the list folds first. When only the requested page
        // and fixed ones are left unfolded, the loop gives up even if they need more than there
        // is.
        if (p.bShow && &p != must && p.nPriority < kFixedPriority && (!lowest || p.nPriority < lowest->nPriority)) {
          lowest = &p;
        }
      }
      if (!lowest) break;
      lowest->bShow = false;
      need -= lowest->nHeight;
    }
  }
  if (nMustShow == kFitByPriority) {
    avail -= unfolded();
    std::vector<_PAGE_HEAD_*> folded;
    for (_PAGE_HEAD_& p : m_rgPages) {
      if (!p.bShow) folded.push_back(&p);
    }
    std::stable_sort(folded.begin(), folded.end(),
                     [](const _PAGE_HEAD_* a, const _PAGE_HEAD_* b) { return ComparePriority(a, b) < 0; });
    for (_PAGE_HEAD_* p : folded) {
      // A page that is too tall is passed over, and a lower one may still take the room. Of 324, a
      // page of 200 leaves 124: one of 150 stays folded, then one of 100 unfolds.
      if (p->nHeight < avail) {
        p->bShow = true;
        avail -= p->nHeight;
      }
    }
  } else if (must && !must->bShow) {
    // A page that cannot fit even now stays folded; the pages folded for it are laid out all
    // the same, so none stays on screen under a folded title.
    if (avail - unfolded() - must->nHeight >= 1) m_rgPages[size_t(nMustShow)].bShow = true;
  }
  int y = kMargin;
  const int width = m_rectInParent.width - 2 * kMargin;
  for (_PAGE_HEAD_& p : m_rgPages) {
    p.nTitleY = y;
    y += kTitleHeight;
    if (!p.bShow) {
      if (p.pPage->IsVisible(false)) p.pPage->ShowSprite(false);
      continue;
    }
    p.pPage->MoveSprite(kMargin, y, width, p.nHeight);
    p.pPage->ShowSprite(true);
    y += p.nHeight;
  }
}

void CSVerticalFrames::MoveSprite(int x, int y, int cx, int cy) {
  CMessageSprite::MoveSprite(Rect(x, y, cx, cy));
  Arrangement(kFitByPriority);
}

bool CSVerticalFrames::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw) return false;
  if (!m_BmpBase.m_pBuffer || !g_App.m_ImageRes.ExpandImage(&m_BmpBase, &g_App.m_ImageRes.m_imgRoundFrame, 0, 0)) {
    return false;
  }
  for (int i = 0; i < int(m_rgPages.size()); ++i) DrawPageTitle(i);
  UpdateRectangle(Rect(), true);
  return true;
}

void CSVerticalFrames::DrawPageTitle(int index) {
  if (!IsTitleIndex(index) || !m_BmpBase.m_pBuffer) return;
  const _PAGE_HEAD_& head = m_rgPages[size_t(index)];
  const Rect bar(kMargin, head.nTitleY, int(m_BmpBase.m_nWidth) - 2 * kMargin, kTitleHeight);
  const Rect clip = bar.Intersection(Rect(0, 0, int(m_BmpBase.m_nWidth), int(m_BmpBase.m_nHeight)));
  if (clip.IsEmpty()) return;
  const int alpha = index == m_nPressTitle ? 255 : index == m_nHoverTitle ? 230 : 200;
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  for (int y = clip.y; y < clip.GetBottom(); ++y) {
    // A dark line on top of a grey bar.
    const uint8_t grey = y == bar.y ? palette[5].r : palette[2].r;
    CPixel8* row = m_BmpBase.GetBuffer(uint32_t(clip.x), uint32_t(y));
    std::fill_n(row, clip.width, CPixel8(grey, grey, grey, uint8_t(alpha)));
  }
  const CTarnholtImage8& title = head.pPage->m_TitleBmp;
  if (!title.m_pBuffer) return;
  // The title is centred in the bar and cut to clip. The last argument turns 255 into 256, while
  // 230 and 200 stay the same after truncation.
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &title, bar.x + (bar.width - int(title.m_nWidth)) / 2,
                              bar.y + (kTitleHeight - int(title.m_nHeight)) / 2, true, clip, alpha * 256 / 255);
}

int CSVerticalFrames::TitleUnderPoint(Point pt) const {
  for (int i = 0; i < int(m_rgPages.size()); ++i) {
    if (Rect(kMargin, m_rgPages[size_t(i)].nTitleY, m_rectInParent.width - 2 * kMargin, kTitleHeight).Contains(pt)) {
      return i;
    }
  }
  return kOverNoTitle;
}

void CSVerticalFrames::OnMouseMove(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    m_nHoverTitle = kOverNoTitle;
    m_nPressTitle = -1;
    ReleaseMouseCapture();
    child->OnMouseMove(child->ParentToClient(pt), event);
    return;
  }
  if (!PointIn(pt)) {
    ReleaseMouseCapture();
    m_nHoverTitle = kOutside;
    m_nPressTitle = -1;
    SetRedrawFlag();
    return;
  }
  // The capture keeps moves coming after the pointer has left, so that the branch above can clear
  // the hover and pressed titles.
  SetMouseCapture();
  const int hover = TitleUnderPoint(pt);
  if (hover == kOverNoTitle) m_nPressTitle = -1;
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(hover == kOverNoTitle ? CursorKind::Arrow : CursorKind::Hand);
  if (m_nHoverTitle.exchange(hover) != hover) SetRedrawFlag();
}

bool CSVerticalFrames::OnSetCursor(Point pt) {
  if (PointIn(pt) && !GetSpriteUnderCursor(pt) && IsTitleIndex(m_nHoverTitle) && g_pMainWindow) {
    g_pMainWindow->SetCursorKind(CursorKind::Hand);
    return true;
  }
  return CMessageSprite::OnSetCursor(pt);
}

void CSVerticalFrames::OnLButtonDown(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnLButtonDown(child->ParentToClient(pt), event);
    return;
  }
  if (!IsTitleIndex(m_nHoverTitle)) return;
  m_nPressTitle = m_nHoverTitle.load();
  SetRedrawFlag();
}

void CSVerticalFrames::OnLButtonUp(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnLButtonUp(child->ParentToClient(pt), event);
    return;
  }
  const int index = m_nPressTitle;
  // Equality alone is not enough: with nothing pressed and the pointer outside, both values are
  // -1. A press that moved to another title does nothing on release.
  if (index == m_nHoverTitle && IsTitleIndex(index)) {
    if (m_rgPages[size_t(index)].bShow) {
      {
        CSpriteLock lock(this);
        m_rgPages[size_t(index)].bShow = false;
      }
      // The freed room stays empty.
      Arrangement(kKeepFlags);
    } else {
      Arrangement(index);
    }
  }
  m_nPressTitle = -1;
  SetRedrawFlag();
}
