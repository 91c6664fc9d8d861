// The two extraction pages in the running program on a real display, on the sample photo: on
// the keep/drop page a keep and a drop outline clicked round the ball start the matting and
// Space runs it in full; on the chroma-key page the picker and a click on the backdrop key
// it (a picture of the page and one of its settings panel). VELMORA_MASK_PAGES_DOCS names the
// folder the docs/ pictures are written to.
#include "BlueMaskPage.h"
#include "InOutMaskPage.h"
#include "MaskPageGuiSupport.h"
#include "MaskDesatTool.h"
#include "MaskPageHost.h"

namespace {

bool Cancelled(void*) { return false; }

class MaskExtractionTest : public MaskPageDisplayTest {
 protected:
  // The page, named by its text, on the sample photo in the running program.
  template <class Page>
  void Open(Page*& page, const wchar_t* name, const char* titleWord) {
    ASSERT_TRUE(Start(0));
    ASSERT_TRUE(LogHas("Tools Init OK"));
    m_pHost = std::make_unique<CTabFrameHost>(m_pWnd->m_TabFrame);
    m_pPrevious = MaskPageHost();
    SetMaskPageHost(m_pHost.get());
    CTarnholtImage8 photo;
    ASSERT_TRUE(photo.LoadFile(Utf8ToWide(m_program + "/samples/sample.jpg").c_str()));
    CTarnholtImage16 picture;
    ASSERT_TRUE(picture.From8Bit(&photo, 1));
    page = new Page(g_App.m_StringTab.Str(name));
    ASSERT_TRUE(page->PreCreate(&picture, &Cancelled));
    ASSERT_GE(m_pWnd->m_TabFrame.AddPage(page), 0);
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, true));
    m_pPage = page;
    // The loop also takes the new title to the X server.
    ASSERT_TRUE(Pump([&] { return page->m_View.m_imgView.m_pBuffer != nullptr; }));
    Activate(titleWord);
  }
  void TearDown() override {
    if (m_pPage) m_pHost->OnClosePage(m_pPage);
    if (m_pHost) SetMaskPageHost(m_pPrevious);
    StartUpTest::TearDown();
  }

  std::unique_ptr<CTabFrameHost> m_pHost;
  IMaskPageHost* m_pPrevious = nullptr;
};

TEST_F(MaskExtractionTest, KeepAndDropOutlinesClickedRoundTheBallCutItOut) {
  CInOutMaskPage* page = nullptr;
  Open(page, L"pageInout", "keep drop");
  ASSERT_TRUE(m_pPage);
  CInOutParamPage& panel = page->m_ParamPage;
  ClickItem(panel.m_Panel, CInOutParamPage::kKeepOutlineID);
  ASSERT_EQ(page->m_View.m_pTool, &panel.m_InPolygon);
  Outline(95);
  ASSERT_TRUE(Pump([&] { return page->m_Doc.m_rgpChannels[0]->m_pBuffer != nullptr; }));
  ClickItem(panel.m_Panel, CInOutParamPage::kDropOutlineID);
  ASSERT_EQ(page->m_View.m_pTool, &panel.m_OutPolygon);
  Outline(200);
  // The second outline starts an automatic run; Space then runs in full.
  ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 4; }, std::chrono::seconds(60)));
  // The automatic run's matte under both outlines, the panel's tools all usable.
  EXPECT_TRUE(panel.m_Display.m_bShowKeepOutline && panel.m_Display.m_bShowBoundaryOutline);
  EXPECT_TRUE(panel.m_Panel.GetItem(CInOutParamPage::kStrokeInID)->bEnabled);
  Picture("mask-keepdrop-panel.png");
  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers space"));
  ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 1; }, std::chrono::seconds(60)));
  EXPECT_EQ(page->m_View.m_pTool, nullptr);
  EXPECT_GT(Alpha(Point(int(kBallX), int(kBallY))), 60000);
  EXPECT_LT(Alpha(Point(30, 30)), 2000);
  EXPECT_TRUE(page->m_btnReturn.m_bEnable);
  Picture("mask-keepdrop-page.png");
}

TEST_F(MaskExtractionTest, APickOnTheBackdropKeysTheBall) {
  CBlueMaskPage* page = nullptr;
  Open(page, L"pageBluescreen", "chroma key");
  ASSERT_TRUE(m_pPage);
  CBlueMaskParamPage& panel = page->m_ParamPage;
  Click(panel.m_btnPicker);
  ASSERT_EQ(page->m_View.m_pTool, &panel.m_ColorPicker);
  ClickPhoto(Point(120, 90));
  ASSERT_TRUE(Pump([&] { return panel.m_btnBatch.m_bEnable; }, std::chrono::seconds(60)));
  EXPECT_EQ(page->m_View.m_pTool, nullptr);
  EXPECT_EQ(page->m_History.GetTotalStep(), 1);
  EXPECT_LT(Alpha(Point(120, 90)), 2000);
  EXPECT_GT(Alpha(Point(int(kBallX), int(kBallY))), 60000);
  Picture("mask-chromakey-page.png");
  PictureOf(panel, "mask-chromakey-panel.png");
  // The spill brush from the general panel: a pick on the ball's rim makes it paint.
  ClickItem(page->m_ToolPage.m_Panel, CMaskToolPage::kDesatTool);
  CMaskDesatTool& brush = page->m_ToolPage.m_DesatTool;
  ASSERT_EQ(page->m_View.m_pTool, &brush);
  ClickPhoto(Point(int(kBallX), int(kBallY) - 100));
  EXPECT_EQ(brush.m_nMode, CMaskDesatTool::MODE_PAINT);
  Picture("mask-spill-brush.png");
}

}  // namespace
