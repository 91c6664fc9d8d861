/*
 * Crops the document's current selection into stored records, brings one back as the current
 * selection, and shows the records as rows. AddMaskWithName builds a record with CreateSelMask,
 * puts it into m_rgpSelMasks and has UpdateList make the rows again, so that a row number also
 * indexes that vector. Tool clicks and double clicks reach OnAddMask, RecoverMask and DeleteMask
 * through ProcessMessage. Where both are needed, the window's render lock is taken first and the
 * document's m_csDoc second; code added here has to keep that order.
 */
#include "SMaskPage.h"

#include <cwchar>
#include <cwctype>

#include "Application.h"
#include "BVDoc.h"
#include "BVHistory.h"
#include "DialogSprite.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SideToolStrip.h"
#include "WideString.h"

namespace {
// Frames of "layertool.png".
constexpr int kDeleteIcon = 1, kMoreIcon = 5, kRecoverIcon = 6, kStoreIcon = 7;
// The selected row's band, out of 256.
constexpr int kBandStrength = 64;

// The base-10 number a name starts with (blanks and a sign may lead), 0 for none.
long LeadingNumber(const wchar_t* name) { return std::wcstol(name, nullptr, 10); }
}  // namespace

// ---- The list

CSMaskList::~CSMaskList() = default;

// Rows and thumbnails go together: DrawItem finds the picture by row number, so clearing one alone
// would put pictures beside the wrong names.
void CSMaskList::ClearRows() {
  ResetContents();
  m_rgThumbs.clear();
}

void CSMaskList::AddRow(const wchar_t* name, const CTarnholtImage8& thumb) {
  auto copy = std::make_unique<CTarnholtImage8>();
  // A failed copy still takes its place in m_rgThumbs, as null; leaving it out would shift the
  // pictures of the rows after it.
  if (!copy->DuplicateFrom(&thumb)) copy.reset();
  m_rgThumbs.push_back(std::move(copy));
  AddItem(name, nullptr);
}

// The result is true just for a row that starts below the bottom of m_BmpBase; a row number out of
// range and a drawn row both give false.
bool CSMaskList::DrawItem(int nRow) {
  if (nRow < 0 || nRow >= GetRowCount()) return false;
  CTreeNode* const node = m_rgItems[size_t(nRow)].pNode;
  const int y = GetItemYPos(nRow);
  if (y > int(m_BmpBase.m_nHeight)) return true;
  m_bShowHighlight = false;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (nRow == m_nCurSel) DrawHighlightTag(y + m_nOrigin, kBandStrength, m_nItemHeight);
  const CTarnholtImage8* const thumb = size_t(nRow) < m_rgThumbs.size() ? m_rgThumbs[size_t(nRow)].get() : nullptr;
  // A record whose thumbnail could not be made still shows its name.
  if (thumb) {
    // The frame is 42 wide for a picture of at most 40, which leaves one pixel of border on each
    // side.
    res.Rectangle(&m_BmpBase, Rect(4, y + 4, 42, 42), g_App.m_Skin.m_Palette[2], 255);
    const int side = CSMaskPage::kThumbSide;
    // Centres the picture in its 40 by 40 square: one of 40 by 20 is drawn at x 5 and y + 15.
    res.BlendImage(&m_BmpBase, thumb, 5 + (side - int(thumb->m_nWidth)) / 2, y + 5 + (side - int(thumb->m_nHeight)) / 2,
                   true, Rect(), 256);
  }
  if (MakeNameBitmap(node) && node->m_bmpName.m_pBuffer) {
    res.BlendText(&m_BmpBase, &node->m_bmpName, 50, y + 5, g_App.m_Skin.m_Palette[0], Rect());
  }
  return false;
}

// ---- The page

CSMaskPage::~CSMaskPage() = default;

