#pragma once
// Correcting by choosing: a square crop of the current image in the middle of a grid, and
// around it variants one step away. In exposure mode the grid is a plane of contrast
// (across) and exposure (up) steps; in colour mode a hexagonal view of red, green and blue
// steps. A click on a variant moves it into the middle in seven frames; the user zooms and
// pans the crop, sets the step strength and resets. Variants are made from a small copy of the
// crop on the render thread while the grid is drawn, and cached; OK applies the centre's steps
// to the full-size image and records one whole-document step.
//
// Threads: the render thread draws, animates, fills the caches and rebuilds the click map (the
// last under m_csGrid); every user-interface change of what it reads is made under the
// dialog's sprite lock, taken before m_csGrid where both are needed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/thread.h>

#include "AlgorithmDialog.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "SStaticText.h"
#include "SliderSprite.h"

// Posted by the drawing to the dialog when the mode has flipped, so that the panel follows.
inline constexpr unsigned int SPM_VISUAL_SYNC = 10007;

// One clickable variant of the last drawing: the centre a click moves to and where it lies.
struct _CLICK_MAP_ {
  int32_t nContrast = 0;
  int32_t nExposure = 0;
  int32_t nRed = 0;
  int32_t nGreen = 0;
  int32_t nBlue = 0;
  Rect rcCell;
};

// One rendered variant: exposure nodes are keyed (contrast, exposure, 0), colour nodes
// (red, green, blue).
struct _PIC_NODE_ {
  int32_t nKey1 = 0;
  int32_t nKey2 = 0;
  int32_t nKey3 = 0;
  CTarnholtImage8 img;
};

// The grid's area in a dialog of this size and its pitch, a third of its width.
struct VISUAL_GRID {
  Rect rect;
  int nCellSize = 0;
};
VISUAL_GRID VisualGrid(Size dialog);
// The largest square centred in an image of this size.
Rect CentredSquare(Size image);
// The small image's size for a crop: the longer side cell - 20, the other in proportion.
Size SmallImageSize(Size crop, int nCellSize);
// The crop after one zoom step in or out; the crop itself when the step does nothing.
Rect ZoomInCrop(Rect crop, Size image, int nCellSize);
Rect ZoomOutCrop(Rect crop, Size image);
// The crop taken at down, dragged to pt so that the picture follows the pointer, held inside
// the image with its size.
Rect PanCrop(Rect cropDown, Size image, int nCellSize, Point down, Point pt);
// The next value of a move: 0.15 nearer the target, or the target when that is nearer.
double CompareAndSet(double current, double target);

// One variant a frame shows.
struct VISUAL_CELL {
  int nKey[3] = {};    // its node's keys
  int nSteps[5] = {};  // the centre it stands for: contrast, exposure, red, green, blue
  Point ptCentre;      // on the dialog canvas
  int nOpacity = 0;    // 1 to 255
  bool bClickable = false;
};
// The variants of one frame in drawing order, around the grid's centre point, for the centre
// state (contrast, exposure, red, green, blue; fractional during a move). Exposure mode with
// the spread of its grid; colour mode with its lattice's scale.
std::vector<VISUAL_CELL> BriConCells(const double state[5], double dSpread, int nCellSize, Point centre);
std::vector<VISUAL_CELL> ColorCells(const double state[5], double dColorScale, int nCellSize, Point centre);
// How far a node of the mode lies from the centre state, in the measure that mode draws by.
double NodeDistance(int nKind, const _PIC_NODE_& node, const double state[5]);

class CVisualDlg : public CAlgorithmDialog {
 public:
  static constexpr unsigned int kPanelID = 9991, kAmountID = 9996;
  enum : unsigned int { ITEM_EXPOSURE = 1, ITEM_COLOR = 2, ITEM_PICTURE = 3, ITEM_ZOOM_IN = 4, ITEM_ZOOM_OUT = 5,
                        ITEM_RESET = 6 };
  enum : int { ANIMATION_NONE = 0, ANIMATION_MOVE = 101, ANIMATION_SHRINK = 201, ANIMATION_EXPAND = 202 };
  enum : int { HOVER_NONE = -1, HOVER_DRAG = -2 };
  // Each cache keeps at most this many nodes; the colour lattice could otherwise grow to
  // 15 x 15 x 15 pictures.
  static constexpr size_t kCacheLimit = 512;
  // Frames of the mode pictures, then the picture view's tool icons.
  static constexpr int kModeFrame = 120, kToolFrame = 28, kZoomInIcon = 2, kZoomOutIcon = 3;

  using NODES = std::vector<std::unique_ptr<_PIC_NODE_>>;

  CVisualDlg();
  ~CVisualDlg() override;

  bool OnInitDialog() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnTrackZoom(Point pt, double magnification) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The centre's steps on the full-size image, recorded; "unexpect" when that cannot be made.
  void OnOK() override;

  // The grid, its pitch and the opening crop; false when the small image cannot be made.
  bool DecideSize();
  // The small image of the crop at the slider's strength, with both caches emptied; false,
  // changing nothing, without memory.
  bool PrepareSmallBitmap();
  void SetMode(int nMode);
  void ZoomIn();
  void ZoomOut();
  // Back to the unchanged image at once.
  void Reset();
  void ClearCache();
  // Render thread, under the sprite lock.
  void DrawBriConMode();
  void DrawColorMode();
  _PIC_NODE_* FindInCache(int nKind, int nKey1, int nKey2, int nKey3);
  // The variant of the small image with these steps; none without memory.
  std::unique_ptr<_PIC_NODE_> PrepareNode(int nKind, int x, int y, int a, int b, int c);
  // Into the mode's cache, first dropping the nodes farthest from the centre while it is full.
  void AddToCache(int nKind, std::unique_ptr<_PIC_NODE_> pNode);
  void ProcessMoveAnimation();
  void ProcessShrinkAnimation();
  void ProcessExpandAnimation();
  void OnClickSample(int nIndex);

  // The document's current image, or null.
  CTarnholtImage16* CurImage() const;
  Size ImageSize() const;

  int m_nCellSize = 0;
  Rect m_rectGrid;
  CTarnholtImage16 m_imgSmall;
  CTarnholtImageList m_listIcons;
  NODES m_cacheExposure;
  NODES m_cacheColor;
  Rect m_rectCrop;
  wxCriticalSection m_csGrid;
  CSliderSprite m_sliderAmount;
  CSStaticText m_textAmount;
  double m_dState[5] = {};
  double m_dTarget[5] = {};
  std::vector<_CLICK_MAP_> m_clickMap;
  int m_nHover = HOVER_NONE;
  bool m_bDragging = false;
  Point m_ptDown;
  Rect m_rectCropDown;
  std::atomic<bool> m_bGridDirty{false};
  std::atomic<int> m_nAnimation{ANIMATION_NONE};
  double m_dSpread = 1.0;
  double m_dColorScale = 1.0;
  CPanelSprite m_panel;
  std::atomic<int> m_nMode{0};
  // The strength the small image and the caches were made at, read by the drawing.
  int m_nStrength = 50;

 private:
  // Draws one frame's variants of a mode, filling its cache and the click map.
  void DrawCells(int nKind, const std::vector<VISUAL_CELL>& cells);
  // The grid's centre point.
  Point GridCentre() const;
  bool InGrid(Point pt) const { return m_rectGrid.Contains(pt); }
  // The first click-map entry holding pt, or HOVER_NONE.
  int ClickAt(Point pt);
};
