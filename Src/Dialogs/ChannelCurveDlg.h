#pragma once
// The base of the curve dialogs: a curve widget that edits one channel's curve at a time while
// an array keeps every channel's curve and a slot of points per channel, a channel button whose
// pop-up menu chooses the channel, a Reset button, and a colour picker item whose pick shows as
// a swatch on the item and as a marker under the curve area, with a leader up to the item's
// panel. Each dialog gives its widget and that panel, its channels and their names, what Reset
// and a change of channel do, and where the marker stands.
//
// Threads: the render thread draws the marker under the dialog's lock, and the widget with the
// other channels' curves under the widget's lock; the user-interface thread changes the picked
// colour, the widget's points, channel and curves under the same locks. Every preview reads a
// copy of the curves taken when it starts.
#include <cstdint>
#include <memory>
#include <vector>

#include "CurveBox.h"
#include "FilterDialog.h"

class CChannelCurveDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kResetID = 1122, kCurveBoxID = 9990, kPanelID = 9991;
  // The channel menu; its commands are kMenuID + channel.
  static constexpr unsigned int kMenuID = 200;
  static constexpr unsigned int kItemPicker = 3005;
  static constexpr int kPickerIcon = 4, kIconWidth = 24;
  static constexpr int kPickRadius = 5;
  // A preview reads three curves at the most: the colour curves, or hue, saturation and lightness.
  static constexpr int kRunCurves = 3;

  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // After an Apply: Reset.
  void ResetParameters() override;

  // Every curve and its points back to the dialog's start. Starts no preview.
  virtual void Reset() = 0;
  // Makes the channel the edited one; with bSave the widget's points first go back into the
  // slot of the channel that was current. Starts no preview.
  virtual void SetChannel(int nChannel, bool bSave) = 0;
  // The channel button's text and the picker's swatch.
  virtual void UpdateInterface();
  void OnChannelChange();
  // The channel's string-table key; null for a channel the dialog does not have.
  virtual const wchar_t* ChannelKey(int nChannel) const = 0;

  CTarnholtImageList m_listIcons;
  CSMenu m_menuChannel;
  CSButton* m_channel = nullptr;
  CPixel16 m_clrPicked{0, 0, 0, 65535};  // under the dialog's lock
  // Channel nFirst + c at c * 65536; read by the widget's drawing under its lock.
  std::unique_ptr<uint16_t[]> m_pCurves;
  // The curves the running preview reads, copied as it starts.
  std::unique_ptr<uint16_t[]> m_pRunCurves;
  // Slot c (channel nFirst + c) holds points c * nSlotPoints on.
  std::vector<CCurveBox::_CTRL_POINT_> m_rgChannelPoints;

 protected:
  // Channels nFirst to nFirst + nCount - 1, each with a slot of nSlotPoints points; the layout's
  // channel button.
  struct CHANNELS {
    int nFirst, nCount, nSlotPoints;
    unsigned int nButtonID;
  };
  // An item of the panel: its id, its left edge in the panel, its panel item type, its tip's
  // key (null: none) and its icon's frame in the tool strip.
  struct PANEL_ITEM {
    unsigned int id;
    int x;
    uint8_t type;
    const wchar_t* tip;
    int icon;
  };
  // Where the marker of the picked colour stands: centred on hx with its top at y0, its leader
  // ending at xp above the panel.
  struct MARKER_PLACE {
    int hx, y0, xp;
  };

  // box and panel are the dialog's own members; the base reaches them only once they are made.
  CChannelCurveDlg(CCurveBox& box, CPanelSprite& panel, CHANNELS channels);

  // The widget at rcBox, the panel at rcPanel with its items, the channel menu and button, and
  // the curves (contents left to Reset); false when any of them cannot be made.
  bool CreateChildren(const Rect& rcBox, const Rect& rcPanel, const std::vector<PANEL_ITEM>& items);
  // Under the widget's lock, which the caller holds: with bSave the widget's points into the
  // slot of its current channel, then nChannel current with its slot's points.
  void SwitchChannelPoints(int nChannel, bool bSave);
  // The curve the widget shows becomes the current channel's curve.
  void TakeWidgetCurve();
  // A click on an item of any panel of the dialog; here the picker item's, which turns picking
  // on or off.
  virtual void OnPanelItemClicked(const CMessageSprite* pPanel, unsigned int nItem);
  // Render thread, under the dialog's lock.
  virtual MARKER_PLACE PickedMarkerPlace(CPixel16 picked) = 0;

 private:
  void OnPickedPoint(Point pt);

  CCurveBox& m_box;
  CPanelSprite& m_panel;
  const CHANNELS m_channels;
};
