// The settings dialog in the real window: a click on a box and on OK write the settings, with
// the hidden wizard box's value as it was.
#include "SettingsDlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "GlobalData.h"
#include "support/DialogScreenTest.h"

namespace {

class SettingsDlgGuiTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/velmora-settings-gui-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    m_bAnimation = g_bAnimation;
  }
  void TearDown() override {
    g_bAnimation = m_bAnimation;
    unsetenv("XDG_DATA_HOME");
    if (!m_root.empty()) std::filesystem::remove_all(m_root);
    DialogScreenTest::TearDown();
  }
  std::string m_root;
  bool m_bAnimation = false;
};

TEST_F(SettingsDlgGuiTest, AClickedBoxAndOKWriteTheSettings) {
  ASSERT_TRUE(g_Data.WriteProfileInt(L"Editor", L"AutoWizard", 0, true));
  g_bAnimation = false;
  CTarnholtImage8 shot;
  Later([&] {
    auto& d = *static_cast<CSettingsDlg*>(m_pWnd->GetPopups().back());
    EXPECT_TRUE(Shoot(d, "VELMORA_SETTINGS_PNG", "settings.png", &shot));
    Click(*d.GetDlgItem(CSettingsDlg::kDbClickForEditID));
    // Enter would toggle the focused box again: OK by the mouse.
    Later([&] { Click(*d.GetDlgItem(CDialogSprite::kIdOK)); });
  });
  EXPECT_TRUE(RunSettingsDialog());
  EXPECT_FALSE(g_bAnimation);
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"DbClickForEdit", -1, true), 1);
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"FilmForRAW", -1, true), 1);
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"AutoWizard", -1, true), 0);
  EXPECT_EQ(g_Data.GetProfileInt(L"Program", L"Animation", -1, true), 0);
  EXPECT_GT(shot.m_nTotalPixel, 0u);
}

}  // namespace
