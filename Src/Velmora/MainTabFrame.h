#pragma once
// The main window's client area: the tab frame of the album, the edit pages and the mask
// pages. On top of the plain tab frame: its own frame picture, a tab strip from x 150 to 50
// short of the right edge, a "Go Album" button while the album's tab is scrolled out of
// sight, a close button on a hovered edit page's tab with a preview tip, no switching while a
// mask page is current, the album again after an edit page closes, and image files dropped on
// the strip opened in edit pages. User-interface thread, but for UpdateButtons, which the
// render thread also calls at the end of the strip's easing.
#include "STabFrame.h"

class CMainWindowServices;

class CSMainTabFrame : public CSTabFrame {
 public:
  static constexpr unsigned int kGoAlbumID = 10, kCloseID = 11;
  static constexpr int kStripLeft = 150, kStripRightMargin = 50;
  // A tab is its title plus this much.
  static constexpr int kTabPadding = 65;

  CSMainTabFrame();
  ~CSMainTabFrame() override;

  // The base frame, then "maintabframe.png" of the skin folder; false when either fails.
  bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z) override;
  bool OnCreate() override;
  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // The frame's own layer is needed only outside the page area (and during a page fade).
  bool InValidRectangle(Rect rect) override;
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnDropFile(Point pt, const wxArrayString& files) override;
  CTarnholtImage8* GetResFrame() override { return &m_imgFrame; }
  // The base switch; a mask page that became current locks the tabs and hides the close
  // button, any other unlocks them.
  bool SetCurPage(CSTabPage* page, bool force) override;
  void UpdateButtons() override;

  // Closing an edit page (not a mask page) returns to the album when it leads the tabs.
  void RemovePage(CSTabPage* page);
  // For good: the plug-in modes have no album.
  void RemoveAlbumPageButton();

  CTarnholtImage8 m_imgFrame;
  CSButton m_btnGoAlbum;
  CSButton m_btnClose;
  // Read by UpdateButtons on both threads; cleared once, before the window shows.
  std::atomic<bool> m_bShowAlbumButton{true};

 private:
  CMainWindowServices* Services() const;
  CSTabPage* HoveredPage() const;
};
