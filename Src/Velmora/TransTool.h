#pragma once
// The free transform tool: scales, turns, moves and distorts the current floating layer with
// the crop tool's box, whose corners may leave the canvas and whose outside always turns it.
// Every change of the box is previewed into the layer at once, from a copy of the layer taken
// on entering; applying renders it again at full quality and records one layer step.
#include <functional>

#include <wx/sharedptr.h>

#include "BVLayer.h"
#include "CropTool.h"
#include "ShapeTransform.h"

class CBVDoc;

class CTransTool : public CCropTool {
 public:
  // The modes on the panel; exactly one is checked.
  static constexpr unsigned int kKeepRatioItem = 30011, kKeepShapeItem = 30012, kFreeItem = 30013;
  // How the final run is made, with ProgressBox's arguments; empty: ProgressBox itself.
  using FinalRunner = std::function<bool(CAlgorithm*, void*, const wchar_t*, CTarnholtImage16*, const Point*, bool)>;

  CTransTool();

  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  // Only on a floating layer ("toolCannotTrans" otherwise): the box around it, keeping its
  // ratio.
  bool OnEnterTool() override;
  // An adjusted box asks whether to apply it ("confirmtrans"); No, or a preview of an
  // unadjusted box, puts the layer back as it was on entering.
  void OnLeaveTool() override;
  // The layer back as it was, the box back on it.
  bool DropUnfinishedWork() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The transform at full quality, recorded as one layer step ("histrans"); on failure the
  // layer goes back to what it was on entering.
  bool Crop() override;
  void UpdatePreview() override { DoTransform(false); }

  void InitBox();
  // m_imgSource becomes a copy of the layer's image; false when memory runs out.
  bool CopySource(const CTarnholtImage16& image);
  // The parameter record for the box at the view's zoom (bFinal: every pixel); false, record
  // untouched, for a box of no width or height. bounds is where the result lands on the
  // canvas.
  bool FillParam(bool bFinal, Rect* bounds);
  // Renders the layer from the box: a preview on this thread, or finally under the progress
  // box. The layer's image and offset change under its lock.
  bool DoTransform(bool bFinal);
  double GetCtrlDistange(int a, int b) const;
  // Whether the box differs from the layer's rectangle on entering.
  bool IsAdjusted() const;

  CBVDoc* m_pDoc = nullptr;
  wxSharedPtr<CBVLayer> m_pLayer;
  CTarnholtImage16 m_imgSource;  // the layer on entering; every preview's source
  CTarnholtImage16 m_imgPreview;  // the layer's image before the last preview; the next one's block
  Point m_ptStartOffset;
  Rect m_rectStart;  // empty once applied or left
  CShapeTransform m_Transform;
  CShapeTransform::_PARAM_ m_Param;
  FinalRunner m_fnFinalRun;

 private:
  // The layer as it was on entering.
  void RestoreLayer();
  void CheckMode();
};
