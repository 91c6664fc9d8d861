#pragma once
// The saved-selections page in the right-hand frames, in its first, minimal form: it knows its
// document and is told when it changed. The list of saved selections comes later.
#include "STabFrame.h"

class CBVDoc;

class CSMaskPage : public CSTabPage {
 public:
  CSMaskPage() : CSTabPage(L"") {}

  void SetDoc(CBVDoc* doc) { m_pDoc = doc; }
  void UpdateList() {}
  void UpdateInterface() {}
  // Keeps the current selection as a new saved one; comes with the list.
  void OnAddMask() {}

  CBVDoc* m_pDoc = nullptr;
};
