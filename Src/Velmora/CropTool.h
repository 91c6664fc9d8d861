#pragma once
// The crop tool: a box drawn over the picture, resized by eight handles, moved, turned about
// its centre and optionally held at an aspect ratio, with the outside veiled and guides at the
// thirds and the golden section; applying it crops the whole document, by a rectangle or, when
// the box is turned, by its four corners. The free transform tool reuses the box with other
// settings and with corners that move alone.
//
// Box corners are image points ranging over 0 .. W and 0 .. H of the canvas, the right and
// bottom edges exclusive: a box over the whole picture crops nothing, and one reaching W keeps
// the last column.
#include "ImageList.h"
#include "PanelSprite.h"
#include "Tool.h"

// Whether the segment (x1, y1)-(x2, y2) crosses the row y at or left of x: the crossing test
// of an even-odd inside test, in integer arithmetic. Horizontal edges never cross.
bool PtCrossLine(int x, int y, int x1, int y1, int x2, int y2);
// The scalar product of a and b, from the three lengths of their triangle.
double DotMul(Point a, Point b);
// The foot of p on the line through a and b, rounded; a itself when a and b coincide.
Point ShadowPointOnLine(Point p, Point a, Point b);
// The direction from c to p in radians, growing clockwise on screen (y points down): 0 to
// the right, pi to the left; 0 when p is c.
double GetAngleByPoint(Point p, Point c);

class CCropTool : public CTool {
 public:
  // Pointer states: over control point 0 to 7, or one of these.
  static constexpr int kStateNone = -1, kStateMove = 8, kStateOK = 9, kStateRotate = 10, kStateNewBox = 100;
  // Control points: the corners, then the middles of the top, right, bottom and left edges.
  enum { TL = 0, TR = 1, BL = 2, BR = 3, TOP = 4, RIGHT = 5, BOTTOM = 6, LEFT = 7 };
  // Frames of m_ImageList.
  static constexpr int kLockedFrame = 0, kUnlockedFrame = 1, kOkFrame = 2;
  static constexpr unsigned int kRatioItem = kFirstPanelItem;
  // Cursor ids of the states (ToolSetCursor).
  static constexpr int kCursorMove = 4, kCursorOK = 9, kCursorNewBox = 10, kCursorRotate = 11;
  // The half-size of the window a drag move searches round its best valid position.
  static constexpr int kSearchWindow = 16;

  // The box in its own, unturned frame.
  struct BOX {
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  struct FREE_POINT {
    double x = 0, y = 0;
  };

  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  bool OnEnterTool() override;
  // With a box, asks whether to apply it ("Cropwarning"); the box goes either way.
  void OnLeaveTool() override;
  bool DropUnfinishedWork() override;
  void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) override;
  // The arrows move the box; every key counts as handled.
  bool OnChar(unsigned short nCode, bool bKeyDown, KeyEvent& event) override;
  void OnLossCapture() override;
  // The panel's button runs the ratio dialog.
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Crops the document to the box, recorded as one whole-document step ("hisCrop"). A crop
  // that fails leaves the document exactly as it was and records nothing.
  virtual bool Crop();
  // After every change of the box; the free transform draws its preview here.
  virtual void UpdatePreview() {}

  // The box from the anchor p1 to the moving point p2 in the box's frame, fitted to the ratio
  // when it is locked or Shift is held (bEdge: an edge handle, which fits the other way), or
  // with bStored the stored box turned to dAngle2 about the fixed centre. With the limit on, a
  // new box is clamped to the canvas and any other change that would put a corner outside it
  // is refused: false, nothing changed.
  bool UpdateCropRect(Point p1, Point p2, bool bStored, double dAngle1, double dAngle2, bool bEdge);
  // The corners moving alone: with both angles up to 9999 the free corners turned to
  // dAngleNew; above, the free corners taken from the control points, refused (false) when a
  // corner comes within a tenth of a diagonal of the other diagonal or crosses it.
  bool FreeUpdateRect(double dAnglePress, double dAngleNew);
  // The drag of the current pointer state to p; false when the box refused it.
  bool AdjustPoint(Point p, MouseEvent& event);
  // One drag move: from the last valid point toward p, the box ends at the valid position
  // nearest p, so that a handle stops at the canvas edge instead of jumping back.
  void ConstrainedDrag(Point ptPrev, Point p, MouseEvent& event);
  // The pointer state and cursor at image point p.
  void ChenageMouseOver(Point p);
  bool PtInCrop(Point p) const;
  // Image point to the box's frame about the centre, and back (rounded).
  void RotateBack(Point p, double& x, double& y, double dAngle) const;
  Point RotateForward(double x, double y, double dAngle) const;
  // With the limit on, p clamped to 0 .. W, 0 .. H.
  Point RegularPoint(Point p) const;
  Point GetCtrlPointOnScreen(int i) const;
  // The golden-section marks of a large box, and one mark at a screen point.
  void DrawGoldPoint(CTarnholtImage8* pCanvas);
  void DrawGoldPoint(Point pt, CTarnholtImage8* pCanvas);
  // The keyboard move by dx, dy screen pixels (at least one image pixel).
  void MoveBox(int dx, int dy);
  // Veils every canvas pixel whose image point lies outside the box.
  void DrawVeil(CTarnholtImage8* pCanvas) const;

  // The fields below are read by OnRender on the render thread: they change under the view's
  // sprite lock.
  CPanelSprite m_Panel;
  CTarnholtImageList m_ImageList;
  bool m_bLimit = true;         // corners stay on the canvas
  bool m_bAlwaysRotate = false; // the outside turns the box whatever the layer count
  bool m_bVeil = true;
  bool m_bGuides = true;
  bool m_bHaveBox = false;
  Point m_rgCtrlPt[8];          // image points
  FREE_POINT m_rgFreePt[4];     // the corners in the box's frame, free-corner mode
  Point m_ptPress;              // image point of the press
  Point m_ptCenter;             // the centre of rotation
  Point m_ptPressTL, m_ptPressBR;
  Point m_rgPressCorner[4];
  double m_dAngle = 0;          // radians, clockwise on screen
  double m_dPressAngle = 0;
  BOX m_Box;
  double m_dRatio = 1;          // width / height kept by the lock or Shift
  unsigned int m_nRatioW = 1, m_nRatioH = 1;
  bool m_bLock = false;
  bool m_bShift = false;
  bool m_bFreeCorner = false;
  int m_nState = kStateNone;
  bool m_bDragging = false;
  Rect m_rectOK;                // screen; written by OnRender
  int m_nLastState = kStateNone;
  Point m_ptLastValid;

 protected:
  // The OK button's place for a box centred at c (screen) on a canvas canvasWidth wide: on
  // the centre of a large box, else beside it on the side with more room.
  static Rect OkButtonRect(Point c, bool bLarge, int canvasWidth);
  // Crop(), then the box goes and, through the tool page, the tool.
  void ApplyAndLeave();

 private:
  // The ratio dialog on the lock and ratio; true, with them taken back, when it ended with OK.
  bool RunRatioDialog();
  // The panel button shows whether the ratio is locked.
  void SetLockIcon();
  // Sets the control points from the four corners.
  void SetCorners(const Point corners[4], bool bMiddles);
};
