/*
 * Shows one of several titled pages at a time, cross-fades when the page changes and scrolls the
 * titles when they do not fit. SetCurPage paints both pages into m_FromPage and m_ToPage and sets
 * bits in m_Animation.nType; RenderBaseLayer draws from these on the render thread and posts
 * SPM_TAB_SWITCH_END, on which EndSwitch and FinishSwitch show the new page and tell the parent.
 * Moving titles use a bit of their own but share the fade's time interval. Code that needs both
 * locks takes the sprite lock before m_AnimMutex; keep that order, or the two threads can block
 * each other.
 */
#include "STabFrame.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>

#include <wx/defs.h>

#include "Application.h"
#include "MemIDList.h"
#include "RenderThread.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "WideString.h"

namespace {
constexpr int kTitleTextSize = 14, kTitleMaxWidth = 168, kIconGap = 5;
constexpr int kHighlightHeight = 24;
// Frames are at least this far apart; the bounded wait allows one more after the end time.
constexpr unsigned int kFrameMargin = 100;

// Half way to the target; the last pixel is not halved forever.
int Ease(int current, int target) {
  // From 0 to 100 the steps are 50, 75, 87, 93, 96, 98 and then 100, since 99 is within one pixel
  // of the target.
  const int next = (current + target) / 2;
  return std::abs(target - next) <= 1 ? target : next;
}
}  // namespace

// ---- CSTabPage

CSTabPage::CSTabPage(const wchar_t* name) { SetName(name); }

CSTabPage::~CSTabPage() { CSTabPage::Free(true); }

void CSTabPage::Free(bool bFlag) {
  {
    CSpriteLock lock(this);
    m_TitleBmp.Free();
  }
  CMessageSprite::Free(bFlag);
}

bool CSTabPage::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z) {
  // The title is made after the sprite, so a false result can also mean that the sprite exists but
  // its title could not be rendered.
  return CSprite::Create(parent, wnd, id, rect, z) && CreateTitleBmp();
}

void CSTabPage::AfterChangeToCurPage() {
  if (g_pMainWindow) g_pMainWindow->ClearMenuBar();
}

void CSTabPage::SetName(const wchar_t* name) { sscpy(m_szName, std::size(m_szName), name); }

// Builds the tab's picture from the name, which may start with an icon: "icon:[a.png]Text" loads
// a.png and puts "Text" beside it. Icon or text alone will do. A missing closing bracket, an icon
// that does not load or a name with neither part fails, and with it the creation of the page.
bool CSTabPage::CreateTitleBmp() {
  CBasicImageResource& res = g_App.m_ImageRes;
  const wchar_t* text = m_szName;
  CTarnholtImage8 icon;
  static constexpr wchar_t kIconPrefix[] = L"icon:[";
  if (std::wcsncmp(m_szName, kIconPrefix, std::size(kIconPrefix) - 1) == 0) {
    const wchar_t* const file = m_szName + std::size(kIconPrefix) - 1;
    const wchar_t* const close = std::wcschr(file, L']');
    if (!close) return false;
    if (!res.LoadIcon(std::wstring(file, close).c_str(), &icon)) return false;
    text = close + 1;
  }
  const int iconW = int(icon.m_nWidth);
  CTarnholtImage8 label;
  // Icon and text share the 168 pixels: an icon of 24 leaves 144 for the text. At least 1 is
  // passed on when the icon takes it all.
  if (text[0] && !res.StringToBitmap(text, &label, nullptr, kTitleTextSize, std::max(kTitleMaxWidth - iconW, 1),
                                     nullptr, true)) {
    return false;
  }
  if (!icon.m_pBuffer && !label.m_pBuffer) return false;
  // The gap is added only when there is something on both sides of it.
  const int textX = icon.m_pBuffer && label.m_pBuffer ? iconW + kIconGap : iconW;
  const int w = textX + int(label.m_nWidth), h = int(std::max(icon.m_nHeight, label.m_nHeight));
  CTarnholtImage8 title;
  if (!title.Create(uint32_t(w), uint32_t(h))) return false;
  std::fill_n(title.m_pBuffer, title.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  // The shorter of icon and text sits in the middle of the taller one's height.
  for (int y = 0; y < int(icon.m_nHeight); ++y) {
    std::copy_n(icon.GetBuffer(0, uint32_t(y)), iconW, title.GetBuffer(0, uint32_t(y + (h - int(icon.m_nHeight)) / 2)));
  }
  const CPixel8 ink = g_App.m_Skin.m_Palette[0];
  for (int y = 0; y < int(label.m_nHeight); ++y) {
    const CPixel8* src = label.GetBuffer(0, uint32_t(y));
    CPixel8* dst = title.GetBuffer(uint32_t(textX), uint32_t(y + (h - int(label.m_nHeight)) / 2));
    // The rendered label serves as a mask: its red channel becomes the alpha of the skin's ink
    // colour.
    for (int x = 0; x < int(label.m_nWidth); ++x) dst[x] = CPixel8(ink.r, ink.g, ink.b, src[x].r);
  }
  // The picture is finished before the lock is taken, so the render thread waits only for the
  // swap.
  CSpriteLock lock(this);
  m_TitleBmp.Swap(title);
  return true;
}

// ---- CSTabFrame

CSTabFrame::CSTabFrame() = default;

CSTabFrame::~CSTabFrame() { CSTabFrame::Free(true); }

void CSTabFrame::Free(bool bFlag) {
  {
    CSpriteLock lock(this);
    m_FromPage.Free();
    m_ToPage.Free();
  }
  CMessageSprite::Free(bFlag);
  m_rgpPages.clear();
}

bool CSTabFrame::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z) {
  if (!CSprite::Create(parent, wnd, id, rect, z)) return false;
  m_nTitleLeft = 8;
  // The 50 pixels kept free on the right hold the two scroll buttons, which MoveSprite puts at 45
  // and 25 from the edge, each 20 wide.
  m_nTitleRight = rect.width - 50;
  ComputePageRect();
  return true;
}

