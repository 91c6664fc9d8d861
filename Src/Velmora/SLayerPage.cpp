/*
 * Fills a list with one row per document layer, top layer first, and turns clicks and menu choices
 * into changes of those layers. The document keeps its layers bottom first, so row r stands for
 * layer count - 1 - r, and drawing, selecting and rebuilding rely on that mapping. A strip or menu
 * choice arrives as a message in ProcessMessage, which runs a command; the command checks the
 * document, changes it under the render lock, releases the lock and then records a history step.
 * Rows hold shared pointers to their layers and go stale when the layer array changes, until
 * UpdateList makes new ones.
 */
#include "SLayerPage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include "Application.h"
#include "BVDoc.h"
#include "BVHistory.h"
#include "ChangeBaseDlg.h"
#include "CommandIDs.h"
#include "DialogSprite.h"
#include "EditMenus.h"
#include "ImageCodec.h"
#include "NewLayerDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "SaveDlg.h"
#include "SaveLocation.h"
#include "SideToolStrip.h"
#include "StringTab.h"
#include "WideString.h"

namespace {
// Frames of "layertool.png".
constexpr int kNewIcon = 0, kDeleteIcon = 1, kMergeIcon = 2, kRenameIcon = 3, kExportIcon = 4, kUpIcon = 8,
              kDownIcon = 9;
constexpr int kMoveIconWidth = 12;
// The selected row's band, out of 256.
constexpr int kBandStrength = 160;
// Row geometry, relative to the row's top.
constexpr int kEyeX = 50, kEyeTop = 5, kEyeWidth = 20, kEyeHeight = 16;
// The box runs from x 80 to 30 short of the list's right edge, which leaves room for the arrow. In
// a list 200 wide it spans 80 to 170 and the arrow 170 to 186.
constexpr int kBoxX = 80, kBoxTop = 5, kBoxHeight = 16, kBoxMargin = 110, kArrowWidth = 16;
// Down the row, the eye and the box take 5 to 21, the bar 21 to 29 and the name starts at 33, so
// the three click areas do not overlap.
constexpr int kBarX = 50, kBarTop = 21, kBarWidth = 95, kBarHeight = 8, kBarSlack = 3;
constexpr int kNameX = 50, kNameTop = 33, kBaseNameTop = 25;
// A name wider than the list less this is shown whole as a tip.
constexpr int kNameRoom = 55;
// The thumbnail's checkerboard: cells of 5 pixels, two greys.
constexpr int kCheckCell = 5;
constexpr uint32_t kCheckLight = 60000, kCheckDark = 30000;

// One step of the document's history with the text of the key as its label.
void Record(CBVHistory* history, int type, const wchar_t* key) {
  // The step is a side effect of a change already made, so callers run this last, after the layer
  // or the array holds its new state.
  if (history) history->Backup(type, -1, Str(key), false, 0, nullptr, 0);
}

// The rectangle grown by the amounts on each side.
Rect Widened(Rect r, int left, int right) {
  // An empty rectangle stays empty: the base layer has no box or bar, and the slack must not give
  // it a strip that reacts to clicks.
  if (r.IsEmpty()) return r;
  return Rect(r.x - left, r.y, r.width + left + right, r.height);
}
}  // namespace

// Numbers without a case, such as 3 and 4, get the normal label, so a row has a text whatever
// value the layer holds.
const wchar_t* LayerBlendModeKey(int mode) {
  switch (mode) {
    case 1: return L"bmdarken";
    case 2: return L"bmlighten";
    case 5: return L"bmmul";
    case 6: return L"bmscreen";
    case 7: return L"bmoverlay";
    case 8: return L"bmhardlight";
    case 9: return L"bmsoftlight";
    case 10: return L"bmdif";
    default: return L"bmnormal";
  }
}

// ---- The list

CSLayerList::~CSLayerList() = default;

bool CSLayerList::OnCreate() {
  if (!CFlatSimpleList::OnCreate()) return false;
  // The rows mark the selected one themselves.
  m_bShowHighlight = false;
  CBasicImageResource& res = g_App.m_ImageRes;
  // Drawing blends both icons without testing them, so creation fails here when either has no
  // pixels.
  if (!m_imgEye.LoadFile(res.GetSkinPath(L"eye.png")) || !m_imgEye.m_pBuffer) return false;
  if (!m_imgArrow.LoadFile(res.GetResourcePath(L"right.png")) || !m_imgArrow.m_pBuffer) return false;
  return m_BlendMenu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201);
}

