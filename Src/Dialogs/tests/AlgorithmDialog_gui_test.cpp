// The algorithm dialog base in the real window: grown over the page area.
#include "AlgorithmDialog.h"

#include <gtest/gtest.h>

#include "support/DialogWindowFixture.h"

namespace {

// Grows itself by a given margin during initialisation, so the test sees the size a modal run
// really shows.
class CGrownDialog : public CAlgorithmDialog {
 public:
  explicit CGrownDialog(int margin) : m_nMargin(margin) {}
  bool OnInitDialog() override {
    if (!CAlgorithmDialog::OnInitDialog()) return false;
    MovMax(m_nMargin);
    return true;
  }
  int m_nMargin;
};

using AlgorithmDialogGuiTest = DialogWindowFixture;

TEST_F(AlgorithmDialogGuiTest, MovMaxCoversThePageAreaLessItsMargins) {
  const Rect page = m_TabFrame.m_rectInParent;
  for (const int margin : {0, 50}) {
    SCOPED_TRACE(margin);
    CGrownDialog dialog(margin);
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
    Rect shown, close;
    // Queued before DoModal blocks; both rectangles are copied before the click that ends the
    // modal loop.
    Later([&] {
      shown = dialog.m_rectInParent;
      close = dialog.m_btnClose.m_rectInParent;
      Click(dialog.m_btnClose);
    });
    EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
    // The margin counts in full at the sides but halved above and below: 50 gives x + 50, y + 25,
    // width - 100, height - 50.
    EXPECT_EQ(shown, Rect(page.x + margin, page.y + margin / 2, page.width - 2 * margin, page.height - margin / 2 * 2));
    EXPECT_EQ(close, Rect(7, 1, 31, 31));
  }
}

}  // namespace