bool CSMaskPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  m_List.SetItemHeight(CSMaskList::kRowHeight);
  if (!m_List.Create(this, nullptr, kListID, Rect(kToolsWidth, 0, std::max(w - kToolsWidth, 1), h), 2)) return false;
  // The items below take frames up to kStoreIcon (7), so an image with fewer than eight frames
  // fails the creation.
  if (!m_Icons.Create(g_App.m_ImageRes.GetSkinPath(L"layertool.png"), kIconWidth) || m_Icons.Size() <= kStoreIcon) {
    return false;
  }
  static constexpr SIDE_TOOL_ITEM items[] = {{kRecoverItem, Rect(0, 0, 30, 30), L"mask2sel", kRecoverIcon},
                                             {kStoreItem, Rect(0, 30, 30, 30), L"sel2mask", kStoreIcon},
                                             {kDeleteItem, Rect(0, 60, 30, 30), L"del sel", kDeleteIcon},
                                             {kMoreItem, Rect(0, 128, 30, 40), L"more...", kMoreIcon}};
  if (!CreateSideToolStrip(this, m_Tools, kToolsID, kToolsWidth, m_Icons, items)) return false;
  {
    // The children join after the last step that can fail, so a failed creation leaves neither of
    // them in m_rgpChild.
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_csSprite);
    m_rgpChild.push_back(&m_List);
    m_rgpChild.push_back(&m_Tools);
  }
  UpdateInterface();
  return true;
}

void CSMaskPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  PlaceSideToolStrip(m_Tools, m_List, kToolsWidth, cx, cy);
  SetRedrawFlag();
}

bool CSMaskPage::UpdateList() {
  if (!m_pDoc) return false;
  CRenderLock render(GetTopWnd());
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  // Emptied before the test for records, so that deleting the last one also removes its row.
  m_List.ClearRows();
  if (m_pDoc->m_rgpSelMasks.empty()) return false;
  // One row per record, so that a row number is always the record's position.
  for (const wxSharedPtr<SEL_MASK>& record : m_pDoc->m_rgpSelMasks) {
    // Made again at each rebuild because the picture's shape follows the canvas, which may have
    // changed since the record was stored. A failure does not end the loop: the row is needed to
    // keep the numbering.
    UpdateMaskThumb(record);
    m_List.AddRow(record->m_szName, record->m_Thumb);
  }
  return true;
}

void CSMaskPage::UpdateInterface() {
  if (!m_pDoc) return;
  const bool rowSelected = m_List.GetCurSelIndex() != -1;
  m_Tools.EnableItem(kRecoverItem, rowSelected);
  m_Tools.EnableItem(kDeleteItem, rowSelected);
  m_Tools.EnableItem(kStoreItem, m_pDoc->GetCurSelection() != nullptr);
}

bool CSMaskPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_TREE_SELCHANGE: UpdateInterface(); break;
      // Here the row comes with the message, while the tools use the selected row. RecoverMask and
      // DeleteMask check the range themselves, so -1 for no selection does nothing.
      case SPM_TREE_DBLCLK: RecoverMask(int(pMes->wParam)); break;
      case SPM_PANEL_ITEM_CLICKED:
        if (pMes->wParam == kDeleteItem) DeleteMask(m_List.GetCurSelIndex());
        if (pMes->wParam == kRecoverItem) RecoverMask(m_List.GetCurSelIndex());
        if (pMes->wParam == kStoreItem) OnAddMask();
        break;
      default: break;
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}

// Names "03", "7 sky" and "Lastarea" count as 3, 7 and 0, so the next default is "08". Without
// records it is "01".
wxString CSMaskPage::NextDefaultName() const {
  long largest = 0;
  if (m_pDoc) {
    for (const wxSharedPtr<SEL_MASK>& record : m_pDoc->m_rgpSelMasks) {
      largest = std::max(largest, LeadingNumber(record->m_szName));
    }
  }
  return wxString::Format("%02ld", largest + 1);
}

void CSMaskPage::OnAddMask() {
  if (!m_pDoc) return;
  wchar_t name[kMaxNameChars + 1] = {};
  sscpy(name, std::size(name), NextDefaultName().wc_str());
  if (!GetStringFromUser(name, kMaxNameChars, nullptr, Str(L"InputChannelName"), Point(-1, -1))) return;
  for (const wxSharedPtr<SEL_MASK>& record : m_pDoc->m_rgpSelMasks) {
    // Compared without regard to case, as AddMaskWithName does when it looks for the record to
    // replace; this loop just asks and changes nothing.
    if (wcscasecmp(record->m_szName, name) != 0) continue;
    const int answer = TarnholtMessageBox(Str(L"Areaexist"), MessageIcon::Question, MessageButtons::YesNo);
    if (answer == CDialogSprite::kIdNo) return;
  }
  AddMaskWithName(name);
}