CLayerNode* CSLayerList::Node(int row) const {
  if (row < 0 || row >= GetRowCount()) return nullptr;
  // The cast holds because AddLayerNode puts nothing but CLayerNode objects under the root.
  return static_cast<CLayerNode*>(m_rgItems[size_t(row)].pNode);
}

// A null layer matches no row. The -1 can go straight to Node, which turns it into null, so a
// caller such as SetBlendMode then does nothing.
int CSLayerList::RowOf(const CBVLayer* layer) const {
  for (int row = 0; row < GetRowCount(); ++row) {
    if (layer && Node(row)->m_pLayer.get() == layer) return row;
  }
  return -1;
}

// The node shares ownership of the layer, so a row left over after its layer was deleted still
// points to a live object. The name is copied, which is why a rename needs new rows. The caller
// must call UpdateTable once the nodes are in.
bool CSLayerList::AddLayerNode(const wxSharedPtr<CBVLayer>& layer) {
  auto* node = new (std::nothrow) CLayerNode;
  if (!node) return false;
  node->m_strName = layer->m_szName;
  node->m_pLayer = layer;
  node->m_pParent = &m_Root;
  {
    // Held just for the append, because drawing can be walking the tree on the other thread.
    CSpriteLock lock(this);
    m_Root.m_rgpChildren.push_back(node);
  }
  if (!m_pRoot) SetRoot(&m_Root);
  return true;
}

bool CSLayerList::DrawItem(int nRow) {
  CLayerNode* const node = Node(nRow);
  if (!node || !m_pDoc) return false;
  // The number of rows is compared before the array is indexed: once both counts agree, count - 1
  // - nRow is within the array. With five layers, row 0 must hold layer 4 and row 4 the base layer
  // 0.
  const int count = m_pDoc->GetLayerCount();
  // Rows left from before a change wait for the rebuild that follows it.
  if (GetRowCount() != count || node->m_pLayer.get() != m_pDoc->m_rgpLayers[size_t(count - 1 - nRow)].get()) {
    return false;
  }
  const CBVLayer& layer = *node->m_pLayer;
  // Made at the first drawing and kept with the node, so the layer's lock is taken just for that
  // one pass over its pixels. New pixels show up here when UpdateList replaces the node.
  if (!node->m_Thumb.m_pBuffer) {
    wxCriticalSectionLocker lock(node->m_pLayer->m_csLayer);
    if (!PrepareThumb(node->m_pLayer, &node->m_Thumb)) return false;
  }
  const int y = GetItemYPos(nRow);
  const int w = int(m_BmpBase.m_nWidth);
  if (y > int(m_BmpBase.m_nHeight)) return true;
  CBasicImageResource& res = g_App.m_ImageRes;
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  if (nRow == m_nCurSel) DrawHighlightTag(y + m_nOrigin, kBandStrength, m_nItemHeight);
  res.Rectangle(&m_BmpBase, Rect(4, y + 4, 42, 42), palette[2], 255);
  const CTarnholtImage8& thumb = node->m_Thumb;
  // The thumbnail is centred in the 40 by 40 space inside the frame. One of 40 by 26 pixels is
  // moved down by (40 - 26) / 2 = 7.
  res.BlendImage(&m_BmpBase, &thumb, 5 + (kThumbSide - int(thumb.m_nWidth)) / 2,
                 y + 5 + (kThumbSide - int(thumb.m_nHeight)) / 2, true, Rect(), 256);
  // The rectangles are stored as they are drawn, and OnMouseMove tests the pointer against them,
  // so the click areas follow scrolling and resizing with no second calculation.
  node->m_rectEye = Rect(kEyeX, y + kEyeTop, kEyeWidth, kEyeHeight);
  // A hidden layer keeps its eye, drawn at 100 of 256, so there is still something to click to
  // show it again.
  res.BlendImage(&m_BmpBase, &m_imgEye, kEyeX, y + kEyeTop, true, Rect(), layer.m_bVisible ? 256 : 100);
  if (layer.m_bFloat) {
    node->m_rectBlendMode = Rect(kBoxX, y + kBoxTop, w - kBoxMargin, kBoxHeight);
    wchar_t text[32];
    sscpy(text, std::size(text), Str(LayerBlendModeKey(layer.m_nBlendMode)));
    toolPutTextOnButton(&m_BmpBase, text, 12, node->m_rectBlendMode, palette[1], 0, 1);
    res.BlendImage(&m_BmpBase, &m_imgArrow, node->m_rectBlendMode.GetRight(), node->m_rectBlendMode.y, true, Rect(),
                   256);
    node->m_rectOpacity = Rect(kBarX, y + kBarTop, kBarWidth, kBarHeight);
    res.Rectangle(&m_BmpBase, node->m_rectOpacity, palette[0], 255);
    // The frame takes one pixel at each end, which leaves 93 to fill: opacity 128 gives 93 * 128 /
    // 255 = 46, and 255 fills all 93.
    const int filled = (kBarWidth - 2) * layer.m_nOpacity / 255;
    res.FillSolidRect(&m_BmpBase, Rect(kBarX + 1, y + kBarTop + 1, filled, kBarHeight - 2), palette[0], 255);
  } else {
    // Emptied so that hit testing and ChangeOpacity find no control on a layer that does not
    // float.
    node->m_rectBlendMode = Rect();
    node->m_rectOpacity = Rect();
  }
  if (node->m_bmpName.m_pBuffer) {
    res.BlendText(&m_BmpBase, &node->m_bmpName, kNameX, y + (layer.m_bFloat ? kNameTop : kBaseNameTop), palette[0],
                  Rect());
  }
  return false;
}

