#pragma once
// The edit view at the centre of the edit page: the document's layers blended over a
// checkerboard at the current zoom, the selection as a moving striped outline, a small panel
// beside the selection, the panel strip along the top (its items come with the page's panel
// commands) with the current layer's histogram and the zoom label, the two scroll bars, the
// overlay and the drawn cursor of the hosted object, and the page thumbnail of the tab tip.
//
// The composition runs on the user-interface thread (UpdateView) and swaps its results in
// under the sprite lock, which the render thread holds while it draws. The render thread only
// reads the document's content-changed mark and asks for a composition, which runs once the
// input waiting then has been handled; until it runs, further requests join it, so a picture
// slower to compose than frames come (a big photo) never keeps a stroke waiting. A scroll while
// that mark is clear moves the last picture and composes only what came into sight; the mark
// or a call of UpdateView composes the whole picture again.
//
// The view hosts one object at a time, normally the current editing tool: pointer, keys and
// the tool panel's messages reach it first, at tool points (view points less the show area's
// top-left corner), and it draws on the overlay. With Space held, or with no object, a left
// drag pans a picture larger than the show area.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Channel.h"
#include "ImageList.h"
#include "OverlaySprite.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "SScrollBar.h"
#include "Tool.h"
#include "ZoomableView.h"

class CBVDoc;
class CBVLayer;
class CSEditPage;

class CSEditView : public CZoomableView, public IToolServices {
 public:
  // Child sprite ids.
  static constexpr unsigned int kMainPanelID = 1, kSelPanelID = 2, kVScrollID = 101, kHScrollID = 102,
                                kOverlayID = 103, kCursorID = 104;
  static constexpr unsigned int kRatioMenuID = 200, kSelMenuID = 201, kSelSubMenuID = 202;
  // Main-panel items placed here: the histogram and the zoom percentage.
  static constexpr unsigned int kHistogramItem = 21, kZoomItem = 31;
  static constexpr int kPanelHeight = 40, kScrollBar = 17;
  // The histogram's bins per channel and the fewest counted pixels that draw one.
  static constexpr int kHistogramBins = 128, kHistogramMinPixels = 1280;
  // The longer side of the page thumbnail.
  static constexpr double kThumbSide = 200.0;
  // Where a tool's options panel sits, over the right part of the main panel strip.
  static constexpr int kOptionPanelX = 300, kOptionPanelWidth = 400;
  // ToolSetCursor's open hand, over a picture a drag pans.
  static constexpr int kHandCursor = 25;

  CSEditView() { m_bLButtonDown = false; }
  ~CSEditView() override;

  // The layout for the view's new size.
  void MoveSprite(const Rect& rect) override;
  using CZoomableView::MoveSprite;
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnTrackZoom(Point pt, double magnification) override;
  void OnMouseWheel(Point pt, short delta) override;
  bool AcceptFocus() override { return true; }
  // The picture and the tool's cursor show where the keys go; no marker round the view.
  bool ShowFocus() override { return false; }
  // Input, offered to the hosted object first (see the class comment).
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonUp(Point pt, MouseEvent& event) override;
  // Only the object hears double clicks; the view's children never do.
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  // Shift and Ctrl go to the object as state changes; Escape drops it; control codes, Delete,
  // Home, End, the arrows and Insert are offered to it; an unused Delete deletes the selected
  // part (command 16009).
  void OnKeyDown(KeyEvent& event) override;
  void OnKeyUp(KeyEvent& event) override;
  // A typed character for the object; the page hands Ctrl+V on here for the text tool.
  void OnChar(KeyEvent& event) override;
  void OnLossMouseCapture() override;
  // The tool's panel messages and its algorithm's progress go to the tool; the view handles
  // recomposition, panel items, scrolling and its command table; other commands go to the
  // tool.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // True when the base layer has pixels; the zoom geometry follows its size.
  bool HasBitmap() override;
  void CaculateRect(Point ptSrcTopLeft) override;

