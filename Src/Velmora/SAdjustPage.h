#pragma once
// The adjustment page at the left of the edit page, in its first, minimal form: it knows its
// edit page and hears when that page became current. Its buttons and menus come later.
#include "STabFrame.h"

class CSEditPage;

class CSAdjustPage : public CSTabPage {
 public:
  CSAdjustPage() : CSTabPage(L"") {}

  CSEditPage* m_pEditPage = nullptr;  // set by the page before creation
};