bool CSMaskPage::AddMaskWithName(const wchar_t* name) {
  if (!m_pDoc || !name) return false;
  // Filled aside: an empty selection, or no memory for it, leaves a record of that name as
  // it was.
  wxSharedPtr<SEL_MASK> filled(new (std::nothrow) SEL_MASK);
  if (!filled) return false;
  sscpy(filled->m_szName, std::size(filled->m_szName), name);
  // The mask keeps just the selected box, so the canvas it was cut from is remembered beside it.
  filled->m_sizeCanvas = m_pDoc->m_sizeCavas;
  CRenderLock render(GetTopWnd());
  {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    if (!CreateSelMask(filled, m_pDoc->GetCurSelection())) return false;
    std::vector<wxSharedPtr<SEL_MASK>>& records = m_pDoc->m_rgpSelMasks;
    // The pointer in the vector is exchanged, not the old record's fields, so whoever still holds
    // the old record sees it unchanged. Storing "SKY" over "Sky" also changes the spelling shown.
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const wxSharedPtr<SEL_MASK>& r) { return wcscasecmp(r->m_szName, name) == 0; });
    // A record of that name keeps its place in the list.
    if (found != records.end()) {
      *found = filled;
    } else {
      records.push_back(filled);
    }
    m_pDoc->SavedSelectionStored(*filled);
  }
  // The render lock taken above is still held, so the rows are not drawn between the change of the
  // records and this rebuild.
  UpdateList();
  // A crash from here on brings it back.
  if (EditPageChangedHook()) EditPageChangedHook()();
  return true;
}

bool CSMaskPage::CreateSelMask(wxSharedPtr<SEL_MASK> record, CChannel8* selection) {
  if (!record || !selection || !selection->m_pBuffer) return false;
  // The box starts inside out and the first selected byte turns it right. Selected columns 3 to 7
  // give left 3 and right 8, a width of 5; with nothing selected right - left stays negative and
  // the record is refused.
  int left = int(selection->m_nWidth), top = int(selection->m_nHeight), right = 0, bottom = 0;
  for (uint32_t y = 0; y < selection->m_nHeight; ++y) {
    const uint8_t* row = selection->GetBuffer(0, y);
    for (uint32_t x = 0; x < selection->m_nWidth; ++x) {
      // Any value but 0 counts, so partly selected edges stay inside the box.
      if (!row[x]) continue;
      left = std::min(left, int(x));
      top = std::min(top, int(y));
      right = std::max(right, int(x) + 1);
      bottom = std::max(bottom, int(y) + 1);
    }
  }
  if (right - left <= 0 || bottom - top <= 0) return false;
  if (!record->m_Mask.Create(uint32_t(right - left), uint32_t(bottom - top))) return false;
  record->m_ptOffset = Point(left, top);
  for (int y = top; y < bottom; ++y) {
    std::copy_n(selection->GetBuffer(uint32_t(left), uint32_t(y)), right - left,
                record->m_Mask.GetBuffer(0, uint32_t(y - top)));
  }
  return UpdateMaskThumb(record);
}

