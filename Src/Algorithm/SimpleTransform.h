#pragma once
// Exact, resampling-free geometry (turns by 90 degrees, mirrors, crops) on images, masks and
// whole documents, and the perspective crop. Plain calls on the calling thread (a picture's
// turn shares its rows out to the helper pool when there is one), no locks: a caller sharing
// the document with another thread holds CBVDoc::m_csDoc around them. A document call that
// returns false may leave the document partly changed; callers restore the copy they took
// before.
//
// Crop rectangles are in the inclusive-corner form of CropRectFromCorners (Rect.h): the kept
// area is (width + 1) x (height + 1). A rectangle reaching outside is a caller's fault: it
// asserts and returns false with nothing changed.
#include "BVDoc.h"
#include "Channel.h"
#include "Pixel.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CSimpleTransform {
 public:
  // Four corners: top-left, top-right, bottom-left, bottom-right (not clockwise).
  struct _FREE_CROP_ {
    Point m_pt[4];
  };

  bool RotateRight(CTarnholtImage16* image);
  bool RotateRight(CChannel8* mask);
  bool RotateLeft(CTarnholtImage16* image);
  bool RotateLeft(CChannel8* mask);
  bool FlipHorizon(CTarnholtImage16* image);
  bool FlipHorizon(CChannel8* mask);
  bool FlipVertical(CTarnholtImage16* image);
  bool FlipVertical(CChannel8* mask);
  bool Crop(CTarnholtImage16* image, Rect crop);
  bool Crop(CChannel8* mask, Rect crop);

  // Every layer with its offset, the selection, the saved selections and the canvas. The
  // changed flag is left to the caller.
  bool RotateRight(CBVDoc* doc);
  bool RotateLeft(CBVDoc* doc);
  bool FlipHorizon(CBVDoc* doc);
  bool FlipVertical(CBVDoc* doc);
  // Keeps every layer and saved selection that overlaps the kept area, cut to the overlap;
  // the current layer stays the same layer, else the nearest kept one below, else 0.
  bool Crop(CBVDoc* doc, Rect crop);
  // The old canvas lands at offset in a canvas of sizeNew: the base layer becomes the old one
  // placed there on fill (or a copy of image when given), everything else moves by offset.
  bool CavasSize(CBVDoc* doc, Size sizeNew, Point offset, CPixel16 fill, CTarnholtImage16* image);
  // The base layer becomes a copy of image, centred on the old canvas.
  bool ChangeBaseLayer(CBVDoc* doc, CTarnholtImage16* image);

  // The perspective crop of a one-layer document to the quadrilateral of four corners (in
  // the order of _FREE_CROP_). Drops the selection and the saved selections; false with the
  // document untouched when the output would be 4 pixels or less across.
  bool FreeCrop(CBVDoc* doc, Point* corners);
  // Resamples image into m_nFCWidth x m_nFCHeight with the fits already computed.
  bool FreeCrop(CTarnholtImage16* image);
  void FCCaculateParam(Point* corners);
  void FCCaculateSize(Point* corners);
  // (u, v) on the unit square in, canvas (x, y) out.
  void CaculateTrans(double& u, double& v) const;

  _FREE_CROP_ m_FreeCrop;
  // Four affine fits x = Xu u + Xv v + X0, y = Yu u + Yv v + Y0, each exact on three corners:
  // index 0 on corners 0, 1, 2; 1 on 0, 1, 3; 2 on 0, 2, 3; 3 on 1, 2, 3.
  double m_rgdXu[4] = {}, m_rgdXv[4] = {}, m_rgdX0[4] = {};
  double m_rgdYu[4] = {}, m_rgdYv[4] = {}, m_rgdY0[4] = {};
  int32_t m_nFCWidth = 0;
  int32_t m_nFCHeight = 0;
};

// The fit through the three corners the digits name; returns its misfit at the fourth.
double CaculatePerspective012(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0);
double CaculatePerspective013(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0);
double CaculatePerspective023(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0);
double CaculatePerspective123(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0);
// Bilinear blend of c[0] (u 0, v 0), c[1] (1, 0), c[2] (0, 1) and c[3] (1, 1).
double ComputeParamInside(const double* c, double u, double v);