// Works from the canvas towards the layer: each thumbnail pixel is mapped to a canvas position,
// then to a layer position, where up to four pixels are averaged. A layer smaller than the canvas
// or shifted on it therefore appears at its place, with the checkerboard around it.
bool CSLayerList::PrepareThumb(const wxSharedPtr<CBVLayer>& layer, CTarnholtImage8* out) const {
  if (!m_pDoc || !layer || !out) return false;
  const int64_t wc = m_pDoc->m_sizeCavas.width, hc = m_pDoc->m_sizeCavas.height;
  if (wc <= 0 || hc <= 0) return false;
  int tw = kThumbSide, th = kThumbSide;
  if (wc > hc) {
    // The longer canvas side gets 40 pixels and the other is scaled: 6000 by 4000 gives 40 by 26.
    // The products are 64-bit, so large canvases do not overflow.
    th = int(kThumbSide * hc / wc);
  } else {
    tw = int(kThumbSide * wc / hc);
  }
  // A very long canvas would round the short side to nothing: 10000 by 100 gives 40 * 100 / 10000
  // = 0, raised to 1 here.
  tw = std::max(tw, 1);
  th = std::max(th, 1);
  CTarnholtImage16 thumb;
  if (!thumb.Create(uint32_t(tw), uint32_t(th))) return false;
  const CTarnholtImage16& image = layer->m_Bmp;
  const int64_t lw = image.m_nWidth, lh = image.m_nHeight;
  for (int i = 0; i < th; ++i) {
    CPixel16* dst = thumb.GetBuffer(0, uint32_t(i));
    // Row 13 of 26 on a canvas 4000 high is canvas row 2000; with the layer 500 down, that is its
    // own row 1500. The result is negative above the layer, which is why it is signed.
    const int64_t y = i * hc / th - layer->m_ptOffset.y;
    for (int j = 0; j < tw; ++j, ++dst) {
      const int64_t x = j * wc / tw - layer->m_ptOffset.x;
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (const auto& [dx, dy] : {std::pair(0, 0), std::pair(1, 0), std::pair(0, 1), std::pair(1, 1)}) {
        const int64_t sx = x + dx, sy = y + dy;
        // Samples outside the layer are left out of both the sum and the divisor, so pixels along
        // its edge keep their colour and are not pulled towards black.
        if (sx < 0 || sy < 0 || sx >= lw || sy >= lh || !image.m_pBuffer) continue;
        const CPixel16& p = *image.GetBuffer(uint32_t(sx), uint32_t(sy));
        r += p.r;
        g += p.g;
        b += p.b;
        a += p.a;
        ++n;
      }
      // Without a sample all sums stay zero, alpha included, and the pixel becomes plain
      // checkerboard.
      if (n) {
        r /= n;
        g /= n;
        b /= n;
        a /= n;
      }
      const uint64_t checker = (i / kCheckCell + j / kCheckCell) % 2 ? kCheckLight : kCheckDark;
      // Alpha is cut to 8 bits. The ends are handled apart because 255 of 256 would let a trace of
      // the checkerboard through an opaque pixel. In between, k = 128 with colour 65535 over 30000
      // gives 47767.
      const uint64_t k = a >> 8;
      auto mix = [&](uint64_t colour) {
        if (k == 0) return uint16_t(checker);
        if (k == 255) return uint16_t(colour);
        return uint16_t((k * colour + (256 - k) * checker) >> 8);
      };
      *dst = CPixel16(mix(r), mix(g), mix(b), 65535);
    }
  }
  return thumb.To8Bit(out, 1);
}

