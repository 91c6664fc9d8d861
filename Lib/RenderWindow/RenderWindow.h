#pragma once
// The toolkit-free core of the program's one owner-drawn window: the part of it that sprites
// reach through their window pointer, and that the render thread and the input routing build
// on. The toolkit frame derives from it and supplies the pure virtual parts; headless tests
// derive a fake. Nothing here includes a GUI header.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/sharedptr.h>
#include <wx/thread.h>

#include "AlgorithmHost.h"
#include "InputEvent.h"
#include "KeyState.h"
#include "Rect.h"
#include "SpriteMessage.h"
#include "TarnholtImage.h"
#include "TarnholtCursor.h"

class CSprite;
class CMessageSprite;
class CPopupSprite;
class CSMenuBase;
class CTarnholtImage8;
struct NATIVE_MENU;
class wxMenu;

// What the window shows for the pointer; the toolkit side maps each kind to a cursor.
enum class CursorKind {
  Blank,
  Arrow,
  Hand,
  IBeam,
  Cross,
  SizeNS,
  SizeWE,
  SizeNWSE,
  SizeNESW,
  HandMove,
  // The tools' pointers: two more of the toolkit's, then the drawn ones (CursorKindXpm).
  Sizing,
  Pencil,
  Lasso,
  LassoAdd,
  LassoSubtract,
  LassoIntersect,
  Crop,
  Rotate,
  WandAdd,
  WandSubtract,
  Brush,
  BrushFore,
  BrushBack,
  Erase,
  PickBlue,
  PickRed,
  PickGreen,
  Drop,
  Eyedropper,
  AddPoint,
  // The click-to-sample dialogs' source view.
  SampleSpot,
  // The album preview's steps to the previous and the next photo.
  PreviewPrevious,
  PreviewNext,
};

class CRenderWindow : public IThreadRegistry, public IAlgorithmPoster {
 public:
  // One registered keyboard shortcut; records compare field by field.
  struct _REG_HOT_KEY_ {
    CMessageSprite* pSprite = nullptr;
    unsigned int nKeyCode = 0;
    bool bShift = false, bCtrl = false, bAlt = false;
    bool operator==(const _REG_HOT_KEY_&) const = default;
  };

  // The dirty-tile grid covers a canvas of up to 200 x 200 blocks of 64 x 64 pixels.
  static constexpr int kGridSide = 200;
  // The restored window's size, which is also its smallest.
  static constexpr int kRestoredWidth = 1010, kRestoredHeight = 690;
  // Every this many frames the whole window is composed again, so no stale block stays long.
  static constexpr int kFullRedrawFrames = 200;
  // Ids and z-orders of the window's own sprites; the focus marker and the backdrop share the
  // tip's id.
  static constexpr unsigned int kFrameID = 0xFFFFFF, kProgressID = 0xFFFFFE, kTipID = 0xFFFFFD;
  static constexpr int kFrameZ = 0, kBackdropZ = 159, kProgressZ = 161, kFocusZ = 170, kTipZ = 171;

  CRenderWindow();
  virtual ~CRenderWindow();
  CRenderWindow(const CRenderWindow&) = delete;
  CRenderWindow& operator=(const CRenderWindow&) = delete;

  // The render lock: the render thread holds it for a whole frame, and code on other threads
  // takes it around changes to the sprite tree and to pictures the compositor reads.
  void Lock(bool enter);

  // Marks every grid cell.
  void ResetUpdate();
  // Marks the cells under a rectangle of window (top) coordinates. Any thread.
  void UpdateRect(const Rect& rect);
  bool IsTileDirty(int column, int row) const;

  // Any thread: queues the record and has the user-interface thread woken for it.
  void PostSpriteMessage(wxSharedPtr<SPRITE_MES> mes);
  // User-interface thread: takes the record out of the queue and hands it to its target when
  // the target still lives. True when the target processed it.
  bool DeliverSpriteMessage(const SPRITE_MES* record);
  // User-interface thread, before it handles an input event: delivers every message queued so
  // far, in order. A click's message (a tool chosen) then reaches its page before the stroke
  // that follows it, however long the thread was busy; the toolkit would hand it the queued
  // input first.
  void DeliverPostedMessages();