bool CSTabFrame::OnCreate() {
  for (CSButton* button : {&m_btnScrollLeft, &m_btnScrollRight}) {
    const bool left = button == &m_btnScrollLeft;
    const unsigned int id = left ? kScrollLeftID : kScrollRightID;
    const wchar_t* const arrow = left ? L"tableft.png" : L"tabright.png";
    if (!button->Create(this, nullptr, id, Rect(0, 0, 20, 20), 1, nullptr, arrow, true)) return false;
    // Hidden until UpdateButtons finds titles outside the strip. MoveSprite gives them their real
    // place, and their ids come back in ProcessMessage as the wParam of a click.
    button->ShowSprite(false);
    m_rgpChild.push_back(button);
  }
  return true;
}

CTarnholtImage8* CSTabFrame::GetResFrame() { return &g_App.m_ImageRes.m_imgRoundFrame; }

void CSTabFrame::ComputePageRect() {
  const int W = m_rectInParent.width, H = m_rectInParent.height;
  // With the tabs on top the page starts below 34 pixels; a title strip reaching further down
  // means tabs at the bottom, and the page then starts at 0. Reads m_rectInParent, so the frame
  // must have its new size first.
  m_rcPage = m_nTitleBottom <= kStripHeight ? Rect(0, 34, W, H - 34) : Rect(0, 0, W, H - 34);
}

int CSTabFrame::FindPageAt(CSTabPage* page) const {
  const auto it = std::find(m_rgpPages.begin(), m_rgpPages.end(), page);
  return it == m_rgpPages.end() ? -1 : int(it - m_rgpPages.begin());
}

CSTabPage* CSTabFrame::GetCurPage() const {
  return m_nCurPage >= 0 && m_nCurPage < int(m_rgpPages.size()) ? m_rgpPages[size_t(m_nCurPage)] : nullptr;
}

// Returns the page's index, which for a page already in the frame is the one it has, or -1 for
// null or a failed creation. The page is listed only once it has been created.
int CSTabFrame::AddPage(CSTabPage* page) {
  TARNHOLT_ASSERT(page);
  if (!page) return -1;
  if (const int index = FindPageAt(page); index >= 0) return index;
  ComputePageRect();
  if (!page->Create(this, nullptr, unsigned(m_nNextPageID++), m_rcPage, 2)) return -1;
  const bool first = m_rgpPages.empty();
  // Later pages start hidden, before the render thread can see them.
  if (!first) page->ShowSprite(false);
  {
    CSpriteLock lock(this);
    m_rgpPages.push_back(page);
    m_rgpChild.push_back(page);
  }
  if (first) {
    // Not forced: while switching is disabled, even the first page does not become the current
    // one.
    SetCurPage(page, false);
  } else {
    UpdateTitleBar();
  }
  return int(m_rgpPages.size()) - 1;
}

