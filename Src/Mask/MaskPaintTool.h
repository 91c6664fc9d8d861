#pragma once
// The base of the mask brushes. While the left button is held it turns the pointer's path into
// a stroke weight plane (one byte per document pixel, 0 untouched, 255 fully covered) from the
// brush's size, softness and opacity, and after every change lets the subclass apply the plane
// to the document (OnUpdateImage). It shows a faint brush outline under the pointer, offers the
// brush dialog in its option panel, steps the size with + and -, keeps each tool's brush in the
// settings and records every stroke in the mask history.
//
// User-interface thread, except OnRender (render thread). What OnRender reads (the brush's
// mask, the preview, the pointer, the painting flag) is changed under the view's sprite lock.
#include "BrushStroke.h"
#include "Channel.h"
#include "MaskTool.h"
#include "PaintBrush.h"
#include "PanelSprite.h"
#include "TarnholtImage.h"

class CMaskPaintTool : public CMaskTool {
 public:
  static constexpr unsigned int kBrushItem = 30001;
  // The brush of a tool without a setting name, and the first brush of one.
  static constexpr int kDefaultSize = 6, kDefaultOpacity = 100, kDefaultSoftness = 40;
  // Up to this brush side a stroke is drawn as a smooth line, above it by stamping.
  static constexpr int kMaxSmoothSide = BRUSH_PROFILE_SIZE - 1;

  void OnRender(CTarnholtImage8* pCanvas, unsigned int nFlags) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  // + and = grow the brush, - shrinks it; every key is left to others as well.
  bool OnChar(unsigned short nKey) override;
  // Loads the brush and makes the stroke plane; false when the plane cannot be made.
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // With the option panel and its brush item.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  void OnLeaveTool() override;
  void OnLossCapture() override;
  // Applies m_StrokeMask to the document.
  virtual void OnUpdateImage() = 0;
  virtual void OnPaintEnd();
  virtual void OnSetCursor();

  // The larger of the working image's shorter side / 8 and longer side / 20.
  int GetMaxBrushSize() const;
  void OnSetBrush();
  // One step up (nStep > 0) or down (nStep < 0) the size ladder; the last two are not used.
  void ShortCutChangeBrush(int nStep, int, int);
  void StartPaint();
  // Adds the segment between two document points to the stroke plane, weights only growing,
  // then OnUpdateImage.
  void UpdateMask(Point ptFrom, Point ptTo, bool bSmooth);
  void EndPaint();
  // Rebuilds the brush's mask from its numbers aside and puts it in under the view's sprite lock,
  // which the render step reads it under to rebuild the preview.
  void UpdateBrush();
  // The brush as white with the mask as alpha, at the view's zoom.
  void UpdateBrushPreview(bool bInRender);

  CPanelSprite m_OptionPanel;
  CPaintBrush m_Brush;
  wchar_t m_szSettingName[32] = {};  // "PaintSettings" keys; empty keeps the brush unsaved
  CTarnholtImage8 m_BrushPreview;    // view's sprite lock
  double m_dPreviewRatio = -1.0;     // view's sprite lock
  Point m_ptCursor;                  // display area; (-1, -1) after a lost capture; view's sprite lock
  bool m_bPainting = false;          // view's sprite lock
  CChannel8 m_StrokeMask;            // the working image's size
  CTarnholtImage16 m_Snapshot;       // the working image as the stroke began, when m_bSnapshot
  Rect m_rcStroke;                   // document pixels the stroke has changed so far
  Rect m_rcSegment;                  // those the last segment may have changed, inside the stroke's
  // The dabs read the working image as the stroke began; a tool that writes only the channels
  // spares the copy of the whole picture at every press.
  bool m_bSnapshot = true;
  bool m_bRecordHistory = true;
  bool m_bShowBrushPreview = true;
  bool m_bSizeOnlyBrush = false;

 protected:
  // The brush's icon on the option panel's item.
  void ShowBrushIcon();

 private:
  void SetPainting(bool bPainting);
  void SetCursorPoint(Point pt);
  void SmoothLine(Point ptFrom, Point ptTo);
  void Stamp(Point ptFrom, Point ptTo);
};

// Runs fn(weight, snapshot pixel, source pixel, image pixel) for each pixel of box, clipped to
// image, that the stroke's coverage weighs above 0 (weight 1 to 255): the loop of every brush's
// dab. The coverage, the snapshot and the source are image's size.
template <typename Fn>
void ForEachCoveredPixel(const CChannel8& coverage, const CTarnholtImage16& snapshot, const CTarnholtImage16& source,
                         Rect box, CTarnholtImage16* image, Fn&& fn) {
  box.Intersect(Rect(0, 0, int(image->m_nWidth), int(image->m_nHeight)));
  for (int y = box.y; y < box.GetBottom(); ++y) {
    const uint8_t* cover = coverage.GetBuffer(uint32_t(box.x), uint32_t(y));
    const CPixel16* t = snapshot.GetBuffer(uint32_t(box.x), uint32_t(y));
    const CPixel16* s = source.GetBuffer(uint32_t(box.x), uint32_t(y));
    CPixel16* w = image->GetBuffer(uint32_t(box.x), uint32_t(y));
    for (int i = 0; i < box.width; ++i)
      if (cover[i] != 0) fn(int(cover[i]), t[i], s[i], w[i]);
  }
}