  // User-interface thread only.
  void SetMouseCaptureSprite(CMessageSprite* sprite);
  // Removes the sprite from the capture list and tells it; ignored while a release runs.
  void ReleaseMouseCaptureSprite(CMessageSprite* sprite);
  const std::vector<CMessageSprite*>& GetMouseCaptures() const { return m_rgMouseCapture; }

  // The flags come in the order shift, alt, control. A record equal to one held is not added.
  void RegisterHotkey(CMessageSprite* sprite, unsigned int key, bool shift, bool alt, bool ctrl);
  // Drops every shortcut of an interactive sprite.
  void UnRegisterHotkey(CSprite* sprite);
  const std::vector<_REG_HOT_KEY_>& GetHotkeys() const { return m_rgHotkey; }

  CMessageSprite* GetFocus() const { return m_pFocus; }

  // Adds a top-level sprite (created without a parent) to the window, under the render lock.
  void AddTopSprite(CSprite* sprite);
  // A copy taken under the render lock.
  std::vector<CSprite*> GetTopSprites();

  virtual void SetCursorKind(CursorKind kind);
  // A cursor from a built-in XPM image. The core has no toolkit to make one: invalid.
  virtual CTarnholtCursor MakeCursor(const char* const* xpm);
  // The union of the usable areas of all displays, in screen coordinates; empty when unknown.
  virtual Rect GetDesktopArea();
  CursorKind GetCursorKind() const { return m_nCursorKind; }


  // Called by a dying sprite under the render lock: every reference the window holds to it
  // goes (top-level list, mouse captures, focus, hotkeys).
  void SpriteDestroyed(CSprite* sprite);

  // ---- Input; user-interface thread. Event positions are in the toolkit window's (device)
  // coordinates. A mouse handler's result says whether the toolkit should handle the event
  // too; while the window is not active every mouse event goes to the toolkit alone.

  // The top popup when one is open and enabled, wherever p is; otherwise the top-most
  // registered, visible, enabled interactive top-level sprite whose rectangle holds the
  // logical point p; else null.
  CMessageSprite* GetSpriteUnderCursor(Point p);
  bool OnLButtonDown(MouseEvent& event);
  bool OnLButtonUp(MouseEvent& event);
  bool OnLButtonDblClk(MouseEvent& event);
  bool OnRButtonDown(MouseEvent& event);
  bool OnRButtonUp(MouseEvent& event);
  bool OnMouseMove(MouseEvent& event);
  bool OnEnterWindow(MouseEvent& event);
  // At the pointer, never through the capture. Rotations add up per axis until they reach
  // the toolkit's wheel delta; the sprite then hears whole deltas.
  bool OnMouseWheel(MouseEvent& event);
  // A pinch step: deltas add up until they pass 0.15 in size over a sprite, which then hears
  // their sum.
  bool OnTrackZoom(Point position, double delta);
  // The toolkit's pinch reports the zoom since the gesture began; its steps are turned into
  // deltas for OnTrackZoom.
  bool OnGestureZoom(Point position, double factor, bool start);
  // The sprites under the capture, else the one under the pointer, choose the cursor.
  void OnSetCursor();
  // Keys go to the registered hotkeys and to the focus sprite. A key-down repeating the last
  // accepted one within 100 ms is dropped (false: nothing else happens), a toolkit repeat of a
  // held key only when it is a second delivery of the same one; otherwise true, the toolkit is
  // to go on with it.
  bool OnKeyDown(KeyEvent& event);
  bool OnKeyUp(KeyEvent& event);
  void OnChar(KeyEvent& event);
  // The one-second check: captures of sprites that died, were hidden or that the pointer left
  // by more than 32 pixels end; a tip the pointer has gone far from is hidden.
  void VerifyMouseCapturesList();
  // Files dragged over or dropped at a point of the window's client area (device).
  bool OnDragOver(int x, int y);
  bool OnDropFiles(Point at, const wxArrayString& files);
  // Whether a key is held, as the window's events have told it.
  bool IsKeyDown(int keyCode) const { return m_KeyState.IsDown(keyCode); }

  // ---- Focus, hotkeys, popups, menus, tips and the busy state; user-interface thread.

