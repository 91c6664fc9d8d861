#pragma once
// What the display tests of this folder's dialogs start from: the real window of
// DialogWindowTest, a sprite standing for the main tab frame (the page area below the title
// strip) and the main-window services pointing at it; on request a real algorithm thread that
// posts to the window.
#include "AlgorithmThread.h"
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
    if (m_pThread) {
      g_AThread = nullptr;
      m_pThread->Delete();
      delete m_pThread;
      m_pThread = nullptr;
    }
    SetMainWindowServices(nullptr);
    DialogWindowTest::TearDown();
  }
  // The algorithm thread with one helper, as g_AThread until the test ends.
  void StartAlgorithmThread() {
    m_pThread = new CAlgorithmThread(m_pWnd, m_pWnd, 1);
    ASSERT_EQ(m_pThread->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(m_pThread->Run(), wxTHREAD_NO_ERROR);
    g_AThread = m_pThread;
  }

  CSprite m_TabFrame;
  CFakeMainWindow m_services;
  CAlgorithmThread* m_pThread = nullptr;
};
