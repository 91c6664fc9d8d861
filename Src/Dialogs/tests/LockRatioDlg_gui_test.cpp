// The aspect-ratio dialog in the real window: a real click on the preset button opens the menu
// of the shipped presets beside it. The picture goes into the folder
// VELMORA_LOCK_RATIO_DOCS names.
#include "LockRatioDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/DialogWindowFixture.h"

namespace fs = std::filesystem;

namespace {

class LockRatioDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/velmora-lockratio-gui-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    if (!m_root.empty()) fs::remove_all(m_root);
    DialogWindowFixture::TearDown();
  }

  std::string m_root;
};

TEST_F(LockRatioDlgGuiTest, ThePresetButtonOpensTheShippedPresets) {
  CLockRatioDlg dialog;
  dialog.m_bLock = 1;
  dialog.m_nRatioW = 3;
  dialog.m_nRatioH = 2;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_LOCK", Rect()));
  bool shown = false;
  size_t items = 0;
  CTarnholtImage8 shot;
  Later([&] {
    Click(*dialog.GetDlgItem(CLockRatioDlg::kPresetID));
    // Until the menu is up and the screen shows it.
    When(
        [&] {
          if (!dialog.m_PresetMenu.IsVisible(false)) return false;
          // The dialog and the menu beside it.
          Rect r = dialog.ClientToTop(Rect(0, 0, dialog.m_rectInParent.width, dialog.m_rectInParent.height));
          r.width += 200;
          r.height += 120;
          const char* docs = std::getenv("VELMORA_LOCK_RATIO_DOCS");
          return GrabSettled(r, (fs::path(docs ? docs : ::testing::TempDir()) / "aspect-ratio.png").string(), &shot);
        },
        [&] {
          shown = dialog.m_PresetMenu.IsVisible(false);
          items = dialog.m_PresetMenu.GetItemCount();
          Keys("Escape");
          When([&] { return !dialog.m_PresetMenu.IsVisible(false); }, [] { Keys("Escape"); });
        });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_TRUE(shown);
  // Five presets, the separator and the two commands.
  EXPECT_EQ(items, 8u);
}

}  // namespace