  // Moves the keyboard focus and places the marker: opaque after keyboard navigation, faint
  // after a click, none over a popup. Returns the previous focus.
  CMessageSprite* Focus(CMessageSprite* sprite, bool keyboard);
  // Tab and Shift+Tab, through the top popup's controls while one is open.
  void NextFocus(bool backward);
  void MoveFocusRect(bool keyboard);
  // Told the point just below the focus marker; the main window shows its hint there.
  virtual void MoveFocusPos(Point p);
  // Serves the registered hotkeys and returns the sprites served. It never consumes the key: the
  // focus has it too, unless it was served here already.
  std::vector<const CMessageSprite*> CheckHotkey(KeyEvent& event, bool down);
  // Writes what the window shows to the log (Ctrl+Shift+F12): the canvas's place on the screen,
  // the scale and the milliseconds since the render thread last passed a frame (-1: none yet),
  // then every visible sprite, panel item and menu item with its rectangle in
  // logical window coordinates, so that a person or a script at the screen can find them.
  void WriteLayoutToLog();

  // Shows a popup on top of everything; it takes the focus and all input until removed.
  void Popup(CPopupSprite* popup);
  // The popup leaves with the next frame; the focus returns to the popup below.
  void RemovePopup(CPopupSprite* popup);
  // True when the top popup is the sprite or one of its ancestors.
  bool BelongToPopup(CSprite* sprite) const;
  // The popup stack, the top popup last.
  const std::vector<CPopupSprite*>& GetPopups() const { return m_rgPopup; }
  // Shows a sprite menu at a logical point, opening down or up and to the right or left as
  // preferred when it fits; the owner receives the chosen command.
  void PopupMenu(CSMenuBase* menu, Point at, bool down, bool right, CMessageSprite* owner);

  // The native menu bar mirror. This core shows no native bar: the menus stay reachable as
  // sprite menus, appending succeeds and the other three do nothing. The toolkit side builds
  // the bar where it shows it. Pages make the menus they append only where a bar is shown.
  virtual bool ShowsMenuBar() const { return false; }
  virtual bool AppendToMenuBar(CSMenuBase* menu, const std::wstring& title, CMessageSprite* owner);
  virtual void ClearMenuBar() {}
  virtual void HideMenuBar() {}
  virtual void ShowMenuBar() {}
  // A sprite menu's native conversion announces each item: a command for the native item id
  // goes to the menu (while it lives) as a click on its item with that command id.
  virtual void AddNativeMenuItem(int itemId, CSMenuBase* menu, unsigned int command);
  // The toolkit's menu for a sprite menu's native picture, every item with a command
  // announced through AddNativeMenuItem; the caller owns it. The core has no toolkit and
  // makes none: null.
  virtual wxMenu* BuildNativeMenu(const NATIVE_MENU& menu);
  void OnHelpMenuProcess(int itemId);
  // Asks the interactive top-level sprites in order until one answers.
  bool OnUpdateMenu(UpdateMenuEvent& event);
  // A native menu opens: the sprites under the capture, else the one under the pointer, hear.
  void OnMenuBarPopup(MenuEvent& event);

  // The tooltip at a logical point, built from a text or a copy of an image, moved inside the
  // client area; nothing is shown when it cannot be built.
  void ShowTipAt(int x, int y, const wchar_t* text, bool pointer, bool opaque, bool left);
  void ShowTipAt(int x, int y, CTarnholtImage8* image);
  void HideTip();
  // The busy indicator over a rectangle (empty: a square in the middle) with the toolkit's
  // busy cursor; in pairs around long work on the user-interface thread. Each Begin is an
  // owner: the ring and the cursor go with the last owner's End.
  void BeginWaitCursor(Rect rect);
  void EndWaitCursor();
  // A modal box waits for the user, not for work: the owners of the moment step aside for its
  // run (work begun inside it shows the ring), and those still at work when it ends show the
  // ring again.
  void SuspendWaitCursor();
  void ResumeWaitCursor();
  bool IsWaitCursorShown() const { return m_rgWaitLevels.back().nOwners > 0; }
  // The client size in logical pixels, as the last size event gave it.
  Size GetClientLogicalSize() const;
  // A ripple at the pointer, and a glow fading out over a region of the canvas (from image
  // when it has the region's size, else from what the canvas shows there). Both sprites
  // delete themselves when they are done.
  void AddClickWave();
  void AddFadeEffect(Rect rect, CTarnholtImage8* image);