bool CSMaskPage::UpdateMaskThumb(wxSharedPtr<SEL_MASK> record) {
  if (!record || !m_pDoc) return false;
  const int wc = std::max(m_pDoc->m_sizeCavas.width, 1), hc = std::max(m_pDoc->m_sizeCavas.height, 1);
  int tw = kThumbSide, th = kThumbSide;
  if (wc > hc) {
    // A canvas of 800 by 600 gives 40 by 30. One of 4000 by 50 would give a height of 0, which is
    // why both sides are raised to at least 1 below.
    th = kThumbSide * hc / wc;
  } else {
    tw = kThumbSide * wc / hc;
  }
  tw = std::max(tw, 1);
  th = std::max(th, 1);
  const CChannel8& mask = record->m_Mask;
  // Two samples per thumbnail pixel and direction: the mask's column or row, or -1 off it.
  auto samples = [](int count, int canvas, int offset, int extent) {
    std::vector<int> at(size_t(2 * count));
    for (int i = 0; i < 2 * count; ++i) {
      // For 40 pixels on a canvas 800 wide the samples lie 10 apart. With offset 100 and extent
      // 50, samples 10 to 14 give columns 0 to 40 and sample 15 gives -1.
      const int c = int(int64_t(i) * canvas / (2 * count)) - offset;
      at[size_t(i)] = c >= 0 && c < extent ? c : -1;
    }
    return at;
  };
  const std::vector<int> cols = samples(tw, wc, record->m_ptOffset.x, int(mask.m_nWidth));
  const std::vector<int> rows = samples(th, hc, record->m_ptOffset.y, int(mask.m_nHeight));
  CTarnholtImage8 thumb;
  if (!thumb.Create(uint32_t(tw), uint32_t(th))) return false;
  for (int k = 0; k < th; ++k) {
    CPixel8* out = thumb.GetBuffer(0, uint32_t(k));
    for (int l = 0; l < tw; ++l) {
      int sum = 0, count = 0;
      for (const int r : {rows[size_t(2 * k)], rows[size_t(2 * k + 1)]}) {
        for (const int c : {cols[size_t(2 * l)], cols[size_t(2 * l + 1)]}) {
          // Samples off the mask are left out of the count too, so a pixel on the mask's edge is
          // not darkened by them: 255 and 155 alone give 205. With no sample at all the pixel is
          // black.
          if (r < 0 || c < 0 || !mask.m_pBuffer) continue;
          sum += mask.Get(uint32_t(c), uint32_t(r));
          ++count;
        }
      }
      const uint8_t grey = count ? uint8_t(sum / count) : 0;
      out[l] = CPixel8(grey, grey, grey, 255);
    }
  }
  // The picture is finished before it is swapped in, so an early return keeps the old one. Callers
  // may hold this lock already, so it has to allow nesting.
  CRenderLock render(GetTopWnd());
  record->m_Thumb.Swap(thumb);
  return true;
}

void CSMaskPage::RecoverMask(int row) {
  if (!m_pDoc || row < 0 || row >= int(m_pDoc->m_rgpSelMasks.size())) return;
  // Holding the pointer keeps the record alive even if its entry in the vector is replaced further
  // down.
  const wxSharedPtr<SEL_MASK> stored = m_pDoc->m_rgpSelMasks[size_t(row)];
  // A saved selection for another canvas does not fit this one: refused before anything
  // changes, and kept for the step of the history that has its canvas.
  if (!m_pDoc->IsOnCanvas(*stored)) {
    ShowOkBox(Str(L"failedmaskbycavaschanged"), MessageIcon::Error);
    return;
  }
  // A copy: keeping the current selection may overwrite this very record ("Lastarea").
  SEL_MASK working;
  if (!working.m_Mask.DuplicateFrom(&stored->m_Mask)) return;
  working.m_ptOffset = stored->m_ptOffset;
  // Without a current selection there is nothing to keep, and an earlier "Lastarea" stays as it
  // is.
  if (m_pDoc->GetCurSelection()) {
    AddMaskWithName(Str(L"Lastarea"));
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    m_pDoc->m_Selection.Free();
  }
  bool recovered = false;
  {
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    recovered = RecoverFromMaskList(&m_pDoc->m_Selection, m_pDoc->m_sizeCavas.width, m_pDoc->m_sizeCavas.height,
                                    &working);
  }
  if (recovered) m_pDoc->SetContentChangedFlag();
}

void CSMaskPage::DeleteMask(int row) {
  if (!m_pDoc || row < 0 || row >= int(m_pDoc->m_rgpSelMasks.size())) return;
  {
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    m_pDoc->m_rgpSelMasks.erase(m_pDoc->m_rgpSelMasks.begin() + row);
    // Called with both locks held, so rows and records change as one step for the render thread.
    // UpdateList takes them a second time, which wxCriticalSection allows by default.
    UpdateList();
  }
  UpdateInterface();
  if (EditPageChangedHook()) EditPageChangedHook()();
}