void CSTabFrame::RemovePage(CSTabPage* page) {
  const int index = FindPageAt(page);
  if (index < 0) return;
  const int count = int(m_rgpPages.size());
  if (index == m_nCurPage && count > 1) {
    // Picks the page to show instead: the one shown before if it is still known, else the left
    // neighbour, or the right one for the first page. Removing page 2 goes to page 0 when
    // m_nLastPage is 0, and to page 1 when it is -1.
    int next = index - 1;
    if (index == 0) {
      next = 1;
    } else if (m_nLastPage >= 0 && m_nLastPage < count && m_nLastPage != index) {
      next = m_nLastPage;
    }
    // A page that goes keeps what it holds until its owner frees it: nothing to swap out.
    m_pRemovedPage = page;
    // Forced, so that it also works while switching is disabled. It runs before the page leaves
    // the list, as SetCurPage looks up both pages by index.
    SetCurPage(m_rgpPages[size_t(next)], true);
    m_pRemovedPage = nullptr;
  }
  {
    CSpriteLock lock(this);
    // A refused switch leaves the removed page current: then no page is.
    if (index == m_nCurPage) m_nCurPage = -1;
    // Indices behind the removed page move down by one: with page 3 current, removing page 1 makes
    // it page 2.
    if (index < m_nCurPage) --m_nCurPage;
    if (index == m_nLastPage) {
      m_nLastPage = -1;
    } else if (index < m_nLastPage) {
      --m_nLastPage;
    }
    m_rgpPages.erase(m_rgpPages.begin() + index);
    page->m_bDeleteMe = page->m_bAutoDelete = page->m_bRemoved = true;
    g_MemID.InvalidMemory(page->m_nMemID);
    std::erase(m_rgpChild, page);
    page->SetParent(nullptr);
  }
  ScrollToCurrentTab();
  UpdateTitleBar();
}

// True also when the page is already current; false for an unknown page, for a disabled frame
// without force, and when the page cannot get its memory back. In the last case the current page
// stays current, because m_nCurPage changes only after RecoverMemory has succeeded.
bool CSTabFrame::SetCurPage(CSTabPage* page, bool force) {
  const int index = FindPageAt(page);
  if (index < 0 || (!m_bEnableSwitch && !force)) return false;
  if (index == m_nCurPage) return true;
  // A switch still fading ends before the next begins.
  EndSwitch(m_nSwitchCount);
  {
    CSpriteLock lock(this);
    m_ToPage.Free();
  }
  if (!page->RecoverMemory()) return false;
  {
    CSpriteLock lock(this);
    m_FromPage.Free();
  }
  const int old = m_nCurPage < int(m_rgpPages.size()) ? m_nCurPage : -1;
  CSTabPage* const oldPage = old >= 0 ? m_rgpPages[size_t(old)] : nullptr;
  // A frame that is not drawn could never finish a fade.
  const bool animate = g_bAnimation && IsVisible(true);
  if (oldPage) {
    // The outgoing page is painted before SaveMemory is called on it, while its contents are still
    // in place.
    if (animate) RenderPageToBmp(&m_FromPage, oldPage);
    if (oldPage != m_pRemovedPage) oldPage->SaveMemory();
  }
  {
    CSpriteLock lock(this);
    m_nLastPage = m_nCurPage;
    m_nCurPage = index;
  }
  ScrollToCurrentTab();
  // Without the outgoing picture there is nothing to fade from; a failed picture of the
  // incoming page makes the switch a plain one too.
  const bool animated = animate && m_FromPage.m_pBuffer && RenderPageToBmp(&m_ToPage, page);
  if (!animated) {
    CSpriteLock lock(this);
    m_FromPage.Free();
    m_ToPage.Free();
  }
  UpdateTitleBar();
  if (animated) {
    // The render thread draws the fade and posts its end; this thread goes on meanwhile, as
    // it is the one that paints the frames.
    m_bToLeft = index < old;
    m_bSwitchPending = true;
    m_bEndPending = true;
    // A new number for each fade, so that a message or timer left over from an earlier one no
    // longer matches in EndSwitch.
    const unsigned int serial = ++m_nSwitchCount;
    UpdateTabArea();
    // A fade never drawn (the frame hidden, the render thread busy) ends at its time anyway.
    if (m_pTopWnd) {
      const unsigned int id = m_nMemID;
      m_pTopWnd->CallAfterDelay(kSwitchSpan + kFrameMargin, [this, id, serial] {
        // The frame may be gone when the delay is over, so its memory id is checked before any
        // member is touched.
        if (g_MemID.IsMemValid(id)) EndSwitch(serial);
      });
    }
    return true;
  }
  // The first page replaces nothing: it was never hidden, and the parent gets no SPM_TAB_CHANGED
  // for it.
  if (oldPage) FinishSwitch();
  page->AfterChangeToCurPage();
  return true;
}

