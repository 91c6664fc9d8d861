#include "RenderWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "BlendTable.h"
#include "JobWatch.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "RenderThread.h"
#include "RenderWindowHooks.h"
#include "ScreenEnlarge.h"
#include "Sprite.h"
#include "TarnholtAssert.h"
#include "WindowSprites.h"

CRenderWindow* g_pMainWindow = nullptr;

namespace {
// Set on the render thread while it composes blocks. Every sprite merged into a block marks
// its area again when it is done; those marks are the composition's own echo and must not
// make the block dirty for the next frame.
thread_local bool t_bComposing = false;
}  // namespace

CRenderWindow::CRenderWindow() {
  for (auto& cell : m_rgUpdate) cell.store(1, std::memory_order_relaxed);
  m_rgTopSprite.reserve(32);
}

CRenderWindow::~CRenderWindow() {
  // The sprites deleted below must not call back into a window that is half gone.
  if (g_pMainWindow == this) g_pMainWindow = nullptr;
  // The own sprites die with the members; their ids must not outlive them.
  for (CSprite* own : {static_cast<CSprite*>(m_pFrame.get()), m_pProgress.get(), m_pTip.get(),
                       m_pFocusIndicate.get(), m_pDialogBaseLayer.get()}) {
    if (own) g_MemID.InvalidMemory(own->m_nMemID);
  }
  std::vector<CSprite*> top;
  {
    wxCriticalSectionLocker lock(m_csRender);
    top.swap(m_rgTopSprite);
  }
  // A sprite that already went must not be read: the registry first.
  for (CSprite* sprite : top) {
    if (g_MemID.IsMemValid(static_cast<const void*>(sprite)) && sprite->m_bAutoDelete) delete sprite;
  }
  wxCriticalSectionLocker lock(m_csMessage);
  m_rgMessage.clear();
}

void CRenderWindow::Lock(bool enter) {
  if (enter) {
    m_csRender.Enter();
  } else {
    m_csRender.Leave();
  }
}

void CRenderWindow::ResetUpdate() {
  wxCriticalSectionLocker lock(m_csRender);
  for (auto& cell : m_rgUpdate) cell.store(1, std::memory_order_relaxed);
  m_bAnyDirty.store(true, std::memory_order_release);
}

void CRenderWindow::UpdateRect(const Rect& rect) {
  if (t_bComposing) return;
  int x1 = rect.GetLeft() / SPRITE_TILE, y1 = rect.GetTop() / SPRITE_TILE;
  int x2 = (rect.GetRight() + SPRITE_TILE - 1) / SPRITE_TILE;
  int y2 = (rect.GetBottom() + SPRITE_TILE - 1) / SPRITE_TILE;
  if (x2 < 0 || y2 < 0) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  if (x1 >= kGridSide || y1 >= kGridSide) return;
  x2 = std::min(x2, kGridSide);
  y2 = std::min(y2, kGridSide);
  for (int y = y1; y < y2; ++y) {
    for (int x = x1; x < x2; ++x) m_rgUpdate[y * kGridSide + x].store(1, std::memory_order_relaxed);
  }
  // After the cells: a frame that sees the flag sees them too.
  if (x1 < x2 && y1 < y2) m_bAnyDirty.store(true, std::memory_order_release);
}

bool CRenderWindow::IsTileDirty(int column, int row) const {
  if (column < 0 || row < 0 || column >= kGridSide || row >= kGridSide) return false;
  return m_rgUpdate[row * kGridSide + column].load(std::memory_order_relaxed) != 0;
}

void CRenderWindow::PostSpriteMessage(wxSharedPtr<SPRITE_MES> mes) {
  TARNHOLT_ASSERT(mes);
  if (!mes) return;
  {
    wxCriticalSectionLocker lock(m_csMessage);
    m_rgMessage.push_back(mes);
  }
  WakeForMessage(mes.get());
}

