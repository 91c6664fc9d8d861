// The save dialog in the real window over the sample photo: the five tiles with their pictures
// and the preset list, on the screen. The picture goes where VELMORA_SAVE_DIALOG_DOCS says.
#include "SaveDlg.h"

#include <gtest/gtest.h>

#include "BVDoc.h"
#include "FlatSimpleList.h"
#include "support/DialogWindowFixture.h"

namespace {

class SaveDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    m_services.m_pDoc = &m_doc;
  }
  CBVDoc m_doc;
};

TEST_F(SaveDlgGuiTest, TheTilesAndThePresetsShow) {
  CSaveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SAVE", Rect()));
  CTarnholtImage8 shot;
  int rows = 0;
  m_pWnd->CallAfterDelay(1000, [&] {
    rows = dialog.m_pPresetList->GetRowCount();
    ASSERT_TRUE(ShootInto(dialog, "VELMORA_SAVE_DIALOG_DOCS", "save-dialog.png", &shot));
    Keys("Escape");
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  // The project tile's title is drawn in the palette's light grey over the darker tile.
  const Rect panel = dialog.m_panel.m_rectInParent;
  int light = 0;
  for (int y = panel.y; y < panel.y + 40; ++y) {
    for (int x = panel.x + 60; x < panel.x + 200; ++x) light += shot.GetPixel(x, y).GetGray2() > 180;
  }
  EXPECT_GT(light, 40);
  EXPECT_GT(rows, 0);
}

}  // namespace