// Reached from the render thread's message, from the timer and from the next SetCurPage; whichever
// comes first clears m_bEndPending and the others then return. An end with number 4 that arrives
// during switch 5 is dropped too. Runs on the user-interface thread.
void CSTabFrame::EndSwitch(unsigned int serial) {
  // An end meant for an earlier switch leaves a later one alone.
  if (!m_bEndPending || serial != m_nSwitchCount) return;
  m_bEndPending = false;
  if (GetAnimState() & kPageSwitch) {
    // Ended before its last frame: without the rest of the fade.
    CSpriteLock lock(this);
    EndAnimation();
    m_FromPage.Free();
    m_ToPage.Free();
  }
  PostMessage(SPM_REFRESH, 0, 0, nullptr);
  FinishSwitch();
  if (CSTabPage* page = GetCurPage()) page->AfterChangeToCurPage();
}

// Needs a valid m_nCurPage, which is used as an index unchecked.
void CSTabFrame::FinishSwitch() {
  CSTabPage* const page = m_rgpPages[size_t(m_nCurPage)];
  {
    // Hiding the old pages and showing the new one happen under one render lock, so no frame is
    // composed between the two.
    CRenderLock render(m_pTopWnd);
    // After a fade the render thread has hidden every page already, unless it never drew.
    for (CSTabPage* other : m_rgpPages) {
      if (other != page && other->IsVisible(false)) other->ShowSprite(false);
    }
    page->ShowSprite(true);
  }
  if (CMessageSprite* parent = AsMessageSprite(m_pParent)) {
    // The last value is the address of the list's element, not the page itself, and holds only
    // until pages are added or removed.
    parent->PostMessage(SPM_TAB_CHANGED, unsigned(m_nCurPage),
                        reinterpret_cast<long long>(&m_rgpPages[size_t(m_nCurPage)]), this);
  }
}

void CSTabFrame::EnableSwitch(bool enable) {
  m_bEnableSwitch = enable;
  SetRedrawFlag();
}

int CSTabFrame::GetAnimState() {
  std::lock_guard<std::mutex> lock(m_AnimMutex);
  return m_Animation.nType;
}

void CSTabFrame::EndAnimation() {
  {
    std::lock_guard<std::mutex> lock(m_AnimMutex);
    // Clears just the fade's bit; titles still moving carry on.
    m_Animation.nType &= ~kPageSwitch;
  }
}

// Both callers hold m_AnimMutex, and a new one has to do the same. The one interval serves the
// fade and the titles alike.
void CSTabFrame::SetPageAnimationTimes() {
  m_Animation.dwStart = GetRenderTick();
  m_Animation.dwEnd = m_Animation.dwStart + kSwitchSpan;
}

void CSTabFrame::UpdateTitleBar() {
  m_bTitleDirty = true;
  CSpriteLock sprite(this);
  std::lock_guard<std::mutex> lock(m_AnimMutex);
  // Easing the strip needs a running interval, or its first frame would jump to the end.
  if (m_Animation.nType == 0) SetPageAnimationTimes();
  // During a running animation only the bit is added and the interval left alone, so hovering over
  // tabs does not prolong a fade.
  m_Animation.nType |= kTitleEasing;
}

void CSTabFrame::UpdateTabArea() {
  m_bTabDirty = true;
  if (m_rgpPages.size() < 2) return;
  CSpriteLock sprite(this);
  std::lock_guard<std::mutex> lock(m_AnimMutex);
  // A new fade gets a full interval even while titles are moving, because only the fade's own bit
  // is tested.
  if (!(m_Animation.nType & kPageSwitch)) SetPageAnimationTimes();
  m_Animation.nType |= kPageSwitch;
  // The weight of the incoming page out of 255, so the first frame already shows a quarter of it.
  // RedrawTabPart adds 32 per frame: 64, 96, 128, 160, 192 and 224 are drawn, then the fade ends.
  m_nAnimStep = 64;
}

// Paints a page, shown or hidden, into a picture the size of the page area, over one background
// colour taken from the frame's image. The target is exchanged only on success; an empty page area
// or a failed allocation leaves it as it was.
bool CSTabFrame::RenderPageToBmp(CTarnholtImage8* bmp, CSTabPage* page) {
  TARNHOLT_ASSERT(bmp && page);
  const int w = m_rcPage.width, h = m_rcPage.height;
  CTarnholtImage8 picture;
  if (w <= 0 || h <= 0 || !picture.Create(uint32_t(w), uint32_t(h))) return false;
  const CTarnholtImage8* const res = GetResFrame();
  std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, res->m_pBuffer ? res->GetPixelSafe(5, 5) : CPixel8());
  // The compositor reads the page's canvas under the render lock.
  CSpriteLock lock(this);
  page->OnRender(0);
  page->MergeBlock(&picture, 0, 0, w, h, false, m_rcPage);
  page->FreeBmpIfInvisible();
  bmp->Swap(picture);
  return true;
}

