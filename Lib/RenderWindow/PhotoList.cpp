#include "PhotoList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

#include "Application.h"
#include "HelpLoaderThread.h"
#include "MemIDList.h"
#include "PathNames.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "WideString.h"

namespace {

bool SameTime(const _SYSTEMTIME& a, const _SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// The date the small-thumbnail line shows and the shooting sort uses: when the photo was
// digitised, else taken, else last modified.
const _SYSTEMTIME& ShootingTime(const CMetaData::EXIF_INFO& info) {
  if (info.m_timeDigitized.wYear) return info.m_timeDigitized;
  if (info.m_timeTaken.wYear) return info.m_timeTaken;
  return info.m_timeFile;
}

// The item's text: the file name without folder and extension, or the folder's own name.
std::wstring ItemName(int type, const wchar_t* path) {
  const std::wstring whole(path);
  std::wstring name = LastPathComponent(whole);
  // The root has no last component: it is named "/".
  if (name.empty()) name = WithoutTrailingSlash(whole);
  if (type != CPhotoItem::kFolder) {
    // A name that only starts with a dot has no extension.
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.erase(dot);
  }
  return name;
}

// Withdraws the ids, then frees and deletes the items (photo items all), under both loaders'
// locks.
template <class ITEM>
void DeleteItems(std::vector<ITEM*>& items) {
  // Under the loaders' locks no loader is between its id check and its write.
  CHelpLoaderLocks loaders;
  for (ITEM* item : items) {
    auto* const photo = static_cast<CPhotoItem*>(item);
    g_MemID.InvalidMemory(photo->m_nID);
    photo->Free();
    delete photo;
  }
  items.clear();
}
}  // namespace

uint32_t GetTimeCount(const _SYSTEMTIME& t) {
  if (t.wYear == 0) return 0;
  return (uint32_t(t.wYear) * 365 + t.wMonth * 31u + t.wDay) * 1440u + t.wHour * 60u + t.wMinute;
}

int PhotoListSortByName(const CPhotoItem* a, const CPhotoItem* b) {
  if (a->IsFolder() != b->IsFolder()) return a->IsFolder() ? -1 : 1;
  return ListDefaultSort(a, b);
}

int PhotoListSortByTime(const CPhotoItem* a, const CPhotoItem* b) {
  if (a->IsFolder() || b->IsFolder()) return PhotoListSortByName(a, b);
  const uint32_t ka = GetTimeCount(ShootingTime(a->m_ExifInfo)), kb = GetTimeCount(ShootingTime(b->m_ExifInfo));
  if (ka != kb) return ka < kb ? -1 : 1;
  return ListDefaultSort(a, b);
}

int PhotoListSortByModify(const CPhotoItem* a, const CPhotoItem* b) {
  if (a->IsFolder() || b->IsFolder()) return PhotoListSortByName(a, b);
  const uint32_t ka = GetTimeCount(a->m_ExifInfo.m_timeFile), kb = GetTimeCount(b->m_ExifInfo.m_timeFile);
  if (ka != kb) return ka > kb ? -1 : 1;
  return ListDefaultSort(a, b);
}

// ---- Building the list (user-interface thread)

CSPhotoList::CSPhotoList() { m_nTextMargin = 20; }

CSPhotoList::~CSPhotoList() {
  FreeCache();
  CSPhotoList::Free(true);
}

bool CSPhotoList::OnCreate() {
  if (!CListSprite::OnCreate()) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  const std::wstring folder = res.GetSkinPath(L"folderthumb.png");
  const std::wstring unknown = res.GetSkinPath(L"unknownthumb.png");
  const std::wstring types = res.GetSkinPath(L"imgtype.png");
  const std::wstring exif = res.GetSkinPath(L"exif.png");
  if (!m_bmpFolder.LoadFile(folder.c_str()) || !m_bmpNoThumb.LoadFile(unknown.c_str()) ||
      !m_ImageTypeIcons.Create(types.c_str(), kTypeIconWidth) || !m_bmpExif.LoadFile(exif.c_str())) {
    return false;
  }
  // Files that cannot be read show the list's own picture.
  if (CHelpLoaderThread* loader = g_pHelpLoader.load()) loader->SetFailImage(&m_bmpNoThumb);
  return true;
}

void CSPhotoList::Free(bool bFlag) {
  {
    CSpriteLock lock(this);
    // Each item is withdrawn, freed and deleted in one visit: a big folder's items do not
    // stay in the cache between two passes.
    std::vector<CListItem*> items;
    items.swap(m_rgpItems);
    DeleteItems(items);
    CListSprite::Free(false);
  }
  if (!bFlag) return;
  // The loader must not copy from a list that has gone.
  if (CHelpLoaderThread* loader = g_pHelpLoader.load()) loader->SetFailImage(nullptr);
  CListSprite::Free(true);
}

CPhotoItem* CSPhotoList::AddPhotoItem(int nType, const wchar_t* szPath) {
  TARNHOLT_ASSERT(szPath);
  // A path is never shortened: the shortened one would name another file or folder.
  if (!szPath || std::wcslen(szPath) >= CPhotoItem::kPathLength) return nullptr;
  const int index = AddItem(ItemName(nType, szPath).c_str(), nullptr, 0);
  if (index < 0) return nullptr;
  CSpriteLock lock(this);
  CPhotoItem* const item = GetPhotoItem(index);
  item->m_pDefaultBmp = nType == CPhotoItem::kFolder ? &m_bmpFolder : &m_bmpNoThumb;
  item->m_nID = g_MemID.RegisterMemory(item);
  item->m_nType = nType;
  item->m_strPath = szPath;
  item->m_szPath = item->m_strPath.c_str();
  return item;
}

void CSPhotoList::SetSortType(int type) {
  if (type == m_nSortType) return;
  m_nSortType = type;
  Sort();
}

void CSPhotoList::Sort() {
  const bool known = m_nSortType == kByName || m_nSortType == kByTime || m_nSortType == kByModify;
  CSpriteLock lock(this);
  if (m_rgpItems.size() >= 2 && known) {
    // The order of PhotoListSortByName, ByTime and ByModify under a stable sort, from keys made
    // once per item: comparing the items themselves lower-cases two names and reads two
    // scattered records at every step, which dominates in a folder of thousands.
    struct KEY {
      uint64_t group;   // folders first; then files by time, the sort's way round
      uint32_t name;    // the lower-cased text's start in names
      uint32_t length;  // and its length
      uint32_t index;   // the place before sorting, which keeps ties in order
    };
    std::vector<KEY> keys;
    keys.reserve(m_rgpItems.size());
    std::wstring names;
    {
      // The records may be filled by a loader meanwhile.
      CHelpLoaderLocks loaders;
      for (size_t i = 0; i < m_rgpItems.size(); ++i) {
        const auto* const item = static_cast<const CPhotoItem*>(m_rgpItems[i]);
        uint64_t group = 0;
        if (!item->IsFolder()) {
          const CMetaData::EXIF_INFO& info = item->m_ExifInfo;
          group = 1;
          if (m_nSortType == kByTime) group += GetTimeCount(ShootingTime(info));
          // Newest first.
          if (m_nSortType == kByModify) group += UINT32_MAX - GetTimeCount(info.m_timeFile);
        }
        const size_t start = names.size();
        // The lowering wcscasecmp applies, so equal keys are the names it calls equal.
        for (const wchar_t* c = item->m_szText; *c; ++c) names.push_back(wchar_t(towlower(wint_t(*c))));
        keys.push_back({group, uint32_t(start), uint32_t(names.size() - start), uint32_t(i)});
      }
    }
    const std::wstring_view all(names);
    std::sort(keys.begin(), keys.end(), [all](const KEY& a, const KEY& b) {
      if (a.group != b.group) return a.group < b.group;
      if (const int c = all.substr(a.name, a.length).compare(all.substr(b.name, b.length)); c != 0) return c < 0;
      return a.index < b.index;
    });
    std::vector<CListItem*> sorted;
    sorted.reserve(keys.size());
    for (const KEY& key : keys) sorted.push_back(m_rgpItems[key.index]);
    m_rgpItems.swap(sorted);
  }
  CaculateItemSize(true);
  SetRedrawFlag();
}

void CSPhotoList::CacheCurrentList() {
  CSpriteLock lock(this);
  for (CListItem* item : m_rgpItems) m_rgpCache.push_back(static_cast<CPhotoItem*>(item));
  m_rgpItems.clear();
  m_CacheIndex.clear();
  m_CacheIndex.reserve(m_rgpCache.size());
  for (size_t i = 0; i < m_rgpCache.size(); ++i) {
    if (m_rgpCache[i]) m_CacheIndex.emplace(m_rgpCache[i]->m_szPath, i);
  }
  m_nHoverItem = -1;
  m_nAnchorItem = -1;
}

bool CSPhotoList::TryAddItemByCache(int nType, const wchar_t* szPath) {
  TARNHOLT_ASSERT(szPath);
  return szPath && TryAddItemByCache(nType, szPath, GetFileLastModifyTime(szPath));
}

bool CSPhotoList::TryAddItemByCache(int nType, const wchar_t* szPath, const _SYSTEMTIME& modified) {
  TARNHOLT_ASSERT(szPath);
  if (!szPath) return false;
  {
    CSpriteLock lock(this);
    // Paths compare exactly: "A.jpg" and "a.jpg" are two files.
    auto [found, end] = m_CacheIndex.equal_range(szPath);
    while (found != end && m_rgpCache[found->second]->m_nType != nType) ++found;
    if (found != end) {
      CPhotoItem* const item = m_rgpCache[found->second];
      {
        CHelpLoaderLocks loaders;
        // A file written since it was listed shows and tells what it holds now.
        if (item->m_ExifInfo.m_timeFile.wYear && !SameTime(item->m_ExifInfo.m_timeFile, modified)) {
          item->m_bmp.Free();
          item->m_ExifInfo.Copy(CMetaData::EXIF_INFO());
        }
        item->m_ExifInfo.m_timeFile = modified;
      }
      item->m_bmpCache.Free();
      item->m_bRedraw = true;
      m_rgpItems.push_back(item);
      m_rgpCache[found->second] = nullptr;
      m_CacheIndex.erase(found);
      return true;
    }
  }
  CPhotoItem* const item = AddPhotoItem(nType, szPath);
  if (!item) return false;
  // Known now, so that the next refresh can tell a changed file.
  CHelpLoaderLocks loaders;
  item->m_ExifInfo.m_timeFile = modified;
  return true;
}

void CSPhotoList::FreeCache() {
  CSpriteLock lock(this);
  m_CacheIndex.clear();
  std::erase(m_rgpCache, nullptr);
  DeleteItems(m_rgpCache);
}

_SYSTEMTIME CSPhotoList::GetFileLastModifyTime(const wchar_t* path) {
  struct stat st;
  if (path && stat(WideToUtf8(path).c_str(), &st) == 0) {
    const _SYSTEMTIME time = LocalTimeFromFileTime(st.st_mtim);
    if (time.wYear) return time;
  }
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeFromFileTime(now);
}

// ---- Messages and input (user-interface thread)

bool CSPhotoList::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_THUMB_LOADED) {
    const unsigned int id = unsigned(pMes->wParam);
    // An answer for an item freed meanwhile is dropped.
    if (g_MemID.IsMemValid(id)) {
      CSpriteLock lock(this);
      for (CListItem* item : m_rgpItems) {
        auto* const photo = static_cast<CPhotoItem*>(item);
        if (photo->m_nID != id) continue;
        // The next draw reduces the new picture.
        photo->m_bmpCache.Free();
        photo->m_bRedraw = true;
        break;
      }
    }
  }
  return CListSprite::ProcessMessage(pMes);
}

