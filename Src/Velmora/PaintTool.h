#pragma once
// The base of the brush tools of the edit page (paint brush and eraser, clone stamp, repair, red
// eye). It owns the brush, the options panel with its brush button, the brush settings of each
// tool, the outline under the pointer and the stroke: while the left button is held it raises a
// canvas-sized coverage plane one pointer segment at a time, and after every raise the concrete
// tool recomputes the painted layer from the stroke's snapshot (OnUpdateImage); at the stroke's
// end it records the step (OnPaintEnd). The base never changes pixels itself.
//
// User-interface thread, except OnRender (render thread, under the view's sprite lock). What
// OnRender reads (the outline, the pointer, the painting flag) changes under that lock.
#include <algorithm>
#include <functional>

#include <wx/sharedptr.h>

#include "BVDoc.h"
#include "BVLayer.h"
#include "ToolBrushOutline.h"
#include "Channel.h"
#include "PaintBrush.h"
#include "PanelSprite.h"
#include "ProgDlg.h"
#include "TarnholtImage.h"
#include "Tool.h"

class CPaintTool : public CTool {
 public:
  static constexpr unsigned int kBrushItem = 30001;
  static constexpr int kPanelWidth = 250, kIconSize = 35;
  static constexpr int kCrossCursor = 19;
  // The brush of a tool whose settings were never stored.
  static constexpr int kDefaultSize = 8, kDefaultOpacity = 100, kDefaultSoftness = 50;
  // The outline's strength in 256ths of the brush: a quarter while hovering, an eighth while
  // painting, so that it never hides what the stroke does.
  static constexpr int kHoverOutline = 64, kPaintOutline = 32;