// Positions along the unscrolled row of titles, starting at 0. With titles of 60 and 80 and a
// padding of 20, page 1 spans 80 to 180. A negative index gives -1 for both; an index past the end
// writes nothing, so callers set their variables beforehand.
void CSTabFrame::GetPageTitlePos(int index, int* left, int* right) {
  if (index < 0) {
    if (left) *left = -1;
    if (right) *right = -1;
    return;
  }
  if (index >= int(m_rgpPages.size())) return;
  int l = 0;
  for (int i = 0; i < index; ++i) l += int(m_rgpPages[size_t(i)]->m_TitleBmp.m_nWidth) + m_nTabPadding;
  if (left) *left = l;
  if (right) *right = l + int(m_rgpPages[size_t(index)]->m_TitleBmp.m_nWidth) + m_nTabPadding;
}

Rect CSTabFrame::GetTabRect(int index) {
  const int shift = m_nTitleLeft - m_nScrollShow;
  int l = 0, r = 0;
  GetPageTitlePos(index, &l, &r);
  // Cut to the visible strip: with the strip starting at 8 and scrolled by 100, a tab at 80 to 180
  // becomes 8 to 88. A tab scrolled out entirely gets width 0, which the strict comparisons in
  // GetTabUnderCursor cannot hit.
  l = std::clamp(l + shift, m_nTitleLeft, m_nTitleRight);
  r = std::clamp(r + shift, m_nTitleLeft, m_nTitleRight);
  return Rect(l, m_nTitleTop, r - l, m_nTitleBottom - m_nTitleTop);
}

int CSTabFrame::GetTabUnderCursor(Point pt) {
  // A disabled frame reports no tab at all, which turns off hovering, clicking and the hand cursor
  // together.
  if (!m_bEnableSwitch || pt.y <= m_nTitleTop || pt.y >= m_nTitleBottom) return -1;
  for (int i = 0; i < int(m_rgpPages.size()); ++i) {
    const Rect tab = GetTabRect(i);
    if (tab.x < pt.x && pt.x < tab.GetRight()) return i;
  }
  return -1;
}

// Scrolls by one tab, to a tab's edge. With tabs at 0 to 80, 80 to 180 and 180 to 260, a strip of
// 150 and position 80, left goes to 0 and right to 180. Right does nothing once the last title
// ends within the strip.
void CSTabFrame::MoveTabTitle(bool toLeft) {
  if (m_rgpPages.size() < 2) return;
  int total = 0;
  GetPageTitlePos(int(m_rgpPages.size()) - 1, nullptr, &total);
  const int old = m_nScrollPos, strip = m_nTitleRight - m_nTitleLeft;
  int pos = old;
  for (int i = 0; i < int(m_rgpPages.size()); ++i) {
    int l = 0, r = 0;
    GetPageTitlePos(i, &l, &r);
    if (toLeft) {
      if (l < pos && pos <= r) {
        pos = l;
        break;
      }
      continue;
    }
    if (total <= pos + strip) break;
    if (l <= pos && pos < r) {
      pos = r;
      break;
    }
    if (pos <= l) break;
  }
  m_nScrollPos = pos;
  // After a move the scroll buttons are brought up to date by RenderBaseLayer when the titles
  // arrive; without one it has to be done here.
  if (pos != old) {
    UpdateTitleBar();
  } else {
    UpdateButtons();
  }
}

void CSTabFrame::ScrollToCurrentTab() {
  const int strip = m_nTitleRight - m_nTitleLeft;
  if (m_nCurPage < 0 || m_nCurPage >= int(m_rgpPages.size()) || strip <= 0) return;
  int l = 0, r = 0, total = 0;
  GetPageTitlePos(m_nCurPage, &l, &r);
  GetPageTitlePos(int(m_rgpPages.size()) - 1, nullptr, &total);
  // No empty strip past the last tab after a page went.
  int pos = std::min<int>(m_nScrollPos, std::max(0, total - strip));
  // The right edge is brought in first and the left edge last, so a tab wider than the strip shows
  // its beginning. With a strip of 150, a tab at 180 to 260 moves the position from 0 to 110.
  if (r > pos + strip) pos = r - strip;
  if (l < pos) pos = l;
  m_nScrollPos = std::max(0, pos);
  UpdateButtons();
}

