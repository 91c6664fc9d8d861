#pragma once
// The base of the filter dialogs that work on a colour taken from the photo: one eyedropper
// item in a panel over frame 1121 of the layout. A click on the item shows the working copy
// alone under the eyedropper; a click into it takes the mean colour of a small disc there,
// which the item then shows as its swatch, and the dialog previews with it. A second click on
// the item, or the sample, brings back the view mode from before.
#include "FilterDialog.h"

class CColorSampleDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kPickFrameID = 1121, kPickPanelID = 9990;
  static constexpr int kPickerIcon = 4, kIconWidth = 24;

  // The picker's item id, the radius of the sampled disc and the colour before any sample.
  CColorSampleDlg(unsigned int nItemID, int nRadius, CPixel16 clrStart)
      : m_nItemID(nItemID), m_nPickRadius(nRadius), m_clrSample(clrStart) {}

  // The panel over frame 1121 with the item (its type, a square of nSide at the panel's
  // corner) showing the picker icon; false when the layout has no frame, the strip does not
  // load or the panel or its item cannot be made.
  bool SetUpPicker(uint8_t nType, int nSide);
  // The item's swatch of the sampled colour; a black sample leaves the icon as it was.
  void UpdateSwatch();
  // The interface for the dialog's state, the swatch included.
  virtual void UpdateInterface() = 0;
  // The picker's item clicks and the before view's click reports; true for one of them.
  bool OnPickerMessage(const SPRITE_MES& mes);
  void TogglePicking();
  // Picking off, then the mean colour around pt in the working copy, the interface, a
  // redraw and a preview.
  void TakeSample(Point pt);

  const unsigned int m_nItemID;
  const int m_nPickRadius;
  CPanelSprite m_panelPick;
  CTarnholtImageList m_listIcons;
  CPixel16 m_clrSample;  // user-interface thread only: previews copy it into their record
};