bool CRenderWindow::DeliverSpriteMessage(const SPRITE_MES* record) {
  // Announcements that arrive after the window has finished closing find nobody.
  if (!g_pMainWindow || !record) return false;
  wxSharedPtr<SPRITE_MES> mes;
  {
    wxCriticalSectionLocker lock(m_csMessage);
    const auto it = std::find_if(m_rgMessage.begin(), m_rgMessage.end(),
                                 [record](const wxSharedPtr<SPRITE_MES>& m) { return m.get() == record; });
    if (it == m_rgMessage.end()) return false;
    mes = *it;
    m_rgMessage.erase(it);
  }
  // The id, not the address: another sprite may live where a destroyed target did.
  if (!mes->pTarget || !g_MemID.IsMemValid(mes->nTargetMemID)) return false;
  if ((mes->pTarget->m_nClassID & SPRITE_KIND_DIALOG) && mes->pTarget->IsNeedClose()) return false;
  // A dialog's button can be freed with its dialog while its message waits for the modal loop
  // to end.
  if (mes->nSenderMemID && !g_MemID.IsMemValid(mes->nSenderMemID)) mes->pSender = nullptr;
  // Outside the lock, so the handler may post again.
  mes->pTarget->ProcessMessage(mes);
  return true;
}

void CRenderWindow::DeliverPostedMessages() {
  // Those queued by now only: a handler that posts again is served at its turn, not in a loop
  // that input waits on. Held, so no record's address is reused while the list is walked.
  std::vector<wxSharedPtr<SPRITE_MES>> posted;
  {
    wxCriticalSectionLocker lock(m_csMessage);
    if (m_rgMessage.empty()) return;
    posted.assign(m_rgMessage.begin(), m_rgMessage.end());
  }
  for (const wxSharedPtr<SPRITE_MES>& mes : posted) DeliverSpriteMessage(mes.get());
}

void CRenderWindow::SetMouseCaptureSprite(CMessageSprite* sprite) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite || std::find(m_rgMouseCapture.begin(), m_rgMouseCapture.end(), sprite) != m_rgMouseCapture.end()) {
    return;
  }
  m_rgMouseCapture.push_back(sprite);
  if (!HasToolkitCapture()) CaptureToolkitMouse();
}

void CRenderWindow::ReleaseMouseCaptureSprite(CMessageSprite* sprite) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite || m_bReleasingCapture) return;
  const auto it = std::find(m_rgMouseCapture.begin(), m_rgMouseCapture.end(), sprite);
  if (it == m_rgMouseCapture.end()) return;
  m_bReleasingCapture = true;
  if (m_rgMouseCapture.size() == 1 && HasToolkitCapture()) ReleaseToolkitMouse();
  m_rgMouseCapture.erase(it);
  sprite->OnLossMouseCapture();
  m_bReleasingCapture = false;
}

void CRenderWindow::RegisterHotkey(CMessageSprite* sprite, unsigned int key, bool shift, bool alt, bool ctrl) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite) return;
  const _REG_HOT_KEY_ record{sprite, key, shift, ctrl, alt};
  if (std::find(m_rgHotkey.begin(), m_rgHotkey.end(), record) == m_rgHotkey.end()) m_rgHotkey.push_back(record);
}

// Compares addresses only: a dying sprite calls this from its base destructor, when it is no
// longer an interactive sprite to cast to.
void CRenderWindow::UnRegisterHotkey(CSprite* sprite) {
  std::erase_if(m_rgHotkey, [sprite](const _REG_HOT_KEY_& r) { return static_cast<CSprite*>(r.pSprite) == sprite; });
}

void CRenderWindow::AddTopSprite(CSprite* sprite) {
  TARNHOLT_ASSERT(sprite && !sprite->GetParent());
  if (!sprite) return;
  wxCriticalSectionLocker lock(m_csRender);
  m_rgTopSprite.push_back(sprite);
}

