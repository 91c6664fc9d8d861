#pragma once
// The move tool: shifts the selection outline, the floating layer or the selected pixels of
// the floating layer. Which of them is fixed when the tool is entered; selected pixels are cut
// into a layer of their own ("Temp", directly above their layer) until the tool is left.
#include <wx/sharedptr.h>

#include "Channel.h"
#include "Tool.h"

class CBVDoc;

class CMoveTool : public CTool {
 public:
  static constexpr int kNothing = 0, kOutline = 1, kLayer = 2, kCut = 3;

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent&) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent&) override;
  bool OnMouseMove(MouseEvent&, bool bLButton, Point ptPrev, Point pt) override;
  // The arrow keys pressed down; every other key goes on to the view.
  bool OnChar(unsigned short nCode, bool bKeyDown, KeyEvent&) override;
  void OnLossCapture() override { m_bDragging = false; }
  // Refuses ("toolMoveNothing") when there is nothing to move.
  bool OnEnterTool() override;
  // Puts cut pixels back into their layer and records a moved layer or cut as one step.
  void OnLeaveTool() override;
  // A moved layer or cut back where it was on entering; the cut stays cut.
  bool DropUnfinishedWork() override;

  // Decides the mode from the document; a selection over visible pixels of the floating
  // current layer is cut on the way (mode 3).
  int GetMovingMode();
  // The selected part of the current layer into "Temp"; false, layer unchanged, on failure.
  bool PrepareCut();
  // Pointer positions in image pixels, one per mode.
  void MoveMaskTo(Point pt);
  void MoveLayerTo(Point pt);
  void MoveCutTo(Point pt);
  // pDst (the size of pOrg) becomes pOrg shifted by offset; what falls off is dropped.
  static void MoveMask(CChannel8* pOrg, CChannel8* pDst, Point offset);
  // A fixed step, as one drag.
  void Move(int dx, int dy);

  CBVDoc* m_pDoc = nullptr;
  int m_nMovingMode = kNothing;
  CChannel8* m_pSelection = nullptr;    // the document's, modes 1 and 3
  wxSharedPtr<CBVLayer> m_pMovedLayer;  // mode 2 the current layer, mode 3 "Temp"
  Point m_ptSelOffset;                  // of the selection from where it was on entering
  Point m_ptAnchor;                     // image point where the drag began
  CChannel8 m_SelCopy;                  // the selection as it was on entering
  Point m_ptStartOffset;                // at the drag start: selection (1, 3) or layer (2) offset
  Point m_ptLayerStartOffset;           // mode 3: "Temp"'s offset at the drag start
  Point m_ptEnterOffset;                // mode 2: the layer's offset on entering
  bool m_bDragging = false;

 private:
  // The canvas box of the selected pixels of the current layer that are not transparent;
  // with bFirstOnly the scan stops at the first one (a one-pixel box). Empty when none.
  Rect SelectedVisibleBox(bool bFirstOnly) const;
  // The drag's start positions, before a pointer drag or a fixed step.
  void TakeStartOffsets();
  void MoveTo(Point pt);
  // The document selection rebuilt from the copy at the current offset.
  void RebuildSelection();
  // The moved layer's offset, written under its lock.
  void SetMovedLayerOffset(Point offset);
  // The layer or the cut is somewhere else than on entering.
  bool Moved() const;
  // Leaving an unmoved cut: "Temp"'s alpha goes back into the layer below at the same
  // pixels (both halves kept the pixel's colour) and "Temp" goes.
  void PutBackCut(int index);
  // Leaving a moved cut: "Temp" merges down. When the cut took every visible pixel the merge
  // drops the emptied layer, and "Temp" takes over its name, settings and id. False, nothing
  // changed, when memory runs out.
  bool MergeCut(int index);
};
