#include "SAlbumPhotoList.h"

#include "SAlbumPreview.h"
#include "SMenu.h"

int CSAlbumPhotoList::GetSelectedPhotoNumber(int what) const {
  int count = 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    const CPhotoItem* const item = GetPhotoItem(i);
    if (!item->m_bSelected) continue;
    if (item->IsFolder() ? (what & kFolders) : (what & kPhotos)) ++count;
  }
  return count;
}

void CSAlbumPhotoList::PrepareViewItems(int index, CSAlbumPreview* preview) {
  if (!preview) return;
  preview->ResetItems();
  for (int i = 0; i < GetItemCount(); ++i) {
    const CPhotoItem* const item = GetPhotoItem(i);
    if (!item->IsFolder()) preview->AddItem(item->m_szPath);
  }
  const CPhotoItem* const current = GetPhotoItem(index);
  if (current && !current->IsFolder()) preview->SetCurItem(current->m_szPath);
}

void CSAlbumPhotoList::PreparePopupMenu(CSMenu* menu) {
  if (menu) menu->Free(false);
}

bool CSAlbumPhotoList::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes->nMsg == SPM_MENU_COMMAND && pMes->wParam >= kFirstCommand && pMes->wParam <= kLastCommand) {
    m_nLastCommand = unsigned(pMes->wParam);
    return false;
  }
  return CSPhotoList::ProcessMessage(pMes);
}