  // ---- What the root frame asks of the toolkit window; user-interface thread.

  // The window's rectangle and the pointer, in screen coordinates.
  virtual Rect GetToolkitWindowRect() const = 0;
  virtual Point GetScreenPointer() const = 0;
  // Moves and sizes the toolkit window (screen coordinates).
  virtual void PlaceToolkitWindow(const Rect& rect) = 0;
  // Hands a drag of the window to the window manager, which follows the pointer until the
  // button goes up: a move for edges (0, 0), else a resize by the left (-1) or right (1)
  // edge and the top (-1) or bottom (1) one. from is where the drag began on the screen, so
  // that the pointer's way since counts. False when no window manager takes it; the root
  // frame then drags the window itself.
  virtual bool BeginToolkitDrag(int /*edgeX*/, int /*edgeY*/, Point /*from*/) { return false; }
  // Offers files to other programs in a drag from the window, as a copy only; returns when the
  // drag ended. False when no drag could start.
  virtual bool DragFilesOut(const wxArrayString& /*files*/) { return false; }
  virtual void Iconize(bool iconize) = 0;
  // Asks the window to close; the main window may refuse.
  virtual void RequestClose() = 0;
  // The toolkit's help request, handled at once by the window's own event handler (the main
  // window opens the manual).
  virtual void RequestHelp() = 0;

  // ---- Creation and lifecycle; user-interface thread.

  // Makes the application services, the window's own sprites and the loader threads, sets
  // the window up and maximises it, chooses the display scale and builds the blend tables.
  // False when any of it fails (the services or a sprite with the "errinit" box first).
  virtual bool Create();
  // Starts the render thread; false when it cannot be started.
  virtual bool OnInitDialog();
  // Places the window's full-size sprites for a logical client size. User-interface thread:
  // the render thread asks for it when the client size changed.
  virtual void ResizeChild(int cx, int cy);
  // Maximised: the display's client area; restored: 1010 x 690 centred on it.
  virtual void Maximize(bool on);
  void SetFullScreen(bool on);
  virtual bool IsMaximized() const { return m_bMaximized; }
  virtual bool IsFullScreen() const { return m_bFullScreen; }
  bool IsActivatedWindow() const { return m_bActivated; }
  // The toolkit window was activated or deactivated: everything is composed again, darkened
  // while inactive.
  void ActivateWindow(bool active);
  // The end of the close: the oldest popup goes, every registered thread is ended, the last
  // registered first, each awaited before the next is asked, and g_pMainWindow is cleared.
  // The toolkit side destroys its window afterwards.
  void CloseWindow();
  // Set by the main window when its start-up is done; the render thread waits for it.
  void SetReady(bool ready) { m_bReady = ready; }
  bool IsReady() const { return m_bReady; }

  // The rectangle the toolkit window takes when maximised or restored on a display whose
  // client area is area.
  static Rect WindowGeometry(bool maximized, const Rect& area);
  // The scale from a display's horizontal pixel density: 1 below 140, 1.5 below 180, else 2.
  static double DisplayScaleForDensity(double ppi);
  // The toolkit may scale the window itself (a content scale above 1); coordinates then stay
  // 1:1 and the toolkit draws the screen copy at its own scale.
  static double ChooseDisplayScale(double ppi, double toolkitScale);
  double GetDisplayScale() const { return m_dDPI; }

  // Device (toolkit window) to logical (canvas) coordinates and back, through the current pair
  // of client sizes; 0 while the divisor's width is 0.
  int CTW(int a) const;
  int CTH(int a) const;
  int iCTW(int a) const;
  int iCTH(int a) const;
  Point CT(Point p) const { return Point(CTW(p.x), CTH(p.y)); }
  Point iCT(Point p) const { return Point(iCTW(p.x), iCTH(p.y)); }
  Size GetDeviceSize() const;
  Size GetLogicalSize() const;
  // User-interface thread, from the toolkit's size events: the client size in device pixels
  // that the next frame composes for.
  void SetClientSizeCache(Size device);

