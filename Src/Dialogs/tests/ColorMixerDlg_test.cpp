// The channel mixer on the shipped layout: the output button and its menu, the machine of mode
// and edited row driven by menu commands, the whole-image mask entry left to the base, the
// golden step of OK and what Apply puts back.
#include "ColorMixerDlg.h"

#include "support/ToneDialogFixture.h"

namespace {

using MixerDlg = CColorMixerDlg;

class ColorMixerDlgTest : public ToneDialogFixture {
 protected:
  void Choose(CColorMixerDlg& dialog, unsigned int command, CMessageSprite* menu) {
    dialog.SendMessage(SPM_MENU_COMMAND, command, 0, menu);
    Drain();
  }
  static std::vector<double> Shown(const CColorMixerDlg& dialog) {
    return {SliderValue(dialog, MixerDlg::kRedID), SliderValue(dialog, MixerDlg::kGreenID), SliderValue(dialog, MixerDlg::kBlueID),
            SliderValue(dialog, MixerDlg::kConstID)};
  }
  static std::wstring ButtonText(const CColorMixerDlg& dialog) { return dialog.m_output->GetText(); }
};

TEST_F(ColorMixerDlgTest, OpensOnTheRedRowOfTheIdentityMix) {
  CColorMixerDlg dialog;
  Open(dialog, L"IDD_DLG_COLORMIX");
  EXPECT_EQ(dialog.m_nOutput, 0);
  EXPECT_EQ(dialog.m_param.m_bYUV, 0);
  EXPECT_EQ(ButtonText(dialog), Str(L"dlgRed"));
  EXPECT_EQ(Shown(dialog), (std::vector<double>{100, 0, 0, 0}));
  EXPECT_EQ(dialog.m_red->m_nMin, -200);
  EXPECT_EQ(dialog.m_c->m_nMax, 200);
  // The start's identity run leaves the layer as it was.
  EXPECT_TRUE(LayerUnchanged());
  dialog.OnCancel();
}

TEST_F(ColorMixerDlgTest, TheOutputMenuListsModesAndRowsWithTheCurrentOnesTicked) {
  CColorMixerDlg dialog;
  Open(dialog, L"IDD_DLG_COLORMIX");
  Press(dialog, MixerDlg::kOutputID);
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &dialog.m_menuOutput);
  // Hanging down and to the right from the button's top-right corner.
  const Rect button = dialog.m_output->m_rectInParent;
  const Point corner = dialog.ClientToTop(Point(button.GetRight(), button.y));
  EXPECT_EQ(dialog.m_menuOutput.m_nAnchorY, corner.y);
  EXPECT_EQ(dialog.m_menuOutput.m_rectInParent.x, corner.x);
  std::vector<unsigned int> ids;
  std::vector<unsigned int> ticked;
  for (size_t i = 0; i < dialog.m_menuOutput.GetItemCount(); ++i) {
    const SPRITE_MENU_ITEM* item = dialog.m_menuOutput.GetItem(int(i));
    ids.push_back(item->nID);
    if (item->bChecked) ticked.push_back(item->nID);
  }
  EXPECT_EQ(ids, (std::vector<unsigned int>{200, 201, 0, 202, 203, 204, 205}));
  EXPECT_EQ(ticked, (std::vector<unsigned int>{200, 202}));
  dialog.OnCancel();
}

