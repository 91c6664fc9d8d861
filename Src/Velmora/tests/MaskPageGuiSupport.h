#pragma once
// What the mask page display tests share: a host that closes a page as the main window does.
#include "MainTabFrame.h"
#include "MaskPage.h"
#include "MaskPageHost.h"

// The page's OnClose, out of the tab frame, freed and deleted; counts the pages closed.
class CTabFrameHost : public IMaskPageHost {
 public:
  explicit CTabFrameHost(CSMainTabFrame& frame) : m_Frame(frame) {}
  bool OnClosePage(CSTabPage* page) override {
    static_cast<CMaskPage*>(page)->OnClose();
    m_Frame.RemovePage(page);
    page->Free(true);
    delete page;
    ++m_nClosed;
    return true;
  }
  CSMainTabFrame& m_Frame;
  int m_nClosed = 0;
};