std::vector<CSprite*> CRenderWindow::GetTopSprites() {
  wxCriticalSectionLocker lock(m_csRender);
  return m_rgTopSprite;
}

CTarnholtCursor CRenderWindow::MakeCursor(const char* const* xpm) {
  TARNHOLT_ASSERT(xpm);
  return CTarnholtCursor();
}

Rect CRenderWindow::GetDesktopArea() { return Rect(); }

void CRenderWindow::SetCursorKind(CursorKind kind) { m_nCursorKind = kind; }

void CRenderWindow::SpriteDestroyed(CSprite* sprite) {
  wxCriticalSectionLocker lock(m_csRender);
  std::erase(m_rgTopSprite, sprite);
  {
    // Not left to the next sort: a sprite made at the same address (the next message box on
    // the stack) would be registered again, and found in the old place half made.
    wxCriticalSectionLocker zorder(m_csZOrder);
    std::erase(m_rgZOrder, sprite);
  }
  UnRegisterHotkey(sprite);
  if (static_cast<CSprite*>(m_pFocus) == sprite) m_pFocus = nullptr;
  std::erase_if(m_rgPopup, [sprite](CPopupSprite* p) { return static_cast<CSprite*>(p) == sprite; });
  // The render thread reads the marker's target; it must never find a dead one there. (The
  // marker itself is not asked while it dies.)
  if (m_pFocusIndicate && sprite != m_pFocusIndicate.get()) {
    auto* const marker = dynamic_cast<CSFocusIndicateBase*>(m_pFocusIndicate.get());
    if (marker && marker->m_pTarget == sprite) marker->m_pTarget = nullptr;
  }
  const auto captured = std::find_if(m_rgMouseCapture.begin(), m_rgMouseCapture.end(),
                                     [sprite](CMessageSprite* s) { return static_cast<CSprite*>(s) == sprite; });
  if (captured != m_rgMouseCapture.end()) {
    // A dying sprite is not told it lost the capture.
    m_rgMouseCapture.erase(captured);
    if (m_rgMouseCapture.empty() && HasToolkitCapture()) ReleaseToolkitMouse();
  }
}

// ---- Creation and lifecycle

bool CRenderWindow::Create() {
  g_pMainWindow = this;
  if (!HookInitApp(m_pszSkin) || !CreateOwnSprites()) {
    ShowInitError(HookGetString(L"errinit"));
    return false;
  }
  m_rgThread.reserve(32);
  if (!StartLoaders()) return false;
  PrepareToolkitWindow();
  Maximize(true);
  m_dToolkitScale = GetToolkitScale();
  m_dDPI = ChooseDisplayScale(GetDisplayDensity(), m_dToolkitScale);
  {
    wxCriticalSectionLocker lock(m_csSize);
    m_sizeDevice = Size(100, 100);
    m_sizeLogical = Size(int(100 / m_dDPI), int(100 / m_dDPI));
  }
  return PrepareBlendingTable();
}

