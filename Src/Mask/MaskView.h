#pragma once
// The zoomable view in the middle of a mask page: the working image with its mask made
// visible in one of five show modes, the untouched source blended in while a tool asks for it,
// the keep/drop page's trimap, stroke and segment tints, the keep and drop outlines as moving
// dashes, a bar with the zoom buttons and label, two scroll bars and the overlay the current
// tool draws on. It hosts that tool: mouse, keys and its messages go to it first.
//
// The display image is rebuilt on the user-interface thread (UpdateView) and replaced under
// the sprite lock, which the render thread holds while it draws the canvas. A rebuild asked
// for from any thread runs once the input waiting then has been handled, and until it runs
// further requests join it: a display slower to rebuild than input and frames come (a big
// view, a slow build) shows the latest state late, never keeping a click or a stroke waiting.
#include <array>
#include <atomic>
#include <cstdint>

#include "Channel.h"
#include "ImageList.h"
#include "OverlaySprite.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "SScrollBar.h"
#include "ZoomableView.h"

class CMaskDoc;
class CMaskHistory;
class CMaskPage;
class CMaskTool;

// What the view reads of the keep/drop page and its settings panel: the four display switches
// and the segment label map (null while the page shows no segments). The page keeps it current
// and points the view's m_pKeepDrop at it; no other page has one.
struct KEEPDROP_DISPLAY {
  bool m_bShowKeepOutline = true;
  bool m_bShowBoundaryOutline = true;
  bool m_bShowTrimap = false;
  bool m_bShowStrokes = false;
  const CChannel16* m_pSegments = nullptr;  // source size; 0xFFFF marks a border
};

class CMaskView : public CZoomableView {
 public:
  enum { MV_SM_BTNORIGINAL = 0, MV_SM_NORMAL = 1, MV_SM_BW = 2, MV_SM_MASK = 3, MV_SM_COLOR = 4 };
  // The bar's height, the scroll bars' thickness, and the most display pixels per side (the
  // sampling tables' size).
  static constexpr int kBarHeight = 40, kScrollBar = 17, kMaxDisplay = 10000;
  // The bar's items.
  static constexpr unsigned int kZoomIn = 1, kZoomOut = 2, kBestFit = 3, kRealSize = 4, kZoomLabel = 31;

  CMaskView();
  ~CMaskView() override;

  void MoveSprite(const Rect& rect) override;
  using CZoomableView::MoveSprite;
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnTrackZoom(Point pt, double magnification) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnChar(KeyEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  void OnKeyUp(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void CaculateRect(Point ptSrcTopLeft) override;

  // Before creation: the document shown and the page's history (kept for the tools).
  void SetInterface(CMaskDoc* pDoc, CMaskHistory* pHistory);
  void UpdateView();
  void UpdateScrollBar();
  // Rebuilds the display even when the mode is the same.
  void SetShowMode(int mode);
  int GetShowMode() const { return m_nShowMode; }
  // 0 to 256; a change asks for a rebuild. Any thread (the source fade runs on the render
  // thread).
  void SetOrgOpacity(int opacity);
  int GetOrgOpacity() const { return m_nOrgOpacity; }
  void UpdateInterface() {}

  // Switches the hosted tool (null for none); true.
  bool SelectTool(CMaskTool* pTool);
  void SetWheelZoomLock(bool lock) { m_bWheelZoomLock = lock; }
  // A tool dragging near the display area's edge (pt in view coordinates) scrolls the view.
  void TryMoveViewByOutsidePoint(Point pt);
  void ProcessPanelFeedback(unsigned int id, unsigned int data);
  void PopupRatioMenu();

  // For the tools and the tests.
  Rect GetRectDraw() const { return m_rectDraw; }
  Rect GetRectSrc() const { return m_rectSrc; }
  bool IsPanning() const { return m_bLButtonDown; }

  CTarnholtImage8 m_imgView;  // the image rectangle's size; sprite lock
  CChannel8 m_chOutline;      // 255 keep outline, 128 drop outline; sprite lock
  CSprite* m_pToolPanel = nullptr;
  bool m_bButtonDown = false;
  Point m_ptLast;
  int m_nShowMode = MV_SM_NORMAL;
  std::atomic<int> m_nOrgOpacity{0};
  int m_nLastSecond = 0;  // render thread
  std::array<std::array<uint16_t, 2>, kMaxDisplay> m_rgColTab{};
  std::array<std::array<uint16_t, 2>, kMaxDisplay> m_rgRowTab{};
  bool m_bWheelZoomLock = false;
  CMaskDoc* m_pDoc = nullptr;
  CMaskHistory* m_pHistory = nullptr;
  CMaskPage* m_pPage = nullptr;
  CPanelSprite m_Panel;
  CSScrollBar m_HScroll;
  CSScrollBar m_VScroll;
  CSOverlay m_Overlay;
  CTarnholtImageList m_ImageList;
  Point m_ptPanAnchor;
  CSMenu m_RatioMenu;
  CPixel16 m_BkColor;
  CMaskTool* m_pTool = nullptr;  // sprite lock when it changes
  KEEPDROP_DISPLAY* m_pKeepDrop = nullptr;

 private:
  bool CreatePanel();
  void UpdateViewTab(int w, int h);
  // What the display's pixels are made from besides the channels' pixels: a rebuild after a
  // change of the channels alone, with the same state, remakes only the pixels over it.
  struct DISPLAY_STATE {
    Rect src;
    double ratio = 0;
    int width = 0, height = 0, opacity = 0, mode = 0;
    bool maskOnly = false;
    std::array<uint16_t, 3> back{};
    const void* work = nullptr;
    const void* org = nullptr;
    const CChannel8* keep = nullptr;
    const CChannel8* bound = nullptr;
    const CChannel8* strokes = nullptr;
    const CChannel16* segments = nullptr;
    bool tintTrimap = false, tintStrokes = false, showKeep = false, showBound = false;
    bool operator==(const DISPLAY_STATE&) const = default;
  };
  DISPLAY_STATE DisplayState(int w, int h, int f) const;
  // The display pixels that show a rectangle of the image, a little more round it.
  Rect DisplayRectOf(const Rect& image) const;
  // The trimap, stroke and segment tints over the window of the display that pImage holds.
  void UpdateTrimap(const DISPLAY_STATE& state, const Rect& window, CTarnholtImage8* pImage);
  // The keep and drop outlines over the window of the display; false, with no plane, when none
  // is shown or memory runs out.
  bool MakeOutline(const DISPLAY_STATE& state, const Rect& window, CChannel8* pOutline);
  void BlendingSelection();
  // The tool takes the mouse event at this view point.
  bool RouteToTool(Point pt) const;
  Point ToDisplay(Point pt) const { return Point(pt.x - m_rectShow.x, pt.y - m_rectShow.y); }
  bool IsWholeSource() const { return m_rectSrc == Rect(0, 0, int(m_nSrcWidth), int(m_nSrcHeight)); }
  void ZoomAtCentre(bool bIn);
  void Rebuild() override { UpdateView(); }

  unsigned int m_nDashCounter = 0;  // render thread
  // Whether the working image's mask drops any pixel, as the last look at the whole image
  // found; kept while only the channels change (a stroke), which would read it again at every
  // move.
  bool m_bDropsKnown = false;
  bool m_bDrops = false;
  DISPLAY_STATE m_LastState;     // of the last rebuild
  bool m_bPictureShown = false;  // a rebuild has made the whole display
};
