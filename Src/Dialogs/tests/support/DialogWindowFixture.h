#pragma once
// What the display tests of this folder's dialogs start from: the real window of
// DialogWindowTest, a sprite standing for the main tab frame (the page area below the title
// strip) and the main-window services pointing at it; on request the sample photo as a
// document and a real algorithm thread posting to the window.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AlgorithmThread.h"
#include "BVDoc.h"
#include "ColorSpace.h"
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
      m_pThread->Delete();
      delete m_pThread;
      m_pThread = nullptr;
      g_AThread = nullptr;
    }
    SetMainWindowServices(nullptr);
    DialogWindowTest::TearDown();
  }

  // The sample photo beside the program into doc, the colour tables built and the pointer out
  // of the way, so that no hover shows.
  void OpenSamplePhoto(CBVDoc* doc) {
    InitImageCore();
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
    const std::wstring program = g_App.m_szAppPath;
    ASSERT_NE(doc->LoadFromFlatFile((program + L"samples/sample.jpg").c_str()), 0);
  }
  // The sample photo as the edit document, its steps going to history, and the algorithm
  // thread: what a filter dialog over the photo needs.
  void EditSamplePhoto(CBVDoc* doc, CFakeHistory* history) {
    OpenSamplePhoto(doc);
    if (HasFatalFailure()) return;
    m_services.m_pDoc = doc;
    m_services.m_pHistory = history;
    StartAlgorithmThread();
  }
  // The algorithm thread with one helper, as g_AThread until the test ends.
  void StartAlgorithmThread() {
    m_pThread = new CAlgorithmThread(m_pWnd, m_pWnd, 1);
    ASSERT_EQ(m_pThread->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(m_pThread->Run(), wxTHREAD_NO_ERROR);
    g_AThread = m_pThread;
  }

  // The screen under a sprite into name in the folder env names (docs/ when the pictures are
  // made for it), else in the test's temporary folder.
  bool ShootInto(const CSprite& sprite, const char* env, const std::string& name, CTarnholtImage8* out) {
    return Grab(sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height)),
                ShotPath(env, name).string(), out);
  }
  // ShootInto, polled by a wait: true once the screen under the sprite has stopped changing
  // (GrabSettled).
  bool ShootSettled(const CSprite& sprite, const char* env, const std::string& name, CTarnholtImage8* out) {
    return GrabSettled(sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height)),
                       ShotPath(env, name).string(), out);
  }
  // Polled by a wait: true once the algorithm thread (if any) is idle and the screen under the
  // dialog, the pointer out of the way, has stopped changing, so that it shows the preview; the
  // picture into name as ShootInto.
  bool PreviewShown(const CSprite& dialog, const char* env, const std::string& name, CTarnholtImage8* out) {
    return RunTool("xdotool mousemove --sync 5 900") && (!m_pThread || !m_pThread->IsBusy()) &&
           ShootSettled(dialog, env, name, out);
  }
  static std::filesystem::path ShotPath(const char* env, const std::string& name) {
    const char* folder = std::getenv(env);
    return std::filesystem::path(folder ? folder : ::testing::TempDir()) / name;
  }

  CSprite m_TabFrame;
  CFakeMainWindow m_services;
  CAlgorithmThread* m_pThread = nullptr;
};