TEST_F(ColorMixerDlgTest, RowsAndModesMoveTogether) {
  CColorMixerDlg dialog;
  Open(dialog, L"IDD_DLG_COLORMIX");
  CMessageSprite* menu = &dialog.m_menuOutput;
  // The luminance row in red-green-blue mode: luminance mode, its row on the sliders.
  Choose(dialog, 205, menu);
  EXPECT_EQ(dialog.m_param.m_bYUV, 1);
  EXPECT_EQ(dialog.m_nOutput, 3);
  EXPECT_EQ(ButtonText(dialog), Str(L"dlgY"));
  EXPECT_EQ(Shown(dialog), (std::vector<double>{30, 60, 10, 0}));
  // A colour row: back to red-green-blue, that row shown.
  Choose(dialog, 202, menu);
  EXPECT_EQ(dialog.m_param.m_bYUV, 0);
  EXPECT_EQ(dialog.m_nOutput, 0);
  EXPECT_EQ(ButtonText(dialog), Str(L"dlgRed"));
  EXPECT_EQ(Shown(dialog), (std::vector<double>{100, 0, 0, 0}));
  // The modes: 201 goes to the luminance row, 200 back to red.
  Choose(dialog, 201, menu);
  EXPECT_EQ(dialog.m_param.m_bYUV, 1);
  EXPECT_EQ(dialog.m_nOutput, 3);
  Choose(dialog, 200, menu);
  EXPECT_EQ(dialog.m_param.m_bYUV, 0);
  EXPECT_EQ(dialog.m_nOutput, 0);
  // The green row keeps red-green-blue mode.
  Choose(dialog, 203, menu);
  EXPECT_EQ(dialog.m_param.m_bYUV, 0);
  EXPECT_EQ(dialog.m_nOutput, 1);
  EXPECT_EQ(Shown(dialog), (std::vector<double>{0, 100, 0, 0}));
  dialog.OnCancel();
}

TEST_F(ColorMixerDlgTest, TheCurrentRowTheModeInForceAndTheMaskMenuChangeNothing) {
  CColorMixerDlg dialog;
  Open(dialog, L"IDD_DLG_COLORMIX");
  Slide(dialog, MixerDlg::kGreenID, 40);
  const std::vector<double> shown = Shown(dialog);
  const CColorMixer::_PARAM_ before = dialog.m_param;
  const struct {
    const char* what;
    unsigned int command;
    CMessageSprite* menu;
  } kCases[] = {
      {"the row being edited", 202, &dialog.m_menuOutput},
      {"the mode in force", 200, &dialog.m_menuOutput},
      {"not an output command", 206, &dialog.m_menuOutput},
      {"the mask menu's whole image", CFilterDialog::kMaskWhole, &dialog.m_menuMask},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Choose(dialog, c.command, c.menu);
    EXPECT_EQ(dialog.m_nOutput, 0);
    EXPECT_EQ(dialog.m_param.m_bYUV, 0);
    EXPECT_EQ(Shown(dialog), shown);
    EXPECT_EQ(std::memcmp(&dialog.m_param, &before, sizeof(before)), 0);
  }
  dialog.OnCancel();
}

TEST_F(ColorMixerDlgTest, OKRecordsTheWholeMixAsGoldenBytes) {
  CPatternedObject<CColorMixerDlg> dialog;
  Open(*dialog, L"IDD_DLG_COLORMIX");
  Slide(*dialog, MixerDlg::kGreenID, 20);  // red from green
  Choose(*dialog, 205, &dialog->m_menuOutput);
  Slide(*dialog, MixerDlg::kConstID, -5);  // luminance constant
  EXPECT_FALSE(LayerUnchanged());
  dialog->OnOK();
  ExpectOneStep(L"hisColorMix", 19,
                Golden(72, {{4, 1}, {8, 100}, {12, 20}, {28, 100}, {48, 100}, {56, 30}, {60, 60}, {64, 10}, {68, -5}}));
}

TEST_F(ColorMixerDlgTest, ApplyResetsTheMixToRedGreenBlueAndKeepsTheRow) {
  CColorMixerDlg dialog;
  Open(dialog, L"IDD_DLG_COLORMIX");
  Choose(dialog, 204, &dialog.m_menuOutput);
  Slide(dialog, MixerDlg::kRedID, 50);  // blue from red
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_EQ(dialog.m_nOutput, 2);
  EXPECT_EQ(dialog.m_param.m_bYUV, 0);
  EXPECT_EQ(Shown(dialog), (std::vector<double>{0, 0, 100, 0}));
  CColorMixer::_PARAM_ identity;
  identity.Reset();
  EXPECT_EQ(std::memcmp(&dialog.m_param, &identity, sizeof(identity)), 0);
  // From the luminance row Apply comes back to red-green-blue mode on that same row.
  Choose(dialog, 205, &dialog.m_menuOutput);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_EQ(dialog.m_nOutput, 3);
  EXPECT_EQ(dialog.m_param.m_bYUV, 0);
  EXPECT_EQ(Shown(dialog), (std::vector<double>{30, 60, 10, 0}));
  dialog.OnOK();
  ExpectOneStep(L"hisColorMix", 19, {}, false);
}

}  // namespace