  // The document shown, borrowed from the page; fitted and composed at once.
  void SetDoc(CBVDoc* doc);
  CBVDoc* GetDoc() override { return m_pDoc; }
  // Composes the visible part of the document again into the view image.
  void UpdateView() override;
  // Places and shows or hides the selection panel.
  void UpdateInterface();
  void UpdateScrollBar();
  // Redraws the histogram item from the current layer.
  void UpdateHistogram();
  // pt in view coordinates near an edge of the show area scrolls toward it, one step per
  // kAutoScrollPeriod of the render clock.
  void TryMoveViewByOutsidePoint(Point pt) override;
  // pt in view coordinates lies on a visible scroll bar.
  bool PtInScrollBar(Point pt) override;
  // While set, the wheel does not zoom.
  void SetWheelZoomLock(bool lock) override { m_bWheelZoomLock = lock; }
  // The page's save command: the save hook writes the document, and a save that happened
  // marks the history's current step as the saved one.
  void OnSave();

  // Hosts an object, or none with null: it draws the overlay, and a registered tool's options
  // panel becomes the view's child at (kOptionPanelX, 0, kOptionPanelWidth x 40) until the
  // next call takes it out again. The view never frees either. Set by the tool page.
  void SetObject(CPreviewObject* object);
  CPreviewObject* GetObject() const { return m_pObject; }
  // The page the view belongs to.
  CSEditPage* GetEditPage() const { return m_pPage; }
  // The page's photo menu goes onto the window's menu bar as on the page's activation.
  void UpdateTaskbarMenu() override;
  // Called after a photo was opened into a new page; nothing to do.
  void RunWizard() {}

  // ---- The panels and their commands (SEditViewPanel.cpp).
  // Main-panel item ids; the selection panel's are 101 to 104.
  static constexpr unsigned int kZoomInItem = 1, kZoomOutItem = 2, kBestFitItem = 3, kRealSizeItem = 4,
                                kSaveItem = 11, kInfoItem = 12, kAddImageItem = 15, kPrintItem = 22,
                                kPluginApplyItem = 99, kSelClearItem = 101, kSelFeatherItem = 102,
                                kSelEraseItem = 103, kSelMoreItem = 104;
  // The icon lists and the items of both panels, the plug-in page's or the others'; false
  // when an icon list or an item cannot be made.
  bool CreatePanel();
  // A click on an item of either panel; position (x + y * 65536 in the item) is not used.
  void ProcessPanelFeedback(unsigned int id, unsigned int position);
  void PopupRatioMenu();
  void PopupSelMenu();
  // Fills the selected area of the current layer from its surroundings, one history step, and
  // deselects; true on success and at once without a mask. A failed fill says so, a cancelled
  // one says nothing.
  bool SmartErase(CChannel8* mask);
  // The selected part of the current layer: made transparent on a floating layer, filled with
  // a colour the user picks on the base layer; one history step.
  void OnDeleteSelected();
  // The metadata dialog for the document's file.
  void ShowExifDialog();
  // An image file the user picks, as a new layer on top.
  void OnAddImage();
  // The single-photo print dialog on the flattened document.
  void OnPrint();

