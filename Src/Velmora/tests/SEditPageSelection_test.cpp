// The edit page's selection commands and clipboard: select all, invert and deselect with the
// last area kept, the radius commands with their limits and refusals, copy of the layer or its
// selected part, and paste as a new layer with its history step.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BVLayer.h"
#include "ChannelOP.h"
#include "Clipboard.h"
#include "CommandIDs.h"
#include "support/ToolHarness.h"

namespace {

// A clipboard holding one bitmap, as the desktop's would.
class CPictureClipboard : public IClipboardBackend {
 public:
  CPictureClipboard() { SetClipboardBackend(this); }
  ~CPictureClipboard() override { SetClipboardBackend(nullptr); }
  bool Offers(ClipboardFormat format) override { return format == ClipboardFormat::Bitmap && m_Picture.m_pBuffer; }
  bool SetText(const wxString&) override { return false; }
  bool SetFileNames(const wxArrayString&) override { return false; }
  bool SetBitmap(const CTarnholtImage8& image) override {
    ++m_nSets;
    return m_Picture.DuplicateFrom(&image);
  }
  bool GetText(wxString*) override { return false; }
  bool GetFileNames(wxArrayString*) override { return false; }
  bool GetBitmap(CTarnholtImage8* image) override { return m_Picture.m_pBuffer && image->DuplicateFrom(&m_Picture); }
  bool Clear() override { return false; }

  CTarnholtImage8 m_Picture;
  int m_nSets = 0;
};

// The error diffusion's noise moves a colour by at most one step; alpha is exact.
bool Near(CPixel8 a, CPixel8 b) {
  return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 && a.a == b.a;
}

bool NearImages(const CTarnholtImage8& a, const CTarnholtImage8& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b.m_pBuffer, Near);
}

bool SameChannel(const CChannel8& a, const CChannel8& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b.m_pBuffer);
}

class SelectionTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t* title,
                                                   const wchar_t* prompt, Point at, bool) {
      m_rgAsked.push_back({title, prompt, maxLen, at, buffer});
      if (m_rgTyped.empty()) return false;
      const std::optional<std::wstring> typed = m_rgTyped.front();
      m_rgTyped.pop_front();
      if (!typed) return false;
      std::wcsncpy(buffer, typed->c_str(), size_t(maxLen));
      buffer[maxLen] = 0;
      return true;
    };
    AddGreyLayers(page->m_Doc, 1);
    FitView();
  }
  CChannel8& Selection() { return page->m_Doc.m_Selection; }
  // A block of 255 in the canvas-sized selection.
  void SelectBlock(Rect r) {
    ASSERT_TRUE(Selection().Create(40, 30));
    std::fill_n(Selection().m_pBuffer, Selection().m_nTotalPixel, uint8_t(0));
    for (int y = r.y; y < r.GetBottom(); ++y)
      for (int x = r.x; x < r.GetRight(); ++x) Selection().Set(uint32_t(x), uint32_t(y), 255);
  }
  const SEL_MASK* LastArea() const {
    for (const auto& record : page->m_Doc.m_rgpSelMasks) {
      if (std::wstring(record->m_szName) == Str(L"Lastarea")) return record.get();
    }
    return nullptr;
  }

  struct ASKED {
    std::wstring title, prompt;
    int maxLen;
    Point at;
    std::wstring initial;
  };
  std::vector<ASKED> m_rgAsked;
  std::deque<std::optional<std::wstring>> m_rgTyped;  // nullopt: cancel
};

