// A mask page in the running program on a real display: a derived page whose preview cuts a
// disc out of a small picture, the show-mode keys typed on the keyboard, and the apply button
// clicked, which ends the job through the page's callback and closes the page.
#include <cmath>
#include <cstdlib>

#include "Algorithm.h"
#include "AlgorithmThread.h"
#include "MaskPage.h"
#include "MaskPageGuiSupport.h"
#include "MaskPageHost.h"
#include "StartUpTestSupport.h"

namespace {

constexpr uint32_t kSide = 240;

// Keeps a centred disc and drops the rest.
class CDiscMatte : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    if (!m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
    const double r = kSide * 0.35;
    for (uint32_t y = 0; y < m_pDstImage->m_nHeight; ++y) {
      for (uint32_t x = 0; x < m_pDstImage->m_nWidth; ++x) {
        const double d = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
        m_pDstImage->GetBuffer(x, y)->a = d < r ? 65535 : d < r + 2 ? 32768 : 0;
      }
    }
    return true;
  }
};

class CDiscPage : public CMaskPage {
 public:
  CDiscPage() : CMaskPage(L"Cut-out") {}
  void OnPreview() override { g_AThread->DoAlgorithm(&m_Matte, &m_Doc.m_OrgImage, &m_Result, nullptr, 1); }
  void OnStepEnd(int nRequestID, int nResult) override {
    if (nResult && m_Result.m_nTotalPixel == m_Doc.m_Image.m_nTotalPixel) {
      for (uint32_t i = 0; i < m_Result.m_nTotalPixel; ++i) m_Doc.m_Image.m_pBuffer[i].a = m_Result.m_pBuffer[i].a;
      m_History.Backup(0, L"matte", 0, nullptr);
    }
    ++m_nEnds;
    CMaskPage::OnStepEnd(nRequestID, nResult);
  }
  CDiscMatte m_Matte;
  CTarnholtImage16 m_Result;
  int m_nEnds = 0;
};

CMaskPage* s_pApplied = nullptr;
bool OnEnd(void* page) {
  s_pApplied = static_cast<CMaskPage*>(page);
  return page != nullptr;
}

TEST_F(StartUpTest, AMaskPageShowsItsModesByKeyAndApplyClosesIt) {
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  const std::string title = "Velmora mask page " + std::to_string(getpid());
  m_pWnd->SetTitle(title);
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  IMaskPageHost* const previous = MaskPageHost();
  CTabFrameHost host(frame);
  SetMaskPageHost(&host);

  CTarnholtImage16 picture;
  ASSERT_TRUE(picture.Create(kSide, kSide));
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      picture.PutPixel(x, y, CPixel16(uint16_t(x * 270), uint16_t(y * 200), uint16_t(40000 - x * 100), 65535));
  auto* page = new CDiscPage;
  ASSERT_TRUE(page->PreCreate(&picture, &OnEnd));
  ASSERT_GE(frame.AddPage(page), 0);
  ASSERT_TRUE(frame.SetCurPage(page, true));
  page->Preview();
  ASSERT_TRUE(Pump([&] { return page->m_nEnds == 1; }));
  EXPECT_TRUE(page->HaveModified());

  const std::string find = "xdotool search --sync --limit 1 --name '^" + title + "$' ";
  ASSERT_TRUE(RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync"));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsActivatedWindow(); }));
  const struct {
    const char* key;
    int mode;
  } keys[] = {{"d", 2}, {"f", 3}, {"g", 4}, {"s", 1}};
  for (const auto& k : keys) {
    ASSERT_TRUE(RunTool(std::string("xdotool key --clearmodifiers ") + k.key));
    EXPECT_TRUE(Pump([&] { return page->m_View.GetShowMode() == k.mode; })) << k.key;
  }
  // X picks the free-paint tool, whose name the status line shows.
  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers x"));
  EXPECT_TRUE(Pump([&] { return page->m_View.m_pTool == &page->m_ToolPage.m_PaintTool; }));
  EXPECT_STREQ(page->m_txtStatus.GetText(), Str(L"maskPaintTool"));
  // A look at the page as the user sees it, kept when VELMORA_SCREENSHOT names a file.
  if (const char* shot = std::getenv("VELMORA_SCREENSHOT")) {
    Pause(std::chrono::milliseconds(1500));
    RunTool(std::string("import -window root ") + shot);
  }

  const Rect apply = page->m_btnReturn.ClientToTop(Rect(0, 0, 154, 80));
  const Point centre(apply.x + apply.width / 2, apply.y + apply.height / 2);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre) + " click 1"));
  ASSERT_TRUE(Pump([&] { return host.m_nClosed == 1; }));
  EXPECT_EQ(s_pApplied, page);
  EXPECT_EQ(frame.FindPageAt(page), -1);
  SetMaskPageHost(previous);
}
}  // namespace
