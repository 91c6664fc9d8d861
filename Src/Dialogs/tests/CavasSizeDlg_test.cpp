// The canvas size dialog: where each anchor puts the old picture, the arrows round the anchor,
// sizes below the canvas refused, the whole-document step, the fill colour and the picker's
// Cancel.
#include "CavasSizeDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "BVDoc.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "EditSprite.h"
#include "support/DialogFixture.h"

namespace {

class CavasSizeDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitImageCore();
  }
  // Runs the dialog on the fixture's document: pass i runs steps[i], Cancel follows the last.
  int Run(std::vector<std::function<void(CCavasSizeDlg&)>> steps) {
    CCavasSizeDlg dialog;
    if (!dialog.Create(L"IDD_DLG_CAVAS", Rect())) return -1;
    dialog.m_nWidth = m_doc.m_sizeCavas.width;
    dialog.m_nHeight = m_doc.m_sizeCavas.height;
    dialog.m_pDoc = &m_doc;
    std::vector<std::function<void()>> passes;
    for (auto& step : steps) passes.push_back([&dialog, step] { step(dialog); });
    passes.push_back([&dialog] {
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  static void SetSize(CCavasSizeDlg& d, int width, int height) {
    static_cast<CEditSprite*>(d.GetDlgItem(CCavasSizeDlg::kWidthID))->SetText(std::to_wstring(width).c_str(), false);
    static_cast<CEditSprite*>(d.GetDlgItem(CCavasSizeDlg::kHeightID))->SetText(std::to_wstring(height).c_str(), false);
  }
  static void ClickAnchor(CCavasSizeDlg& d, unsigned int anchor) {
    d.SendMessage(SPM_PANEL_ITEM_CLICKED, anchor, 0, &d.m_panelAnchor);
  }
};

TEST_F(CavasSizeDlgTest, EachAnchorPlacesTheOldPicture) {
  const struct {
    unsigned int anchor;
    int dW, dH;
    Point at;
  } kCases[] = {
      {3, 200, 0, {200, 0}}, {0, 200, 0, {100, 0}}, {0, 1, 0, {0, 0}},     {1, 200, 100, {0, 0}},
      {2, 200, 100, {100, 0}}, {3, 200, 100, {200, 0}}, {4, 200, 100, {0, 50}}, {5, 200, 100, {0, 100}},
      {6, 200, 100, {200, 50}}, {7, 200, 100, {200, 100}}, {8, 200, 100, {100, 100}}, {0, 201, 3, {100, 1}},
      {9, 200, 100, {0, 0}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CavasAnchorOffset(c.anchor, c.dW, c.dH), c.at) << c.anchor << " " << c.dW << "x" << c.dH;
}

TEST_F(CavasSizeDlgTest, ArrowsPointAwayFromTheAnchor) {
  // By item id 0 to 8; 4 is the empty-cell mark, 0 to 3 left, up, right, down.
  const struct {
    unsigned int anchor;
    std::array<int, 9> icons;
  } kCases[] = {
      {0, {4, 4, 1, 4, 0, 4, 2, 4, 3}},
      {1, {4, 4, 2, 4, 3, 4, 4, 4, 4}},
      {7, {4, 4, 4, 4, 4, 4, 1, 4, 0}},
  };
  for (const auto& c : kCases) EXPECT_EQ(CavasAnchorIcons(c.anchor), c.icons) << c.anchor;
  // The panel follows a click: the anchor's cell is checked, the others not.
  std::vector<unsigned int> checked;
  Run({[&](CCavasSizeDlg& d) {
    ClickAnchor(d, 7);
    for (unsigned int id = 0; id < 9; ++id)
      if (d.m_panelAnchor.GetItem(id)->bChecked) checked.push_back(id);
  }});
  EXPECT_EQ(checked, (std::vector<unsigned int>{7}));
}

TEST_F(CavasSizeDlgTest, ASizeBelowTheCanvasIsRefusedAndChangesNothing) {
  bool open = false;
  EXPECT_EQ(Run({[&](CCavasSizeDlg& d) {
                   SetSize(d, kCanvasWidth - 1, kCanvasHeight + 4);
                   Press(d, CDialogSprite::kIdOK);
                 },
                 [&](CCavasSizeDlg& d) { open = !d.GetResult(); }}),
            CDialogSprite::kIdCancel);
  EXPECT_TRUE(open);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0],
            wxString::Format(Str(L"dlgUpdateRange"), kCanvasWidth, 32768).ToStdWstring());
  EXPECT_EQ(m_doc.m_sizeCavas, Size(kCanvasWidth, kCanvasHeight));
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

TEST_F(CavasSizeDlgTest, OKGrowsTheCanvasAroundTheAnchorAndRecordsOneStep) {
  const CPixel16 corner = m_doc.m_rgpLayers[0]->m_Bmp.GetPixel(0, 0);
  EXPECT_EQ(Run({[&](CCavasSizeDlg& d) {
              SetSize(d, kCanvasWidth + 4, kCanvasHeight + 2);
              ClickAnchor(d, 7);
              Press(d, CDialogSprite::kIdOK);
            }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(m_doc.m_sizeCavas, Size(kCanvasWidth + 4, kCanvasHeight + 2));
  const CTarnholtImage16& base = m_doc.m_rgpLayers[0]->m_Bmp;
  // Anchor 7 keeps the picture at the bottom right; the border is opaque black.
  EXPECT_EQ(base.GetPixel(4, 2).g, corner.g);
  const CPixel16 border = base.GetPixel(0, 0);
  EXPECT_EQ(border.r, 0);
  EXPECT_EQ(border.a, 65535);
  EXPECT_EQ(m_doc.m_rgpLayers[1]->m_ptOffset, Point(kUpperLayer.x + 4, kUpperLayer.y + 2));
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
  EXPECT_EQ(step.nType, 255);
  EXPECT_EQ(step.nLayer, 0);
  EXPECT_EQ(step.strLabel, Str(L"hisCavasSize"));
  EXPECT_FALSE(step.bAutomation);
  EXPECT_EQ(step.nStepKind, 0);
  EXPECT_TRUE(step.rgParam.empty());

  // The size unchanged: a step that changes nothing.
  m_history.m_rgSteps.clear();
  const CPixel16 kept = base.GetPixel(1, 1);
  EXPECT_EQ(Run({[&](CCavasSizeDlg& d) { Press(d, CDialogSprite::kIdOK); }}), CDialogSprite::kIdOK);
  EXPECT_EQ(m_doc.m_sizeCavas, Size(kCanvasWidth + 4, kCanvasHeight + 2));
  EXPECT_EQ(m_doc.m_rgpLayers[0]->m_Bmp.GetPixel(1, 1).g, kept.g);
  EXPECT_EQ(m_history.m_rgSteps.size(), 1u);
}

// One whole step or nothing: a step the history refuses (it takes the layers and the saved
// selections back and says so itself) leaves the selection as it was and the dialog open,
// without a second message.
TEST_F(CavasSizeDlgTest, AStepTheHistoryRefusesLeavesTheSelectionsAsTheyWere) {
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(3, 3));
  saved->m_ptOffset = Point(2, 1);
  m_doc.m_rgpSelMasks.push_back(saved);
  ASSERT_TRUE(m_doc.m_Selection.Create(uint32_t(kCanvasWidth), uint32_t(kCanvasHeight)));
  m_doc.m_Selection.m_pBuffer[5] = 77;
  m_history.m_bAnswer = false;
  const uint64_t generation = m_doc.m_nCanvasGeneration;
  m_history.m_fnTakeBack = [&] { m_doc.SetCanvasGeneration(generation); };
  bool open = false;
  EXPECT_EQ(Run({[&](CCavasSizeDlg& d) {
                   SetSize(d, kCanvasWidth + 4, kCanvasHeight + 2);
                   ClickAnchor(d, 8);
                   Press(d, CDialogSprite::kIdOK);
                 },
                 [&](CCavasSizeDlg& d) { open = !d.GetResult(); }}),
            CDialogSprite::kIdCancel);
  EXPECT_TRUE(open);
  EXPECT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(saved->m_ptOffset, Point(2, 1));
  ASSERT_EQ(m_doc.m_Selection.m_nWidth, uint32_t(kCanvasWidth));
  EXPECT_EQ(m_doc.m_Selection.m_pBuffer[5], 77);
}

TEST_F(CavasSizeDlgTest, APickerCancelKeepsTheColourAndTheBorderIsOpaque) {
  CCavasSizeDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CAVAS", Rect()));
  dialog.m_nWidth = kCanvasWidth;
  dialog.m_nHeight = kCanvasHeight;
  dialog.m_pDoc = &m_doc;
  std::vector<CPixel8> swatches;
  auto pick = [&](CCavasSizeDlg& d) {
    d.SendMessage(SPM_PANEL_ITEM_CLICKED, CCavasSizeDlg::kSwatchItemID, 0, &d.m_panelColor);
    swatches.push_back(d.m_icons[CCavasSizeDlg::kIconSwatch]->GetPixel(16, 16));
  };
  std::vector<std::function<void(CCavasSizeDlg&)>> outer = {pick, pick, [](CCavasSizeDlg& d) {
                                                               SetSize(d, kCanvasWidth + 2, kCanvasHeight);
                                                               ClickAnchor(d, 6);
                                                               Press(d, CDialogSprite::kIdOK);
                                                             }};
  // The first picker chooses red, the second is cancelled; each answers in its own passes.
  std::vector<std::function<void(CColorPickerDlg&)>> picks = {
      [](CColorPickerDlg& p) {
        p.SendMessage(SPM_PANEL_ITEM_CLICKED, 2, 0, &p.m_Swatches);
        Press(p, CDialogSprite::kIdOK);
      },
      [](CColorPickerDlg& p) { Press(p, CDialogSprite::kIdCancel); }};
  size_t nextOuter = 0, nextPick = 0;
  wnd.m_fnModalPass = [&] {
    CPopupSprite* top = wnd.GetPopups().back();
    if (top != &dialog) {
      if (nextPick < picks.size()) picks[nextPick++](*static_cast<CColorPickerDlg*>(top));
    } else if (nextOuter < outer.size()) {
      outer[nextOuter++](dialog);
    }
  };
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  wnd.m_fnModalPass = nullptr;
  const CPixel16 red(65535, 0, 0, 65535);
  EXPECT_EQ(dialog.m_colorFill, red);
  ASSERT_EQ(swatches.size(), 2u);
  for (const CPixel8& shown : swatches) {
    EXPECT_EQ(shown.r, 255);
    EXPECT_EQ(shown.g, 0);
    EXPECT_EQ(shown.a, 255);
  }
  // Anchor 6 keeps the picture at the right: the two new columns are the opaque red shown.
  EXPECT_EQ(m_doc.m_rgpLayers[0]->m_Bmp.GetPixel(0, 0), red);
  EXPECT_EQ(m_doc.m_rgpLayers[0]->m_Bmp.GetPixel(1, 3), red);
}

}  // namespace
