// The main road in the running program on a real display: the sample photo opened with -o, the
// keep/drop command from its edit page, the keep and drop outlines clicked round the ball, the
// apply button clicked, and "cut to a new layer" chosen (the after-extraction dialog answered
// by the test): the ball comes back on a layer of its own as one history step; or the graphic
// background chosen, its own dialog OK'd: the ball on a generated background. The picture goes
// to the folder VELMORA_MASK_PAGES_DOCS names.
#include "AfterMattingDlg.h"
#include "AlgorithmThread.h"
#include "CommandIDs.h"
#include "ExtractionHandOver.h"
#include "GraphicBackDlg.h"
#include "InOutMaskPage.h"
#include "MaskPageGuiSupport.h"
#include "SEditPage.h"
#include "ToolManagement.h"

namespace {

class MainRoadTest : public MaskPageDisplayTest {
 protected:
  void SetUp() override {
    MaskPageDisplayTest::SetUp();
    m_Saved = HandOverDialogs();
  }
  void TearDown() override {
    HandOverDialogs() = m_Saved;
    MaskPageDisplayTest::TearDown();
  }
  // The sample photo opened with -o in an edit page (m_pEdit), the keep/drop command run from
  // it, the outlines clicked round the ball and the matte run in full; then the apply button
  // is clicked, with the after-extraction dialog answering code. Done once the edit page is
  // current again.
  void CutTheBall(int code) {
    ASSERT_TRUE(Start(CBrenvikDlg::kModeOpenFile, m_program + "/samples/sample.jpg", true));
    ASSERT_TRUE(LogHas("Tools Init OK"));
    ASSERT_TRUE(Pump([&] { return (m_pEdit = m_pWnd->GetCurEditingPage()) != nullptr; }));
    ASSERT_TRUE(Pump([&] { return m_pEdit->m_View.m_BmpView.m_pBuffer != nullptr; }));
    Activate("main road");
    HandOverDialogs().AfterMatting = [this, code](CBVDoc* doc, CTarnholtImage16*, int* choice, bool* flag) {
      EXPECT_EQ(doc, &m_pEdit->m_Doc);
      ++m_nAsked;
      *choice = code;
      *flag = false;
      return true;
    };
    m_nSteps = m_pEdit->m_History.m_rgSteps.size();

    m_pEdit->PostMessage(SPM_MENU_COMMAND, cmd::kKeepDrop, 0, nullptr);
    CInOutMaskPage* page = nullptr;
    ASSERT_TRUE(Pump([&] { return (page = dynamic_cast<CInOutMaskPage*>(m_pWnd->m_TabFrame.GetCurPage())) != nullptr; }));
    m_pPage = page;
    EXPECT_EQ(page->m_pOwnerPage, m_pEdit);
    EXPECT_FALSE(m_pWnd->m_TabFrame.m_bEnableSwitch);
    ASSERT_TRUE(Pump([&] { return page->m_View.m_imgView.m_pBuffer != nullptr; }));
    CInOutParamPage& panel = page->m_ParamPage;
    ASSERT_EQ(page->m_View.m_pTool, &panel.m_InPolygon);
    Outline(95);
    ASSERT_TRUE(Pump([&] { return page->m_Doc.m_rgpChannels[0]->m_pBuffer != nullptr; }));
    ClickItem(panel.m_Panel, CInOutParamPage::kDropOutlineID);
    Outline(200);
    ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 4; }, std::chrono::seconds(60)));
    ASSERT_TRUE(RunTool("xdotool key --clearmodifiers space"));
    ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 1; }, std::chrono::seconds(60)));
    ASSERT_TRUE(Pump([&] { return page->m_btnReturn.m_bEnable; }));
    Click(page->m_btnReturn);
    ASSERT_TRUE(Pump([&] { return m_pWnd->m_TabFrame.GetCurPage() == m_pEdit; }));
    m_pPage = nullptr;
    EXPECT_EQ(m_nAsked, 1);
    EXPECT_TRUE(m_pWnd->m_TabFrame.m_bEnableSwitch);
  }
  std::wstring LastLabel() const { return m_pEdit->m_History.m_rgSteps.back().szLabel; }

  CHandOverDialogs m_Saved;
  CSEditPage* m_pEdit = nullptr;
  size_t m_nSteps = 0;
  int m_nAsked = 0;
};

