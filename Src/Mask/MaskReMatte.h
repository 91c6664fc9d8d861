#pragma once
// The re-matte brush of the general tool panel: up to six foreground and six background
// colours are picked from the untouched source (or chosen in the colour dialog), then a stroke
// over a fringe works every covered pixel's alpha out again from how near its source colour
// lies to the picked ones, and the stroke's edge is relaxed when it ends. Mode 0 paints, 1
// picks foreground colours, 2 background colours. User-interface thread, except OnRender (the
// base's).
#include <vector>

#include "ImageList.h"
#include "MaskPaintTool.h"

class CMaskReMatte : public CMaskPaintTool {
 public:
  static constexpr unsigned int kMatteItem = 30011, kForeItem = 30012, kBackItem = 30013, kResetItem = 30002;
  static constexpr unsigned int kFirstForeSwatch = 30030, kFirstBackSwatch = 30050;
  static constexpr int kMaxColors = 6;
  static constexpr int kSwatchSide = 16;

  CMaskReMatte();

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  bool OnKeyStateChanged(KeyEvent& event) override;
  // F, B and M choose the mode (M only with a background colour); then the brush keys.
  bool OnChar(unsigned short nKey) override;
  // False when the stroke plane or the matte-area map cannot be made.
  bool OnEnterTool() override;
  // The view shows the source as it did before the tool was entered.
  void OnLeaveTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  void OnUpdateImage() override;
  void OnPaintEnd() override;
  void OnSetCursor() override;

  // The source's mean colour around an image point joins a list, unless one like it is listed
  // (a message says so) or the list is full.
  void PickColor(Point q, bool bFore);
  // A listed colour lies within distance 4.
  bool IsColorExist(CPixel16 color) const;
  // Both lists emptied, background picking.
  void ResetColor();
  // The swatches; false when an icon cannot be made.
  bool UpdateInterface();
  // Checks, the matte item's state, the brush outline, the source's opacity and the cursor.
  void UpdateStatusCheck();
  void SetMode(int nMode);

  std::vector<CPixel16> m_rgFore;
  std::vector<CPixel16> m_rgBack;
  int m_nMode = 2;
  CChannel8 m_MatteArea;
  CTarnholtImageList m_Icons;  // "masktool.png" frames, then "picker.png" 11 pixels wide
  int m_nViewOpacity = 0;      // the view's source opacity when the tool was entered

 private:
  // A swatch click: a listed colour goes, an empty slot asks the colour dialog.
  void OnSwatch(std::vector<CPixel16>* list, size_t index);
  int m_nPickerFrame = 0;
};

// The alpha a background-only re-matte gives pixel against the background colours: result
// enters with the pixel's working alpha and leaves with the estimate.
bool MattePixel(const CPixel16* pixel, const CPixel16* backColors, int count, CPixel16* result);

// One background-only dab over box: the covered pixels' alpha blended by coverage between the
// estimate and the snapshot's alpha.
void ReMatteDab(const CChannel8& coverage, const CTarnholtImage16& snapshot, const CTarnholtImage16& source,
                const std::vector<CPixel16>& back, Rect box, CTarnholtImage16* image);
