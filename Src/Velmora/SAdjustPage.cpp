#include "SAdjustPage.h"

bool CSAdjustPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  return m_EditMenu.Create(nullptr, m_pTopWnd, kEditMenuID, Rect(0, 0, 100, 100), 201);
}
