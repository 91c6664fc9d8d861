/*
 * Lets one curve widget edit several channels in turn while the curves of the others wait in an
 * array. An edit in the widget arrives as a message, is copied into its channel's part of the
 * array and starts a preview. A change of channel moves points instead: the widget's go into the
 * old channel's slot and the new slot's come out. A colour picked in the source view ends as a
 * swatch on the panel and a marker drawn over the base's frame. CreateChildren has to succeed
 * first, because the other steps use the widget, button and arrays it sets up.
 */
#include "ChannelCurveDlg.h"

#include <algorithm>
#include <new>

#include "Application.h"
#include "CurveFactory.h"
#include "RenderWindow.h"

namespace {

constexpr int kItemSide = 30;
// The marker icon among the shared control icons, and its side.
constexpr int kMarkerIcon = 12, kMarkerSide = 12;
constexpr CPixel8 kLeaderColour(230, 230, 230, 255);

// The widget's points into a slot of nSlot points, the rest of the slot zero; and back, up to
// the slot's first point of type 0.
void StoreCurvePoints(const std::vector<CCurveBox::_CTRL_POINT_>& points, CCurveBox::_CTRL_POINT_* slot, int nSlot) {
  // Clearing the whole slot first gives the unused tail type 0, which is where LoadCurvePoints
  // stops. Without it, a curve of 3 points stored over one of 5 would come back with two stale
  // points. Points beyond nSlot are dropped.
  std::fill_n(slot, nSlot, CCurveBox::_CTRL_POINT_{});
  std::copy_n(points.begin(), std::min<size_t>(points.size(), size_t(nSlot)), slot);
}

void LoadCurvePoints(const CCurveBox::_CTRL_POINT_* slot, int nSlot, std::vector<CCurveBox::_CTRL_POINT_>& points) {
  points.clear();
  // A completely filled slot has no end mark, so the count bounds the loop as well.
  for (int i = 0; i < nSlot && slot[i].nType != 0; ++i) points.push_back(slot[i]);
}

}  // namespace

// The point table is sized from the parameter because m_channels is declared after it and is not
// yet initialised here. Four channels with 16 points each would give 64 zeroed points.
CChannelCurveDlg::CChannelCurveDlg(CCurveBox& box, CPanelSprite& panel, CHANNELS channels)
    : m_rgChannelPoints(size_t(channels.nCount * channels.nSlotPoints)),
      m_box(box),
      m_panel(panel),
      m_channels(channels) {}