void CSLayerList::OnMouseMove(Point pt, MouseEvent& event) {
  CFlatSimpleList::OnMouseMove(pt, event);
  // Also over the scroll bar and outside: a press there must not act on the row last hovered.
  m_nHitArea = kHitNone;
  if (GetSpriteUnderCursor(pt) == &m_ScrollBar) return;
  if (!m_bHover) {
    if (m_pTopWnd) m_pTopWnd->HideTip();
    // Forgetting the row lets the tip appear again when the pointer comes back to the same one.
    m_nTipRow = -1;
    return;
  }
  const int row = GetItemUnderPoint(pt);
  // The tip is decided on entering a row, not on each move within it.
  if (row != m_nTipRow) {
    m_nTipRow = row;
    SetRedrawFlag();
    const CLayerNode* node = Node(row);
    if (m_pTopWnd && node && int(node->m_bmpName.m_nWidth) > m_rectInParent.width - kNameRoom) {
      // The top of the following row, so the tip appears just below the name and does not cover
      // it.
      const Point at = ClientToTop(Point(0, GetItemYPos(row + 1)));
      m_pTopWnd->ShowTipAt(at.x, at.y, node->m_strName.c_str(), false, false, false);
    } else if (m_pTopWnd) {
      m_pTopWnd->HideTip();
    }
  }
  if (const CLayerNode* node = Node(row)) {
    // Written by the render thread when it draws the row.
    CSpriteLock lock(this);
    if (node->m_rectEye.Contains(pt)) m_nHitArea = kHitEye;
    // The arrow is drawn to the right of the stored box, so its 16 pixels are added to make it
    // part of the button.
    if (Widened(node->m_rectBlendMode, 0, kArrowWidth).Contains(pt)) m_nHitArea = kHitBlendMode;
    // Three extra pixels at each end make 0 and 255 easy to hit; ChangeOpacity clamps what lies
    // beyond the bar.
    if (Widened(node->m_rectOpacity, kBarSlack, kBarSlack).Contains(pt)) m_nHitArea = kHitOpacity;
  }
  // Comes last because it picks the cursor from the hit area just found.
  OnSetCursor(pt);
}

bool CSLayerList::OnSetCursor(Point pt) {
  if (GetSpriteUnderCursor(pt)) return CFlatSimpleList::OnSetCursor(pt);
  if (m_nHoverItem != -1 && m_nHitArea != kHitNone) {
    if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Hand);
    return true;
  }
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
  return CMoveOverSprite::OnSetCursor(pt);
}

void CSLayerList::OnLButtonDown(Point pt, MouseEvent& event) {
  // Relies on the area found by the last mouse move, not on this point. The early return keeps the
  // press from the base class, so using a control does not select its row.
  if (m_nHitArea != kHitNone && m_nHoverItem != -1) {
    switch (m_nHitArea) {
      case kHitEye: ShowHideLayer(m_nHoverItem); break;
      case kHitBlendMode: OnChangeBlendModeMenu(); break;
      case kHitOpacity: ChangeOpacity(m_nHoverItem, pt.x); break;
      default: break;
    }
    return;
  }
  if (m_pPage) m_pPage->ResetTool();
  CFlatSimpleList::OnLButtonDown(pt, event);
}

void CSLayerList::ShowHideLayer(int row) {
  CLayerNode* const node = Node(row);
  if (!node || !m_pDoc) return;
  {
    // The lock covers just the flip, so drawing sees either the old or the new value, and it is
    // released before the step is recorded.
    CRenderLock render(GetTopWnd());
    node->m_pLayer->m_bVisible = !node->m_pLayer->m_bVisible;
  }
  m_pDoc->SetContentChangedFlag();
  SetRedrawFlag();
  Record(m_pHistory, HIS_HEAD::kProperties, L"hisHideShowLayer");
}

void CSLayerList::ChangeOpacity(int row, int x) {
  CLayerNode* const node = Node(row);
  if (!node || !m_pDoc) return;
  Rect bar;
  {
    // Copied under the sprite lock because drawing rewrites it. The lock is released before the
    // render lock is taken, so the two are not nested here.
    CSpriteLock lock(this);
    bar = node->m_rectOpacity;
  }
  // Besides excluding the base layer, this keeps the division below from meeting a zero width.
  if (bar.IsEmpty()) return;
  // With the bar at x 50 and 95 wide, a click at 97 gives 47 * 255 / 95 = 126. The slack on the
  // right can give 260 and on the left a negative number, hence the clamp.
  const int opacity = std::clamp((x - bar.x) * 255 / bar.width, 0, 255);
  {
    CRenderLock render(GetTopWnd());
    node->m_pLayer->m_nOpacity = uint8_t(opacity);
  }
  m_pDoc->SetContentChangedFlag();
  SetRedrawFlag();
  // Every click is a step, whether or not the value changed.
  Record(m_pHistory, HIS_HEAD::kProperties, L"hisLayerOpacity");
}