  // The brush outline centred on the pointer.
  void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) override;
  // The left button starts a stroke with a dab at the press; every button is taken.
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  // Adds the segment while painting; a move back over the canvas with the button released
  // (it was let go outside) ends the stroke.
  bool OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) override;
  // + and = grow the brush, - shrinks it; every key is left to the view as well.
  bool OnChar(unsigned short nCode, bool bKeyDown, KeyEvent& event) override;
  // Ends the stroke and hides the outline until the pointer comes back.
  void OnLossCapture() override;
  // Refuses an invisible layer ("paintinvisible"); reads the tool's brush settings.
  bool OnEnterTool() override;
  // Ends a stroke in progress, writes the brush settings and folds stamped strokes into one
  // whole-layer step.
  void OnLeaveTool() override;
  // With the options panel and its brush button.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  // The brush button opens the brush dialog.
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // Recomputes m_pSrcImage from m_OrgImage and m_StrokeMask over m_rcUpdate, the same pixels
  // however often it runs, and marks the document changed.
  virtual void OnUpdateImage() = 0;
  // Finishes the stroke, normally recording it as one rectangle step.
  virtual void OnPaintEnd() = 0;
  // Records the painted layer as one whole-layer step, when stamped strokes are folded.
  virtual void OnSaveHistory() {}

  // The larger of the canvas's shorter side / 8 and longer side / 20.
  int GetMaxBrushSize() const;
  // Raises the stroke plane along p1-p2 (canvas pixels): smoothly for masks narrower than
  // BRUSH_PROFILE_SIZE when bSegment, else by stamping; then OnUpdateImage when bUpdate.
  void UpdateMask(Point p1, Point p2, bool bSegment, bool bUpdate);
  // Takes the snapshot and clears the plane; false, no stroke, when the painted layer was
  // removed (the tool is then deselected) or the snapshot cannot be made.
  bool StartPaint();
  void EndPaint();
  void OnSetBrush();
  // One step up (nStep > 0) or down (nStep < 0) the size ladder; the last two are not used.
  void ShortCutChangeBrush(int nStep, int, int);

  CPanelSprite m_Panel;
  CPaintBrush m_Brush;
  // The brush settings' keys in "PaintSettings"; set by the concrete tool, empty keeps the
  // brush unsaved.
  wchar_t m_szSettingName[32] = {};
  CTarnholtImage16* m_pSrcImage = nullptr;  // the painted layer's image, borrowed
  CToolBrushOutline m_Outline;
  // Tool point of the pointer; (-1, -1) after a lost capture. View's sprite lock.
  Point m_ptCursor;
  bool m_bPainting = false;  // view's sprite lock
  int m_nCursor = kCrossCursor;
  CTarnholtImage16 m_OrgImage;  // the painted layer as the stroke began
  CChannel8 m_StrokeMask;       // canvas-sized coverage of the stroke
  Rect m_rcUpdate;              // canvas pixels the last raise changed
  Rect m_rcStroke;              // the smooth segments' boxes of the stroke
  int m_nHistoryIndex = -1;     // the history's current step on entering
  int m_nLayerIndex = -1;       // the current layer on entering
  // A stroke was stamped: on leaving, the tool's strokes become one whole-layer step.
  bool m_bCommitLayer = false;
  // How the filter brushes run their filter under the progress box; empty: RunProgressBox.
  std::function<decltype(RunProgressBox)> m_fnProgressBox;

 protected:
  CBVDoc* Doc() const;
  // The document's layer that holds m_pSrcImage; empty once that layer was removed.
  wxSharedPtr<CBVLayer> PaintedLayer() const;
  // The current layer is a floating one.
  bool OnFloatingLayer() const;
  // The pointer and the painting flag, as OnRender reads them.
  void SetCursorPoint(Point pt);
  void SetPainting(bool bPainting);
  // The brush icon on the brush button.
  void ShowBrushIcon();
  // The stroke as one step of the painted layer's pixels in m_rcStroke, whose kind is the
  // tool's id, labelled with the text of the key; none for an empty rectangle.
  void BackupStroke(const wchar_t* pszLabelKey);
  // The painted layer as one whole-layer step.
  void BackupPaintedLayer(const wchar_t* pszLabelKey);
  // What every OnUpdateImage does: for each pixel of m_rcUpdate (cut to the canvas) that lies on
  // the snapshot and has coverage f > 0, paint(S, T, f, lx, ly) with S the snapshot's pixel, T
  // the painted layer's at layer position (lx, ly). Every pixel the last raise changed lies in
  // m_rcUpdate, and a pixel's result depends only on S and f, so pixels outside it already hold
  // what a visit would write. Under the layer's lock, which the layer list takes to draw its
  // thumbnails; marks the document changed.
  template <class PAINT>
  void UpdatePixels(PAINT paint);

  // ---- What the filter brushes (repair, red eye) share.

  // The marking they paint while the button is held: green at strength f of 255 over the
  // snapshot's pixel S, alpha kept.
  static void TintGreen(const CPixel16& S, CPixel16& T, int f) {
    T.r = uint16_t(S.r * (255 - f) / 255);
    T.g = uint16_t(((255 - f) * S.g + f * 65535) / 255);
    T.b = uint16_t(S.b * (255 - f) / 255);
  }
  // The painted layer takes the snapshot's pixels again, under its lock; marks the document
  // changed. False when the layer went or the copy failed.
  bool RestoreSnapshot();
  // The filter under the progress box, titled with the text of the key, on image, which lies
  // at offset on the canvas (so that the selection confines the result where it lies).
  ProgressOutcome RunFilter(CAlgorithm* pAlgorithm, void* pParam, const wchar_t* pszTitleKey, CTarnholtImage16* pImage,
                 Point offset);

  // The brush numbers came from the settings on entering: only then are they written back, so
  // a refused entering never overwrites what the user stored.
  bool m_bSettingsRead = false;
};

template <class PAINT>
void CPaintTool::UpdatePixels(PAINT paint) {
  const wxSharedPtr<CBVLayer> layer = PaintedLayer();
  if (!layer || !m_OrgImage.m_pBuffer || !m_StrokeMask.m_pBuffer) return;
  Rect area = m_rcUpdate;
  NormalizeRect(area);
  CorrectRect(&area, 0, 0, int(m_StrokeMask.m_nWidth), int(m_StrokeMask.m_nHeight));
  const Point o = layer->m_ptOffset;
  CorrectRect(&area, o.x, o.y, o.x + int(m_OrgImage.m_nWidth), o.y + int(m_OrgImage.m_nHeight));
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    for (int y = area.y; y < area.GetBottom(); ++y) {
      const uint8_t* coverage = m_StrokeMask.GetBuffer(0, uint32_t(y));
      const int ly = y - o.y;
      const CPixel16* org = m_OrgImage.GetBuffer(0, uint32_t(ly));
      CPixel16* row = m_pSrcImage->GetBuffer(0, uint32_t(ly));
      for (int x = area.x; x < area.GetRight(); ++x) {
        const int f = coverage[x];
        if (f == 0) continue;
        const int lx = x - o.x;
        paint(org[lx], row[lx], f, lx, ly);
      }
    }
  }
  Doc()->SetContentChangedFlag();
}
