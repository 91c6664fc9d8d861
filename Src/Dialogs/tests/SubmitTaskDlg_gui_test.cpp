// The task submission in the real window, before a masking service is set up: the name and
// address come from the profile, Submit is off and the status line says why.
#include "SubmitTaskDlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "GlobalData.h"
#include "PrivateHome.h"
#include "support/DialogScreenTest.h"

namespace {

class SubmitTaskDlgGuiTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    m_root = MakePrivateHome("velmora-task-gui");
    ASSERT_FALSE(m_root.empty());
    DialogScreenTest::SetUp();
  }
  void TearDown() override {
    DialogScreenTest::TearDown();
    std::filesystem::remove_all(m_root);
  }
  std::string m_root;
};

TEST_F(SubmitTaskDlgGuiTest, WithoutAServiceSubmitIsOffAndTheDialogSaysWhy) {
  g_Data.WriteProfileString("User", "Name", "Ann Lee", true);
  g_Data.WriteProfileString("User", "Email", "ann@example.org", true);
  CTarnholtImage16 photo;
  ASSERT_TRUE(photo.Create(64, 48));
  CSubmitTaskDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_TASK", Rect()));
  dialog.m_pImage = &photo;
  CTarnholtImage8 shot;
  wchar_t name[64] = {}, status[256] = {};
  bool submitOn = true;
  Later([&] {
    dialog.GetDlgItem(CSubmitTaskDlg::kNameID)->GetValueString(name, 64, 0);
    dialog.GetDlgItem(CSubmitTaskDlg::kStatusID)->GetValueString(status, 256, 0);
    submitOn = dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable();
    EXPECT_TRUE(Shoot(dialog, "VELMORA_TASK_PNG", "task-dialog.png", &shot));
    Keys("Escape");
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_STREQ(name, L"Ann Lee");
  EXPECT_STREQ(status, Str(L"taskNoEndpoint"));
  EXPECT_FALSE(submitOn);
  EXPECT_GT(shot.m_nTotalPixel, 0u);
}

}  // namespace
