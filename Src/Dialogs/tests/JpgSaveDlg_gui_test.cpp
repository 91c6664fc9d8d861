// The JPEG save dialog in the real window over the sample photo: the first preview, then a
// low quality and a smaller picture, each on the screen; the after view and the size bars
// must change with them. The pictures go where VELMORA_JPG_DIALOG_DOCS says (docs/ keeps them
// at half size, in 256 colours).
#include "JpgSaveDlg.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BVDoc.h"
#include "SliderSprite.h"
#include "support/DialogWindowFixture.h"

namespace fs = std::filesystem;

namespace {

class JpgSaveDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/velmora-jpg-gui-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    StartAlgorithmThread();
  }
  void TearDown() override {
    if (!m_root.empty()) fs::remove_all(m_root);
    DialogWindowFixture::TearDown();
  }
  // The share of pixels that differ by more than a little between two grabs of one rectangle.
  static double Changed(const CTarnholtImage8& a, const CTarnholtImage8& b, Rect r) {
    if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight || r.width <= 0 || r.height <= 0) return 0;
    int64_t changed = 0;
    for (int y = r.y; y < r.GetBottom(); ++y) {
      for (int x = r.x; x < r.GetRight(); ++x) {
        const CPixel8 p = a.GetPixel(x, y), q = b.GetPixel(x, y);
        if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 12) ++changed;
      }
    }
    return double(changed) / (int64_t(r.width) * r.height);
  }

  std::string m_root;
  CBVDoc m_doc;
};

TEST_F(JpgSaveDlgGuiTest, TheAfterViewAndTheBarsFollowTheOptions) {
  CJpgSaveDlg dialog;
  dialog.m_pDoc = &m_doc;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_JPG", Rect()));
  CTarnholtImage8 first, low, small;
  Rect frame, after, info;
  uint32_t firstSize = 0, lowSize = 0;
  // Polled by a wait: true once a run has ended and the screen under the dialog shows its
  // result.
  const auto shown = [&](const char* name, CTarnholtImage8* shot) {
    if (!Up(dialog) || !dialog.m_bResultReady || m_pThread->IsBusy()) return false;
    frame = dialog.ClientToTop(Rect(0, 0, dialog.m_rectInParent.width, dialog.m_rectInParent.height));
    const Rect view = dialog.m_viewAfter.ClientToTop(
        Rect(0, 0, dialog.m_viewAfter.m_rectInParent.width, dialog.m_viewAfter.m_rectInParent.height));
    after = Rect(view.x - frame.x, view.y - frame.y, view.width, view.height);
    info = Rect(dialog.m_rcInfo.x, dialog.m_rcInfo.y, dialog.m_rcInfo.width, 48);
    return ShootSettled(dialog, "VELMORA_JPG_DIALOG_DOCS", name, shot);
  };
  const auto longSide = [&] {
    return std::max(dialog.m_imgResult.m_nWidth, dialog.m_imgResult.m_nHeight);
  };
  When([&] { return shown("jpg-save-dialog.png", &first); }, [&] {
    firstSize = dialog.m_nShownFileSize;
    dialog.m_quality->SetValue(5, true);
    When([&] { return dialog.m_nShownFileSize < firstSize / 2 && shown("jpg-save-dialog-low.png", &low); }, [&] {
      lowSize = dialog.m_nShownFileSize;
      dialog.m_nSizeValue = 200;
      dialog.UpdateData(false);
      dialog.SendMessage(SPM_MENU_COMMAND, CJpgSaveDlg::kMenuSizeType + 3, 0, &dialog.m_menu);
      When([&] { return longSide() == 200u && shown("jpg-save-dialog-small.png", &small); },
           [&] { Keys("Escape"); });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(first.m_nTotalPixel, 0u);
  ASSERT_GT(small.m_nTotalPixel, 0u);
  // Quality 5 shows in the after view and shortens the predicted size's bar.
  EXPECT_GT(Changed(first, low, after), 0.05);
  EXPECT_GT(Changed(first, low, info), 0.02);
  EXPECT_LT(lowSize, firstSize / 2);
  // The smaller picture is fitted to the view again and gets its size line and boxes.
  EXPECT_GT(Changed(low, small, Rect(info.x, info.y + 48, info.width, 40)), 0.02);
  EXPECT_EQ(longSide(), 200u);
}

}  // namespace