bool CRenderWindow::CreateOwnSprites() {
  const CRenderWindowHooks& hooks = RenderWindowHooks();
  struct OWN_SPRITE {
    std::unique_ptr<CSprite>* pSlot;  // null for the frame, which has its own type
    const std::function<CSprite*()>* pMaker;
    unsigned int nID;
    Rect rect;
    int nZOrder;
    bool bShown;
    const wchar_t* pszLog;
  };
  const OWN_SPRITE table[] = {
      {nullptr, nullptr, kFrameID, Rect(0, 0, 100, 100), kFrameZ, true, L"Frame Created"},
      {&m_pProgress, &hooks.MakeProgress, kProgressID, Rect(0, 0, 64, 64), kProgressZ, false, L"Prog Created"},
      {&m_pTip, &hooks.MakeTip, kTipID, Rect(0, 0, 64, 16), kTipZ, false, L"Tip Created"},
      {&m_pFocusIndicate, &hooks.MakeFocusIndicate, kTipID, Rect(0, 0, 100, 100), kFocusZ, false, nullptr},
      {&m_pDialogBaseLayer, &hooks.MakeDialogBaseLayer, kTipID, Rect(0, 0, 100, 100), kBackdropZ, false, nullptr},
  };
  for (const OWN_SPRITE& own : table) {
    CSprite* sprite;
    if (!own.pSlot) {
      m_pFrame.reset(hooks.MakeFrame ? hooks.MakeFrame() : new (std::nothrow) CMessageSprite);
      sprite = m_pFrame.get();
    } else {
      own.pSlot->reset(*own.pMaker ? (*own.pMaker)() : new (std::nothrow) CSprite);
      sprite = own.pSlot->get();
    }
    if (!sprite || !sprite->Create(nullptr, this, own.nID, own.rect, own.nZOrder)) return false;
    AddTopSprite(sprite);
    if (own.pszLog) HookWriteLog(own.pszLog);
    if (!own.bShown) sprite->ShowSprite(false);
  }
  return true;
}

bool CRenderWindow::StartLoaders() {
  const auto& make = RenderWindowHooks().MakeLoader;
  if (!make) return true;
  wxThread* loaders[2] = {};
  for (int i = 0; i < 2; ++i) {
    wxThread* loader = make(i);
    if (!loader || loader->Create() != wxTHREAD_NO_ERROR || loader->Run() != wxTHREAD_NO_ERROR) {
      delete loader;
      // The first one must not run on for a window that will never open.
      if (loaders[0]) {
        UnRegisterThread(loaders[0]);
        EndThread(loaders[0]);
      }
      return false;
    }
    loaders[i] = loader;
  }
  return true;
}

bool CRenderWindow::OnInitDialog() {
  auto* thread = new (std::nothrow) CRenderThread(this);
  if (!thread || thread->Create() != wxTHREAD_NO_ERROR) {
    delete thread;
    return false;
  }
  // Registered before it runs, so that a close right after the start still ends it.
  RegisterThread(thread);
  if (thread->Run() != wxTHREAD_NO_ERROR) {
    UnRegisterThread(thread);
    delete thread;
    return false;
  }
  return true;
}

void CRenderWindow::ResizeChild(int cx, int cy) {
  {
    CRenderLock lock(this);
    if (m_pFrame) m_pFrame->MoveSprite(0, 0, cx, cy);
    if (m_pDialogBaseLayer) m_pDialogBaseLayer->MoveSprite(0, 0, cx, cy);
  }
  // The focus sprite may have moved with the layout.
  MoveFocusRect(false);
}

Rect CRenderWindow::WindowGeometry(bool maximized, const Rect& area) {
  if (maximized) return area;
  return Rect(area.x + (area.width - kRestoredWidth) / 2, area.y + (area.height - kRestoredHeight) / 2,
              kRestoredWidth, kRestoredHeight);
}

void CRenderWindow::Maximize(bool on) {
  CRenderLock lock(this);
  PlaceToolkitWindow(WindowGeometry(on, GetDisplayClientArea()));
  m_bMaximized = on;
}

void CRenderWindow::SetFullScreen(bool on) {
  if (on == m_bFullScreen) return;
  ShowToolkitFullScreen(on);
  m_bFullScreen = on;
}

void CRenderWindow::ActivateWindow(bool active) {
  m_bActivated = active;
  if (!active) m_KeyState.Clear();
  ResetUpdate();
  if (active) FocusToolkitWindow();
}

void CRenderWindow::CloseWindow() {
  if (!m_rgPopup.empty()) RemovePopup(m_rgPopup.front());
  // A sprite's grab would keep the toolkit's pointer grab past the window's end.
  DropMouseCaptures();
  EndRegisteredThreads();
  if (g_pMainWindow == this) g_pMainWindow = nullptr;
}