void CSTabFrame::UpdateButtons() {
  int total = 0;
  if (!m_rgpPages.empty()) GetPageTitlePos(int(m_rgpPages.size()) - 1, nullptr, &total);
  // Judged by m_nScrollPos, where the titles are heading, and not by m_nScrollShow, where they are
  // drawn at the moment.
  const bool left = m_nScrollPos > 0;
  const bool right = m_rgpPages.size() >= 3 && total > m_nScrollPos + (m_nTitleRight - m_nTitleLeft);
  if (m_btnScrollLeft.IsVisible(false) != left) m_btnScrollLeft.ShowSprite(left);
  if (m_btnScrollRight.IsVisible(false) != right) m_btnScrollRight.ShowSprite(right);
}

void CSTabFrame::MoveSprite(int x, int y, int cx, int cy) {
  // Comes first because ComputePageRect reads the new size from m_rectInParent.
  CMessageSprite::MoveSprite(Rect(x, y, cx, cy));
  m_nTitleLeft = 8;
  m_nTitleRight = cx - 50;
  m_btnScrollLeft.MoveSprite(cx - 45, m_nTitleTop + 6, 20, 20);
  m_btnScrollRight.MoveSprite(cx - 25, m_nTitleTop + 6, 20, 20);
  ComputePageRect();
  for (CSTabPage* page : m_rgpPages) page->MoveSprite(m_rcPage);
  ScrollToCurrentTab();
  UpdateButtons();
  SetRedrawFlag();
}

void CSVerticalTabFrame::MoveSprite(int x, int y, int cx, int cy) {
  {
    CSpriteLock lock(this);
    // Set before the base call, which places the buttons by m_nTitleTop and lets m_nTitleBottom
    // decide on which side the page lies. A height of 400 gives a strip from 365 to 397.
    m_nTitleTop = cy - 35;
    m_nTitleBottom = cy - 3;
  }
  CSTabFrame::MoveSprite(x, y, cx, cy);
}

Rect CSTabFrame::GetFocusRectangle() {
  return ClientToTop(Rect(m_nTitleLeft - 8, m_nTitleTop + 2, m_nTitleRight - m_nTitleLeft + 16,
                          m_nTitleBottom - m_nTitleTop - 4));
}

// ---- Drawing (render thread)

bool CSTabFrame::RenderBaseLayer(unsigned int tick) {
  bool drew = CMessageSprite::RenderBaseLayer(tick);
  if (m_bRedraw) {
    if (!m_BmpBase.m_pBuffer || !g_App.m_ImageRes.ExpandImage(&m_BmpBase, GetResFrame(), 0, 0)) return false;
    // The frame image has just covered the whole canvas, so titles and page area must both be
    // drawn again.
    m_bTitleDirty = true;
    m_bTabDirty = true;
    UpdateRectangle(Rect(), true);
    drew = true;
    if (m_bSwitchPending && !(GetAnimState() & kPageSwitch)) {
      m_bSwitchPending = false;
      if (CSTabPage* page = GetCurPage()) page->PostMessage(SPM_REFRESH, 0, 0, this);
    }
  }
  const int progress = GetCurretAlpha(tick);
  int state = GetAnimState();
  if ((state & kTitleEasing) || m_bTitleDirty) {
    RedrawTitlePart(tick, progress);
    m_bTitleDirty = false;
    drew = true;
  }
  if ((state & kPageSwitch) || m_bTabDirty) {
    if (state & kPageSwitch) {
      // The fade is drawn on the frame's own canvas, so the pages are hidden to keep them from
      // lying over it.
      for (CSTabPage* page : m_rgpPages) {
        if (page->IsVisible(false)) page->ShowSprite(false);
      }
    }
    RedrawTabPart(tick, progress);
    m_bTabDirty = false;
    drew = true;
  }
  // Remembers the state from before the drawing, as RedrawTabPart can end the fade itself.
  // Compared with the state afterwards it shows the frame on which the fade ended, so the end is
  // posted once.
  const bool switching = (state & kPageSwitch) != 0;
  state = GetAnimState();
  // The signed difference survives a wrap of the tick counter: tick 5 is 10 past an end time of
  // 0xFFFFFFFB.
  const bool late = int32_t(tick - m_Animation.dwEnd) > 0;
  if ((state & kPageSwitch) && (late || m_nAnimStep > 254)) EndAnimation();
  state = GetAnimState();
  if (switching && !(state & kPageSwitch)) PostMessage(SPM_TAB_SWITCH_END, m_nSwitchCount, 0, nullptr);
  if (state & kTitleEasing) {
    int l = 0, r = 0;
    GetPageTitlePos(m_nCurPage, &l, &r);
    const bool arrived = m_nHighlightLeft == l && m_nHighlightRight == r && m_nScrollShow == m_nScrollPos;
    if (late || arrived) {
      {
        std::lock_guard<std::mutex> lock(m_AnimMutex);
        m_Animation.nType &= ~kTitleEasing;
      }
      // Drawn once more with full progress, which puts highlight and titles exactly on their
      // targets when time ran out on the way.
      RedrawTitlePart(tick, 255);
      UpdateButtons();
    }
  }
  return drew;
}

