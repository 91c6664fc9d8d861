/*
 * Places and takes back small seed discs in the keep or inside map, and can start a matting run
 * after each click. OnMouseMove reads both maps under the pointer and stores the verdict in
 * m_bCanInject; OnButtonDown relies on that verdict, writes the disc through ForDisc and remembers
 * its centre in m_rgPoints. The automatic apply switch is loaded in OnEnterTool, toggled in
 * ProcessMessage and saved in OnLeaveTool.
 */
#include "InjectTool.h"

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "GlobalData.h"
#include "InOutMaskPage.h"
#include "MaskDoc.h"
#include "MaskView.h"
#include "MattingAccelerator.h"
#include "RenderWindow.h"

namespace {
constexpr const wchar_t* kSection = L"Mask";
constexpr const wchar_t* kAutoApplyKey = L"InOutTrimapAutoApply";
constexpr int kUndecidedCursor = 13, kDecidedCursor = 20;

// Null without a view, or when the view's page is of another kind; callers then skip the page's
// part of the work.
CInOutMaskPage* KeepDropPage(CMaskView* view) { return view ? dynamic_cast<CInOutMaskPage*>(view->m_pPage) : nullptr; }
}  // namespace

CInjectTool::CInjectTool() { m_bShowSourceOnMove = true; }

bool CInjectTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  if (!CMaskTool::Create(nID, pIcon, pName)) return false;
  if (!m_Icons.Create(g_App.m_ImageRes.GetResourcePath(L"checkbox.png"), 20) || m_Icons.Size() < 2) return false;
  // The offset keeps the two inject tools' panels apart: tool 1013 gets panel 31013 and tool 1103
  // gets 31103.
  if (!m_Panel.Create(nullptr, g_pMainWindow, nID + 30000, Rect(0, 0, 600, 40), 5)) return false;
  m_Panel.SetBackground(0);
  m_Panel.SetMinBackgroundLight(g_App.m_Skin.m_Palette[5].GetGray2());
  if (!m_Panel.AddItem(kAutoApplyItem, Rect(0, 2, 260, 36), 1, Str(L"autoapply"), Str(L"autoapplytip"),
                       m_Icons[m_bAutoApply ? 1 : 0])) {
    return false;
  }
  m_pOptionPanel = &m_Panel;
  return true;
}

bool CInjectTool::OnEnterTool() {
  // The default of 1 turns automatic apply on for a user with no stored setting, whatever the
  // member's initial value.
  m_bAutoApply = g_Data.GetProfileInt(kSection, kAutoApplyKey, 1, true) != 0;
  m_rgPoints.clear();
  UpdateButton();
  return CMaskTool::OnEnterTool();
}

void CInjectTool::OnLeaveTool() { g_Data.WriteProfileInt(kSection, kAutoApplyKey, m_bAutoApply ? 1 : 0, true); }

bool CInjectTool::CanApply() const {
  if (!m_pDoc) return false;
  const auto& channels = m_pDoc->m_rgpChannels;
  return channels.size() >= 2 && HasPixels(channels[0].get()) && HasPixels(channels[1].get());
}

void CInjectTool::UpdateButton() {
  m_Panel.SetItemIcon(kAutoApplyItem, m_Icons[m_bAutoApply ? 1 : 0]);
  m_Panel.EnableItem(kAutoApplyItem, CanApply() ? 1 : 0);
}

void CInjectTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam == kAutoApplyItem) {
    // Changes the member only; the stored setting follows in OnLeaveTool.
    m_bAutoApply = !m_bAutoApply;
    UpdateButton();
  }
  CMaskTool::ProcessMessage(pMes);
}

bool CInjectTool::OnMouseMove(MouseEvent&, bool, Point, Point pt) {
  if (!m_pDoc || m_pDoc->m_rgpChannels.size() < 2) return false;
  const auto& channels = m_pDoc->m_rgpChannels;
  if (!channels[0] || !channels[1]) {
    SetCursor(kUndecidedCursor);
    return false;
  }
  const Point p = ScreenToLogic(pt);
  // A map without a buffer counts as undecided, 0 for keep and 255 for inside. A spot with keep
  // 128 and inside 255 can take a seed; with keep 255 or inside 0 it is settled.
  const int keep = channels[0]->m_pBuffer ? channels[0]->SafeGet(p.x, p.y) : 0;
  const int inside = channels[1]->m_pBuffer ? channels[1]->SafeGet(p.x, p.y) : 255;
  m_bCanInject = keep < 255 && inside > 0;
  SetCursor(m_bCanInject ? kUndecidedCursor : kDecidedCursor);
  return true;
}

