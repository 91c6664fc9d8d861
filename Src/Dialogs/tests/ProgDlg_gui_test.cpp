// The progress box in the real window: its bar moves while an algorithm steps through its
// work, the box closes by itself with the result, Escape gives the image back; and its picture
// under docs/.
#include "ProgDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "AlgorithmThread.h"
#include "support/DialogWindowFixture.h"

namespace {

// Steps its progress from 1 to 100 over about 1.5 s (times kSlowdown, so that the box is up well
// before the end in the sanitizer builds too), then inverts the source's colour.
class CSteppingAlgorithm : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    for (int p = 1; p <= 100; ++p) {
      if (AssertAbort()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15) * kSlowdown);
      SetProgress(p);
    }
    if (!m_pSrcImage || !m_pDstImage || !m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) {
      return false;
    }
    for (uint32_t i = 0; i < m_pSrcImage->m_nTotalPixel; ++i) {
      const CPixel16 s = m_pSrcImage->m_pBuffer[i];
      m_pDstImage->m_pBuffer[i] = CPixel16(65535 - s.r, 65535 - s.g, 65535 - s.b, s.a);
    }
    return true;
  }
};

class ProgDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    StartAlgorithmThread();
    ASSERT_TRUE(m_image.Create(16, 8));
    for (uint32_t i = 0; i < m_image.m_nTotalPixel; ++i) m_image.m_pBuffer[i] = CPixel16(1000, 2000, 3000, 65535);
  }
  CProgDlg* Shown() const {
    const auto& popups = m_pWnd->GetPopups();
    return popups.empty() ? nullptr : dynamic_cast<CProgDlg*>(popups.back());
  }

  CSteppingAlgorithm m_algorithm;
  CTarnholtImage16 m_image;
};

TEST_F(ProgDlgGuiTest, EscapeGivesTheImageBack) {
  Later([] { Keys("Escape"); });
  EXPECT_FALSE(ProgressBox(&m_algorithm, nullptr, nullptr, &m_image));
  EXPECT_EQ(m_image.GetPixel(3, 3), CPixel16(1000, 2000, 3000, 65535));
  EXPECT_EQ(Shown(), nullptr);
}

TEST_F(ProgDlgGuiTest, TheBarMovesAndTheBoxClosesWithTheResult) {
  const char* out = std::getenv("VELMORA_PROGRESS_PNG");
  const std::filesystem::path path = out ? std::filesystem::path(out)
                                         : std::filesystem::path(::testing::TempDir()) / "progress-box.png";
  // Out of the box's way, so no hover shows in the picture. Not --sync: that waits for a move,
  // which never comes when the pointer is there already.
  ASSERT_TRUE(RunTool("xdotool mousemove 5 900"));
  Rect shown;
  int progress = 0;
  CTarnholtImage8 shot;
  // The lit start of the bar and its unlit end look different on the screen.
  const auto barShows = [&] {
    if (shot.m_nWidth != uint32_t(shown.width + 60)) return false;
    const CPixel8 lit = shot.GetPixel(30 + 10 + 12, 30 + 50), unlit = shot.GetPixel(30 + 10 + 276, 30 + 50);
    return lit.GetGray2() != unlit.GetGray2();
  };
  // Polled while the run goes on, until the box is up and its bar has moved on the screen, or
  // the box has gone.
  bool seen = false;
  When(
      [&] {
        if (!Shown()) return seen;
        seen = true;
        if (!Up(*Shown())) return false;
        shown = Shown()->m_rectInParent;
        progress = Shown()->m_nProgress;
        return progress > 10 &&
               Grab(Rect(shown.x - 30, shown.y - 30, shown.width + 60, shown.height + 60), path.string(), &shot) &&
               barShows();
      },
      [] {});
  EXPECT_TRUE(ProgressBox(&m_algorithm, nullptr, L"Sharpening the photo", &m_image));
  EXPECT_EQ(m_image.GetPixel(3, 3), CPixel16(64535, 63535, 62535, 65535));
  EXPECT_EQ(Size(shown.width, shown.height), Size(CProgDlg::kWidth, CProgDlg::kHeight));
  EXPECT_GT(progress, 10);
  EXPECT_LT(progress, 100);
  EXPECT_TRUE(barShows());
}

}  // namespace
