// The photo-property dialog in the real window: a click on Edit unlocks the rows and turns the
// button into OK; the picture in edit mode goes where VELMORA_EXIF_DIALOG_PNG says.
#include "ExifDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WideString.h"
#include "support/DialogScreenTest.h"

namespace fs = std::filesystem;

namespace {

class ExifDlgGuiTest : public DialogScreenTest {};

TEST_F(ExifDlgGuiTest, EditUnlocksTheRowsAndBecomesOK) {
  const fs::path fixture = fs::path(SourceDir()) / "Lib/ImageCore/tests/data/exif_le.jpg";
  const std::wstring path = Utf8ToWide(fixture.string());
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(path.c_str()));
  CExifDlg dialog;
  dialog.m_pExifInfo = &meta.m_ExifInfo;
  dialog.m_pszFileName = path.c_str();
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_EXIF", Rect()));
  CTarnholtImage8 shot;
  bool editMode = false;
  std::wstring caption;
  Later([&] {
    Click(*dialog.GetDlgItem(CDialogSprite::kIdOK));
    // The click's ripple fades before the picture.
    Later([&] { Later([&] {
      editMode = dialog.m_bEditMode;
      caption = static_cast<CSButton*>(dialog.GetDlgItem(CDialogSprite::kIdOK))->GetText();
      EXPECT_TRUE(Shoot(dialog, "VELMORA_EXIF_DIALOG_PNG", "exif-dialog.png", &shot));
      // Nothing is written: the dialog closes without a change.
      Click(*dialog.GetDlgItem(CDialogSprite::kIdCancel));
    }); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_TRUE(editMode);
  EXPECT_EQ(caption, Str(L"btnOK"));
  EXPECT_GT(shot.m_nTotalPixel, 0u);
}

}  // namespace
