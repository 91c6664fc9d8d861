#pragma once
// Pages stacked from top to bottom, each under a 20-pixel title bar that folds or unfolds it
// when clicked. When the unfolded pages do not fit, those of lowest priority fold; when room
// is left, folded pages unfold in order of priority.
#include <atomic>
#include <vector>

#include "STabFrame.h"

class CSVerticalFrames : public CMessageSprite {
 public:
  // Pages of this priority or more never fold by themselves.
  static constexpr int kFixedPriority = 1000;
  // Values of m_nHoverTitle besides a title index.
  static constexpr int kOutside = -1, kOverNoTitle = 1000;
  // Arguments of Arrangement besides a page index.
  static constexpr int kFitByPriority = -1, kKeepFlags = -2;
  static constexpr int kMargin = 8, kTitleHeight = 20;

  struct _PAGE_HEAD_ {
    CSTabPage* pPage = nullptr;  // the caller's
    bool bShow = false;          // unfolded
    int nHeight = 0;             // content height
    int nTitleY = 0;             // top of the title bar, set by Arrangement
    int nPriority = 0;
  };

  ~CSVerticalFrames() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;

  // The page's index, or -1 when it cannot be created; a page already held keeps its index.
  int AddPage(CSTabPage* page, int priority, int height);
  int FindPage(CSTabPage* page) const;
  // Unfolds page nMustShow (folding others as needed), or fits all pages by priority, or lays
  // them out as their flags stand; the constants above.
  void Arrangement(int nMustShow);
  // Descending priority: -1 when a comes first.
  static int ComparePriority(const _PAGE_HEAD_* a, const _PAGE_HEAD_* b);
  void DrawPageTitle(int index);

  // Changed under the render lock and the sprite lock; nTitleY under the sprite lock.
  std::vector<_PAGE_HEAD_> m_rgPages;
  std::atomic<int> m_nHoverTitle{kOutside};
  std::atomic<int> m_nPressTitle{-1};

 private:
  bool IsTitleIndex(int index) const { return index >= 0 && index < int(m_rgPages.size()); }
  int TitleUnderPoint(Point pt) const;
};
