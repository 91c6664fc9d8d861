#pragma once
// The warp tool: pushes the picture about with a soft brush, like a finger in wet paint. A drag
// adds offsets to a grid of nodes laid over the picture, and after every pointer segment the
// mesh transform renders the picture as it was when the drag began with the grid so far, on
// the algorithm thread: one run in flight, later requests collapsed into one pending run. The
// base layer is warped directly, a floating layer through a canvas-sized copy, so that its
// content may leave its old bounds. The panel undoes or redoes the last drag and resets to the
// last recorded step; leaving records one whole-layer step.
//
// User-interface thread, except OnRender (render thread, under the view's sprite lock). A run
// reads m_LastImage and its own copy of the grid and writes m_Result; the user-interface thread
// touches none of them while a run is in flight, and moves m_Result into the layer once the
// run is over.
#include <atomic>
#include <memory>

#include <wx/sharedptr.h>

#include "BVLayer.h"
#include "ToolBrushOutline.h"
#include "ImageList.h"
#include "MeshTransform.h"
#include "PaintBrush.h"
#include "PanelSprite.h"
#include "TarnholtImage.h"
#include "Tool.h"

class CBVDoc;

class CShapeChangeTool : public CTool {
 public:
  static constexpr unsigned int kBrushItem = 30001, kUndoItem = 30002, kResetItem = 30003;
  // Not on the panel: posted to the view after a reset, so that the source is taken again.
  static constexpr unsigned int kResetDoneItem = 30004;
  static constexpr int kPanelWidth = 250, kIconSize = 30, kFrameWidth = 24;
  static constexpr int kCrossCursor = 19, kArrowCursor = 26;
  static constexpr int kRequestID = 1;
  // The outline's strength in 256ths: a quarter while hovering, an eighth while dragging.
  static constexpr int kHoverOutline = 64, kDragOutline = 32;

  // The mesh transform that keeps, for the user-interface thread, how its last run ended.
  class CWarpTransform : public CMeshTransform {
   public:
    enum : int { kIdle, kQueued, kSucceeded, kFailed };
    bool DoAlgorithm() override;
    // Written last by the run, so that a thread that reads kSucceeded sees its result.
    std::atomic<int> m_nState{kIdle};
  };

  CShapeChangeTool() = default;

  void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) override;
  // Either button starts a drag from the picture as it is now.
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  // Drags go on off the canvas; a move with the button up ends a drag released elsewhere.
  bool OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) override;
  // +, =, A and a grow the brush; -, Z and z shrink it; every key is left to the view as well.
  bool OnChar(unsigned short nCode, bool bKeyDown, KeyEvent& event) override;
  void OnLossCapture() override;
  // A brush for the canvas, the source taken, an empty grid.
  bool OnEnterTool() override;
  // Lets the runs end and takes their result, then records "hisShape" when anything changed.
  void OnLeaveTool() override;
  // The warped layer back as the current step has it, as the reset item does.
  bool DropUnfinishedWork() override;
  // With the panel of the brush, undo/redo and reset buttons ("undoreset.png").
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  // Run ends (SPM_ALGORITHM_PROGRESS from ALGORITHM_END_OFFSET up) and the panel's items.
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The brush on entering: the larger of the canvas's shorter side / 3 and longer side / 10.
  static int BrushSizeFor(Size canvas);
  // The node distance for a brush: a quarter of its size, at least 4.
  static int GridStepFor(int nBrushSize);
  // Nodes across and down for an image, the last at or beyond its far edge.
  static Size GridSizeFor(Size image, int nStep);
  // The most the brush dialog and the keys offer on this canvas: the larger of the shorter
  // side / 2 and the longer side / 5.
  int GetMaxBrushSize() const;

  // m_pWarpImage: a canvas-sized copy of the current layer when it floats, else the base
  // layer's image.
  void UpdateSrcImage();
  // A new, empty grid for the brush and the warped image; the tool deselects itself when
  // there is no memory for it.
  void OnBrushChanged();
  void OnSetBrush();
  // Exchanges the warped image with the one before the last drag: undo, and redo again.
  void RestoreLast();
  // The layer back as the current step has it; the source is taken again once the view has it.
  void Reset();
  // Renders the grid so far: a run on the algorithm thread, or, while one is in flight, the
  // pending flag.
  void Preview();
  // Pushes the nodes under the brush along the segment a-b (tool points), then Preview.
  void MoveSegment(Point a, Point b);
  // Moves the nodes under the brush centred on image pixel (x, y) against (dx, dy), weighted
  // by half the brush mask.
  void AddOffsetToPoint(int x, int y, double dx, double dy);
  // One step up (nStep > 0) or down (nStep < 0) the size ladder; the grid stays.
  void ShortCutChangeBrush(int nStep, int, int);

  CPanelSprite m_Panel;
  CPaintBrush m_Brush;
  CTarnholtImageList m_ImageList;  // "undoreset.png": undo/redo, reset
  std::unique_ptr<GRID_POINT[]> m_pGrid;  // m_nGridCols x m_nGridRows, row by row
  int m_nGridCols = 0;
  int m_nGridRows = 0;
  int m_nGridStep = 0;
  CTarnholtImage16 m_MappedImage;  // the floating layer on the canvas
  CTarnholtImage16* m_pWarpImage = nullptr;  // m_MappedImage or the base layer's image
  wxSharedPtr<CBVLayer> m_pWarpLayer;         // the layer m_pWarpImage stands for
  CTarnholtImage16 m_LastImage;  // the warped image as the last drag began; every run's source
  CTarnholtImage16 m_Result;     // the run's destination, kept for the next
  bool m_bDragging = false;      // view's sprite lock
  Point m_ptCursor{-1, -1};      // tool point of the pointer; (-1, -1) off the canvas. View's sprite lock
  CToolBrushOutline m_Outline;
  CWarpTransform m_Transform;
  bool m_bRunning = false;  // a run was started and its result not taken yet
  bool m_bPending = false;  // the grid changed while a run was in flight
  bool m_bChanged = false;  // a result was taken since entering

 private:
  CBVDoc* Doc() const;
  void SetCursorPoint(Point pt);
  void SetDragging(bool bDragging);
  void ShowBrushIcon();
  // Waits for the algorithm thread, takes the result of a run that is over, and runs a
  // pending grid to its end the same way.
  void FinishRuns();
  // The run is over: its result goes into the layer when it succeeded.
  void EndRun();
  // m_pWarpImage takes over from m_Result or m_LastImage, and the layer follows, under its
  // lock.
  void PutIntoLayer(CTarnholtImage16* pImage);
};