  // ---- IToolServices.
  CMessageSprite* GetViewSprite() override { return this; }
  void ClearSelection() override;
  double GetRatio() const override { return m_dRatio; }
  Rect GetRectShow() const override { return m_rectShow; }
  bool FindBestFit() override { return CZoomableView::FindBestFit(); }
  void CaptureMouseForObject(bool capture) override;
  void RedrawOverlay() override { m_Overlay.SetRedrawFlag(); }
  Point ClientToImage(Point client) const override { return ClientToSrc(client, false); }
  Point ImageToClient(Point image) const override { return SrcToClient(image); }
  bool Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
              const unsigned char* param, int size) override;
  bool Restore(int index, bool bSkipCurrent) override;
  bool RestoreTop() override;
  int GetCurStep() const override;
  void SelectTool(CTool* tool) override;

  // For the tab tip, the tests and the page.
  Rect GetRectDraw() const { return m_rectDraw; }
  Rect GetRectSrc() const { return m_rectSrc; }
  CTarnholtImage8* GetThumb() { return &m_imgThumb; }

  CSEditPage* m_pPage = nullptr;  // the owning page, set before creation

  // Fields in this order; the sprite members are the view's children.
  CBVDoc* m_pDoc = nullptr;
  uint32_t m_nObjectAttached = 0;
  CTarnholtImageList m_ImageList;     // "editview.png", filled with the panel's items
  CTarnholtImageList m_SelImageList;  // "selection.png", likewise
  Point m_ptPanAnchor;                // image coordinates
  CSprite* m_pOptionPanel = nullptr;
  // 1 where the outline is drawn, the display rectangle's size; sprite lock.
  CChannel8 m_chSelMap;
  // The selection's largest value when the outline map was built; sprite lock.
  uint32_t m_nSelStrength = 0;
  CPanelSprite m_Panel;
  CPanelSprite m_SelPanel;
  CSMenu m_RatioMenu;
  CSMenu m_SelMenu;
  CSMenu m_SelSubMenu;
  bool m_bWheelZoomLock = false;
  // The composed visible part at display size, 8-bit sRGB; sprite lock.
  CTarnholtImage8 m_BmpView;
  CSOverlay m_Overlay;
  CCursorSprite m_Cursor;
  Size m_sizeCanvas;  // at the last composition
  CTarnholtImage8 m_imgThumb;
  CSScrollBar m_HScroll;
  CSScrollBar m_VScroll;
  CPreviewObject* m_pObject = nullptr;
  Point m_ptLast;  // tool coordinates
  bool m_bLButton = false;
  int32_t m_nAnimSecond = 0;  // render thread

 private:
  // One source index pair per display column or row; -1 skips it.
  using IndexPair = std::array<int32_t, 2>;

  // A queued rebuild composes the picture and refreshes the side pages.
  void Rebuild() override;
  // Where the picture of the source rectangle lies at the ratio: centred in the show area.
  Rect DisplayRect() const;
  // Composes part of view (the display rectangle's size) from the document's visible layers
  // over the checkerboard; true when the document has a current selection.
  bool Compose(CTarnholtImage8* view, const Rect& part);
  // After a scroll by whole display pixels on an unchanged document: moves the view image
  // and composes only what came into sight. False when it cannot, leaving everything as it was.
  bool ScrollComposed();
  // The outline, the thumbnail, the histogram when a layer may have changed, and the redraws.
  void FinishComposition(bool selection, bool layerChanged);
  void UpdateSelMap();
  void UpdateViewThumb();
  // Render thread: the outline into the canvas, its stripes one step on.
  void BlendingSelection();
  // Render thread: the view image (and the outline) into the canvas.
  void DrawCanvas();
  void DrawZoomLabel();

  bool SpaceHeld() const;
  // Whether the pointer's event at pt goes to the object first: one is hosted, Space is not
  // held (when it counts) and the object holds the capture or no child lies under pt.
  bool RouteToObject(Point pt, bool spaceMatters) const;
  // The view's own left drags pan: no object, or Space held, and no child under pt.
  bool ViewPansAt(Point pt) const;
  // The picture is larger than what is shown and pt lies on it.
  bool CanPanAt(Point pt);
  Point ToolPoint(Point pt) const { return pt - m_rectShow.GetTopLeft(); }
  // The tool page's cursor refresh after Space went down or up.
  void SetCursorAtCentre();
  // The hosted object when it is a registered tool.
  CTool* HostedTool() const;
  void DetachOptionPanel();
  // A command of the view's table; false for one it leaves to the tool.
  bool RunCommand(unsigned long long id);

  // Whether the document had a selection at the last composition: the render thread reads
  // it instead of the document.
  std::atomic<bool> m_bSelection{false};
  // What the view image shows: the source rectangle and ratio it was composed for; ratio 0
  // when it shows nothing a scroll may move (the document changed since).
  Rect m_rectComposedSrc;
  double m_dComposedRatio = 0;
  // The picture before the view image, reused as the next one's pixels.
  CTarnholtImage8 m_BmpBack;
};