TEST_F(SelectionTest, SelectAllInvertAndDeselectKeepTheSelectionTheyReplace) {
  CBVDoc& doc = page->m_Doc;
  doc.m_bChanged = false;
  page->OnSelOP(cmd::kInvertSelection);  // nothing to invert
  EXPECT_FALSE(doc.GetCurSelection());
  EXPECT_FALSE(doc.m_bChanged);

  page->OnSelOP(cmd::kSelectAll);
  ASSERT_TRUE(doc.GetCurSelection());
  EXPECT_EQ(Selection().m_nWidth, 40u);
  EXPECT_EQ(Selection().m_nHeight, 30u);
  EXPECT_TRUE(std::all_of(Selection().m_pBuffer, Selection().m_pBuffer + 1200, [](uint8_t v) { return v == 255; }));
  EXPECT_TRUE(doc.m_rgpSelMasks.empty());
  EXPECT_TRUE(doc.m_bChanged);

  SelectBlock(Rect(3, 4, 10, 6));
  Selection().Set(20, 20, 90);
  CChannel8 first;
  ASSERT_TRUE(first.DuplicateFrom(&Selection()));
  page->OnSelOP(cmd::kInvertSelection);
  EXPECT_EQ(Selection().Get(0, 0), 255);
  EXPECT_EQ(Selection().Get(20, 20), 165);
  page->OnSelOP(cmd::kInvertSelection);
  EXPECT_TRUE(SameChannel(Selection(), first));
  // The last area is the selection the second invert replaced, cropped to its selected box.
  ASSERT_TRUE(LastArea());
  EXPECT_EQ(LastArea()->m_ptOffset, Point(0, 0));
  EXPECT_EQ(LastArea()->m_Mask.Get(20, 20), 165);
  EXPECT_EQ(doc.m_rgpSelMasks.size(), 1u);

  page->OnSelOP(cmd::kDeselect);
  EXPECT_FALSE(doc.GetCurSelection());
  EXPECT_EQ(LastArea()->m_ptOffset, Point(3, 4));
  EXPECT_EQ(LastArea()->m_Mask.m_nWidth, 18u);
}

TEST_F(SelectionTest, AnEmptySelectionLeavesTheLastAreaAsItWas) {
  CBVDoc& doc = page->m_Doc;
  // Each command replaces the empty selection that inverting a select-all leaves.
  for (const unsigned int id : {cmd::kDeselect, cmd::kInvertSelection}) {
    doc.m_rgpSelMasks.clear();
    doc.m_Selection.Free();
    page->OnSelOP(cmd::kSelectAll);
    page->OnSelOP(cmd::kInvertSelection);
    ASSERT_TRUE(LastArea()) << id;
    const SEL_MASK* kept = LastArea();
    ASSERT_EQ(kept->m_Mask.m_nWidth, 40u) << id;
    page->OnSelOP(int(id));
    ASSERT_EQ(doc.m_rgpSelMasks.size(), 1u) << id;
    EXPECT_EQ(LastArea(), kept) << id;
    EXPECT_EQ(kept->m_Mask.m_nWidth, 40u) << id;
    EXPECT_EQ(kept->m_Mask.m_nHeight, 30u) << id;
  }
}

