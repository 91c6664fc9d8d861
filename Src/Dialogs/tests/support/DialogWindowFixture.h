#pragma once
// What the display tests of this folder's dialogs start from: the real window of
// DialogWindowTest, a sprite standing for the main tab frame (the page area below the title
// strip) and the main-window services pointing at it.
#include "DialogWindowTest.h"
#include "FakeMainWindow.h"

class DialogWindowFixture : public DialogWindowTest {
 protected:
  // The page area starts below the window's title strip.
  static constexpr int kPageTop = 40;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const Size client = m_pWnd->GetClientLogicalSize();
    ASSERT_TRUE(m_TabFrame.Create(nullptr, m_pWnd, 1, Rect(0, kPageTop, client.width, client.height - kPageTop), 1));
    m_services.m_pTabFrame = &m_TabFrame;
    SetMainWindowServices(&m_services);
  }
  void TearDown() override {
    SetMainWindowServices(nullptr);
    DialogWindowTest::TearDown();
  }

  CSprite m_TabFrame;
  CFakeMainWindow m_services;
};