void CRenderWindow::EndRegisteredThreads() {
  for (;;) {
    wxThread* thread;
    {
      wxCriticalSectionLocker lock(m_csThread);
      if (m_rgThread.empty()) return;
      thread = m_rgThread.back();
      m_rgThread.pop_back();
    }
    // Outside the lock: the ending thread unregisters itself and needs it.
    EndThread(thread);
  }
}

void CRenderWindow::EndThread(wxThread* thread) {
  const bool detached = thread->IsDetached();
  thread->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
  // A detached thread deletes itself.
  if (!detached) delete thread;
}

// ---- Display scale and coordinates

double CRenderWindow::DisplayScaleForDensity(double ppi) {
  if (ppi < 140) return 1.0;
  if (ppi < 180) return 1.5;
  return 2.0;
}

double CRenderWindow::ChooseDisplayScale(double ppi, double toolkitScale) {
  return toolkitScale > 1.0 ? 1.0 : DisplayScaleForDensity(ppi);
}

int CRenderWindow::CTW(int a) const {
  wxCriticalSectionLocker lock(m_csSize);
  return m_sizeDevice.width == 0 ? 0 : int(int64_t(a) * m_sizeLogical.width / m_sizeDevice.width);
}

int CRenderWindow::CTH(int a) const {
  wxCriticalSectionLocker lock(m_csSize);
  return m_sizeDevice.width == 0 || m_sizeDevice.height == 0
             ? 0
             : int(int64_t(a) * m_sizeLogical.height / m_sizeDevice.height);
}

int CRenderWindow::iCTW(int a) const {
  wxCriticalSectionLocker lock(m_csSize);
  return m_sizeLogical.width == 0 ? 0 : int(int64_t(a) * m_sizeDevice.width / m_sizeLogical.width);
}

int CRenderWindow::iCTH(int a) const {
  wxCriticalSectionLocker lock(m_csSize);
  return m_sizeLogical.width == 0 || m_sizeLogical.height == 0
             ? 0
             : int(int64_t(a) * m_sizeDevice.height / m_sizeLogical.height);
}

Size CRenderWindow::GetDeviceSize() const {
  wxCriticalSectionLocker lock(m_csSize);
  return m_sizeDevice;
}

Size CRenderWindow::GetLogicalSize() const {
  wxCriticalSectionLocker lock(m_csSize);
  return m_sizeLogical;
}

void CRenderWindow::SetClientSizeCache(Size device) {
  wxCriticalSectionLocker lock(m_csSize);
  m_sizeClient = device;
}

// ---- The render thread's frame and the compositor

int64_t CRenderWindow::SteadyMilliseconds() { return ::SteadyMilliseconds(); }

