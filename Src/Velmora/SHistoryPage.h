#pragma once
// The history page in the right-hand frames, in its first, minimal form: the history's page,
// which tells its edit page when steps were dropped. The step list comes later.
#include "BVHistory.h"
#include "STabFrame.h"

class CBVDoc;
class CSEditPage;

class CSHistoryPage : public CSTabPage, public IHistoryPage {
 public:
  CSHistoryPage() : CSTabPage(L"") {}

  void SetDoc(CBVDoc* doc, CBVHistory* history) {
    m_pDoc = doc;
    m_pHistory = history;
  }
  void UpdateList() override {}
  void StepsDropped(int nFirst) override;

  CBVDoc* m_pDoc = nullptr;
  CBVHistory* m_pHistory = nullptr;
  CSEditPage* m_pEditPage = nullptr;  // set by the page before creation
};
