#pragma once
// A scrollable grid of equal cells, each a thumbnail over (or beside) a line of text: four
// show modes, a fading hover frame, cells that glide to new places when the layout changes,
// selection by click, Ctrl, Shift, rubber band and keys, and activation by double-click or
// Enter. Each item keeps its text picture and its thumbnail at the drawn size and drops both
// while it is scrolled out of view.
//
// Cell rectangles here are worked with inclusive edges: a cell's last column and row are
// LastCol() and LastRow() of its rectangle.
#include <atomic>
#include <cstdint>
#include <vector>

#include "PopupSprite.h"
#include "SScrollBar.h"

// SPM_LIST_HOVER's wParam: bit 0 entered (1) or left (0); bits 32 and up the item's registry id
// when the message was posted (0 for an item without one), which the handler checks instead
// of reading it through an item pointer that may meanwhile belong to a new item.
inline constexpr unsigned long long ListHoverParam(bool bEntered, uint32_t nItemID) {
  return (static_cast<unsigned long long>(nItemID) << 32) | (bEntered ? 1u : 0u);
}
inline constexpr bool ListHoverEntered(unsigned long long wParam) { return (wParam & 1) != 0; }
inline constexpr uint32_t ListHoverItemID(unsigned long long wParam) { return uint32_t(wParam >> 32); }

class CListItem {
 public:
  CListItem() = default;
  virtual ~CListItem();
  CListItem(const CListItem&) = delete;
  CListItem& operator=(const CListItem&) = delete;

  // Called before the item is deleted; subclasses release what they hold beyond the images.
  virtual void Free() {}
  // The item's id in the live-object registry; 0 for an item without one.
  virtual uint32_t RegistryID() const { return 0; }
  // m_bmp (or the default picture) reduced so that its longer side is nSize, cropped to the
  // centred square when bCrop; the cached copy, or null.
  virtual CTarnholtImage8* GetThumbnail(int nSize, bool bCrop);

  // The strength the item's frame, thumbnail and text are drawn with.
  int GetItemAlpha() const { return m_bSelected ? 255 : 200; }
  Rect GetItemRect() const { return Rect(m_ptCur, m_size); }
  void Select(bool selected) {
    m_bSelected = selected;
    m_bRedraw = true;
  }
  // Drops the pictures made for drawing.
  void SaveMemory() {
    m_bmpText.Free();
    m_bmpCache.Free();
  }

  wchar_t m_szText[64] = {};
  // Written by a thumbnail loader under its lock; read under both loaders' locks.
  CTarnholtImage8 m_bmp;
  const CTarnholtImage8* m_pDefaultBmp = nullptr;  // borrowed, drawn while m_bmp is empty
  CTarnholtImage8 m_bmpCache;
  CTarnholtImage8 m_bmpText;
  bool m_bSelected = false;
  bool m_bTextCut = false;
  bool m_bRedraw = true;
  Point m_ptTarget{-100, -100};  // the cell's place in the layout, content coordinates
  Point m_ptCur{-100, -100};     // where it is drawn now; x = -100 before the first layout
  Size m_size{100, 100};
  uint8_t m_nHoverAlpha = 0;
  bool m_bShown = false;  // last drawn inside the canvas
  uint32_t m_nData = 0;
};

class CListSprite : public CMoveOverSprite {
 public:
  static constexpr int kScrollBarID = 1;
  // Show modes.
  static constexpr int kRows = 1, kSmallThumbs = 2, kThumbs = 3, kBigThumbs = 4;
  // SelectItem modes.
  static constexpr int kPlainClick = 0, kShiftClick = 1, kCtrlClick = 2, kSelectOnly = 3;
  static constexpr int kHoverFull = 220;

  CListSprite();
  ~CListSprite() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  // Frees and deletes the items; with true the sprite too.
  void Free(bool bFlag) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The new item's index, or -1 when it or the copy of its image cannot be made. Nothing is
  // laid out.
  virtual int AddItem(const wchar_t* text, const CTarnholtImage8* image, unsigned int data);
  // By text, ignoring case; lays out at once.
  virtual void Sort();
  // Draws cell nIndex into the canvas; true when it did.
  virtual bool DrawItem(unsigned int nIndex);
  virtual CListItem* NewItem() { return new CListItem; }
  // Moves the gliding cells one step; the number of cells that moved.
  virtual int ProcessAnimation();
  // The text of a cell at R (inclusive edges), under or beside the thumbnail's rectangle.
  virtual void DrawTextPart(int nIndex, Rect R, Rect rcThumb);
  virtual void OnEraseBackGround();

  // Frees every item, holding the sprite's lock and both loaders' locks.
  void ResetList();
  void SetShowMode(int mode);
  int GetShowMode() const { return m_nShowMode; }
  // Lays the cells out; with bJump they show at their places at once instead of gliding.
  void CaculateItemSize(bool bJump);
  void UpdateScrollBar();
  void EnsureItemVisible(int index);
  CListItem* GetItem(int index) const;
  int GetItemCount() const { return int(m_rgpItems.size()); }
  int GetFirstSel() const;
  // The next selected item after item (after none when null or not in the list), or null.
  CListItem* GetNextSelItem(CListItem* item) const;
  void SelectItem(int nIndex, int nMode);
  int GetItemUnderPoint(Point pt);
  void SelectItemUnderBox();
  void DisableMultipleSelection() { m_bMultiSelect = false; }
  void DisablePosAnimation() { m_bPosAnimation = false; }
  bool CheckItemFrameRes();
  void UpdateMouseOverAlpha(int index);
  int GetHoverItem() const { return m_nHoverItem; }

  // Changed on the user-interface thread under the sprite lock; the render thread reads them.
  std::vector<CListItem*> m_rgpItems;
  int m_nShowMode = kThumbs;
  int m_nTotalHeight = 0;
  int m_nColumns = 1;
  Size m_sizeItem;
  CTarnholtImage8 m_bmpSelFrame;    // render thread
  CTarnholtImage8 m_bmpHoverFrame;  // render thread
  Point m_ptOrigin;
  CSScrollBar m_ScrollBar;
  int m_nTextMargin = 0;
  bool m_bPosAnimation = true;
  std::atomic<int> m_nHoverItem{-1};  // also the keyboard cursor
  int m_nAnchorItem = -1;
  int m_nDragState = 0;  // 0 idle, 1 left button held, 2 rubber band
  Point m_ptPress;
  Rect m_rcBand;
  int m_nPressOrigin = 0;
  bool m_bMultiSelect = true;
  // Render thread: this pass erased the canvas and no cell moved.
  bool m_bPlainBackground = false;

 protected:
  // The grey of a cell's text: skin colour 0 over the cell's own background, by the item's
  // strength.
  uint8_t TextGrey(const CListItem* item, Rect R) const;
  // Draws a text picture at (x0, y), cut by hand with two marking dots when it does not fit
  // before x1.
  void DrawTextLine(const CTarnholtImage8& text, int x0, int x1, int y, uint8_t grey);
  // The size of the reduced thumbnail in the current mode.
  int ThumbnailSize() const;

 private:
  void ClampOrigin();
  void PostToParent(unsigned int msg, int index);
  void DrawReflection(Rect R, int alpha);
};

// Case-insensitive order of two items' texts, as a comparison result.
int ListDefaultSort(const CListItem* a, const CListItem* b);