void CRenderWindow::RenderOneTime(unsigned int tick) {
  Size client;
  {
    wxCriticalSectionLocker lock(m_csSize);
    client = m_sizeClient;
    m_sizeDevice = client;
    m_sizeLogical = Size(int(client.width / m_dDPI), int(client.height / m_dDPI));
  }
  const int w = std::max(int(client.width / m_dDPI), 0), h = std::max(int(client.height / m_dDPI), 0);
  const bool hasCanvas = m_imgCanvas.m_pBuffer != nullptr;
  if (w != (hasCanvas ? int(m_imgCanvas.m_nWidth) : 0) || h != (hasCanvas ? int(m_imgCanvas.m_nHeight) : 0)) {
    {
      CRenderLock lock(this);
      if (w == 0 || h == 0) {
        m_imgCanvas.Free();
      } else if (!m_imgCanvas.Create(uint32_t(w), uint32_t(h))) {
        return;
      }
    }
    // The layout moves on the user-interface thread, the only one that reads it without the
    // render lock (hit tests, input handlers); until then frames compose the old layout.
    const int cx = CTW(client.width), cy = CTH(client.height);
    CallLater([this, cx, cy] {
      ResizeChild(cx, cy);
      ResetUpdate();
    });
  }
  if (!m_imgCanvas.m_pBuffer) return;
  if (++m_nFrameCount >= kFullRedrawFrames) {
    m_nFrameCount = 0;
    ResetUpdate();
  }

  CRenderLock lock(this);
  m_nFramePassMs.store(SteadyMilliseconds(), std::memory_order_relaxed);
  bool changed = false;
  for (CSprite* sprite : std::vector<CSprite*>(m_rgTopSprite)) {
    if (g_MemID.IsMemValid(static_cast<const void*>(sprite)) && sprite->IsVisible(false) && !sprite->m_bRemoved &&
        sprite->OnRender(tick)) {
      changed = true;
    }
  }
  const bool marked = m_bAnyDirty.exchange(false, std::memory_order_acquire);
  if (changed || marked) {
    TakeMarkedTiles(w, h);
    Rect dirty;
    t_bComposing = true;
    for (int j = 0; j * SPRITE_TILE < h && j < kGridSide; ++j) {
      for (int k = 0; k * SPRITE_TILE < w && k < kGridSide; ++k) {
        if (!m_rgCompose[j * kGridSide + k]) continue;
        const int x1 = k * SPRITE_TILE, y1 = j * SPRITE_TILE;
        const int x2 = std::min(x1 + SPRITE_TILE, w), y2 = std::min(y1 + SPRITE_TILE, h);
        MergeBlock(x1, y1, x2, y2);
        dirty.Union(Rect(x1, y1, x2 - x1, y2 - y1));
      }
    }
    t_bComposing = false;
    if (!dirty.IsEmpty()) {
      {
        wxCriticalSectionLocker screen(m_csScreen);
        if (m_imgScreen.m_pBuffer && m_imgScreen.m_nWidth == m_imgCanvas.m_nWidth &&
            m_imgScreen.m_nHeight == m_imgCanvas.m_nHeight) {
          for (int y = dirty.GetTop(); y < dirty.GetBottom(); ++y) {
            std::memcpy(m_imgScreen.GetBuffer(uint32_t(dirty.x), uint32_t(y)),
                        m_imgCanvas.GetBuffer(uint32_t(dirty.x), uint32_t(y)), size_t(dirty.width) * sizeof(CPixel8));
          }
        } else if (m_imgScreen.DuplicateFrom(&m_imgCanvas)) {
          dirty = Rect(0, 0, w, h);
        }
      }
      FrameComposed(dirty);
    }
  }
  DropEndedTopSprites();
  SortChildByZOrder();
}

void CRenderWindow::TakeMarkedTiles(int w, int h) {
  const int columns = std::min((w + SPRITE_TILE - 1) / SPRITE_TILE, kGridSide);
  const int rows = std::min((h + SPRITE_TILE - 1) / SPRITE_TILE, kGridSide);
  for (int j = 0; j < rows; ++j) {
    for (int k = 0; k < columns; ++k) {
      const int i = j * kGridSide + k;
      m_rgCompose[i] = m_rgUpdate[i].exchange(0, std::memory_order_relaxed);
    }
  }
}

void CRenderWindow::DropEndedTopSprites() {
  std::vector<CSprite*> kept, ended;
  kept.reserve(m_rgTopSprite.size());
  for (CSprite* sprite : m_rgTopSprite) {
    if (!g_MemID.IsMemValid(static_cast<const void*>(sprite))) continue;
    if (sprite->m_bDeleteMe || sprite->m_bRemoved) {
      if (sprite->m_bAutoDelete) ended.push_back(sprite);
      continue;
    }
    kept.push_back(sprite);
  }
  m_rgTopSprite.swap(kept);
  // Deleted on the user-interface thread, whose lists (focus, captures, popups, hotkeys) a
  // dying sprite leaves; no frame reaches it any more meanwhile.
  for (CSprite* sprite : ended) {
    CallLater([sprite] {
      sprite->Free(true);
      delete sprite;
    });
  }
}