void CSTabFrame::RedrawTitlePart(unsigned int, int progress) {
  CTarnholtImage8& canvas = m_BmpBase;
  if (!canvas.m_pBuffer || m_nTitleBottom > int(canvas.m_nHeight) || m_nTitleTop < 0) return;
  const Rect strip(m_nTitleLeft, m_nTitleTop, m_nTitleRight - m_nTitleLeft, m_nTitleBottom - m_nTitleTop);
  const Rect clip = strip.Intersection(Rect(0, 0, int(canvas.m_nWidth), int(canvas.m_nHeight)));
  // The pixel left of the strip is needed to erase it: each row is filled with that pixel, which
  // continues the frame's background under the old titles.
  if (clip.IsEmpty() || clip.x < 1) return;
  for (int y = clip.y; y < clip.GetBottom(); ++y) {
    CPixel8* row = canvas.GetBuffer(0, uint32_t(y));
    std::fill(row + clip.x, row + clip.GetRight(), row[clip.x - 1]);
  }
  UpdateRectangle(strip, true);
  int l = 0, r = 0;
  GetPageTitlePos(m_nCurPage, &l, &r);
  if (progress < 255) {
    // The two edges and the scroll position ease separately, so the highlight stretches or shrinks
    // on its way between tabs of different widths.
    m_nHighlightLeft = Ease(m_nHighlightLeft, l);
    m_nHighlightRight = Ease(m_nHighlightRight, r);
    m_nScrollShow = Ease(m_nScrollShow, m_nScrollPos);
  } else {
    m_nHighlightLeft = l;
    m_nHighlightRight = r;
    m_nScrollShow = m_nScrollPos.load();
  }
  CBasicImageResource& res = g_App.m_ImageRes;
  const int shift = m_nTitleLeft - m_nScrollShow;
  if (const int width = std::abs(m_nHighlightRight - m_nHighlightLeft); width > 0 && m_nCurPage >= 0) {
    CTarnholtImage8 highlight;
    if (highlight.Create(uint32_t(width), kHighlightHeight) &&
        res.ExpandImage(&highlight, &res.m_imgTabTitle, 0, 0)) {
      res.BlendImage(&canvas, &highlight, std::min(m_nHighlightLeft, m_nHighlightRight) + shift, m_nTitleTop + 4,
                     true, clip);
    }
  }
  for (int i = 0; i < int(m_rgpPages.size()); ++i) {
    const CTarnholtImage8& title = m_rgpPages[size_t(i)]->m_TitleBmp;
    if (!title.m_pBuffer) continue;
    GetPageTitlePos(i, &l, &r);
    // Half the padding goes on each side: a title of 60 in a tab of 80 starts 10 pixels in.
    const int x = l + shift + (r - l - int(title.m_nWidth)) / 2;
    const int y = m_nTitleTop + (kStripHeight - int(title.m_nHeight)) / 2;
    if (x < clip.GetRight() && x + int(title.m_nWidth) > clip.x) res.BlendImage(&canvas, &title, x, y, true, clip);
  }
}

void CSTabFrame::RedrawTabPart(unsigned int, int) {
  UpdateRectangle(m_rcPage, true);
  if (!(GetAnimState() & kPageSwitch)) return;
  const auto fits = [this](const CTarnholtImage8& b) {
    return b.m_pBuffer && int(b.m_nWidth) == m_rcPage.width && int(b.m_nHeight) == m_rcPage.height;
  };
  // A page area resized during the switch ends it at once.
  if (!fits(m_FromPage) || !fits(m_ToPage)) {
    EndAnimation();
    m_FromPage.Free();
    m_ToPage.Free();
    m_bTabDirty = false;
    return;
  }
  if (m_bToLeft) {
    DrawAnimation(&m_ToPage, &m_FromPage, m_rcPage);
  } else {
    DrawAnimation(&m_FromPage, &m_ToPage, m_rcPage);
  }
  m_nAnimStep += 32;
  if (m_nAnimStep > 252) {
    m_nAnimStep = 255;
    EndAnimation();
  }
}

