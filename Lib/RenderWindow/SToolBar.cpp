/*
 * Turns a list of tool descriptions into child buttons and lays them out along one line. AddItem
 * fills m_rgItems, Create makes a button for each entry and MoveSprite places them, so the tools
 * must be added first. Clicks come back from the buttons as messages, which ProcessMessage passes
 * up with the bar's id added.
 */
#include "SToolBar.h"

#include <iterator>

#include "Application.h"
#include "SButton.h"
#include "WideString.h"

CSToolBar::CSToolBar() { m_rgItems.reserve(kMaxTools); }

void CSToolBar::AddItem(int index, const wchar_t* text, const wchar_t* tip, bool autoCheck, bool gapBefore) {
  if (int(m_rgItems.size()) >= kMaxTools) return;
  _TOOLBAR_ITEM_ item;
  item.m_nIndex = index;
  sscpy(item.m_szText, std::size(item.m_szText), text);
  sscpy(item.m_szTip, std::size(item.m_szTip), tip);
  item.m_bAutoCheck = autoCheck;
  item.m_bGapBefore = gapBefore;
  m_rgItems.push_back(item);
}

bool CSToolBar::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z,
                       const wchar_t* iconFile) {
  if (!CSprite::Create(parent, wnd, id, rect, z)) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  m_Icons.Free();
  // Each path comes from one shared buffer: it is used before the next one is asked for.
  if (!m_Icons.Create(res.GetSkinPath(iconFile), kFrameWidth) && !m_Icons.Create(res.GetResourcePath(iconFile), kFrameWidth))
    return false;
  for (_TOOLBAR_ITEM_& item : m_rgItems) {
    if (item.m_pButton) continue;
    auto* button = new CSButton;
    button->m_bAutoDelete = true;
    // Until it is in m_rgpChild the button has no other owner, so a failure has to delete it here.
    if (!button->Create(this, wnd, unsigned(item.m_nIndex + 1), Rect(0, 0, 20, 20), 1,
                        item.m_szText[0] ? item.m_szText : nullptr, nullptr, true)) {
      delete button;
      return false;
    }
    item.m_pButton = button;
    // A frame past the strip's end leaves the button without an icon.
    if (item.m_nIndex >= 0 && item.m_nIndex < m_Icons.Size()) button->SetIcon(m_Icons[item.m_nIndex]);
    if (item.m_bAutoCheck) button->SetAutoCheckButton();
    if (item.m_szTip[0]) button->SetTip(item.m_szTip);
    m_rgpChild.push_back(button);
  }
  return true;
}

void CSToolBar::MoveSprite(const Rect& rect) {
  CMessageSprite::MoveSprite(rect);
  const int cx = rect.width, cy = rect.height;
  // A bar exactly as wide as high counts as a column.
  const bool row = cy < cx;
  const int side = row ? cy : cx;
  int offset = 0;
  for (_TOOLBAR_ITEM_& item : m_rgItems) {
    // With side 20 and a gap before the third of three tools, the offsets are 0, 20 and 50, and
    // the total is 70.
    if (item.m_bGapBefore) offset += kGap;
    if (item.m_pButton) {
      if (row)
        item.m_pButton->MoveSprite(offset, 0, side, side);
      else
        item.m_pButton->MoveSprite(0, offset, side, side);
    }
    offset += side;
  }
  m_nTotalSize = offset;
}

// Has to add up sides and gaps just as MoveSprite does, so that a caller can size the bar before
// laying it out.
int CSToolBar::GetTotalSize(int side) const {
  int total = 0;
  for (const _TOOLBAR_ITEM_& item : m_rgItems) total += side + (item.m_bGapBefore ? kGap : 0);
  return total;
}

// The items are cleared first, so none is left pointing at a button that the base call frees.
void CSToolBar::Free(bool bFlag) {
  // The buttons are auto-delete children: the sprite frees them.
  m_rgItems.clear();
  m_Icons.Free();
  CMessageSprite::Free(bFlag);
}

bool CSToolBar::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->pSender && pMes->pSender->GetParent() == this) {
    // Button id 3 in a bar with id 7 arrives as 7 x 65536 + 3 = 458755. The bar itself is the
    // sender.
    if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr)
      parent->PostMessage(SPM_BTNCLICKED, pMes->wParam + 65536ull * m_nID, 0, this);
  }
  return CMessageSprite::ProcessMessage(pMes);
}
