// A hidden page's swap file is written on a thread of its own while this thread goes on as the
// user-interface thread does: it closes the page at once or a moment later, switches back, or
// lets the end of the write arrive after the page is gone. Run under ThreadSanitizer (tools/dev
// tsan), a writer reading the document while the page frees it, or a page that dies under its
// writer, shows.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "FakeRenderWindow.h"
#include "PrivateHome.h"
#include "SEditPage.h"
#include "STabFrame.h"
#include "TestPaths.h"
#include "ToolManagement.h"
#include "WideString.h"
#include "support/EditPageHarness.h"

namespace {
namespace fs = std::filesystem;

void Photo(CBVDoc& doc) { AddPhotoLayer(doc); }

void Small(CBVDoc& doc) { AddGreyLayers(doc, 1); }

class EditPageThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = MakePrivateHome("velmora-editpage-threads");
    ASSERT_FALSE(m_root.empty());
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    ASSERT_TRUE(g_Tools.Create());
    g_bAnimation = false;
    ASSERT_TRUE(top.Create(nullptr, &wnd, 1, Rect(0, 0, 1000, 700), 1));
    wnd.AddTopSprite(&top);
    ASSERT_TRUE(frame.Create(&top, nullptr, 7, Rect(0, 0, 1000, 700), 2));
    top.m_rgpChild.push_back(&frame);
    frame.MoveSprite(Rect(0, 0, 1000, 700));
  }
  void TearDown() override {
    frame.Free(true);
    g_Tools.Free();
    fs::remove_all(m_root);
  }

  std::string m_root;
  CFakeRenderWindow wnd;
  CMessageSprite top;
  CSTabFrame frame;
};

TEST_F(EditPageThreads, APageClosedWhileItsSwapIsWrittenWaitsForTheWriterBeforeItGoes) {
  // At once, a little into the write, and after the write with its end still queued.
  for (const int delay : {0, 2, 10, 40, 200}) {
    CSEditPage* photo = OpenEditPage(frame, L"photo.jpg", Photo);
    CSEditPage* other = OpenEditPage(frame, L"other.jpg", Small);
    ASSERT_TRUE(photo && other) << delay;
    EXPECT_EQ(frame.GetCurPage(), other);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ASSERT_TRUE(CloseEditPage(frame, photo)) << delay;
    // The end of a write whose page has gone reaches nobody.
    wnd.DeliverAll();
    EXPECT_EQ(frame.GetPageCount(), 1) << delay;
    ASSERT_TRUE(CloseEditPage(frame, other)) << delay;
    wnd.DeliverAll();
  }
}

TEST_F(EditPageThreads, SwitchingBackAndForthDuringTheWritesKeepsEveryDocument) {
  CSEditPage* a = OpenEditPage(frame, L"a.jpg", Photo);
  CSEditPage* b = OpenEditPage(frame, L"b.jpg", Photo);
  ASSERT_TRUE(a && b);
  const CPixel16 first = a->m_Doc.GetLayer(0)->m_Bmp.GetPixel(7, 5);
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(frame.SetCurPage(round % 2 ? b : a, false));
    if (round % 3 == 1) wnd.DeliverAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
  }
  // A write that had ended whole before a switch back stopped it may have sent the page out
  // to its file: the first input waits for the read.
  ASSERT_TRUE(frame.SetCurPage(a, false));
  a->AwaitDocument();
  ASSERT_EQ(a->m_Doc.GetLayerCount(), 1);
  EXPECT_EQ(a->m_Doc.GetLayer(0)->m_Bmp.GetPixel(7, 5), first);
  ASSERT_TRUE(CloseEditPage(frame, b));
  ASSERT_TRUE(CloseEditPage(frame, a));
  wnd.DeliverAll();
}
}  // namespace
