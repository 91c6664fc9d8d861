// The catalogue dialog in the real window: a stored catalogue opens in its rows, a name typed
// into the edit and OK give the catalogue back with its condition.
#include "AddCatalogDlg.h"

#include <gtest/gtest.h>

#include "DialogScreenTest.h"
#include "EditSprite.h"

namespace {

using SC = SEARCH_CONDITION;

class AddCatalogDlgGuiTest : public DialogScreenTest {};

TEST_F(AddCatalogDlgGuiTest, AStoredCatalogueOpensInItsRowsAndOKKeepsItUnderTheTypedName) {
  CAddCatalogDlg dialog;
  SC& c = dialog.m_Condition;
  c.rgItem[SC::kName] = COMP_ITEM{COMP_WORDS, 0, 0, L"harbour"};
  c.rgItem[SC::kType] = COMP_ITEM{COMP_EQUAL, 1, 0, {}};
  c.rgItem[SC::kHeight] = COMP_ITEM{COMP_RANGE, 1080, 4000, {}};
  c.rgItem[SC::kDate] = COMP_ITEM{COMP_DATE_RANGE, 20150601, 20150901, {}};
  std::wcscpy(c.szTag, L"sea boat");
  c.bTagAnd = true;
  c.rgItem[SC::kHasExif] = COMP_ITEM{COMP_EQUAL, 1, 0, {}};
  c.rgItem[SC::kISO] = COMP_ITEM{COMP_RANGE, 2, 8, {}};
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SEARCH", Rect()));
  CTarnholtImage8 shot;
  Later([&] {
    // The camera data group opens on a click on its row. The render thread draws the rows by
    // their expansion, so it changes under the list's lock.
    {
      CSpriteLock lock(&dialog.m_propList);
      dialog.m_pExif->m_bExpanded = true;
    }
    dialog.m_propList.UpdateTable();
    Click(*dialog.GetDlgItem(CAddCatalogDlg::kNameEdit));
    Keys("H a r b o u r space slash s u m m e r");
    Later([&] {
      Later([&] {
        EXPECT_TRUE(Shoot(dialog, "VELMORA_CATALOGUE_DIALOG_PNG", "catalogue-dialog.png", &shot));
        Click(*dialog.GetDlgItem(CDialogSprite::kIdOK));
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_GT(shot.m_nTotalPixel, 0u);
  // The slash was refused.
  EXPECT_STREQ(dialog.m_strName.c_str(), L"Harbour summer");
  EXPECT_EQ(dialog.m_Condition.rgItem[SC::kHeight].nValue2, 4000);
  EXPECT_EQ(dialog.m_Condition.rgItem[SC::kISO].nValue1, 2);
  EXPECT_STREQ(dialog.m_Condition.szTag, L"sea boat");
}

}  // namespace
