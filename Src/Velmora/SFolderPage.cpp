#include "SFolderPage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "GlobalData.h"
#include "ImageCodec.h"
#include "SAlbumPage.h"
#include "SAlbumPhotoList.h"
#include "WideString.h"

namespace fs = std::filesystem;

bool CSFolderPage::Init() {
  const wxString stored(g_Data.m_szAlbumFolder);
  if (!stored.empty() && GotoPathAsString(stored.EndsWith("/") ? stored : stored + "/")) return true;
  const wxString home = wxGetHomeDir();
  return GotoPathAsString(home.EndsWith("/") ? home : home + "/");
}

bool CSFolderPage::GotoPathAsString(const wxString& path) {
  if (!path.EndsWith("/") || path.length() >= CPhotoItem::kPathLength) return false;
  std::error_code error;
  const fs::path folder(path.utf8_string());
  if (!fs::is_directory(folder, error)) return false;
  m_strCurPath = path;
  UpdateList(true);
  if (m_pAlbumPage) m_pAlbumPage->OnWatchDirChange(m_strCurPath.wc_str());
  return true;
}

void CSFolderPage::GetCurPath(wchar_t* buffer, unsigned int size) const {
  if (!buffer || size == 0) return;
  if (!CopyPath(buffer, size, m_strCurPath.ToStdWstring())) buffer[0] = L'\0';
}

void CSFolderPage::UpdateList(bool reset) {
  if (!m_pPhotoList || m_strCurPath.empty()) return;
  CSAlbumPhotoList& list = *m_pPhotoList;
  if (reset) {
    list.ResetList();
  } else {
    list.CacheCurrentList();
  }
  const auto add = [&](int type, const wxString& path) {
    if (reset) {
      list.AddPhotoItem(type, path.wc_str());
    } else {
      list.TryAddItemByCache(type, path.wc_str());
    }
  };
  if (m_strCurPath != "/") add(CPhotoItem::kFolder, m_strCurPath + "../");
  std::vector<wxString> folders, photos;
  std::error_code error;
  for (fs::directory_iterator it(fs::path(m_strCurPath.utf8_string()), error), end; !error && it != end;
       it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const wxString name = wxString::FromUTF8(entry.path().filename().string());
    // A name that does not convert back would open another file.
    if (name.empty() || name[0] == '.' || name.utf8_string() != entry.path().filename().string()) continue;
    std::error_code kind;
    if (entry.is_symlink(kind)) continue;
    if (entry.is_directory(kind)) {
      folders.push_back(m_strCurPath + name + "/");
    } else if (entry.is_regular_file(kind) && CImageCodec::GetImageType(name.wc_str()) > 0) {
      photos.push_back(m_strCurPath + name);
    }
  }
  for (const wxString& folder : folders) add(CPhotoItem::kFolder, folder);
  for (const wxString& photo : photos) add(CImageCodec::GetImageType(photo.wc_str()), photo);
  if (!reset) list.FreeCache();
  list.Sort();
}

void CSFolderPage::OnNodeChange(bool relist) {
  if (relist) UpdateList(false);
}

bool CSFolderPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  const CTarnholtImage8* const res = frame ? frame->GetResFrame() : nullptr;
  const CPixel8 page = res && res->m_pBuffer ? res->GetPixelSafe(5, 5) : CPixel8(0, 0, 0, 255);
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, page);
  UpdateRectangle(Rect(), true);
  return true;
}
