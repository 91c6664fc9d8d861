/*
 * Lets the user rename and delete entries of g_Data.m_vFavFolders directly. UpdateList refills the
 * list control from that vector in the same order, and OnBtnClicked relies on this to turn the
 * selected row into a vector index, so the list has to be refilled after each change.
 */
#include "FavManageDlg.h"

#include "Application.h"
#include "FlatSimpleList.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"

bool CFavManageDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* list = GetCtrlInfo(kListID);
  if (!list || list->type != CTRL_TYPE_LIST) return false;
  // The type check above is what makes this static_cast valid.
  m_pList = static_cast<CFlatSimpleList*>(list->pSprite);
  UpdateList();
  return true;
}

void CFavManageDlg::UpdateList() {
  m_pList->ResetContents();
  for (const _FAV_FOLDER_& fav : g_Data.m_vFavFolders) m_pList->AddItem(fav.szName, nullptr);
  if (!g_Data.m_vFavFolders.empty()) m_pList->SelectItem(0, true, false);
}

void CFavManageDlg::OnBtnClicked(unsigned int id) {
  // The rows are the favourites in order, so the selected row names its favourite even when
  // two names differ only in case.
  const int row = m_pList && (id == kRenameID || id == kDeleteID) ? m_pList->GetCurSelIndex() : -1;
  std::vector<_FAV_FOLDER_>& favourites = g_Data.m_vFavFolders;
  if (row >= 0 && size_t(row) < favourites.size()) {
    if (id == kDeleteID) {
      favourites.erase(favourites.begin() + row);
      UpdateList();
    } else {
      // The name is edited in place in the vector, so afterwards only the list needs refreshing.
      if (GetStringFromUser(favourites[size_t(row)].szName, kMaxNameLength, Str(L"AddFav2"), Str(L"AddFavTip"),
                            Point(-1, -1))) {
        UpdateList();
      }
    }
  }
  CDialogSprite::OnBtnClicked(id);
}
