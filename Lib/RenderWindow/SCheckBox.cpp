/*
 * Draws a check box or radio button and turns clicks and keys into state changes. Input calls the
 * virtual Toggle, which sets the state through SetCheck and then posts it to the parent through
 * Notify; SetValue stops at SetCheck, so a programmed change posts nothing. The label is rendered
 * to a bitmap when the text is set, and Draw only blends finished images onto the base bitmap.
 */
#include "SCheckBox.h"

#include <algorithm>
#include <cwchar>

#include <wx/defs.h>

#include "Application.h"

CSCheckBox::~CSCheckBox() { m_bmpText.Free(); }

// Renders into a local image, so the lock covers only the swap and a failure leaves the old label
// bitmap in place.
bool CSCheckBox::RenderLabel(int wrapWidth) {
  CTarnholtImage8 fresh;
  if (!g_App.m_ImageRes.MultiLineStringToBitmap(&fresh, m_strText.c_str(), std::max(wrapWidth, 1))) return false;
  CSpriteLock lock(this);
  m_bmpText.Swap(fresh);
  return true;
}

bool CSCheckBox::Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z, const wchar_t* text) {
  if (!CSprite::Create(parent, wnd, id, rect, z)) return false;
  if (text) m_strText = text;
  return RenderLabel(rect.width - 20);
}

bool CSCheckBox::SetText(const wchar_t* text) {
  if (!text) return false;
  m_strText = text;
  return RenderLabel(m_rectInParent.width - 35);
}

void CSCheckBox::SetCheck(bool checked) {
  {
    // The render step draws the box from it.
    CSpriteLock lock(this);
    m_bChecked = checked;
  }
  m_bRedraw = true;
}

void CSCheckBox::GetValueString(wchar_t* buffer, int length, int) {
  if (!buffer || length <= 0) return;
  if (length < 2) {
    buffer[0] = 0;
    return;
  }
  buffer[0] = m_bChecked ? L'1' : L'0';
  buffer[1] = 0;
}

void CSCheckBox::SetValue(const wchar_t* text) {
  // Null or non-numeric text counts as 0 and unchecks; "2" or "-1" checks.
  SetCheck(text && std::wcstol(text, nullptr, 10) != 0);
}

void CSCheckBox::Notify() {
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) {
    parent->PostMessage(SPM_CHECK_TOGGLED, m_nID, m_bChecked ? 1 : 0, this);
  }
}

void CSCheckBox::Toggle() {
  SetCheck(!IsCheck());
  Notify();
}

void CSRatioButton::Toggle() {
  // A repeated choice of the checked button posts no second message.
  if (IsCheck()) return;
  SetCheck(true);
  Notify();
}

void CSCheckBox::OnLButtonDown(Point, MouseEvent&) { Toggle(); }

void CSCheckBox::OnKeyDown(KeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) Toggle();
}

bool CSCheckBox::Draw(int firstCell) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  std::fill(m_BmpBase.m_pBuffer, m_BmpBase.m_pBuffer + m_BmpBase.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  // A checked but disabled radio button draws cell 6 + 1 + 2 = 9.
  const int cell = firstCell + (m_bChecked ? 1 : 0) + (m_bEnable ? 0 : 2);
  if (cell < res.m_listIcons.Size() && res.m_listIcons[cell]) res.BlendImage(&m_BmpBase, res.m_listIcons[cell], 2, 2, true);
  if (m_bmpText.m_pBuffer) {
    res.BlendText(&m_BmpBase, &m_bmpText, 28, 4, g_App.m_Skin.m_Palette[m_bEnable ? 0 : 3]);
  }
  UpdateRectangle(Rect(), true);
  return true;
}

bool CSCheckBox::RenderBaseLayer(unsigned int) { return Draw(kCheckCells); }

bool CSRatioButton::RenderBaseLayer(unsigned int) { return Draw(kRadioCells); }
