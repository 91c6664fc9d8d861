#include "HelpLoaderThread.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include <wx/log.h>

#include "Application.h"
#include "CrashTrace.h"
#include "ImageCodec.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "RenderWindow.h"
#include "WideString.h"

std::atomic<CHelpLoaderThread*> g_pHelpLoader{nullptr};
std::atomic<CHelpLoaderThread*> g_pHelpLoader2{nullptr};

namespace {
// Guards the hand-over to the second loader against its end: a loader clears its global
// under it, and the first loader queues its precise passes under it.
wxCriticalSection g_csLoaders;

std::atomic<CHelpLoaderThread*>& GlobalOf(int index) { return index == 0 ? g_pHelpLoader : g_pHelpLoader2; }

// Nothing has been read into the record yet.
bool IsEmptyRecord(const CMetaData::EXIF_INFO& info) {
  return info.m_ExposureTime.denominator == 0 && info.m_FNumber.denominator == 0 && info.m_wHeight == 0;
}
}  // namespace

CHelpLoaderThread::CHelpLoaderThread(int index)
    : wxThread(wxTHREAD_JOINABLE), m_nIndex(index), m_pWnd(g_pMainWindow), m_sem(0, 0) {
  GlobalOf(m_nIndex) = this;
  if (m_pWnd) m_pWnd->RegisterThread(this);
}

CHelpLoaderThread::~CHelpLoaderThread() {
  ClearGlobal();
  // A loader that never ran is still registered.
  if (m_pWnd && g_pMainWindow == m_pWnd) m_pWnd->UnRegisterThread(this);
}

void CHelpLoaderThread::ClearGlobal() {
  wxCriticalSectionLocker lock(g_csLoaders);
  CHelpLoaderThread* self = this;
  GlobalOf(m_nIndex).compare_exchange_strong(self, nullptr);
}

bool CHelpLoaderThread::HelpLoad(uint32_t id, CTarnholtImage8* dest, unsigned char kind, const wchar_t* path,
                                 CMessageSprite* sprite, uint32_t lParam, CMetaData::EXIF_INFO* exif) {
  if (kind < HELP_LOAD_TASK::kQuick || kind > HELP_LOAD_TASK::kAccept || !path) return false;
  HELP_LOAD_TASK task;
  // A path that does not fit is refused, never shortened.
  const size_t length = std::wcslen(path);
  if (length >= std::size(task.m_szFilePath)) return false;
  std::wmemcpy(task.m_szFilePath, path, length + 1);
  task.m_nItemID = id;
  task.m_nKind = kind;
  task.m_pDest = dest;
  task.m_pSprite = sprite;
  task.m_nSpriteID = sprite ? sprite->m_nMemID : 0;
  task.m_pExif = exif;
  task.m_lParam = lParam;
  Queue(task);
  return true;
}

void CHelpLoaderThread::Queue(const HELP_LOAD_TASK& task) {
  wxCriticalSectionLocker lock(m_cs);
  m_Tasks.push_back(task);
  m_sem.Post();
}

void CHelpLoaderThread::Lock(bool enter) {
  if (enter) {
    m_cs.Enter();
  } else {
    m_cs.Leave();
  }
}

void CHelpLoaderThread::SetFailImage(CTarnholtImage8* image) {
  wxCriticalSectionLocker lock(m_cs);
  m_pFailImage = image;
}

void CHelpLoaderThread::OnDelete() {
  m_bEnd = true;
  m_sem.Post();
}

