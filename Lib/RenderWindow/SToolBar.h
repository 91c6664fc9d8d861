#pragma once
// A strip of square icon buttons in a row or a column, with optional 10-pixel gaps. A click
// on a tool reaches the parent as SPM_BTNCLICKED with the bar id x 65536 + the tool's index + 1.
#include <vector>

#include "ImageList.h"
#include "MessageSprite.h"

class CSButton;

class CSToolBar : public CMessageSprite {
 public:
  static constexpr int kMaxTools = 32, kFrameWidth = 28, kGap = 10;

  struct _TOOLBAR_ITEM_ {
    int m_nIndex = 0;  // frame in the icon strip; the button's id is m_nIndex + 1
    wchar_t m_szText[16] = {};
    wchar_t m_szTip[128] = {};
    bool m_bGapBefore = false;
    bool m_bAutoCheck = false;
    CSButton* m_pButton = nullptr;  // a child of the bar once Create made it
  };

  CSToolBar();

  // Before Create; ignored past kMaxTools tools. Null texts are empty.
  void AddItem(int index, const wchar_t* text, const wchar_t* tip, bool autoCheck, bool gapBefore);
  // The strip is looked for in the skin folder, then the resource folder. False when the
  // sprite, the strip or a button cannot be made; earlier tools keep their buttons.
  bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z, const wchar_t* iconFile);
  // Lays the tools out as squares of the short side, in a row when wider than high; the
  // strip's length lands in m_nTotalSize.
  void MoveSprite(const Rect& rect) override;
  using CMessageSprite::MoveSprite;
  // The strip's length for squares of this side.
  int GetTotalSize(int side) const;
  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  CTarnholtImageList m_Icons;
  std::vector<_TOOLBAR_ITEM_> m_rgItems;
  int m_nTotalSize = 0;
};