bool CChannelCurveDlg::CreateChildren(const Rect& rcBox, const Rect& rcPanel, const std::vector<PANEL_ITEM>& items) {
  if (!m_box.Create(this, nullptr, kCurveBoxID, rcBox, 2)) return false;
  m_rgpChild.push_back(&m_box);

  int nIcons = 0;
  // The strip must reach the highest frame used: icons 0, 2 and 5 need 6 frames. A shorter strip
  // fails here, before AddItem indexes it.
  for (const PANEL_ITEM& item : items) nIcons = std::max(nIcons, item.icon + 1);
  if (!m_listIcons.Create(g_App.m_ImageRes.GetSkinPath(L"curvetool.png"), kIconWidth) || m_listIcons.Size() < nIcons)
    return false;
  if (!m_panel.Create(this, nullptr, kPanelID, rcPanel, 2)) return false;
  m_panel.SetBackground(0);
  for (const PANEL_ITEM& item : items) {
    if (!m_panel.AddItem(item.id, Rect(item.x, 0, kItemSide, kItemSide), item.type, L"",
                         item.tip ? Str(item.tip) : nullptr, m_listIcons[item.icon]))
      return false;
  }
  m_rgpChild.push_back(&m_panel);

  if (!m_menuChannel.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_channel = dynamic_cast<CSButton*>(GetDlgItem(m_channels.nButtonID));
  if (!m_channel) return false;
  m_channel->SetComboMode();
  m_nSavedViewMode = m_nViewMode;

  // The arrays are allocated without throwing, so lack of memory shows as a null pointer and a
  // false result. Their contents are undefined until Reset fills them. The run copy takes 3 *
  // 65536 entries of 2 bytes, 393216 bytes.
  m_pCurves.reset(new (std::nothrow) uint16_t[size_t(m_channels.nCount) * CURVE_ENTRIES]);
  m_pRunCurves.reset(new (std::nothrow) uint16_t[size_t(kRunCurves) * CURVE_ENTRIES]);
  return m_pCurves && m_pRunCurves;
}

void CChannelCurveDlg::Free(bool bFlag) {
  {
    // The widget draws the other channels' curves from the array.
    CSpriteLock lock(&m_box);
    // The widget's pointers are cleared under the same lock that guards its drawing, and before
    // the array goes, so that a frame drawn later finds null and not freed memory.
    m_box.m_pChannelCurves = nullptr;
    m_box.m_pImage = nullptr;
    m_pCurves.reset();
  }
  m_pRunCurves.reset();
  CFilterDialog::Free(bFlag);
}

void CChannelCurveDlg::ResetParameters() { Reset(); }

void CChannelCurveDlg::SwitchChannelPoints(int nChannel, bool bSave) {
  // Slots are counted from nFirst: with nFirst 1 and 16 points a slot, channel 3 is index 2 and
  // starts at point 32. The outgoing channel is range-checked before it is stored; nChannel is
  // not, so it must be one of the dialog's.
  const int current = m_box.m_nChannel - m_channels.nFirst, next = nChannel - m_channels.nFirst;
  const int nSlot = m_channels.nSlotPoints;
  if (bSave && current >= 0 && current < m_channels.nCount)
    StoreCurvePoints(m_box.m_rgPoints, &m_rgChannelPoints[size_t(current * nSlot)], nSlot);
  m_box.m_nChannel = nChannel;
  LoadCurvePoints(&m_rgChannelPoints[size_t(next * nSlot)], nSlot, m_box.m_rgPoints);
}

void CChannelCurveDlg::TakeWidgetCurve() {
  CSpriteLock lock(&m_box);
  const int c = m_box.m_nChannel - m_channels.nFirst;
  // Copies one whole curve over the channel's part of the array, index c starting at c *
  // CURVE_ENTRIES. A widget channel outside the dialog's range leaves the array untouched.
  if (c >= 0 && c < m_channels.nCount) std::copy_n(m_box.m_rgCurve, CURVE_ENTRIES, m_pCurves.get() + size_t(c) * CURVE_ENTRIES);
}

void CChannelCurveDlg::UpdateInterface() {
  if (const wchar_t* key = ChannelKey(m_box.m_nChannel)) m_channel->SetText(Str(key));
  SetPickedSwatchIcon(&m_panel, kItemPicker, m_listIcons[kPickerIcon], m_clrPicked);
}

void CChannelCurveDlg::OnChannelChange() {
  // The menu is filled anew for each click, so the old items go first; otherwise they would pile
  // up.
  m_menuChannel.Free(false);
  for (int c = m_channels.nFirst; c < m_channels.nFirst + m_channels.nCount; ++c)
    m_menuChannel.AddMenuItem(nullptr, kMenuID + unsigned(c), Str(ChannelKey(c)), nullptr, nullptr, nullptr,
                              wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& button = m_channel->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuChannel, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

void CChannelCurveDlg::OnPanelItemClicked(const CMessageSprite* pPanel, unsigned int nItem) {
  if (pPanel != &m_panel || nItem != kItemPicker) return;
  SetPicking(!m_bPicking);
  m_panel.CheckItem(kItemPicker, m_bPicking);
}

void CChannelCurveDlg::OnPickedPoint(Point pt) {
  SetPicking(false);
  m_panel.CheckItem(kItemPicker, false);
  // The sample is taken before the lock, which then covers just the assignment that the render
  // thread must not see half done.
  const CPixel16 sample = GetSourceSample(pt, kPickRadius);
  {
    CSpriteLock lock(this);
    m_clrPicked = sample;
  }
  UpdateInterface();
  SetRedrawFlag();
}

bool CChannelCurveDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CURVE_CHANGED:
        if (pMes->pSender == &m_box) {
          TakeWidgetCurve();
          Preview();
        }
        break;
      case SPM_PANEL_ITEM_CLICKED: OnPanelItemClicked(pMes->pSender, unsigned(pMes->wParam)); break;
      // A click packs its position into lParam, x in the low 16 bits and y above them: 0x00C80064
      // is x 100, y 200.
      case SPM_PICVIEW_STATUS:
        if (pMes->pSender == &m_viewBefore && pMes->wParam == CSPicView::kStatusClick)
          OnPickedPoint(Point(int(pMes->lParam & 0xFFFF), int(pMes->lParam >> 16)));
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kResetID) {
          Reset();
          Preview();
        } else if (pMes->wParam == m_channels.nButtonID) {
          OnChannelChange();
        }
        break;
      case SPM_MENU_COMMAND:
        // ChannelKey doubles as the range check, returning null for a command that is not a
        // channel's. Command 203 selects channel 3, and the widget's points are saved on the way.
        if (pMes->pSender == &m_menuChannel && ChannelKey(int(pMes->wParam) - int(kMenuID))) {
          SetChannel(int(pMes->wParam - kMenuID), true);
          UpdateInterface();
        }
        break;
      default: break;
    }
  }
  // Handled messages go on to the base too.
  return CFilterDialog::ProcessMessage(pMes);
}

bool CChannelCurveDlg::RenderBaseLayer(unsigned int tick) {
  // The base draws first, since its frame would cover the marker. A picked colour with grey 0,
  // such as the initial black, shows no marker.
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // The redraw flag stands until this step ends, as in the base.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || m_clrPicked.GetGray2() == 0) return bDrawn;
  const MARKER_PLACE at = PickedMarkerPlace(m_clrPicked);
  const int y0 = at.y0, y1 = m_panel.m_rectInParent.y - 1;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (kMarkerIcon < res.m_listIcons.Size() && res.m_listIcons[kMarkerIcon])
    res.BlendImage(&m_BmpBase, res.m_listIcons[kMarkerIcon], at.hx - kMarkerSide / 2, y0, true);
  // The leader bends halfway between the icon's bottom and the panel: with y0 100 and y1 150, the
  // icon ends at 112 and ym is 131. It runs down to ym, across to xp and down again.
  const int ym = (y0 + y1 + kMarkerSide) / 2;
  res.MoveTo(Point(at.hx, y0 + kMarkerSide));
  res.LineTo(&m_BmpBase, Point(at.hx, ym), kLeaderColour, 10, 0, 255);
  res.LineTo(&m_BmpBase, Point(at.xp, ym), kLeaderColour, 10, 0, 255);
  res.LineTo(&m_BmpBase, Point(at.xp, y1), kLeaderColour, 10, 0, 255);
  UpdateRectangle(Rect(), true);
  return bDrawn;
}
