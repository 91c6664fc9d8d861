#pragma once
// The adjustment page at the left of the edit page, in its first, minimal form: it knows its
// edit page, hears when that page became current and holds the page's photo menu. Its buttons
// and the menu's commands come later.
#include "SMenu.h"
#include "STabFrame.h"

class CSEditPage;

class CSAdjustPage : public CSTabPage {
 public:
  static constexpr unsigned int kEditMenuID = 300;

  CSAdjustPage() : CSTabPage(L"") {}

  bool OnCreate() override;
  // The photo menu, filled for the current document; empty until its commands exist.
  CSMenu* PrepareEditMenu() { return &m_EditMenu; }

  CSEditPage* m_pEditPage = nullptr;  // set by the page before creation
  CSMenu m_EditMenu;
};