void CSLayerList::SetBlendMode(int row, int mode) {
  CLayerNode* const node = Node(row);
  if (!node || !m_pDoc || node->m_pLayer->m_nBlendMode == mode) return;
  {
    CRenderLock render(GetTopWnd());
    node->m_pLayer->m_nBlendMode = uint8_t(mode);
  }
  m_pDoc->SetContentChangedFlag();
  SetRedrawFlag();
  Record(m_pHistory, HIS_HEAD::kProperties, L"hisChangeBlendMode");
}

void CSLayerList::OnChangeBlendModeMenu() {
  CLayerNode* const node = Node(m_nHoverItem);
  if (!node || !m_pTopWnd) return;
  Rect box;
  {
    CSpriteLock lock(this);
    box = node->m_rectBlendMode;
  }
  PrepareMenu(&m_BlendMenu, menukind::kBlendModes, nullptr, m_pDoc, nullptr);
  // The pointer may be over another row by the time a mode is chosen.
  m_pMenuLayer = node->m_pLayer;
  // Passing this list as the last argument goes with ProcessMessage below, which handles the
  // chosen command.
  m_pTopWnd->PopupMenu(&m_BlendMenu, ClientToTop(Point(box.GetRight(), box.y)), true, false, this);
}

bool CSLayerList::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->wParam >= cmd::kBlendModeBase &&
      pMes->wParam <= cmd::kLastBlendMode) {
    // The mode is the command's distance from the base: kBlendModeBase + 5 sets mode 5. The row is
    // looked up from the remembered layer, which may have moved or gone since the menu opened; the
    // shared pointer keeps its address from being reused by another layer.
    SetBlendMode(RowOf(m_pMenuLayer.get()), int(pMes->wParam - cmd::kBlendModeBase));
  }
  return CFlatSimpleList::ProcessMessage(pMes);
}

// ---- The page

CSLayerPage::~CSLayerPage() = default;

bool CSLayerPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  m_List.SetItemHeight(CSLayerList::kRowHeight);
  // The list's links are set before it is created, so its first drawing and first click already
  // find the document and the page.
  m_List.m_pDoc = m_pDoc;
  m_List.m_pPage = this;
  if (!m_List.Create(this, nullptr, kListID, Rect(kToolsWidth, 0, std::max(w - kToolsWidth, 1), h), 2)) return false;
  // The highest frame used is number 9, so an image with fewer than ten frames fails here and not
  // later when a button is drawn.
  if (!m_Icons.Create(g_App.m_ImageRes.GetSkinPath(L"layertool.png"), kIconWidth) || m_Icons.Size() <= kDownIcon) {
    return false;
  }
  // The move items are half as wide: their icons shrink to fit.
  if (!m_Icons.Resize(kMoveIconWidth, kUpIcon, kDownIcon + 1)) return false;
  // Five items of 28 pixels are stacked down to 140; the two move items share one line at 175,
  // each half the strip's width. The first value of an entry comes back as wParam when the item is
  // clicked.
  static constexpr SIDE_TOOL_ITEM items[] = {{kNewItem, Rect(0, 0, 30, 28), L"new layer", kNewIcon},
                                             {kDeleteItem, Rect(0, 28, 30, 28), L"del layer", kDeleteIcon},
                                             {kMergeItem, Rect(0, 56, 30, 28), L"merge layer", kMergeIcon},
                                             {kRenameItem, Rect(0, 84, 30, 28), L"edit layer", kRenameIcon},
                                             {kExportItem, Rect(0, 112, 30, 28), L"save layer", kExportIcon},
                                             {kUpItem, Rect(0, 175, 15, 20), L"moveup", kUpIcon},
                                             {kDownItem, Rect(15, 175, 15, 20), L"movedown", kDownIcon}};
  if (!CreateSideToolStrip(this, m_Tools, kToolsID, kToolsWidth, m_Icons, items)) return false;
  {
    // Both children join the page after they are fully created, under the render lock and then the
    // sprite lock, so drawing does not meet a half-built one.
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_csSprite);
    m_rgpChild.push_back(&m_List);
    m_rgpChild.push_back(&m_Tools);
  }
  if (!m_NewMenu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  // Needs the strip's items to exist, so it follows their creation.
  UpdateInterface();
  return true;
}

void CSLayerPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  PlaceSideToolStrip(m_Tools, m_List, kToolsWidth, cx, cy);
  SetRedrawFlag();
}

bool CSLayerPage::UpdateList() {
  if (!m_pDoc) return false;
  // Held over the whole rebuild: emptying, refilling and selecting appear to the render thread as
  // one change.
  CRenderLock render(GetTopWnd());
  m_List.ResetContents();
  const int count = m_pDoc->GetLayerCount();
  for (int i = count - 1; i >= 0; --i) m_List.AddLayerNode(m_pDoc->m_rgpLayers[size_t(i)]);
  m_List.UpdateTable();
  // The current index is turned into a row: with four layers, layer 3 is row 0 and layer 0 is row
  // 3. If this selection is announced, ProcessMessage finds the layer already current and records
  // no step.
  if (m_pDoc->m_nCurLayer >= 0) m_List.SelectItem(count - 1 - m_pDoc->m_nCurLayer, true, true);
  return true;
}

// Works out the items from the layer count and the current index. With three layers, index 2 can
// move down but not up, index 1 up but not down because the base lies below it, and index 0
// neither way. Call it again after any change of count, order or current layer.
void CSLayerPage::UpdateInterface() {
  if (!m_pDoc) return;
  const int n = m_pDoc->GetLayerCount(), k = m_pDoc->m_nCurLayer;
  const wxSharedPtr<CBVLayer> current = m_pDoc->GetCurLayer();
  m_Tools.EnableItem(kDeleteItem, n > 1 && current && current->m_bFloat);
  m_Tools.EnableItem(kMergeItem, k > 0);
  m_Tools.EnableItem(kUpItem, k > 0 && k < n - 1);
  m_Tools.EnableItem(kDownItem, k > 1);
}

bool CSLayerPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_PANEL_ITEM_CLICKED:
        switch (pMes->wParam) {
          case kNewItem: OnNewLayer(); break;
          case kDeleteItem: OnDel(); break;
          case kMergeItem: OnMerge(); break;
          case kRenameItem: OnEditName(); break;
          case kExportItem: OnExportLayer(); break;
          case kUpItem: OnLayerSwap(true); break;
          case kDownItem: OnLayerSwap(false); break;
          default: break;
        }
        // Runs after each strip click, even when the command was cancelled or did nothing. For the
        // first item the menu's own commands arrive later, as SPM_MENU_COMMAND.
        ResetTool();
        break;
      case SPM_MENU_COMMAND:
        switch (pMes->wParam) {
          case cmd::kBlankLayer: NewBlankLayer(); break;
          case cmd::kLoadLayer: OnLoadLayer(); break;
          case cmd::kDuplicateLayer: OnDuplicateLayer(); break;
          case cmd::kChangeBase: OnChangeBase(); break;
          case cmd::kPaste:
            if (m_pEditPage) m_pEditPage->Paste();
            break;
          default: break;
        }
        break;
      case SPM_TREE_SELCHANGE: {
        if (pMes->pSender != &m_List || !m_pDoc) break;
        const CLayerNode* node = m_List.Node(m_List.GetCurSelIndex());
        // Held by the page: leaving the tool may ask first, and the rows are rebuilt meanwhile.
        const wxSharedPtr<CBVLayer> chosen = node ? node->m_pLayer : wxSharedPtr<CBVLayer>();
        // A click on the current layer's row ends here, before the tool is dropped, and adds no
        // step.
        if (!chosen || !m_pDoc->GetCurLayer() || chosen == m_pDoc->GetCurLayer()) break;
        ResetTool();
        // A row left from before a change (a layer deleted since) chooses nothing; the rebuild
        // that follows the change selects the current layer's row.
        const int index = m_pDoc->GetLayerIndexByImage(&chosen->m_Bmp);
        // The current layer is compared again because it can have changed while the tool was being
        // left.
        if (index < 0 || chosen == m_pDoc->GetCurLayer()) break;
        m_pDoc->SetCurLayer(index);
        Record(m_pHistory, HIS_HEAD::kProperties, L"hisLayerChange");
        break;
      }
      default: break;
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}

// The layer commands that call this do so before taking the render lock: leaving a tool can put a
// question to the user, and drawing should not be blocked while it waits.
void CSLayerPage::ResetTool() {
  if (m_pEditPage) m_pEditPage->m_ToolPage.SelectTool(nullptr);
}

