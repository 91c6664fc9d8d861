// The smart edge on a real algorithm thread: the relaxation stays within the grown change and
// gives the whole image's result on its cut-out, a cancelled progress box keeps the unrelaxed
// alpha, and one smart-edge outline over a soft edge comes nearer the true alpha.
#include <cmath>
#include <vector>

#include "AlgorithmThread.h"
#include "MaskSmartEdge.h"
#include "MaskToolTestSupport.h"
#include "ModifySelectTool.h"
#include "ProgDlg.h"
#include "TestAlgorithmThread.h"
#include "WaitUntil.h"

namespace {
constexpr uint32_t kW = 64, kH = 40;
const CPixel16 kFore(50000, 40000, 5000, 65535), kBack(4000, 12000, 52000, 65535);

// The true alpha: opaque left of x 24, clear from x 40, a linear ramp between.
double TrueAlpha(uint32_t x) { return std::clamp((40.0 - x) / 16.0, 0.0, 1.0); }

// A soft edge over a textured background: every colour is the true alpha's blend.
CPixel16 SoftEdge(uint32_t x, uint32_t y) {
  const double a = TrueAlpha(x);
  const double shade = 0.85 + 0.15 * ((x * 7 + y * 3) % 5) / 4.0;
  const auto mix = [&](uint16_t f, uint16_t b) { return uint16_t(a * f + (1 - a) * b * shade); };
  return CPixel16(mix(kFore.r, kBack.r), mix(kFore.g, kBack.g), mix(kFore.b, kBack.b), 65535);
}

class MaskSmartEdgeThreads : public MaskToolTest {
 protected:
  void SetUp() override {
    MaskToolTest::SetUp();
    m_pThread = StartTestAlgorithmThread(wnd);
    ASSERT_NE(m_pThread, nullptr);
  }
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    StopTestAlgorithmThread(m_pThread);
    MaskToolTest::TearDown();
  }
  // The working alpha a hard step at column edge.
  void Step(uint32_t edge) {
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) doc.m_Image.GetBuffer(x, y)->a = x < edge ? 65535 : 0;
  }
  std::vector<uint16_t> Alpha() const {
    std::vector<uint16_t> a;
    for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) a.push_back(doc.m_Image.m_pBuffer[i].a);
    return a;
  }
  double Error() const {
    double e = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) e += std::fabs(doc.m_Image.GetPixel(x, y).a / 65535.0 - TrueAlpha(x));
    return e;
  }
  // Passes of the progress box's modal loop: each waits for the thread's news, or cancels.
  void AnswerBox(bool cancel) {
    wnd.m_fnModalPass = [this, cancel] {
      const auto& popups = wnd.GetPopups();
      if (cancel && !popups.empty()) {
        ++cancels;
        static_cast<CProgDlg*>(popups.back())->OnCancel();
        return;
      }
      WaitUntil([&] { return wnd.PendingCount() != 0; });
    };
  }

  CAlgorithmThread* m_pThread = nullptr;
  CModifySelectTool tool;  // outlives the view's hold on it
  int cancels = 0;
};

TEST_F(MaskSmartEdgeThreads, TheCutOutGivesTheWholeImagesResultWithinTenPixels) {
  Make(kW, kH, SoftEdge, 300, 260);
  Step(30);
  CChannel8 changed;
  ASSERT_TRUE(changed.Create(kW, kH));
  std::fill_n(changed.m_pBuffer, changed.m_nTotalPixel, uint8_t(0));
  const Rect box(28, 12, 4, 6);
  for (int y = box.y; y < box.GetBottom(); ++y)
    for (int x = box.x; x < box.GetRight(); ++x) changed.Set(uint32_t(x), uint32_t(y), 255);
  const std::vector<uint16_t> before = Alpha();
  const SmartEdgeRunner sync = [](CLaplasianMattingOptimize* relax, CLaplasianMattingOptimize::_PARAM_* record) {
    return relax->RunSynchronously(record->pRefImage, nullptr, record);
  };
  ASSERT_TRUE(RelaxMaskEdge(&doc, changed, Rect(0, 0, kW, kH), sync));
  const std::vector<uint16_t> whole = Alpha();
  for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) doc.m_Image.m_pBuffer[i].a = before[i];
  ASSERT_TRUE(RelaxMaskEdge(&doc, changed, box, sync));
  EXPECT_EQ(Alpha(), whole);
  int moved = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool near = std::hypot(std::max(box.x - int(x), std::max(0, int(x) - box.GetRight() + 1)),
                                   std::max(box.y - int(y), std::max(0, int(y) - box.GetBottom() + 1))) <= kSmartEdgeGrow;
      const bool same = whole[y * kW + x] == before[y * kW + x];
      if (!near) {
        ASSERT_TRUE(same) << x << "," << y;
      }
      moved += !same;
    }
  EXPECT_GT(moved, 0);
}

TEST_F(MaskSmartEdgeThreads, AnOutlineWithTheSmartEdgeComesNearerTheTrueAlpha) {
  Make(kW, kH, SoftEdge, 300, 260);
  MakeHistory();
  ASSERT_TRUE(tool.Create(3020, nullptr, L"Edit outline"));
  ASSERT_TRUE(Select(&tool));
  // A hard outline adding up to column 32 over a mask that stops at 20.
  const auto outline = [&](bool smart) {
    Step(20);
    tool.m_bSmartEdge = smart;
    tool.m_bAdd = true;
    ASSERT_TRUE(tool.m_SelMask.Create(kW, kH));
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) tool.m_SelMask.Set(x, y, x >= 20 && x < 32 ? 255 : 0);
    tool.ApplyMask();
  };
  outline(false);
  const double hard = Error();
  const std::vector<uint16_t> unrelaxed = Alpha();
  // Cancelled: the outline's alpha as it was without the smart edge, and still one step.
  AnswerBox(true);
  const int steps = history.GetTotalStep();
  outline(true);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(Alpha(), unrelaxed);
  EXPECT_EQ(history.GetTotalStep(), steps + 1);
  AnswerBox(false);
  outline(true);
  EXPECT_LT(Error(), hard * 0.9) << "hard " << hard;
  // Relaxed pixels lie within ten of a changed one: nothing beyond column 41 moved.
  for (uint32_t y = 0; y < kH; ++y) EXPECT_EQ(doc.m_Image.GetPixel(45, y).a, 0);
}
}  // namespace