void CRenderWindow::SortChildByZOrder() {
  CRenderLock lock(this);
  wxCriticalSectionLocker zorder(m_csZOrder);
  m_rgZOrder = m_rgTopSprite;
  std::stable_sort(m_rgZOrder.begin(), m_rgZOrder.end(),
                   [](const CSprite* a, const CSprite* b) { return a->m_nZOrder < b->m_nZOrder; });
}

std::vector<CSprite*> CRenderWindow::GetZOrder() {
  wxCriticalSectionLocker zorder(m_csZOrder);
  return m_rgZOrder;
}

bool CRenderWindow::MergeBlock(int x1, int y1, int x2, int y2) {
  CRenderLock lock(this);
  TARNHOLT_ASSERT(m_imgCanvas.m_pBuffer && x1 >= 0 && y1 >= 0 && x2 <= int(m_imgCanvas.m_nWidth) &&
                  y2 <= int(m_imgCanvas.m_nHeight));
  if (!m_imgCanvas.m_pBuffer) return true;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, int(m_imgCanvas.m_nWidth));
  y2 = std::min(y2, int(m_imgCanvas.m_nHeight));
  if (x2 <= x1 || y2 <= y1) return true;
  const bool inactive = !m_bActivated;
  std::vector<CSprite*> zorder = GetZOrder();
  if (zorder.size() != m_rgTopSprite.size()) {
    SortChildByZOrder();
    zorder = GetZOrder();
  }
  // A cleared pixel is all zero bytes; memset clears a row in wide stores.
  for (int y = y1; y < y2; ++y) {
    std::memset(static_cast<void*>(m_imgCanvas.GetBuffer(uint32_t(x1), uint32_t(y))), 0,
                size_t(x2 - x1) * sizeof(CPixel8));
  }
  for (CSprite* sprite : zorder) {
    if (!g_MemID.IsMemValid(static_cast<const void*>(sprite)) || !sprite->IsVisible(true) || sprite->m_bRemoved) {
      continue;
    }
    const Rect r(sprite->m_rectInParent.x, sprite->m_rectInParent.y, int(sprite->m_BmpBase.m_nWidth),
                 int(sprite->m_BmpBase.m_nHeight));
    if (x2 < r.GetLeft() || y2 < r.GetTop() || r.GetRight() < x1 || r.GetBottom() < y1) continue;
    Rect block(x1, y1, x2 - x1, y2 - y1);
    CorrectRect(&block, r);
    CSpriteLock lock(sprite);
    sprite->MergeBlock(&m_imgCanvas, block.GetLeft(), block.GetTop(), block.GetRight(), block.GetBottom(), true,
                       Rect());
  }
  if (inactive) {
    for (int y = y1; y < y2; ++y) {
      CPixel8* p = m_imgCanvas.GetBuffer(uint32_t(x1), uint32_t(y));
      for (int x = x1; x < x2; ++x, ++p) {
        p->b = uint8_t(p->b / 2);
        p->g = uint8_t(p->g / 2);
        p->r = uint8_t(p->r / 2);
      }
    }
  }
  return true;
}

bool CRenderWindow::CropFromCavas(Rect* rect, CTarnholtImage8* image) {
  TARNHOLT_ASSERT(rect && image);
  if (!rect || !image) return false;
  // The render thread writes the canvas and may make it anew.
  CRenderLock lock(this);
  if (!m_imgCanvas.m_pBuffer) return false;
  CorrectRect(rect, 0, 0, int(m_imgCanvas.m_nWidth), int(m_imgCanvas.m_nHeight));
  if (rect->IsEmpty() || !image->Create(uint32_t(rect->width), uint32_t(rect->height))) return false;
  for (int y = 0; y < rect->height; ++y) {
    std::memcpy(image->GetBuffer(0, uint32_t(y)), m_imgCanvas.GetBuffer(uint32_t(rect->x), uint32_t(rect->y + y)),
                size_t(rect->width) * sizeof(CPixel8));
  }
  return true;
}

