#pragma once
// A strip or grid of clickable items (icon, caption, tooltip) drawn into one sprite: tool
// panels, option panels and the button rows of many dialogs. The item under the pointer
// brightens over a few frames and shows its tip; presses, clicks and double-clicks go to the
// parent as posted messages with the item's id. CMetroPanel's items are icons on a skin tile.
#include <atomic>
#include <cstdint>
#include <vector>

#include <wx/sharedptr.h>

#include "MessageSprite.h"

// Written on the user-interface thread under the panel's sprite lock, which the render step
// holds while it reads; nHoverLevel belongs to the render step alone.
struct _PANEL_ITEM_ {
  Rect rect;  // in panel coordinates
  // 3 is a label: no background fill and no hand cursor; 1 and 2 are alike.
  uint8_t type = 1;
  wchar_t szText[32] = {};
  CTarnholtImage8 imgIcon;  // the item's own copy; empty for none
  CTarnholtImage8 imgText;  // the caption as rendered; empty for none
  wchar_t szTip[256] = {};
  uint32_t nID = 0;
  uint8_t nHoverLevel = 0;  // 0 to 128; render thread
  bool bEnabled = true;
  bool bChecked = false;
  bool bVisible = true;
};

class CPanelSprite : public CMessageSprite {
 public:
  static constexpr int kNoHover = -1, kHoverNoItem = 1000;
  static constexpr int kHoverFull = 128, kHoverStep = 32;
  enum { ALIGN_AUTO = 0, ALIGN_SIDE_BY_SIDE = 1, ALIGN_STACKED = 2 };
  enum { ITEM_LABEL = 3 };

  CPanelSprite();
  ~CPanelSprite() override;

  // text, tip and icon may be null. False, with nothing added, when the caption or the copy of
  // the icon cannot be made.
  bool AddItem(unsigned int id, Rect rect, uint8_t type, const wchar_t* text, const wchar_t* tip,
               const CTarnholtImage8* icon);
  // The first item with the id; empty when there is none.
  wxSharedPtr<_PANEL_ITEM_> GetItem(unsigned int id) const;
  // A copy of the icon, or none for null.
  void SetItemIcon(unsigned int id, const CTarnholtImage8* icon);
  void EnableItem(unsigned int id, uint8_t enabled);
  void CheckItem(unsigned int id, bool checked);
  void ShowItem(unsigned int id, bool shown);
  void ResetCheck();
  void SetAlign(int align);
  void SetBackground(uint8_t background);
  void SetMinBackgroundLight(int light);

  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  // Shows the tip the render step asked for.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Draws one item into the canvas (render thread).
  virtual void DrawItem(int index);

  // Grown and emptied under the sprite's lock, which the render step holds.
  std::vector<wxSharedPtr<_PANEL_ITEM_>> m_rgItems;
  // Written on the user-interface thread, read by the render step.
  std::atomic<int> m_nHover{kNoHover};
  std::atomic<int> m_nPressed{-1};
  int m_nLastPressed = -1;
  // Written under the sprite's lock, read by the render step.
  bool m_bBackground = true;
  int m_nAlign = ALIGN_AUTO;
  int m_nMinBackgroundLight = 0;

 private:
  // The last visible item holding the point, or -1.
  int ItemAt(Point pt) const;
  bool IsItem(int index) const { return index >= 0 && index < int(m_rgItems.size()); }
  void PostToParent(unsigned int msg, unsigned long long wParam, long long lParam);
};

class CMetroPanel : public CPanelSprite {
 public:
  // An item whose icon is centred on a skin tile one pixel smaller than the item all round.
  // False when the item cannot be added, or when its tile cannot be made (the item then stays).
  bool AddMetroItem(unsigned int id, Rect rect, uint8_t type, const CTarnholtImage8* icon, const wchar_t* tip);
};

// Renders a text at a font size, at most the rectangle's width, and blends it into the image
// inside the rectangle: left, centred or right (hAlign 0, 1, 2) and top, centred or bottom
// (vAlign 0, 1, 2). False when the text cannot be rendered.
bool toolPutTextOnButton(CTarnholtImage8* image, const wchar_t* text, int fontSize, Rect rect, CPixel8 colour,
                         int hAlign, int vAlign);