wxString CSLayerPage::DefaultLayerName() const {
  // The text comes from the string table, so its conversions are checked before an integer is
  // passed: one that expects a string would take the number for an address.
  const wchar_t* text = Str(L"LayerCount");
  const int count = m_pDoc ? m_pDoc->GetLayerCount() : 0;
  // A text that reads anything but one integer is shown as it stands.
  wxString name = PrintfSignature(text) == L"d " ? wxString::Format(text, count) : wxString(text);
  wchar_t bounded[32];
  // Cut to the 32-character buffer that the naming commands also use.
  sscpy(bounded, std::size(bounded), name.wc_str());
  return bounded;
}

// ---- The commands

void CSLayerPage::OnNewLayer() {
  // The menu object is reused, so the items of the last opening are removed first or they would
  // pile up.
  m_NewMenu.Free(false);
  const struct {
    unsigned int id;
    const wchar_t* key;
  } items[] = {{cmd::kBlankLayer, L"menublanklayer"},
               {cmd::kLoadLayer, L"menuloadlayer"},
               {cmd::kChangeBase, L"changebase"},
               {cmd::kDuplicateLayer, L"menuduplayer"},
               {cmd::kPaste, L"menuPaste"}};
  for (const auto& item : items) {
    m_NewMenu.AddMenuItem(nullptr, item.id, Str(item.key), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  // Asked at each opening, since the clipboard can change between two of them.
  m_NewMenu.EnableItem(cmd::kPaste, ClipboardHoldsPicture());
  if (m_pTopWnd) m_pTopWnd->PopupMenu(&m_NewMenu, ClientToTop(Point(5, 5)), true, false, this);
}

void CSLayerPage::NewBlankLayer() {
  if (!m_pDoc) return;
  CNewLayerDlg dialog;
  if (!dialog.Create(L"IDD_DLG_NEWLAYER", Rect())) return;
  dialog.m_strName = DefaultLayerName().wc_str();
  if (dialog.DoModal() != CDialogSprite::kIdOK) return;
  const Size canvas = m_pDoc->m_sizeCavas;
  CTarnholtImage16 image;
  // The sizes are tested before the casts, as a negative one would become a huge unsigned width. A
  // failure here leaves both the document and the tool as they were.
  if (canvas.width <= 0 || canvas.height <= 0 || !image.Create(uint32_t(canvas.width), uint32_t(canvas.height))) {
    return;
  }
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, dialog.m_pxFill);
  ResetTool();
  int added = 0;
  {
    CRenderLock render(GetTopWnd());
    added = m_pDoc->AddImageLayer(&image, dialog.m_strName.c_str(), -1);
  }
  // Zero means no layer was added, and the history then gets no step.
  if (added) Record(m_pHistory, HIS_HEAD::kDocument, L"newlayer");
}

void CSLayerPage::OnLoadLayer() {
  if (!m_pDoc) return;
  CFileChooserRequest request;
  request.message = Str(L"addimg");
  request.folder = PhotoFolder(m_pDoc->m_szFileName);
  request.wildcard = Str(L"AllSupportFile");
  request.style = CFileChooserRequest::Open | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths) || paths.empty() || paths.front().empty()) return;
  CTarnholtImage16 image;
  {
    // The 8-bit picture lives just in this block, so its memory is released before the layer is
    // added. Reading comes before ResetTool, so an unreadable file leaves the tool in place.
    CTarnholtImage8 picture;
    if (!CImageCodec::LoadImagePreview(paths.front().c_str(), &picture) || !image.From8Bit(&picture, 1)) return;
  }
  ResetTool();
  // Folder and last extension are dropped: "beach.final.jpg" becomes "beach.final".
  const wxString name = wxFileName(paths.front()).GetName();
  int added = 0;
  {
    CRenderLock render(GetTopWnd());
    added = m_pDoc->AddImageLayer(&image, name.wc_str(), -1);
  }
  if (added) Record(m_pHistory, HIS_HEAD::kDocument, L"newlayer");
}

void CSLayerPage::OnDuplicateLayer() {
  if (!m_pDoc || !m_pDoc->GetCurLayer()) return;
  wchar_t name[32];
  sscpy(name, std::size(name), DefaultLayerName().wc_str());
  // The buffer holds the suggested name on entry and the typed one on return; the limit of 28
  // characters leaves room for the terminator in its 32.
  if (!GetStringFromUser(name, kMaxNameChars, Str(L"newlayer"), Str(L"newLayername"), ClientToTop(Point(-300, 0)))) {
    return;
  }
  int added = 0;
  {
    CRenderLock render(GetTopWnd());
    added = m_pDoc->AddImageLayer(m_pDoc->GetCurImage(), name, -1);
  }
  if (added) Record(m_pHistory, HIS_HEAD::kDocument, L"newlayer");
}

