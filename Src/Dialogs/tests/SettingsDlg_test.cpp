/*
 * Runs the settings dialog against a real profile file and checks what its controls show, what OK
 * stores and that Cancel changes nothing. A test may first write Velmora.cfg, then passes Run a
 * callback that reads or sets controls and presses a button, and afterwards compares the profile
 * text, g_bAnimation or TaskServiceEndpoint. The data folder variable and g_bAnimation belong to
 * the whole process, so the fixture saves both before a test and puts them back after it.
 */
#include "SettingsDlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "DialogTestSupport.h"
#include "GlobalData.h"
#include "SCheckBox.h"
#include "SubmitTaskDlg.h"

namespace fs = std::filesystem;

namespace {

// The settings dialog over a per-user profile in a temporary data folder.
class SettingsDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-settings-XXXXXX";
    // mkdtemp fills in the X's in place, so the template has to be a writable array.
    m_root = mkdtemp(tmpl);
    const char* old = std::getenv("XDG_DATA_HOME");
    m_bHadDataHome = old != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv. The separate flag
    // tells an unset variable from one set to an empty string.
    if (old) m_strDataHome = old;
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    // An ofstream creates no folders, so this one must exist before a test writes Profile().
    fs::create_directories(m_root + "/Velmora");
    DialogTest::SetUp();
    m_bAnimation = g_bAnimation.load();
  }
  void TearDown() override {
    g_bAnimation = m_bAnimation;
    if (m_bHadDataHome) {
      setenv("XDG_DATA_HOME", m_strDataHome.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(m_root);
    DialogTest::TearDown();
  }
  std::string Profile() const { return m_root + "/Velmora/Velmora.cfg"; }
  std::string ReadProfile() const {
    // A profile that was never written reads as an empty string.
    std::ifstream in(Profile(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // RunSettingsDialog with answer(dialog) on its first pass.
  bool Run(const std::function<void(CSettingsDlg&)>& answer) {
    // RunSettingsDialog blocks until the dialog closes, so the answer has to come from inside its
    // modal loop, where the dialog is the last popup.
    wnd.m_fnModalPass = [&] { answer(*static_cast<CSettingsDlg*>(wnd.GetPopups().back())); };
    const bool ok = RunSettingsDialog();
    // The hook holds a reference to answer, which must not outlive this call.
    wnd.m_fnModalPass = nullptr;
    return ok;
  }
  static CSCheckBox* Box(CSettingsDlg& d, unsigned int id) { return static_cast<CSCheckBox*>(d.GetDlgItem(id)); }

  std::string m_root, m_strDataHome;
  bool m_bHadDataHome = false;
  bool m_bAnimation = false;
};

TEST_F(SettingsDlgTest, TheBoxesShowTheFlagAndTheProfileWithTheirDefaults) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // dialog reads it.
  std::ofstream(Profile()) << "[Editor]\nDbClickForEdit=1\n";
  for (const bool animation : {false, true}) {
    g_bAnimation = animation;
    // Starts true so that the check for a hidden box fails if the callback never ran.
    bool checked[4] = {}, wizardShown = true;
    EXPECT_FALSE(Run([&](CSettingsDlg& d) {
      const unsigned int ids[] = {CSettingsDlg::kAnimationID, CSettingsDlg::kAutoWizardID, CSettingsDlg::kFilmForRAWID,
                                  CSettingsDlg::kDbClickForEditID};
      for (int i = 0; i < 4; ++i) checked[i] = Box(d, ids[i])->m_bChecked;
      wizardShown = Box(d, CSettingsDlg::kAutoWizardID)->IsVisible(false);
      Press(d, CDialogSprite::kIdCancel);
    }));
    EXPECT_EQ(checked[0], animation);
    EXPECT_TRUE(checked[1]);  // AutoWizard defaults to on
    EXPECT_TRUE(checked[2]);  // so does FilmForRAW
    EXPECT_TRUE(checked[3]);
    EXPECT_FALSE(wizardShown);
  }
}

TEST_F(SettingsDlgTest, OKWritesTheFiveInOrderAndTheHiddenWizardUnchanged) {
  // 0 is the opposite of the default, so writing the default back would show as AutoWizard=1.
  std::ofstream(Profile()) << "[Editor]\nAutoWizard=0\n";
  g_bAnimation = false;
  EXPECT_TRUE(Run([](CSettingsDlg& d) {
    Box(d, CSettingsDlg::kAnimationID)->SetCheck(true);
    Box(d, CSettingsDlg::kFilmForRAWID)->SetCheck(false);
    Box(d, CSettingsDlg::kDbClickForEditID)->SetCheck(true);
    Press(d, CDialogSprite::kIdOK);
  }));
  EXPECT_TRUE(g_bAnimation);
  // New keys land in the order they were written.
  EXPECT_EQ(ReadProfile(),
            "[Editor]\nAutoWizard=0\nFilmForRAW=0\nDbClickForEdit=1\n[Program]\nAnimation=1\n[TaskService]\nHost=\n");
}

TEST_F(SettingsDlgTest, TheServiceHostRowShowsTheProfileAndOKKeepsItWithoutBlanks) {
  const auto shown = [](CSettingsDlg& d) {
    wchar_t text[256] = {};
    d.GetDlgItem(CSettingsDlg::kTaskHostID)->GetValueString(text, 256, 0);
    return std::wstring(text);
  };
  // None by default: nothing can be sent.
  std::wstring before = L"?";
  // The "?" in before shows that an empty result was really read from the row.
  EXPECT_FALSE(Run([&](CSettingsDlg& d) {
    before = shown(d);
    d.GetDlgItem(CSettingsDlg::kTaskHostID)->SetValue(L"cancelled.example.org");
    Press(d, CDialogSprite::kIdCancel);
  }));
  EXPECT_EQ(before, L"");
  EXPECT_FALSE(TaskServiceEndpoint().IsSet());
  EXPECT_TRUE(Run([&](CSettingsDlg& d) {
    d.GetDlgItem(CSettingsDlg::kTaskHostID)->SetValue(L"  mask.example.org ");
    Press(d, CDialogSprite::kIdOK);
  }));
  EXPECT_EQ(TaskServiceEndpoint().strHost, "mask.example.org");
  // Setting the host is no agreement to send there: the submission still asks.
  EXPECT_EQ(ReadProfile().find("ConfirmedHost"), std::string::npos);
  // A second dialog reads the host back from the profile, already trimmed.
  EXPECT_FALSE(Run([&](CSettingsDlg& d) {
    before = shown(d);
    Press(d, CDialogSprite::kIdCancel);
  }));
  EXPECT_EQ(before, L"mask.example.org");
  // Emptied, the service is gone again.
  EXPECT_TRUE(Run([&](CSettingsDlg& d) {
    d.GetDlgItem(CSettingsDlg::kTaskHostID)->SetValue(L" ");
    Press(d, CDialogSprite::kIdOK);
  }));
  EXPECT_FALSE(TaskServiceEndpoint().IsSet());
}

TEST_F(SettingsDlgTest, CancelWritesNothing) {
  std::ofstream(Profile()) << "[Editor]\nAutoWizard=0\n";
  // The flag and the box differ when Cancel is pressed, so a change applied early would show.
  g_bAnimation = true;
  EXPECT_FALSE(Run([](CSettingsDlg& d) {
    Box(d, CSettingsDlg::kAnimationID)->SetCheck(false);
    Press(d, CDialogSprite::kIdCancel);
  }));
  EXPECT_TRUE(g_bAnimation);
  EXPECT_EQ(ReadProfile(), "[Editor]\nAutoWizard=0\n");
}

}  // namespace