wxThread::ExitCode CHelpLoaderThread::Entry() {
  const CThreadSignalStack signalStack;
  // The toolkit's thread priorities change nothing on Linux; the niceness does.
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
  // An unreadable file shows as the failure picture; the toolkit's log would also pop up its
  // complaint later on the user-interface thread.
  wxLogNull quiet;
  while (!ShouldEnd()) {
    if (m_sem.WaitTimeout(500) != wxSEMA_NO_ERROR) continue;
    HELP_LOAD_TASK task;
    {
      wxCriticalSectionLocker lock(m_cs);
      if (m_Tasks.empty()) continue;
      task = m_Tasks.front();
      m_Tasks.pop_front();
      if (!g_MemID.IsMemValid(task.m_nItemID) || !task.m_pDest) continue;
      // A quick request for an item that has its thumbnail already has nothing to do.
      if (task.m_nKind != HELP_LOAD_TASK::kPrecise && task.m_pDest->m_pBuffer) continue;
    }
    ProcessTask(task);
  }
  ClearGlobal();
  if (m_pWnd) m_pWnd->UnRegisterThread(this);
  return nullptr;
}

bool CHelpLoaderThread::ProcessTask(HELP_LOAD_TASK& task) {
  bool done = false;
  bool precisePass = false;
  if (task.m_nKind == HELP_LOAD_TASK::kQuick) {
    done = HelpLoadThumb(task, false, &precisePass);
  } else if (task.m_nKind == HELP_LOAD_TASK::kPrecise) {
    done = HelpLoadThumb(task, true, &precisePass);
  }
  if (done && task.m_pSprite && g_MemID.IsMemValid(task.m_nItemID) && m_pWnd) {
    if (SPRITE_MES* const mes = new (std::nothrow) SPRITE_MES) {
      // The id the list had when it asked: a list that died meanwhile gets nothing.
      *mes = {task.m_pSprite, task.m_pSprite, SPM_THUMB_LOADED, task.m_lParam,
              static_cast<long long>(reinterpret_cast<intptr_t>(this)), task.m_nSpriteID};
      m_pWnd->PostSpriteMessage(wxSharedPtr<SPRITE_MES>(mes));
    }
  }
  // Queued only now, so that the quick pass's message always comes first, and outside the
  // loader lock, so that the lock order holds.
  if (precisePass) {
    wxCriticalSectionLocker lock(g_csLoaders);
    if (CHelpLoaderThread* second = g_pHelpLoader2.load()) {
      HELP_LOAD_TASK precise = task;
      precise.m_nKind = HELP_LOAD_TASK::kPrecise;
      precise.m_lParam = task.m_nItemID;
      precise.m_pExif = nullptr;
      precise.m_wOrgHeight = precise.m_wOrgWidth = 0;
      second->Queue(precise);
    }
  }
  return done;
}

bool CHelpLoaderThread::MakeThumb(HELP_LOAD_TASK& task, bool precise, CTarnholtImage8* out, bool* usedExifThumb) {
  if (CImageCodec::GetImageType(task.m_szFilePath) == IMAGE_TYPE_UNKNOWN)
    return LoadFolderThumbnail(task.m_szFilePath, out);
  return CImageCodec::LoadThumb(task.m_szFilePath, kThumbSize, out, precise, usedExifThumb, &task.m_wOrgHeight,
                                &task.m_wOrgWidth);
}