bool CSPhotoList::OnSetCursor(Point pt) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) return child->OnSetCursor(child->ParentToClient(pt));
  bool onBadge = false;
  {
    CSpriteLock lock(this);
    const CPhotoItem* const item = GetPhotoItem(GetItemUnderPoint(pt));
    onBadge = item && item->m_rcExif.Contains(pt);
  }
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(onBadge ? CursorKind::Hand : CursorKind::Arrow);
  return true;
}

// ---- Drawing (render thread, under the sprite lock)

bool CSPhotoList::DrawItem(unsigned int nIndex) {
  if (!CListSprite::DrawItem(nIndex)) return false;
  CPhotoItem* const item = GetPhotoItem(int(nIndex));
  bool needed = false;
  {
    CHelpLoaderLocks loaders;
    // Drawn from the default picture: its own is still to come. Names starting with a dot
    // (the parent folder among them) are never loaded.
    needed = !item->m_bmp.m_pBuffer && item->m_szText[0] != L'.' && item->m_bmpCache.m_pBuffer;
  }
  // Asked again on later draws until the picture is there; the loader drops requests whose
  // picture has come meanwhile.
  CHelpLoaderThread* const loader = g_pHelpLoader.load();
  if (needed && loader) {
    loader->HelpLoad(item->m_nID, &item->m_bmp, HELP_LOAD_TASK::kQuick, item->m_szPath, this, item->m_nID,
                     &item->m_ExifInfo);
  }
  return true;
}