  // ---- The render thread and the compositor.

  // One frame (render thread): the top-level sprites render, the marked blocks are composed
  // into the canvas, their union is copied to the screen copy and handed to FrameComposed.
  void RenderOneTime(unsigned int tick);
  // Composes one canvas block from the visible sprites in z-order; right and bottom exclusive.
  bool MergeBlock(int x1, int y1, int x2, int y2);
  // Copies a region of the canvas, clipped to it first (rect changes in place); false without
  // a canvas, for an empty region or when the image cannot be made.
  bool CropFromCavas(Rect* rect, CTarnholtImage8* image);
  void SortChildByZOrder();
  // A copy of the z-sorted top-level sprites.
  std::vector<CSprite*> GetZOrder();
  // The next frame drops a top-level sprite marked so; one that auto-deletes is then deleted
  // on the user-interface thread.
  void DeleteMe(CSprite* sprite);
  void RemoveMe(CSprite* sprite);
  // What the toolkit draws for a region of the screen copy: size pixels of pImage from src,
  // placed at dst of the toolkit window; the toolkit's own scale of pImage is dScale.
  struct SCREEN_REGION {
    const CTarnholtImage8* pImage = nullptr;
    Point src;
    Point dst;
    Size size;
    double dScale = 1.0;
  };
  // User-interface thread, holding the screen-copy lock: the device pixels of the logical
  // region (x1, y1)-(x2, y2) of the screen copy, enlarged by the display scale into the work
  // image when the scale is not 1. False when there is nothing to draw.
  bool EnlargeScreenRegion(int x1, int y1, int x2, int y2, SCREEN_REGION* region);

  // ---- Threads and the algorithm's messages; any thread.

  // A thread registered already is not added again: a thread that registers itself once it
  // runs can be registered before it runs too, so that a close right after its start ends it.
  void RegisterThread(wxThread* thread) override;
  void UnRegisterThread(wxThread* thread) override;
  // UnRegisterThread telling whether the thread was still listed: false when the window's
  // close has taken it already, to end and delete it.
  bool TakeBackThread(wxThread* thread);
  void PostAlgorithmProgress(CMessageSprite* target, unsigned int targetID, unsigned long long wParam,
                             long long lParam) override;

  // The window's own sprites, null before Create made them.
  CMessageSprite* GetFrameSprite() const { return m_pFrame.get(); }
  CSprite* GetProgressSprite() const { return m_pProgress.get(); }
  CSprite* GetTipSprite() const { return m_pTip.get(); }
  CSprite* GetFocusIndicateSprite() const { return m_pFocusIndicate.get(); }
  CSprite* GetDialogBaseLayer() const { return m_pDialogBaseLayer.get(); }

 protected:
  // ---- The toolkit side.

  // The "errinit" message box of a failed start.
  virtual void ShowInitError(const std::wstring& text) = 0;
  // The toolkit window's own set-up before it is maximised: file drops, minimum size.
  virtual void PrepareToolkitWindow() = 0;
  virtual double GetDisplayDensity() const = 0;
  virtual double GetToolkitScale() const = 0;
  virtual Rect GetDisplayClientArea() const = 0;
  virtual void ShowToolkitFullScreen(bool on) = 0;
  virtual void FocusToolkitWindow() = 0;
  // Render thread, under the render lock: the screen copy changed in this logical region. The
  // toolkit side has the user-interface thread draw it.
  virtual void FrameComposed(const Rect& dirty) = 0;

  // Ends (and deletes, unless detached) every registered thread, the last registered first.
  void EndRegisteredThreads();

  // Any thread: have the user-interface thread call DeliverSpriteMessage(record) later, in
  // the order of the calls.
  virtual void WakeForMessage(const SPRITE_MES* record) = 0;
  // The toolkit's mouse capture, held while any sprite holds a capture.
  virtual bool HasToolkitCapture() const = 0;
  virtual void CaptureToolkitMouse() = 0;
  virtual void ReleaseToolkitMouse() = 0;
  // Where the pointer is now, in the toolkit window's client (device) coordinates.
  virtual Point GetPointerPosition() const = 0;
  // The toolkit's busy cursor on or off; calls come in pairs.
  virtual void SetToolkitBusy(bool on) = 0;

