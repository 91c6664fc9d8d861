/*
 * Adds to the tab strip one close button shared by the tabs, a button back to the album, and tab
 * previews. A mouse move that changes m_nHoverTab puts the close button on the hovered tab if it
 * is an edit page, and a click on it closes the page that index names. The scroll position
 * decides, through UpdateButtons, whether the album button shows. A mask page locks the strip
 * while it is current.
 */
#include "MainTabFrame.h"

#include "Application.h"
#include "ImageCodec.h"
#include "MainWindowPageServices.h"
#include "RenderWindow.h"

namespace {
// Where the close button sits on a tab: 20 short of its right end, 8 down.
constexpr int kCloseInset = 20, kCloseTop = 8, kCloseSide = 16;
// The preview tip hangs below the strip.
constexpr int kPreviewTop = 40;
// The page area's margin inside the frame picture.
constexpr int kPageInset = 10;
}  // namespace

CSMainTabFrame::CSMainTabFrame() { m_nTabPadding = kTabPadding; }

CSMainTabFrame::~CSMainTabFrame() { CSMainTabFrame::Free(true); }

bool CSMainTabFrame::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z) {
  if (!CSTabFrame::Create(parent, wnd, id, rect, z)) return false;
  CTarnholtImage8 frame;
  // Loaded into a local first, so that the lock is held only for the swap.
  if (!frame.LoadFile(g_App.m_ImageRes.GetSkinPath(L"maintabframe.png"))) return false;
  wxCriticalSectionLocker lock(m_csSprite);
  m_imgFrame.Swap(frame);
  return true;
}

bool CSMainTabFrame::OnCreate() {
  if (!CSTabFrame::OnCreate()) return false;
  if (!m_btnGoAlbum.Create(this, nullptr, kGoAlbumID, Rect(45, 6, 100, 20), 1, Str(L"Go Album"),
                           nullptr, false)) {
    return false;
  }
  // It shows only once the album's tab has scrolled out of the strip.
  m_btnGoAlbum.ShowSprite(false);
  m_rgpChild.push_back(&m_btnGoAlbum);
  // Its place does not matter yet: OnMouseMove moves it to the hovered tab before showing it.
  if (!m_btnClose.Create(this, nullptr, kCloseID, Rect(0, 0, kCloseSide, kCloseSide), 1, nullptr, L"close.png",
                         false)) {
    return false;
  }
  m_btnClose.ShowSprite(false);
  m_rgpChild.push_back(&m_btnClose);
  return true;
}

void CSMainTabFrame::MoveSprite(int x, int y, int cx, int cy) {
  CSTabFrame::MoveSprite(x, y, cx, cy);
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_nTitleLeft = kStripLeft;
    m_nTitleRight = cx - kStripRightMargin;
  }
  // Scrolled first, since UpdateButtons reads m_nScrollPos.
  ScrollToCurrentTab();
  UpdateButtons();
}

// True when the rectangle reaches outside the page area. With a 1000 x 700 base picture and a
// title 40 high, that area is Rect(10, 50, 980, 640). During a page switch every rectangle counts.
bool CSMainTabFrame::InValidRectangle(Rect rect) {
  if (GetAnimState() & kPageSwitch) return true;
  if (!m_BmpBase.m_pBuffer) return false;
  const int titleHeight = m_nTitleBottom - m_nTitleTop;
  const Rect page(kPageInset, titleHeight + kPageInset, int(m_BmpBase.m_nWidth) - 2 * kPageInset,
                  int(m_BmpBase.m_nHeight) - titleHeight - 2 * kPageInset);
  return !page.Contains(rect);
}

void CSMainTabFrame::Free(bool bFlag) {
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_imgFrame.Free();
  }
  CSTabFrame::Free(bFlag);
}

// Null when the top window is missing or does not offer these services; callers test for it.
CMainWindowServices* CSMainTabFrame::Services() const { return dynamic_cast<CMainWindowServices*>(m_pTopWnd); }

// An index of -1 or past the last page gives null.
CSTabPage* CSMainTabFrame::HoveredPage() const {
  return m_nHoverTab >= 0 && m_nHoverTab < int(m_rgpPages.size()) ? m_rgpPages[size_t(m_nHoverTab)] : nullptr;
}