bool CHelpLoaderThread::HelpLoadThumb(HELP_LOAD_TASK& task, bool precise, bool* precisePass) {
  if (!task.m_pDest) return false;
  const int type = CImageCodec::GetImageType(task.m_szFilePath);
  CTarnholtImage8 local;
  bool usedExifThumb = false;
  if (!MakeThumb(task, precise, &local, &usedExifThumb)) {
    // A precise pass that fails keeps the quick thumbnail the item already shows.
    if (precise) return false;
    if (local.Create(kThumbSize, kThumbSize)) std::fill_n(local.m_pBuffer, local.m_nTotalPixel, CPixel8());
    wxCriticalSectionLocker lock(m_cs);
    if (g_MemID.IsMemValid(task.m_nItemID)) {
      task.m_pDest->DuplicateFrom(m_pFailImage && m_pFailImage->m_pBuffer ? m_pFailImage : &local);
    }
    return false;
  }
  bool done = false;
  bool wantsExif = false;
  {
    wxCriticalSectionLocker lock(m_cs);
    if (!g_MemID.IsMemValid(task.m_nItemID)) return false;
    done = task.m_pDest->DuplicateFrom(&local);
    wantsExif = type != IMAGE_TYPE_UNKNOWN && task.m_pExif && IsEmptyRecord(*task.m_pExif);
  }
  if (wantsExif) {
    // Read without the lock: the list takes it to draw, and a RAW file's reader may wait on
    // the RAW lock. The item may die meanwhile, so its id is checked again before the copy.
    CMetaData meta(task.m_wOrgHeight, task.m_wOrgWidth);
    if (meta.FromFile(task.m_szFilePath)) {
      wxCriticalSectionLocker lock(m_cs);
      if (g_MemID.IsMemValid(task.m_nItemID) && IsEmptyRecord(*task.m_pExif)) task.m_pExif->Copy(meta.m_ExifInfo);
    }
  }
  // The embedded thumbnail stands in until the second loader has decoded the pixels.
  *precisePass = done && usedExifThumb && type != IMAGE_TYPE_RAW && m_nIndex == 0;
  return done;
}

bool CHelpLoaderThread::LoadFolderThumbnail(const wchar_t* path, CTarnholtImage8* out) {
  if (!m_imgFolder.m_pBuffer) {
    // The skin folder is fixed once the application has started, so this thread may read it.
    const std::wstring picture = std::wstring(g_App.m_Skin.m_szSkinPath) + L"folderthumb.png";
    if (!m_imgFolder.LoadFile(picture.c_str())) return false;
  }
  if (!out->DuplicateFrom(&m_imgFolder)) return false;
  std::string folder = WideToUtf8(path);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  if (folder.empty() || folder.back() != '/') folder += '/';
  int pasted = 0;
  while (pasted < 4) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    const std::string file = folder + entry->d_name;
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::wstring wide = Utf8ToWide(file);
    const int type = CImageCodec::GetImageType(wide.c_str());
    if (type == IMAGE_TYPE_UNKNOWN || type == IMAGE_TYPE_RAW) continue;
    CTarnholtImage8 thumb;
    if (CImageCodec::LoadThumb(wide.c_str(), kFolderThumbSize, &thumb, false, nullptr, nullptr, nullptr) &&
        PasteThumbTo(pasted, &thumb, out, kFolderThumbSize)) {
      ++pasted;
    }
  }
  closedir(dir);
  return true;
}

bool CHelpLoaderThread::PasteThumbTo(int i, const CTarnholtImage8* thumb, CTarnholtImage8* dest, unsigned size) {
  if (!thumb || !thumb->m_pBuffer) return false;
  if (!dest || !dest->m_pBuffer || dest->m_nWidth < kFolderPictureMin || dest->m_nHeight < kFolderPictureMin)
    return true;
  const uint32_t w = thumb->m_nWidth, h = thumb->m_nHeight;
  // Panoramas and tall strips would read as lines: they take no slot.
  if (w > size || h > size || w > 3 * h || h > 3 * w) return false;
  if (i > 4) return true;
  // Each slot a little left of and below the one before, drawn over it.
  int x = 130 - 24 * i, y = 57 + 16 * i;
  if (w > h) {
    y += int(size - h) / 2;
  } else {
    x += int(size - w) / 2;
  }
  g_App.m_ImageRes.BlendImage(dest, thumb, x, y, true, Rect(), 256);
  return true;
}

CHelpLoaderLocks::CHelpLoaderLocks() : m_pFirst(g_pHelpLoader.load()), m_pSecond(g_pHelpLoader2.load()) {
  if (m_pFirst) m_pFirst->Lock(true);
  if (m_pSecond) m_pSecond->Lock(true);
}

CHelpLoaderLocks::~CHelpLoaderLocks() {
  if (m_pSecond) m_pSecond->Lock(false);
  if (m_pFirst) m_pFirst->Lock(false);
}
