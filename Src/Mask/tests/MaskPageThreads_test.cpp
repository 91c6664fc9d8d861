// The keep/drop page while its run computes on the algorithm thread and the render thread
// draws frame after frame: the page and its panels are built and torn down, outlines start
// automatic runs, and Ctrl+Z and Ctrl+Y come at varied moments of a run. Run under
// ThreadSanitizer (tools/dev tsan), any state the threads share without its lock shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

#include "InOutMaskPage.h"
#include "MaskPageTestSupport.h"

namespace {

// Large enough that a run takes a while, small enough for the sanitizer.
constexpr uint32_t kPhotoW = 720, kPhotoH = 480;

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class MaskPageThreads : public MaskPageFixture<CInOutMaskPage> {
 protected:
  void SetUp() override {
    MaskPageFixture::SetUp();
    // A warm disc over a cool, checked background.
    ASSERT_TRUE(m_source.Create(kPhotoW, kPhotoH));
    for (uint32_t y = 0; y < kPhotoH; ++y) {
      for (uint32_t x = 0; x < kPhotoW; ++x) {
        const bool inside = std::hypot(double(x) - 360, double(y) - 240) < 160;
        const uint16_t check = ((x / 16 + y / 16) % 2) ? 6000 : 0;
        m_source.PutPixel(x, y, inside ? CPixel16(52000, uint16_t(30000 + x * 10), 9000, 65535)
                                       : CPixel16(uint16_t(7000 + check), 16000, uint16_t(48000 - check), 65535));
      }
    }
    StartThread();
    m_render = std::thread([this] {
      for (unsigned int tick = 1; !m_bStop; tick += 40) {
        wnd.RenderOneTime(tick);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void TearDown() override {
    if (m_pPage) Close();
    m_bStop = true;
    m_render.join();
    MaskPageFixture::TearDown();
  }
  CInOutMaskPage& Page() { return *m_pPage; }
  size_t Ends() const {
    size_t ends = 0;
    for (const SPRITE_MES& m : wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS)) ends += m.wParam >= 1000;
    return ends;
  }
  // A square outline round the disc's centre, applied by the tool with automatic runs on.
  void Outline(CMaskInOutPolygon& tool, int r) {
    ASSERT_TRUE(Page().SelectTool(&tool));
    tool.m_bAutoApply = true;
    {
      // The frames draw the outline's points under the view's lock.
      CSpriteLock lock(tool.m_pView);
      tool.m_rgPoints = {Point(360 - r, 240 - r), Point(360 + r, 240 - r), Point(360 + r, 240 + r),
                         Point(360 - r, 240 + r)};
    }
    tool.EndSelection();
  }
  bool DropOutlineHeld() { return HasPixels(Page().m_Doc.m_rgpChannels[1].get()); }
  bool SourceAlpha() {
    const CTarnholtImage16& image = Page().m_Doc.m_Image;
    if (image.m_nTotalPixel != m_source.m_nTotalPixel) return false;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
      if (image.m_pBuffer[i].a != m_source.m_pBuffer[i].a) return false;
    return true;
  }
  std::string Kinds() const {
    std::string kinds;
    for (const CMaskHistory::INDEX& step : m_pPage->m_History.m_rgIndex) kinds += std::to_string(step.nType) + " ";
    return kinds;
  }

  std::thread m_render;
  std::atomic<bool> m_bStop = false;
};

TEST_F(MaskPageThreads, UndoAndRedoAtAnyMomentOfARunLeaveTheHistoryAndTheImageAgreeing) {
  const int delays[] = {0, 2, 8, 25, 70, 200};
  for (const int delay : delays) {
    SCOPED_TRACE(testing::Message() << "undo after " << delay << " ms");
    Open();
    Outline(Page().m_ParamPage.m_InPolygon, 120);
    const size_t ends = Ends();
    Outline(Page().m_ParamPage.m_OutPolygon, 210);
    // The press comes before the run's end is handled, the run still going or already done
    // on the algorithm thread, as the delay has it.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    KeyDown('Z', true);
    DeliverEnds(ends + 1);
    // The run's result is not the step the user went back to: the history keeps the
    // outlines, the image is the step's, the drop outline can come back.
    EXPECT_TRUE(m_rgBoxes.empty());
    EXPECT_EQ(Kinds(), "4 3 3 ");
    EXPECT_EQ(Page().m_History.m_nCurStep, 1);
    EXPECT_FALSE(DropOutlineHeld());
    EXPECT_TRUE(SourceAlpha());
    KeyDown('Y', true);
    EXPECT_EQ(Page().m_History.m_nCurStep, 2);
    EXPECT_TRUE(DropOutlineHeld());
    EXPECT_TRUE(SourceAlpha());
    // Once, a full run let finish: it brings its matte and restarts the history on it.
    if (delay == delays[std::size(delays) - 1]) {
      Message(Page().m_ParamPage, SPM_BTNCLICKED, CInOutParamPage::kCreateID);
      DeliverEnds(ends + 2);
      EXPECT_EQ(Kinds(), "0 ");
      EXPECT_FALSE(SourceAlpha());
      EXPECT_TRUE(Page().m_btnReturn.m_bEnable);
    }
    Close();
  }
}

}  // namespace