TEST_F(SelectionTest, RadiusCommandsTakeTheTypedValueWithinTheirLimits) {
  using Op = std::function<bool(CChannel8*, CChannel8*)>;
  const struct {
    const char* name;
    void (CSEditPage::*command)();
    const wchar_t* title;
    const wchar_t* prompt;
    std::optional<std::wstring> typed;
    Op expected;  // empty: nothing changes
  } cases[] = {
      {"feather 1", &CSEditPage::OnFeather, L"selfeather", L"radiusinpixel", L"1",
       [](CChannel8* s, CChannel8* d) { return CChannelOP::Feather(s, d, 0.5); }},
      {"feather 300", &CSEditPage::OnFeather, L"selfeather", L"radiusinpixel", L"300",
       [](CChannel8* s, CChannel8* d) { return CChannelOP::Feather(s, d, 128); }},
      {"feather 0", &CSEditPage::OnFeather, L"selfeather", L"radiusinpixel", L"0", {}},
      {"expand 40", &CSEditPage::OnSelExpand, L"menuSelExpand", L"radiusinpixel32", L"40",
       [](CChannel8* s, CChannel8* d) { return CChannelOP::Expand(s, d, 32); }},
      {"expand 2", &CSEditPage::OnSelExpand, L"menuSelExpand", L"radiusinpixel32", L"2",
       [](CChannel8* s, CChannel8* d) { return CChannelOP::Expand(s, d, 2); }},
      {"expand 0", &CSEditPage::OnSelExpand, L"menuSelExpand", L"radiusinpixel32", L"0", {}},
      {"expand -3", &CSEditPage::OnSelExpand, L"menuSelExpand", L"radiusinpixel32", L"-3", {}},
      {"expand text", &CSEditPage::OnSelExpand, L"menuSelExpand", L"radiusinpixel32", L"abc", {}},
      {"expand cancelled", &CSEditPage::OnSelExpand, L"menuSelExpand", L"radiusinpixel32", std::nullopt, {}},
      {"shrink 2", &CSEditPage::OnSelShrink, L"menuSelShrink", L"radiusinpixel32", L"2",
       [](CChannel8* s, CChannel8* d) { return CChannelOP::Shrink(s, d, 2, true); }},
      {"shrink too far", &CSEditPage::OnSelShrink, L"menuSelShrink", L"radiusinpixel32", L"9", {}},
      {"shrink -3", &CSEditPage::OnSelShrink, L"menuSelShrink", L"radiusinpixel32", L"-3", {}},
      {"edge 4", &CSEditPage::OnSelEdge, L"menuSelEdge", L"radiusinpixel32", L"4",
       [](CChannel8* s, CChannel8* d) { return CChannelOP::Edge(s, d, 4); }},
      {"edge 0", &CSEditPage::OnSelEdge, L"menuSelEdge", L"radiusinpixel32", L"0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->m_Doc.m_rgpSelMasks.clear();
    SelectBlock(Rect(10, 8, 12, 10));
    CChannel8 before, want;
    ASSERT_TRUE(before.DuplicateFrom(&Selection()));
    if (c.expected) {
      ASSERT_TRUE(c.expected(&before, &want));
    }
    m_rgAsked.clear();
    m_rgTyped = {c.typed};
    // Through std::invoke: for (page->*c.command)(), page being a member of the fixture's
    // polymorphic base, GCC 12's UBSan vptr check tests a wrong address and crashes.
    std::invoke(c.command, page);
    ASSERT_EQ(m_rgAsked.size(), 1u);
    EXPECT_EQ(m_rgAsked[0].title, Str(c.title));
    EXPECT_EQ(m_rgAsked[0].prompt, Str(c.prompt));
    EXPECT_EQ(m_rgAsked[0].maxLen, 4);
    EXPECT_EQ(m_rgAsked[0].at, Point(-1, -1));
    EXPECT_EQ(m_rgAsked[0].initial, L"");
    ASSERT_TRUE(page->m_Doc.GetCurSelection());
    EXPECT_TRUE(SameChannel(Selection(), c.expected ? want : before));
    EXPECT_EQ(LastArea() != nullptr, bool(c.expected));
  }
  EXPECT_FALSE(wnd.IsToolkitBusy());
}

TEST_F(SelectionTest, ASelectionShrunkOrEdgedToNothingGoesAndNoSelectionAsksNothing) {
  // Two columns wide: a radius of 1 may shrink it, and leaves nothing.
  SelectBlock(Rect(10, 5, 2, 12));
  m_rgTyped = {L"1"};
  page->OnSelShrink();
  EXPECT_FALSE(page->m_Doc.GetCurSelection());
  ASSERT_TRUE(LastArea());
  EXPECT_EQ(LastArea()->m_Mask.m_nWidth, 2u);

  // Without a selection there is nothing to ask about.
  m_rgAsked.clear();
  for (auto command : {&CSEditPage::OnFeather, &CSEditPage::OnSelExpand, &CSEditPage::OnSelShrink,
                       &CSEditPage::OnSelEdge}) {
    std::invoke(command, page);  // as above, for GCC 12's vptr check
  }
  EXPECT_TRUE(m_rgAsked.empty());
  EXPECT_FALSE(page->m_Doc.GetCurSelection());
}

TEST_F(SelectionTest, CopyTakesTheSelectedPartOfTheCurrentLayerWithItsAlphaScaledAndLeavesTheLayer) {
  CPictureClipboard clipboard;
  CBVDoc& doc = page->m_Doc;
  // A floating layer of 12 x 10 at (25, 15), partly off the 40 x 30 canvas, with a gradient.
  CTarnholtImage16 floating;
  ASSERT_TRUE(floating.Create(12, 10));
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 12; ++x)
      *floating.GetBuffer(x, y) = CPixel16(uint16_t(x * 5000), uint16_t(y * 6000), 20000, uint16_t(40000 + x * 2000));
  ASSERT_EQ(doc.AddImageLayer(&floating, L"floating", 0), 2);
  doc.GetLayer(1)->m_ptOffset = Point(25, 15);
  doc.SetCurLayer(1);
  const CTarnholtImage16& layer = doc.GetLayer(1)->m_Bmp;
  CTarnholtImage8 whole;
  ASSERT_TRUE(layer.DitherTo8Bit(&whole, 1));
  const std::vector<CPixel16> before(layer.m_pBuffer, layer.m_pBuffer + layer.m_nTotalPixel);

  // No selection: the whole layer; the layer itself stays as it was.
  page->Copy();
  ASSERT_EQ(clipboard.m_nSets, 1);
  EXPECT_TRUE(NearImages(clipboard.m_Picture, whole));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), layer.m_pBuffer));

  // A soft selection from (20, 10) to (30, 20): on the layer it covers (25..29, 15..19).
  ASSERT_TRUE(doc.m_Selection.Create(40, 30));
  std::fill_n(doc.m_Selection.m_pBuffer, 1200, uint8_t(0));
  for (uint32_t y = 10; y < 20; ++y)
    for (uint32_t x = 20; x < 30; ++x) doc.m_Selection.Set(x, y, uint8_t(100 + x));
  doc.m_Selection.Set(27, 17, 0);
  page->Copy();
  const CTarnholtImage8& part = clipboard.m_Picture;
  ASSERT_EQ(part.m_nWidth, 5u);
  ASSERT_EQ(part.m_nHeight, 5u);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const CPixel8 got = part.GetPixel(x, y);
      const uint8_t s = doc.m_Selection.Get(25 + x, 15 + y);
      CPixel8 want = s ? whole.GetPixel(x, y) : CPixel8(0, 0, 0, 0);
      want.a = uint8_t(want.a * s / 255);
      EXPECT_TRUE(Near(got, want)) << x << "," << y;
    }
  }

  // A selection that misses the layer: the whole layer again.
  std::fill_n(doc.m_Selection.m_pBuffer, 1200, uint8_t(0));
  doc.m_Selection.Set(2, 2, 255);
  page->Copy();
  EXPECT_EQ(clipboard.m_Picture.m_nWidth, 12u);
  EXPECT_EQ(clipboard.m_Picture.m_nHeight, 10u);
}