void CSMainTabFrame::OnMouseMove(Point pt, MouseEvent& event) {
  const int before = m_nHoverTab;
  CSTabFrame::OnMouseMove(pt, event);
  // Moves within one tab stop here, so the button and the tip are set up once per tab entered.
  if (m_nHoverTab == before) return;
  if (m_btnClose.IsVisible(false)) {
    m_btnClose.ShowSprite(false);
    if (m_pTopWnd) m_pTopWnd->HideTip();
  }
  CSTabPage* const page = HoveredPage();
  if (!page || !(page->m_nClassID & SPRITE_KIND_EDIT_PAGE)) return;
  int left = 0, right = 0;
  GetPageTitlePos(m_nHoverTab, &left, &right);
  const int scroll = m_nScrollPos;
  // Tab positions are unscrolled: a right end of 300 at scroll 50 puts the button 230 right of
  // m_nTitleLeft.
  m_btnClose.MoveSprite(m_nTitleLeft + right - scroll - kCloseInset, kCloseTop, kCloseSide, kCloseSide);
  m_btnClose.ShowSprite(true);
  if (m_nHoverTab == m_nCurPage || !m_pTopWnd) return;
  CTarnholtImage8* const preview = page->GetPreviewImage();
  if (!preview || !preview->m_pBuffer) return;
  const Point at = ClientToTop(Point(m_nTitleLeft + left - scroll, kPreviewTop));
  m_pTopWnd->ShowTipAt(at.x, at.y, preview);
}

bool CSMainTabFrame::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kCloseID) {
    CSTabPage* const page = HoveredPage();
    if (page && !(page->m_nClassID & SPRITE_KIND_ALBUM_PAGE)) {
      if (CMainWindowServices* main = Services()) {
        main->OnClosePage(page);
        main->OnEditPageChanged();
      }
      if (m_pTopWnd) m_pTopWnd->HideTip();
    }
    m_btnClose.ShowSprite(false);
    // The page may be gone and the tabs shifted; -1 makes the next move over a tab count as a
    // change and place the button anew.
    m_nHoverTab = -1;
  } else if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kGoAlbumID) {
    // Refused while a mask page is current; the strip scrolls back to the album either way,
    // also when the album is current already but its tab was scrolled away.
    if (!m_rgpPages.empty() && m_nCurPage != 0) SetCurPage(m_rgpPages.front(), false);
    m_nScrollPos = 0;
    UpdateTitleBar();
  }
  return CSTabFrame::ProcessMessage(pMes);
}

bool CSMainTabFrame::OnDropFile(Point pt, const wxArrayString& files) {
  // A drop on a child sprite, or on a locked strip, goes to CMessageSprite's handler instead of
  // opening the files here.
  if (GetSpriteUnderCursor(pt) || !m_bEnableSwitch) return CMessageSprite::OnDropFile(pt, files);
  CMainWindowServices* const main = Services();
  for (const wxString& file : files) {
    if (main && CImageCodec::GetImageType(file.wc_str()) != IMAGE_TYPE_UNKNOWN) {
      main->DevelopFile(file.wc_str(), 0, nullptr, 0);
    }
  }
  return true;
}

bool CSMainTabFrame::SetCurPage(CSTabPage* page, bool force) {
  // A refused switch leaves the lock as it was.
  if (!CSTabFrame::SetCurPage(page, force)) return false;
  const bool locked = (page->m_nClassID & SPRITE_KIND_MASK_PAGE) != 0;
  EnableSwitch(!locked);
  if (locked) {
    // A locked strip has no tab under the mouse, so no close button either: the button a
    // hovered tab showed would close the page the mask page hands its result back to.
    m_nHoverTab = -1;
    m_btnClose.ShowSprite(false);
    if (m_pTopWnd) m_pTopWnd->HideTip();
  }
  return true;
}

void CSMainTabFrame::UpdateButtons() {
  CSTabFrame::UpdateButtons();
  if (m_rgpPages.empty() || !m_bShowAlbumButton) return;
  int albumRight = 0;
  GetPageTitlePos(0, nullptr, &albumRight);
  // An album tab ending at 120 is still partly in view at scroll 119; at 120 it is gone and the
  // button shows.
  const bool show = m_nScrollPos >= albumRight;
  if (m_btnGoAlbum.IsVisible(false) != show) m_btnGoAlbum.ShowSprite(show);
}

void CSMainTabFrame::RemovePage(CSTabPage* page) {
  // The count includes the page being removed. m_nLastPage is pointed at the album before the base
  // class does the removal; closing a mask page leaves it alone.
  if (m_rgpPages.size() >= 3 && (m_rgpPages.front()->m_nClassID & SPRITE_KIND_ALBUM_PAGE) &&
      !(page->m_nClassID & SPRITE_KIND_MASK_PAGE)) {
    wxCriticalSectionLocker lock(m_csSprite);
    m_nLastPage = 0;
  }
  CSTabFrame::RemovePage(page);
}

void CSMainTabFrame::RemoveAlbumPageButton() {
  // With the flag off UpdateButtons returns early and cannot show the button again.
  m_bShowAlbumButton = false;
  m_btnGoAlbum.ShowSprite(false);
}
