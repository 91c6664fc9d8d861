#pragma once
// The running program on a real display with the sample photo open in its one edit page, the
// pointer away from it: where the tools' display checks start.
#include "../StartUpTestSupport.h"
#include "SEditPage.h"

class SamplePageTest : public StartUpTest {
 protected:
  // The page, shown and composed; null when the program did not get there.
  CSEditPage* OpenSample() {
    if (!Start(10, m_program + "/samples/sample.jpg", true) || !LogHas("Tools Init OK")) return nullptr;
    const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    if (pages.size() != 1) return nullptr;
    CSEditPage* page = pages[0];
    if (!Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; })) return nullptr;
    return RunTool("xdotool mousemove --sync 5 900") ? page : nullptr;
  }
};