// Undo and redo replay whole steps, long on a big photo: the busy cursor shows while they do.
TEST_F(SelectionTest, UndoAndRedoShowTheBusyCursorWhileTheyReplay) {
  AddGreyLayers(page->m_Doc, 1);
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"two layers", false, 0, nullptr, 0));
  std::vector<bool> busy;
  EditPageChangedHook() = [&] { busy.push_back(wnd.IsToolkitBusy()); };
  const int top = page->m_History.m_nCurStep;
  EXPECT_TRUE(page->m_History.Restore(top - 1, true));
  EXPECT_TRUE(page->m_History.Restore(top, true));
  EditPageChangedHook() = nullptr;
  EXPECT_EQ(busy, (std::vector<bool>{true, true}));
  EXPECT_FALSE(wnd.IsToolkitBusy());
}

TEST_F(SelectionTest, PasteAddsALayerAboveTheCurrentOneAsOneUndoableStep) {
  CPictureClipboard clipboard;
  CBVDoc& doc = page->m_Doc;
  // Nothing on the clipboard: nothing happens.
  page->Paste();
  EXPECT_EQ(doc.GetLayerCount(), 1);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);

  ASSERT_TRUE(clipboard.m_Picture.Create(8, 6));
  std::fill_n(clipboard.m_Picture.m_pBuffer, 48, CPixel8(200, 100, 50, 255));
  AddGreyLayers(doc, 1);  // a second layer, then the base made current again
  doc.SetCurLayer(0);
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"two layers", false, 0, nullptr, 0));
  page->m_ToolPage.SelectTool(&g_Tools.m_RepairTool);
  page->Paste();
  EXPECT_EQ(view->GetObject(), nullptr);
  ASSERT_EQ(doc.GetLayerCount(), 3);
  EXPECT_EQ(doc.GetLayer(1)->m_Bmp.m_nWidth, 8u);
  EXPECT_EQ(std::wstring(doc.GetLayer(1)->m_szName), Str(L"pastelayer"));
  ASSERT_EQ(page->m_History.m_rgSteps.size(), 3u);
  const HIS_HEAD& step = page->m_History.m_rgSteps.back();
  EXPECT_EQ(step.nType, 255);
  EXPECT_EQ(std::wstring(step.szLabel), Str(L"hisPaste"));
  ASSERT_TRUE(page->m_History.Restore(page->m_History.m_nCurStep - 1, true));
  EXPECT_EQ(doc.GetLayerCount(), 2);
}

