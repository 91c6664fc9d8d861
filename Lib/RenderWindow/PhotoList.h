#pragma once
// The list view specialised for image files and folders: thumbnails load in the background the
// first time a cell is drawn, cells carry a type icon, an EXIF badge and (small thumbnails) the
// photo's date, items sort by name, shooting time or modification time with folders first, and
// a refresh of the same folder reuses the items of files that are still there.
#include <string>
#include <vector>

#include "ImageList.h"
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ListSprite.h"
#include "MetaData.h"

class CPhotoItem : public CListItem {
 public:
  static constexpr int kFolder = -2;
  static constexpr size_t kPathLength = 1024;

  bool IsFolder() const { return m_nType == kFolder; }
  uint32_t RegistryID() const override { return m_nID; }

  // The item's registry id; thumbnail requests and answers carry it.
  uint32_t m_nID = 0;
  int m_nType = 0;  // the image type, or kFolder
  // The full path, shorter than kPathLength, set once by CSPhotoList::AddPhotoItem. It points
  // into m_strPath, held at the path's own length: a big folder's items stay small enough to
  // make, sort and free quickly.
  const wchar_t* m_szPath = L"";
  // Filled by a loader thread under its lock, or by the owner.
  CMetaData::EXIF_INFO m_ExifInfo;
  bool m_bHasMeta = false;  // the owner knows of metadata: the badge shows
  // The badge's area as last drawn, canvas coordinates; empty outside the thumbnail modes.
  // Written by the render thread, read under the sprite lock.
  Rect m_rcExif;

 private:
  friend class CSPhotoList;
  std::wstring m_strPath;
};

class CSPhotoList : public CListSprite {
 public:
  // Sort types.
  static constexpr int kByName = 0, kByTime = 1, kByModify = 2;
  static constexpr int kTypeIconWidth = 20;

  CSPhotoList();
  ~CSPhotoList() override;

  // The list's creation, then its four skin pictures; false when any is missing.
  bool OnCreate() override;
  // Withdraws every item's registry id before the items go.
  void Free(bool bFlag) override;
  bool OnSetCursor(Point pt) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void Sort() override;
  bool DrawItem(unsigned int nIndex) override;
  CListItem* NewItem() override { return new CPhotoItem; }
  void DrawTextPart(int nIndex, Rect R, Rect rcThumb) override;

  // An item named after the file (without folder and extension) or the folder; null when it
  // cannot be added or the path does not fit. Nothing is laid out.
  CPhotoItem* AddPhotoItem(int nType, const wchar_t* szPath);
  void SetSortType(int type);
  int GetSortType() const { return m_nSortType; }
  CPhotoItem* GetPhotoItem(int index) const { return static_cast<CPhotoItem*>(GetItem(index)); }

  // A refresh in place: the current items move to the cache, the new listing takes back those
  // of the same type and path, and FreeCache drops the rest. An item whose file changed since
  // loses its thumbnail and EXIF record, so that they load again.
  void CacheCurrentList();
  bool TryAddItemByCache(int nType, const wchar_t* szPath);
  // The same with the file's modification time known, as GetFileLastModifyTime gives it.
  bool TryAddItemByCache(int nType, const wchar_t* szPath, const _SYSTEMTIME& modified);
  void FreeCache();
  // The file's modification time, or the current time when it cannot be read.
  static _SYSTEMTIME GetFileLastModifyTime(const wchar_t* path);

  CTarnholtImage8 m_bmpFolder;
  CTarnholtImage8 m_bmpNoThumb;
  CTarnholtImageList m_ImageTypeIcons;
  CTarnholtImage8 m_bmpExif;
  int m_nSortType = kByName;
  bool m_bShowExif = true;
  // Between CacheCurrentList and FreeCache; under the sprite lock. An item taken back leaves a
  // null behind, and the index finds a path's slots without a walk of a big folder's cache.
  std::vector<CPhotoItem*> m_rgpCache;
  std::unordered_multimap<std::wstring_view, size_t> m_CacheIndex;
};

// Minutes since a fixed origin, 0 for an unset date; seconds are ignored.
uint32_t GetTimeCount(const _SYSTEMTIME& time);
int PhotoListSortByName(const CPhotoItem* a, const CPhotoItem* b);
int PhotoListSortByTime(const CPhotoItem* a, const CPhotoItem* b);
int PhotoListSortByModify(const CPhotoItem* a, const CPhotoItem* b);