TEST_F(MainRoadTest, TheBallCutFromTheSamplePhotoComesBackOnANewLayer) {
  CutTheBall(CAfterMattingDlg::kSeparate);
  ASSERT_TRUE(Pump([&] { return m_pEdit->m_Doc.GetLayerCount() == 2; }));
  CSEditPage* edit = m_pEdit;
  const size_t steps = m_nSteps;
  EXPECT_EQ(m_pWnd->m_TabFrame.GetPageCount(), 2);  // the album and the photo: the mask page went
  CBVDoc& doc = edit->m_Doc;
  EXPECT_EQ(doc.m_nCurLayer, 1);
  const wxSharedPtr<CBVLayer> ball = doc.GetLayer(1), photo = doc.GetLayer(0);
  EXPECT_EQ(std::wstring(ball->m_szName), std::wstring(Str(L"matLayer")));
  // The ball on its layer, cropped round it; the photo keeps the rest.
  const Point centre(int(kBallX) - ball->m_ptOffset.x, int(kBallY) - ball->m_ptOffset.y);
  ASSERT_TRUE(ball->m_Bmp.IsInside(centre.x, centre.y));
  EXPECT_GT(ball->m_Bmp.GetPixel(centre.x, centre.y).a, 60000);
  EXPECT_LT(ball->m_Bmp.m_nWidth, photo->m_Bmp.m_nWidth / 2);
  EXPECT_LT(photo->m_Bmp.GetPixel(int(kBallX), int(kBallY)).a, 5000);
  EXPECT_EQ(photo->m_Bmp.GetPixel(30, 30).a, 65535);
  ASSERT_EQ(edit->m_History.m_rgSteps.size(), steps + 1);
  EXPECT_EQ(LastLabel(), std::wstring(Str(L"matSeperate")));
  EXPECT_TRUE(HasLine(ReadLog(m_log), "Extraction applied: choice 11"));
  Picture("extraction-hand-over.png");
}