void CRenderWindow::DeleteMe(CSprite* sprite) {
  CRenderLock lock(this);
  if (std::find(m_rgTopSprite.begin(), m_rgTopSprite.end(), sprite) != m_rgTopSprite.end()) sprite->m_bDeleteMe = true;
}

void CRenderWindow::RemoveMe(CSprite* sprite) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite) return;
  if (CMessageSprite* interactive = AsMessageSprite(sprite)) ReleaseMouseCaptureSprite(interactive);
  sprite->m_bRemoved = true;
}

bool CRenderWindow::EnlargeScreenRegion(int x1, int y1, int x2, int y2, SCREEN_REGION* region) {
  TARNHOLT_ASSERT(region);
  if (!region || !m_imgScreen.m_pBuffer) return false;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, int(m_imgScreen.m_nWidth));
  y2 = std::min(y2, int(m_imgScreen.m_nHeight));
  if (x2 <= x1 || y2 <= y1) return false;
  *region = SCREEN_REGION{&m_imgScreen, Point(x1, y1), Point(x1, y1), Size(x2 - x1, y2 - y1), 1.0};
  if (m_dToolkitScale > 1.0) {
    // The toolkit scales: coordinates stay 1:1, and at its scale of 2 the copy is enlarged for
    // the toolkit to draw at that scale. At other scales it enlarges the copy itself.
    if (std::fabs(m_dToolkitScale - 2.0) >= 0.00001) return true;
    region->pImage = &m_imgScaled;
    region->src = Point();
    region->dScale = 2.0;
    return EnlargeForScreen(m_imgScreen, Point(x1, y1), 2.0, Size(2 * (x2 - x1), 2 * (y2 - y1)), &m_imgScaled,
                            &region->size);
  }
  if (std::fabs(m_dDPI - 1.0) < 0.00001) return true;
  if (std::fabs(m_dDPI - 1.5) < 0.00001) {
    // Whole source blocks, so that a region looks as it does in a copy of the whole canvas.
    x1 -= x1 % 2;
    y1 -= y1 % 2;
  }
  region->pImage = &m_imgScaled;
  region->src = Point();
  region->dst = Point(iCTW(x1), iCTH(y1));
  const Size out(iCTW(x2) - region->dst.x, iCTH(y2) - region->dst.y);
  return EnlargeForScreen(m_imgScreen, Point(x1, y1), m_dDPI, out, &m_imgScaled, &region->size);
}

// ---- Threads and the algorithm's messages

void CRenderWindow::RegisterThread(wxThread* thread) {
  TARNHOLT_ASSERT(thread);
  if (!thread) return;
  wxCriticalSectionLocker lock(m_csThread);
  if (std::find(m_rgThread.begin(), m_rgThread.end(), thread) == m_rgThread.end()) m_rgThread.push_back(thread);
}

void CRenderWindow::UnRegisterThread(wxThread* thread) { TakeBackThread(thread); }

bool CRenderWindow::TakeBackThread(wxThread* thread) {
  TARNHOLT_ASSERT(thread);
  wxCriticalSectionLocker lock(m_csThread);
  const auto it = std::find(m_rgThread.begin(), m_rgThread.end(), thread);
  if (it == m_rgThread.end()) return false;
  m_rgThread.erase(it);
  return true;
}

void CRenderWindow::PostAlgorithmProgress(CMessageSprite* target, unsigned int targetID, unsigned long long wParam,
                                          long long lParam) {
  TARNHOLT_ASSERT(target);
  if (!target) return;
  SPRITE_MES* const mes = new (std::nothrow) SPRITE_MES;
  if (!mes) return;
  *mes = {nullptr, target, SPM_ALGORITHM_PROGRESS, wParam, lParam, targetID};
  PostSpriteMessage(wxSharedPtr<SPRITE_MES>(mes));
}