void CSLayerPage::OnChangeBase() {
  if (!m_pDoc) return;
  CChangeBaseDlg dialog;
  dialog.m_pDoc = m_pDoc;
  if (!dialog.Create(L"IDD_DLG_CHANGEBASE", Rect())) return;
  // The dialog works on the document itself, so all that is left here is to record the step, and
  // just when it was confirmed.
  if (dialog.DoModal() == CDialogSprite::kIdOK) Record(m_pHistory, HIS_HEAD::kDocument, L"hischangebase");
}

void CSLayerPage::OnDel() {
  if (!m_pDoc) return;
  // This pointer also keeps the layer alive until the function returns, past its removal from the
  // array.
  const wxSharedPtr<CBVLayer> current = m_pDoc->GetCurLayer();
  // The base layer holds the canvas: it stays.
  if (!current || m_pDoc->GetLayerCount() < 2 || !current->m_bFloat) return;
  ResetTool();
  {
    CRenderLock render(GetTopWnd());
    // The index is read after ResetTool, so it is the one in force at the moment of deletion.
    m_pDoc->DeleteLayer(m_pDoc->m_nCurLayer);
  }
  Record(m_pHistory, HIS_HEAD::kDocument, L"delLayer");
}

void CSLayerPage::OnMerge() {
  if (!m_pDoc) return;
  const wxSharedPtr<CBVLayer> current = m_pDoc->GetCurLayer();
  if (!current || !current->m_bFloat || m_pDoc->m_nCurLayer < 1) return;
  ResetTool();
  bool merged = false;
  {
    // Merging a big photo's layers takes a while; the ring goes up before the lock is held.
    CWaitCursor wait(GetTopWnd());
    // Declared after the ring, so it is released before the ring goes down; both are gone when the
    // step is recorded.
    CRenderLock render(GetTopWnd());
    merged = m_pDoc->MergeDownLayer(m_pDoc->m_nCurLayer);
  }
  if (merged) Record(m_pHistory, HIS_HEAD::kDocument, L"hismergedown");
}

void CSLayerPage::OnEditName() {
  if (!m_pDoc) return;
  const wxSharedPtr<CBVLayer> current = m_pDoc->GetCurLayer();
  if (!current) return;
  wchar_t name[32];
  // The user edits a copy, so cancelling leaves the layer's name untouched.
  sscpy(name, std::size(name), current->m_szName);
  if (!GetStringFromUser(name, kMaxNameChars, Str(L"changelayername"), nullptr, ClientToTop(Point(-300, 0)))) return;
  sscpy(current->m_szName, std::size(current->m_szName), name);
  // The rows hold their own copy of the name, so they are made again to show the new one.
  UpdateList();
  Record(m_pHistory, HIS_HEAD::kProperties, L"hischangeLayerName");
}

void CSLayerPage::OnExportLayer() {
  const wxSharedPtr<CBVLayer> layer = m_pDoc ? m_pDoc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  CTarnholtImage16* image = m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  // The shared pointer is held for the whole call, so the name and the image lent to the dialog
  // stay valid while the user chooses a file.
  if (!layer || !image) return;
  // Never shown: the dialog only lends its file chooser and writers.
  CSaveDlg dialog;
  dialog.m_pszFileName = layer->m_szName;
  dialog.m_pDoc = m_pDoc;
  dialog.OnSavePNGLayer(image);
}

void CSLayerPage::OnLayerSwap(bool up) {
  if (!m_pDoc) return;
  const int n = m_pDoc->GetLayerCount(), k = m_pDoc->m_nCurLayer;
  // Nothing moves past the top, and nothing moves to or from the base layer's place.
  if (up ? !(k > 0 && k < n - 1) : !(k > 1)) return;
  const int to = up ? k + 1 : k - 1;
  {
    CRenderLock render(GetTopWnd());
    // The swap and the new index belong under one lock: the same layer stays current, and drawing
    // does not see one without the other. Moving up from index 2 of four swaps 2 and 3 and makes 3
    // current.
    std::swap(m_pDoc->m_rgpLayers[size_t(k)], m_pDoc->m_rgpLayers[size_t(to)]);
    m_pDoc->m_nCurLayer = to;
  }
  m_pDoc->SetContentChangedFlag();
  Record(m_pHistory, HIS_HEAD::kDocument, L"hisLayerChange");
}