// The graphic background's own dialog, OK'd once its preview has run: the document becomes the
// generated background and the ball, and the free transform is ready to place it.
TEST_F(MainRoadTest, AGraphicBackgroundPutsTheBallOnAGeneratedOne) {
  bool answered = false;
  HandOverDialogs().GraphicBack = [&, run = HandOverDialogs().GraphicBack](CBVDoc* doc, CTarnholtImage16* image) {
    const auto shown = [this] {
      const std::vector<CPopupSprite*>& popups = m_pWnd->GetPopups();
      return popups.empty() ? nullptr : dynamic_cast<CGraphicBackDlg*>(popups.back());
    };
    // Once the dialog is up and its preview has run.
    When(m_pWnd, [=] { return shown() && !g_AThread->IsBusy(); }, [&, shown] {
      CGraphicBackDlg* const dialog = shown();
      ASSERT_TRUE(dialog);
      answered = true;
      dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
    return run(doc, image);
  };
  CutTheBall(CAfterMattingDlg::kGraphicBack);
  EXPECT_TRUE(answered);
  CBVDoc& doc = m_pEdit->m_Doc;
  ASSERT_EQ(doc.GetLayerCount(), 2);
  EXPECT_EQ(doc.GetLayer(0)->m_Bmp.GetPixel(30, 30).a, 65535);
  const wxSharedPtr<CBVLayer> ball = doc.GetLayer(1);
  EXPECT_GT(ball->m_Bmp.GetPixelSafe(int(kBallX) - ball->m_ptOffset.x, int(kBallY) - ball->m_ptOffset.y).a, 60000);
  ASSERT_EQ(m_pEdit->m_History.m_rgSteps.size(), m_nSteps + 1);
  EXPECT_EQ(LastLabel(), std::wstring(Str(L"matChangeBack")));
  EXPECT_EQ(m_pEdit->m_View.GetObject(), &g_Tools.m_TransTool);
}

// The photo's page stays while its cut-out is open, the page the result goes back to: a close
// button its tab showed as the cut-out started, with the pointer still on it, goes away and
// closes nothing.
TEST_F(MainRoadTest, ThePhotosTabCannotBeClosedWhileItsCutOutIsOpen) {
  ASSERT_TRUE(Start(CBrenvikDlg::kModeOpenFile, m_program + "/samples/sample.jpg", true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  ASSERT_TRUE(Pump([&] { return (m_pEdit = m_pWnd->GetCurEditingPage()) != nullptr; }));
  Activate("close while cutting");
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  const auto moveTo = [&](Point top) { return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, top)); };
  const Rect tab = frame.ClientToTop(frame.GetTabRect(frame.FindPageAt(m_pEdit)));
  ASSERT_TRUE(moveTo(Point(tab.x + tab.width / 2, tab.y + tab.height / 2)));
  CSButton& close = frame.m_btnClose;
  ASSERT_TRUE(Pump([&] { return close.IsVisible(false); }));
  const Rect button = close.ClientToTop(Rect(0, 0, close.m_rectInParent.width, close.m_rectInParent.height));
  const Point onClose(button.x + button.width / 2, button.y + button.height / 2);
  ASSERT_TRUE(moveTo(onClose));

  m_pEdit->PostMessage(SPM_MENU_COMMAND, cmd::kKeepDrop, 0, nullptr);
  CInOutMaskPage* page = nullptr;
  ASSERT_TRUE(Pump([&] { return (page = dynamic_cast<CInOutMaskPage*>(frame.GetCurPage())) != nullptr; }));
  m_pPage = page;
  EXPECT_FALSE(close.IsVisible(false));
  ClickAt(onClose);
  EXPECT_EQ(frame.GetPageCount(), 3);
  EXPECT_GE(frame.FindPageAt(m_pEdit), 0);
  EXPECT_EQ(page->m_pOwnerPage, m_pEdit);
  EXPECT_EQ(frame.GetCurPage(), page);
  EXPECT_TRUE(m_pWnd->OnClosePage(page));
  m_pPage = nullptr;
}

TEST_F(MainRoadTest, MaskImageOpensThePageOfItsModeAndNoneForAnother) {
  ASSERT_TRUE(Start(CBrenvikDlg::kModeNormal));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return CDialogSprite::kIdOK;
  };
  CSTabFrame& frame = m_pWnd->m_TabFrame;
  CSTabPage* const album = frame.GetCurPage();
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(64, 48));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(20000, 30000, 40000, 65535));
  for (int mode : {3, -1}) EXPECT_FALSE(m_pWnd->MaskImage(&image, mode, &OnMaskingOverFromDoc, nullptr)) << mode;
  EXPECT_EQ(frame.GetPageCount(), 1);
  EXPECT_TRUE(asked.empty());

  ASSERT_TRUE(m_pWnd->MaskImage(&image, 2, &OnMaskingOverFromDoc, L"/photos/ball.jpg"));
  auto* const page = dynamic_cast<CInOutMaskPage*>(frame.GetCurPage());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->m_bStartWithStrokes);
  EXPECT_EQ(std::wstring(page->m_Doc.m_szName), L"/photos/ball.jpg");
  EXPECT_EQ(page->m_pOwnerPage, album);
  EXPECT_EQ(page->m_pfnCallBack, &OnMaskingOverFromDoc);
  EXPECT_FALSE(frame.m_bEnableSwitch);
  EXPECT_EQ(std::wstring(page->m_szName), std::wstring(Str(L"pageInout")));
  EXPECT_TRUE(m_pWnd->OnClosePage(page));
}

}  // namespace