 public:
  // Any thread: have the user-interface thread run fn later, once the toolkit's input waiting
  // then has been handled (posted messages, by contrast, are delivered ahead of input).
  virtual void CallLater(std::function<void()> fn) = 0;
  // User-interface thread: run fn on it once, ms milliseconds from now, without blocking it
  // meanwhile. Calls still waiting when the window goes are dropped.
  virtual void CallAfterDelay(unsigned int ms, std::function<void()> fn) = 0;
  // User-interface thread: a nested loop of the toolkit's events, for a modal dialog, that
  // ends as soon as done() holds after an event; it waits only while no event is pending.
  virtual void RunModalLoop(const std::function<bool()>& done) = 0;

 protected:

  wxCriticalSection m_csRender;   // the render lock
  wxCriticalSection m_csMessage;  // guards m_rgMessage
  std::list<wxSharedPtr<SPRITE_MES>> m_rgMessage;  // posted, not yet delivered
  // Written by any thread without a lock, one byte per cell; cell (x, y) at y * 200 + x.
  std::atomic<unsigned char> m_rgUpdate[kGridSide * kGridSide];
  // The top-level sprites in the order they were added; guarded by the render lock.
  std::vector<CSprite*> m_rgTopSprite;
  std::vector<_REG_HOT_KEY_> m_rgHotkey;  // user-interface thread
  CMessageSprite* m_pFocus = nullptr;     // user-interface thread
  // In the order the sprites took the capture; user-interface thread.
  std::vector<CMessageSprite*> m_rgMouseCapture;
  bool m_bReleasingCapture = false;
  CursorKind m_nCursorKind = CursorKind::Arrow;
  // The popup stack, the top popup last; user-interface thread.
  std::vector<CPopupSprite*> m_rgPopup;

  // The skin name handed to the application services; the derived window points it at the
  // setting before Create.
  const wchar_t* m_pszSkin = L"";
  double m_dDPI = 1.0;           // the display scale: 1, 1.5 or 2; set by Create
  double m_dToolkitScale = 1.0;  // the toolkit's own content scale; set by Create
  std::atomic<bool> m_bReady{false};
  std::atomic<bool> m_bActivated{false};
  bool m_bMaximized = false;
  bool m_bFullScreen = false;

  wxCriticalSection m_csThread;        // guards m_rgThread
  std::vector<wxThread*> m_rgThread;   // registration order; not owned until the close
  wxCriticalSection m_csZOrder;        // guards m_rgZOrder; taken inside the render lock
  std::vector<CSprite*> m_rgZOrder;    // m_rgTopSprite sorted by z-order
  wxCriticalSection m_csScreen;        // guards m_imgScreen
  CTarnholtImage8 m_imgScreen;         // the canvas as of the last composed frame
  CTarnholtImage8 m_imgScaled;         // user-interface thread: the enlarged screen region
  CTarnholtImage8 m_imgCanvas;         // the render thread's, under the render lock

 private:
  bool CreateOwnSprites();
  bool StartLoaders();
  // Ends one thread taken out of the registry: asks it to end, waits, deletes a joinable one.
  static void EndThread(wxThread* thread);
  // Compacts m_rgTopSprite after a frame; under the render lock.
  void DropEndedTopSprites();
  // Copies the marked cells of the tiles of a w x h canvas out of the grid, clearing them.
  void TakeMarkedTiles(int w, int h);

  // Hands a mouse event to every sprite holding the capture (when viaCapture and any does),
  // each in its own coordinates, or else to hit, relative to its rectangle.
  void RouteMouse(Point p, bool viaCapture, CMessageSprite* hit,
                  const std::function<void(CMessageSprite*, Point)>& call);
  // After a left press: the deepest interactive sprite under p below hit takes the focus
  // when it accepts it.
  void FocusOnClick(CMessageSprite* hit, Point p);
  // The focus sprite when keys may reach it: visible, and inside the top popup if one is open.
  CMessageSprite* KeyTarget() const;
  // Empties the capture list without telling the sprites.
  void DropMouseCaptures();
  // Ends the captures of sprites that died, were hidden or whose rectangle p lies more than 32
  // pixels outside of.
  void ReleaseCapturesAwayFrom(Point p);
  void PlaceTip(CSprite* tip, int x, int y, int w, int h);
  void CheckTipDistance(Point pointer);

