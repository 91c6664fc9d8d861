#pragma once
// Pages and the frame that shows one of them at a time. A page is an interactive sprite with a
// name and a title picture; the frame draws a strip of titles with a highlight that glides to
// the current one, scroll buttons for titles that do not fit and, with animation on, a
// cross-fade between the outgoing and the incoming page.
#include <atomic>
#include <mutex>
#include <vector>

#include "MessageSprite.h"
#include "SButton.h"

class CSTabPage : public CMessageSprite {
 public:
  explicit CSTabPage(const wchar_t* name);
  ~CSTabPage() override;

  void Free(bool bFlag) override;

  // The sprite, then the title picture; false when either fails.
  virtual bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z);
  // The page has become current. The base clears the native menu bar.
  virtual void AfterChangeToCurPage();
  // The page stops being current; not when it leaves the frame, as its owner frees it then.
  virtual void SaveMemory() {}
  // The page is about to become current; false refuses the switch.
  virtual bool RecoverMemory() { return true; }
  // What the main tab frame shows as a tip over the page's tab; none unless a page has one.
  virtual CTarnholtImage8* GetPreviewImage() { return nullptr; }

  // The title picture is not rebuilt.
  void SetName(const wchar_t* name);
  const wchar_t* GetName() const { return m_szName; }
  // From the name: "icon:[file]text" puts the skin picture file before the text. False for a
  // name with neither, an icon that does not load or a text that does not render.
  bool CreateTitleBmp();

  CTarnholtImage8 m_TitleBmp;
  wchar_t m_szName[32] = {};
};

class CSTabFrame : public CMessageSprite {
 public:
  // Bits of m_Animation.nType.
  static constexpr int kTitleEasing = 1, kPageSwitch = 2;
  // How long a page switch may take at most, in ms.
  static constexpr unsigned int kSwitchSpan = 2500;
  static constexpr int kStripHeight = 32;
  static constexpr unsigned int kScrollLeftID = 2, kScrollRightID = 3;

  CSTabFrame();
  ~CSTabFrame() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  Rect GetFocusRectangle() override;
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The skin picture the frame is drawn from.
  virtual CTarnholtImage8* GetResFrame();
  // Makes a page current; force switches even while user switching is disabled. True when the
  // page is, or already was, current.
  virtual bool SetCurPage(CSTabPage* page, bool force);
  virtual bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z);
  // The edges of tab cell index in strip coordinates before scrolling; -1 for a negative index,
  // nothing written past the last page.
  virtual void GetPageTitlePos(int index, int* left, int* right);
  virtual void UpdateButtons();
  // One frame of the cross-fade into the canvas: left is the page with the lower index.
  virtual void DrawAnimation(CTarnholtImage8* left, CTarnholtImage8* right, Rect rect);

  // The page's index, or -1 when it cannot be created. A page already held keeps its index.
  int AddPage(CSTabPage* page);
  // Detaches the page without freeing it; its owner does that.
  void RemovePage(CSTabPage* page);
  int FindPageAt(CSTabPage* page) const;
  CSTabPage* GetCurPage() const;
  int GetCurPageIndex() const { return m_nCurPage; }
  int GetPageCount() const { return int(m_rgpPages.size()); }
  void EnableSwitch(bool enable);
  void UpdateTitleBar();
  // Starts the page animation when there is more than one page.
  void UpdateTabArea();
  // The page in full over the page colour, at the page area's size.
  virtual bool RenderPageToBmp(CTarnholtImage8* bmp, CSTabPage* page);
  int GetTabUnderCursor(Point pt);
  // Where page index's title shows in the strip, scrolled and cut to it, in the frame's
  // coordinates.
  Rect GetTabRect(int index);
  void MoveTabTitle(bool toLeft);
  // Scrolls the strip, as little as it takes, so that the current page's tab shows whole.
  void ScrollToCurrentTab();
  // The animation bits, read under their mutex.
  int GetAnimState();

  int m_nNextPageID = 1000;
  // A tab is as wide as its title plus this much.
  int m_nTabPadding = 20;
  // Guards every change of m_Animation.nType.
  std::mutex m_AnimMutex;
  bool m_bEnableSwitch = true;
  // Written under the sprite lock; the render thread reads them.
  int m_nCurPage = -1;
  int m_nLastPage = -1;
  int m_nTitleLeft = 8;
  int m_nTitleRight = 0;
  std::atomic<int> m_nScrollPos{0};   // where the titles scroll to
  std::atomic<int> m_nScrollShow{0};  // where they are drawn now; render thread
  int m_nHighlightLeft = -1;          // render thread
  int m_nHighlightRight = -1;
  std::atomic<bool> m_bTitleDirty{false};
  std::atomic<bool> m_bTabDirty{false};
  CSButton m_btnScrollLeft;
  CSButton m_btnScrollRight;
  std::atomic<bool> m_bSwitchPending{false};
  bool m_bEndPending = false;  // user-interface thread: a fading switch not yet ended
  // Counts the fading switches; written by the user-interface thread, read by the render thread
  // for the end it posts.
  std::atomic<unsigned int> m_nSwitchCount{0};
  int m_nTitleTop = 0;
  int m_nTitleBottom = kStripHeight;
  int m_nHoverTab = -1;
  int m_nPressTab = -1;
  // The outgoing and incoming page during an animated switch; under the sprite lock.
  CTarnholtImage8 m_FromPage;
  CTarnholtImage8 m_ToPage;
  int m_nAnimStep = 0;  // the incoming page's weight, 64 to 255; under the sprite lock
  bool m_bToLeft = false;
  Rect m_rcPage;
  // The pages, each also a child; changed under the render lock and the sprite lock.
  std::vector<CSTabPage*> m_rgpPages;

 private:
  void ComputePageRect();
  // Ends the animation for the waiting user-interface thread.
  void EndAnimation();
  void RedrawTitlePart(unsigned int tick, int progress);
  void RedrawTabPart(unsigned int tick, int progress);
  // Waits, at most until the end time, for the render thread to finish the cross-fade; ends
  // it itself when the frame was not drawn in time.
  // User-interface thread: the end of fading switch number serial, once; shows the page and
  // tells the owner.
  void EndSwitch(unsigned int serial);
  // What every switch ends with: the parent hears, the page shows and is told.
  void FinishSwitch();
  void SetPageAnimationTimes();

  // The page RemovePage switches away from; it is not told to save its memory.
  CSTabPage* m_pRemovedPage = nullptr;
};

// The same frame with its title strip along the bottom edge.
class CSVerticalTabFrame : public CSTabFrame {
 public:
  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
};