void CSPhotoList::DrawTextPart(int nIndex, Rect R, Rect rcThumb) {
  CPhotoItem* const item = GetPhotoItem(nIndex);
  if (!item) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  const int A = item->GetItemAlpha();
  _SYSTEMTIME shot;
  bool exposure = false;
  {
    // A loader may be filling the record.
    CHelpLoaderLocks loaders;
    shot = ShootingTime(item->m_ExifInfo);
    exposure = item->m_ExifInfo.m_FNumber.denominator || item->m_ExifInfo.m_ExposureTime.denominator;
  }
  if (item->m_bmpText.m_pBuffer) {
    const CTarnholtImage8& text = item->m_bmpText;
    const int tw = int(text.m_nWidth), th = int(text.m_nHeight);
    const uint8_t grey = TextGrey(item, R);
    int x0 = R.x + 8, y = R.LastRow() - th - 4;
    const int x1 = R.LastCol() - 8;
    const CTarnholtImage8* const icon =
        item->m_nType > 0 && item->m_nType <= m_ImageTypeIcons.Size() ? m_ImageTypeIcons[item->m_nType - 1] : nullptr;
    if (m_nShowMode == kSmallThumbs) {
      x0 = R.x + 58;
      y = R.y + 2;
      if (icon) res.BlendImage(&m_BmpBase, icon, x0, y + th, false, R, A);
    } else {
      if (m_nShowMode == kRows) y = R.y + (R.height - th) / 2;
      const int group = tw + (icon ? kTypeIconWidth + 2 : 0);
      if (group < x1 - x0 && m_nShowMode != kRows) x0 += (x1 - x0 - group) / 2;
      if (icon) {
        res.BlendImage(&m_BmpBase, icon, x0, y, false, R, A);
        x0 += kTypeIconWidth + 2;
      }
    }
    DrawTextLine(text, x0, x1, y, grey);
    if (m_nShowMode == kSmallThumbs && !item->IsFolder()) {
      const _SYSTEMTIME& t = shot;
      wchar_t line[64];
      std::swprintf(line, std::size(line), L"%d/%d/%d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
      CTarnholtImage8 date;
      if (res.StringToBitmap(line, &date, nullptr, 0, 0, nullptr, true)) {
        res.BlendText(&m_BmpBase, &date, x0, y + th + 16, CPixel8(grey, grey, grey, 255));
      }
    }
  }
  const bool thumbs = m_nShowMode == kThumbs || m_nShowMode == kBigThumbs;
  if (!thumbs || rcThumb.IsEmpty()) {
    item->m_rcExif = Rect();
    return;
  }
  // Both edges belong to the badge's area.
  item->m_rcExif = Rect(rcThumb.x, rcThumb.y, int(m_bmpExif.m_nWidth) + 1, int(m_bmpExif.m_nHeight) + 1);
  if (m_bShowExif && (exposure || item->m_bHasMeta)) {
    res.BlendImage(&m_BmpBase, &m_bmpExif, rcThumb.x, rcThumb.y, false, Rect(), 100);
  }
}
