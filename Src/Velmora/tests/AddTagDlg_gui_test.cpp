// The tag dialog in the real window: a tag typed into its edit and added with the arrow button
// shows in the photo's list, and OK writes it into the photo.
#include "AddTagDlg.h"

#include <gtest/gtest.h>

#include "DialogScreenTest.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "MetaData.h"
#include "support/TagTestSupport.h"

namespace {

using namespace testfiles;

class AddTagDlgGuiTest : public DialogScreenTest {};

TEST_F(AddTagDlgGuiTest, ATypedTagIsAddedAndWrittenOnOK) {
  const CTempFile file = CTempFile::CopyOf("untagged.jpg");
  ASSERT_TRUE(WriteTags(file, L"beach sunset harbour"));
  CTreeNode root;
  AddChildren(root, {L"Family", L"Holidays", L"Sea", L"Mountains"});
  CAddTagDlg dialog;
  dialog.m_strPath = file.Wide();
  dialog.m_pTagNode = &root;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_TAG", Rect()));
  CTarnholtImage8 shot;
  std::vector<std::wstring> shown;
  Later([&] {
    Click(*dialog.GetDlgItem(CAddTagDlg::kNewTagEdit));
    Keys("d u n e");
    Later([&] {
      Click(*dialog.GetDlgItem(CAddTagDlg::kNewButton));
      // Once the click's ripple has faded.
      Later([&] {
        Later([&] {
          for (const CTreeNode* node : dialog.m_pList2->m_Root.m_rgpChildren)
            shown.emplace_back(node->m_strName.c_str());
          EXPECT_TRUE(Shoot(dialog, "VELMORA_TAG_DIALOG_PNG", "tag-dialog.png", &shot));
          Click(*dialog.GetDlgItem(CDialogSprite::kIdOK));
        });
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"beach", L"sunset", L"harbour", L"dune"}));
  EXPECT_GT(shot.m_nTotalPixel, 0u);
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(file.Wide().c_str()));
  EXPECT_STREQ(meta.m_ExifInfo.m_strTags.c_str(), L"beach sunset harbour dune");
}

}  // namespace