TEST_F(SelectionTest, PasteIntoAnEmptyDocumentSetsItsCanvas) {
  CPictureClipboard clipboard;
  CBVDoc& doc = page->m_Doc;
  doc.Free();
  doc.m_sizeCavas = Size();
  doc.m_nCurLayer = -1;
  ASSERT_TRUE(clipboard.m_Picture.Create(16, 9));
  std::fill_n(clipboard.m_Picture.m_pBuffer, 16 * 9, CPixel8(10, 20, 30, 255));
  page->Paste();
  ASSERT_EQ(doc.GetLayerCount(), 1);
  EXPECT_EQ(doc.m_sizeCavas, Size(16, 9));
}

}  // namespace

namespace {
// Notes whether the window showed the busy cursor while the bitmap went to or came from it.
class CBusyClipboard : public CPictureClipboard {
 public:
  explicit CBusyClipboard(const CFakeRenderWindow* wnd) : m_pWnd(wnd) {}
  bool SetBitmap(const CTarnholtImage8& image) override {
    m_rgBusy.push_back(m_pWnd->IsToolkitBusy());
    return CPictureClipboard::SetBitmap(image);
  }
  bool GetBitmap(CTarnholtImage8* image) override {
    m_rgBusy.push_back(m_pWnd->IsToolkitBusy());
    return CPictureClipboard::GetBitmap(image);
  }
  const CFakeRenderWindow* m_pWnd;
  std::vector<bool> m_rgBusy;
};
}  // namespace

// A photo-sized layer takes a while to convert for the clipboard and back: both show the busy
// cursor with the ring, and leave it off again.
TEST_F(SelectionTest, CopyAndPasteShowTheBusyCursorWhileTheyWork) {
  ASSERT_EQ(page->GetTopWnd(), &wnd);
  CBusyClipboard clipboard(&wnd);
  page->Copy();
  page->Paste();
  EXPECT_EQ(clipboard.m_rgBusy, (std::vector<bool>{true, true}));
  EXPECT_FALSE(wnd.IsToolkitBusy());
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 2);
}