// Left and right say where the pages lie in the tab order; m_bToLeft turns that back into incoming
// and fading, so with RedrawTabPart's calls the incoming picture is m_ToPage in both directions.
void CSTabFrame::DrawAnimation(CTarnholtImage8* left, CTarnholtImage8* right, Rect rect) {
  const CTarnholtImage8* const incoming = m_bToLeft ? left : right;
  const CTarnholtImage8* const fading = m_bToLeft ? right : left;
  const Rect area = rect.Intersection(Rect(0, 0, int(m_BmpBase.m_nWidth), int(m_BmpBase.m_nHeight)));
  const int w = std::min({area.width, int(incoming->m_nWidth), int(fading->m_nWidth)});
  const int h = std::min({area.height, int(incoming->m_nHeight), int(fading->m_nHeight)});
  const unsigned in = unsigned(m_nAnimStep), out = 255 - in;
  for (int y = 0; y < h; ++y) {
    // Where the canvas cuts off the start of the area, the same amount is skipped in the pictures.
    const uint32_t sy = uint32_t(area.y - rect.y + y), sx = uint32_t(area.x - rect.x);
    const CPixel8* a = incoming->GetBuffer(sx, sy);
    const CPixel8* b = fading->GetBuffer(sx, sy);
    CPixel8* d = m_BmpBase.GetBuffer(uint32_t(area.x), uint32_t(area.y + y));
    for (int x = 0; x < w; ++x) {
      // The weights add up to 255, so equal colours stay unchanged. At step 64 an incoming 200
      // over a fading 100 gives (200 * 64 + 100 * 191) / 255 = 125.
      d[x] = CPixel8(uint8_t((a[x].r * in + b[x].r * out) / 255), uint8_t((a[x].g * in + b[x].g * out) / 255),
                     uint8_t((a[x].b * in + b[x].b * out) / 255), 255);
    }
  }
}

// ---- Input (user-interface thread)

bool CSTabFrame::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_TAB_SWITCH_END) {
    // The message carries the number of its switch, by which EndSwitch recognises a late one.
    EndSwitch(unsigned(pMes->wParam));
    return true;
  }
  if (pMes && pMes->nMsg == SPM_BTNCLICKED) {
    if (pMes->wParam == kScrollRightID) MoveTabTitle(false);
    if (pMes->wParam == kScrollLeftID) MoveTabTitle(true);
  }
  return CMessageSprite::ProcessMessage(pMes);
}

void CSTabFrame::OnMouseMove(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    // A child handles its own moves, so the capture taken for the tab strip is given up first.
    ReleaseMouseCapture();
    child->OnMouseMove(child->ParentToClient(pt), event);
    return;
  }
  const int hover = GetTabUnderCursor(pt);
  if (hover < 0) {
    ReleaseMouseCapture();
  } else if (m_nHoverTab < 0) {
    // So that the move off the strip is seen too.
    SetMouseCapture();
  }
  if (hover != m_nHoverTab) {
    m_nHoverTab = hover;
    OnSetCursor(pt);
    UpdateTitleBar();
  }
}

void CSTabFrame::OnLButtonDown(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnLButtonDown(child->ParentToClient(pt), event);
    return;
  }
  m_nPressTab = GetTabUnderCursor(pt);
}

void CSTabFrame::OnLButtonUp(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnLButtonUp(child->ParentToClient(pt), event);
    return;
  }
  const int tab = GetTabUnderCursor(pt);
  // A click counts only when press and release hit the same tab; sliding to another tab before the
  // release cancels it.
  const bool click = tab >= 0 && tab == m_nPressTab;
  m_nPressTab = -1;
  if (!click) return;
  SetCurPage(m_rgpPages[size_t(tab)], false);
  ReleaseMouseCapture();
  if (m_pTopWnd) m_pTopWnd->AddClickWave();
}

bool CSTabFrame::OnSetCursor(Point pt) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    ReleaseMouseCapture();
    return child->OnSetCursor(child->ParentToClient(pt));
  }
  const int tab = GetTabUnderCursor(pt);
  // The current tab gets no hand, as clicking it would change nothing.
  if (tab < 0 || tab == m_nCurPage || !g_pMainWindow) return false;
  g_pMainWindow->SetCursorKind(CursorKind::Hand);
  return true;
}

void CSTabFrame::OnKeyDown(KeyEvent& event) {
  if (!m_bEnableSwitch || m_rgpPages.empty()) return;
  int index = m_nCurPage;
  switch (event.GetKeyCode()) {
    case WXK_RIGHT:
    case WXK_DOWN:
      ++index;
      break;
    case WXK_LEFT:
    case WXK_UP:
      --index;
      break;
    default:
      return;
  }
  // The ends do not wrap round: right on the last page stays there. With no current page, index
  // -1, either direction leads to page 0.
  index = std::clamp(index, 0, int(m_rgpPages.size()) - 1);
  if (index != m_nCurPage) SetCurPage(m_rgpPages[size_t(index)], false);
}