template <typename Visit>
void CInjectTool::ForDisc(Point p, int r, int w, int h, Visit visit) {
  // The extra 0.1 keeps pixels at exactly distance r inside despite rounding. With r = 1 the four
  // direct neighbours pass at 1.0, while the diagonals at 1.41 do not, giving five pixels.
  const double reach = r + 0.1;
  for (int y = std::max(0, p.y - r); y < std::min(h, p.y + r + 1); ++y) {
    for (int x = std::max(0, p.x - r); x < std::min(w, p.x + r + 1); ++x) {
      const double dx = x - p.x, dy = y - p.y;
      if (std::sqrt(dx * dx + dy * dy) <= reach) visit(x, y);
    }
  }
}

bool CInjectTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (!m_pDoc || m_pDoc->m_rgpChannels.size() < 2 || m_nChannel < 0 || m_nChannel > 1) return false;
  wxSharedPtr<CChannel8>& slot = m_pDoc->m_rgpChannels[size_t(m_nChannel)];
  // The verdict dates from the last OnMouseMove and gates both buttons.
  if (!slot || !m_bCanInject) return false;
  const CTarnholtImage16& source = m_pDoc->m_OrgImage;
  const int w = int(source.m_nWidth), h = int(source.m_nHeight);
  // The two maps run in opposite directions: a keep seed raises 0 to 255, a drop seed lowers the
  // inside map from 255 to 0.
  const uint8_t undecided = m_nChannel == 0 ? 0 : 255, decided = m_nChannel == 0 ? 255 : 0;
  CChannel8& map = *slot;
  if (!map.m_pBuffer) {
    if (!source.m_pBuffer || !map.Create(uint32_t(w), uint32_t(h))) return false;
    // A new map starts undecided everywhere, so that the first seed settles its own disc and
    // nothing else.
    std::fill_n(map.m_pBuffer, size_t(map.m_nWidth) * map.m_nHeight, undecided);
    m_pDoc->SetContentChangedFlag();
    // The map now holds pixels, which may complete the pair that the panel's tools and button wait
    // for.
    if (CInOutMaskPage* page = KeepDropPage(m_pView)) page->m_ParamPage.UpdateInterface();
  }
  // A map of another size than the source would be written out of bounds.
  if (int(map.m_nWidth) != w || int(map.m_nHeight) != h) return false;
  const int r = CMattingAccelerator::GetImageSizeRatio(&source);
  if (bLeft) {
    const Point p = ScreenToLogic(pt);
    CTarnholtImage16& image = m_pDoc->m_Image;
    // The picture can differ in size from the source; the seed is then marked in the map without
    // being shown.
    const bool sameSize = int(image.m_nWidth) == w && int(image.m_nHeight) == h;
    ForDisc(p, r, w, h, [&](int x, int y) {
      *map.GetBuffer(uint32_t(x), uint32_t(y)) = decided;
      if (sameSize) *image.GetBuffer(uint32_t(x), uint32_t(y)) = source.GetPixel(uint32_t(x), uint32_t(y));
    });
    m_rgPoints.push_back(p);
  } else if (!m_rgPoints.empty()) {
    const Point p = m_rgPoints.back();
    m_rgPoints.pop_back();
    // Writes the undecided value over the disc; no earlier values are stored.
    ForDisc(p, r, w, h, [&](int x, int y) { *map.GetBuffer(uint32_t(x), uint32_t(y)) = undecided; });
  }
  m_pDoc->SetContentChangedFlag();
  UpdateButton();
  // Reached after a right click too, so taking back a seed also starts a run. Both maps are needed
  // first.
  if (CanApply() && m_bAutoApply) {
    if (CInOutMaskPage* page = KeepDropPage(m_pView)) page->OnMatting(false);
  }
  return true;
}