  // Input state, user-interface thread.
  CKeyStateTracker m_KeyState;
  int m_nLastKeyCode = -1;     // the last accepted key-down, for the repeat filter
  uint32_t m_nLastKeyTime = 0;
  double m_dTrackZoom = 0.0;   // pinch deltas not yet handed to a sprite
  double m_dGestureZoom = 1.0; // the running pinch's zoom at its last step
  int m_rgWheel[2] = {};       // wheel rotation not yet handed on: vertical, horizontal
  // A native menu item's sprite menu, with the menu's registry id so that a dead menu is
  // never called, and the command the item stands for.
  struct NATIVE_MENU_ITEM {
    CSMenuBase* pMenu = nullptr;
    unsigned int nMenuMemID = 0;
    unsigned int nCommand = 0;
  };
  std::unordered_map<int, NATIVE_MENU_ITEM> m_rgNativeMenuItem;  // user-interface thread

  // Written by any thread along with the grid, so that marks made only through UpdateRect
  // start a frame; taken by the render thread before it composes.
  std::atomic<bool> m_bAnyDirty{true};
  // The render thread's copy of the grid for the frame it composes: marks that other threads
  // make meanwhile land in m_rgUpdate and wait for the next frame.
  unsigned char m_rgCompose[kGridSide * kGridSide] = {};
  int m_nFrameCount = 0;  // render thread; 0..199
  // The steady clock (ms, SteadyMilliseconds) when the render thread last took the render lock
  // for a frame; -1 before the first. The layout tells how long ago: a display held up shows there.
  static int64_t SteadyMilliseconds();
  std::atomic<int64_t> m_nFramePassMs{-1};

  mutable wxCriticalSection m_csSize;  // guards the three sizes
  Size m_sizeClient;                   // from the toolkit's size events, device pixels
  Size m_sizeDevice{100, 100};         // the client size of the frame being composed
  Size m_sizeLogical{100, 100};        // the canvas size for it

  // The busy ring's owners per modal level, the outermost first, with the ring's last place;
  // user-interface thread.
  struct WAIT_LEVEL {
    int nOwners = 0;
    Rect rect;
  };
  std::vector<WAIT_LEVEL> m_rgWaitLevels{WAIT_LEVEL()};
  void ShowWaitCursor(bool show);

  std::unique_ptr<CMessageSprite> m_pFrame;
  std::unique_ptr<CSprite> m_pProgress;
  std::unique_ptr<CSprite> m_pTip;
  std::unique_ptr<CSprite> m_pFocusIndicate;
  std::unique_ptr<CSprite> m_pDialogBaseLayer;
};

// The one window; set while it exists. Worker threads and sprites reach it through this.
extern CRenderWindow* g_pMainWindow;

// Holds the window's render lock for a scope; a null window holds nothing.
class CRenderLock {
 public:
  explicit CRenderLock(CRenderWindow* wnd) : m_pWnd(wnd) {
    if (m_pWnd) m_pWnd->Lock(true);
  }
  ~CRenderLock() {
    if (m_pWnd) m_pWnd->Lock(false);
  }
  CRenderLock(const CRenderLock&) = delete;
  CRenderLock& operator=(const CRenderLock&) = delete;

 private:
  CRenderWindow* m_pWnd;
};

// Shows the window's wait cursor for a scope of work on the user-interface thread, with the
// busy ring in the given window rectangle; a null window shows nothing.
class CWaitCursor {
 public:
  explicit CWaitCursor(CRenderWindow* wnd, Rect ring = Rect()) : m_pWnd(wnd) {
    if (m_pWnd) m_pWnd->BeginWaitCursor(ring);
  }
  ~CWaitCursor() {
    if (m_pWnd) m_pWnd->EndWaitCursor();
  }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  CRenderWindow* m_pWnd;
};
