#pragma once
// The two background threads that make the thumbnails of the album's photo and folder lists.
// The first makes a quick thumbnail (a JPEG's embedded EXIF thumbnail when it has one) and the
// photo data, and hands such a JPEG on to the second, which later replaces the quick
// thumbnail by one decoded from the pixels. A folder gets its folder picture with up to four
// small thumbnails of the pictures in it. Each result is announced to the list with
// SPM_THUMB_LOADED.
//
// Locks: list sprites take the first loader's lock, then the second's, while they read or
// drop thumbnails (CHelpLoaderLocks); a thread holding a sprite's lock takes it first. A
// loader holds only its own lock, and writes into an item only under it after checking that
// the item is still registered, so it never writes into a destroyed item.
#include <atomic>
#include <cstdint>
#include <deque>

#include <wx/thread.h>

#include "MetaData.h"
#include "TarnholtImage.h"

class CMessageSprite;
class CRenderWindow;

// One request, copied by value into and out of the queue.
struct HELP_LOAD_TASK {
  static constexpr unsigned char kQuick = 1, kPrecise = 2, kAccept = 3;

  uint32_t m_nItemID = 0;             // the list item's registry id
  unsigned char m_nKind = 0;          // kQuick, kPrecise or kAccept (no work)
  CTarnholtImage8* m_pDest = nullptr;  // the item's thumbnail
  CMessageSprite* m_pSprite = nullptr;  // the list told of the result; may be null
  uint32_t m_nSpriteID = 0;             // the list's registry id, taken when it asked
  CMetaData::EXIF_INFO* m_pExif = nullptr;  // the item's photo data to fill, or null
  uint32_t m_lParam = 0;               // the message's wParam
  wchar_t m_szFilePath[1024] = {};     // file or folder
  uint16_t m_wOrgHeight = 0;           // the full picture's size, when the decoder knows it
  uint16_t m_wOrgWidth = 0;
};

class CHelpLoaderThread : public wxThread {
 public:
  // The edge of a thumbnail, and of the thumbnails in a folder picture.
  static constexpr unsigned kThumbSize = 200, kFolderThumbSize = 64;
  // The folder picture's slots are pasted only into a picture at least this big.
  static constexpr uint32_t kFolderPictureMin = 198;

  // index 0 is the quick loader (g_pHelpLoader), 1 the precise one (g_pHelpLoader2). It
  // registers with the window being created, before it runs, so that a close right after the
  // start still ends it.
  explicit CHelpLoaderThread(int index);
  ~CHelpLoaderThread() override;

  // Queues a request of the user-interface thread, which the sprite (the list) belongs to.
  // False, with nothing queued, for a kind other than the three or a path that does not fit.
  bool HelpLoad(uint32_t id, CTarnholtImage8* dest, unsigned char kind, const wchar_t* path,
                CMessageSprite* sprite, uint32_t lParam, CMetaData::EXIF_INFO* exif);
  // The loader lock: enter or leave.
  void Lock(bool enter);
  // The picture an unreadable file's item gets; borrowed, the list keeps it while the loader
  // runs.
  void SetFailImage(CTarnholtImage8* image);

  // The folder picture with up to four thumbnails of the folder's pictures pasted in; false
  // when the folder or the folder picture cannot be read.
  bool LoadFolderThumbnail(const wchar_t* path, CTarnholtImage8* out);
  // Pastes a thumbnail into slot i of a folder picture; false when it does not fit a slot
  // (the slot stays free), true when pasted or when there is nowhere to paste.
  static bool PasteThumbTo(int i, const CTarnholtImage8* thumb, CTarnholtImage8* dest, unsigned size);

 protected:
  ExitCode Entry() override;
  // Asked to end: woken at once instead of at the end of its wait.
  void OnDelete() override;
  // The thumbnail of a request's file or folder, made outside the lock.
  virtual bool MakeThumb(HELP_LOAD_TASK& task, bool precise, CTarnholtImage8* out, bool* usedExifThumb);

 private:
  void Queue(const HELP_LOAD_TASK& task);
  bool ProcessTask(HELP_LOAD_TASK& task);
  // precisePass: the quick thumbnail came from the embedded one, so the pixels are to be
  // decoded by the second loader.
  bool HelpLoadThumb(HELP_LOAD_TASK& task, bool precise, bool* precisePass);
  bool ShouldEnd() { return m_bEnd || TestDestroy(); }
  // The global naming this loader, cleared when it ends or dies.
  void ClearGlobal();

  const int m_nIndex;
  CRenderWindow* const m_pWnd;  // the window it registered with; null without one
  wxSemaphore m_sem;            // posted once per queued request, and to end
  wxCriticalSection m_cs;       // the loader lock
  std::deque<HELP_LOAD_TASK> m_Tasks;  // under m_cs
  CTarnholtImage8 m_imgFolder;         // this thread's, loaded on first use
  CTarnholtImage8* m_pFailImage = nullptr;  // under m_cs
  std::atomic<bool> m_bEnd{false};
};

// Null before the window makes the loaders and after each has ended. Read with load(); the
// object behind stays valid until the window's close ends it.
extern std::atomic<CHelpLoaderThread*> g_pHelpLoader;
extern std::atomic<CHelpLoaderThread*> g_pHelpLoader2;

// Holds the locks of the loaders that exist, the first before the second, for a scope.
class CHelpLoaderLocks {
 public:
  CHelpLoaderLocks();
  ~CHelpLoaderLocks();
  CHelpLoaderLocks(const CHelpLoaderLocks&) = delete;
  CHelpLoaderLocks& operator=(const CHelpLoaderLocks&) = delete;

 private:
  CHelpLoaderThread* m_pFirst;
  CHelpLoaderThread* m_pSecond;
};
