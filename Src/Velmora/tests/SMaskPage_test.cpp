// The saved-selections page: default names, storing under a name with the replace question,
// the stored mask's box and round trip, recovering (also by double click) with the last-area
// exchange and the canvas check, deleting, the tool items' enabling, the grey thumbnails, one
// row per record when a thumbnail fails, and rows drawn on another thread while the records
// change, are dropped or go with their document before the rows are rebuilt; the saved
// selections under undo and redo of the canvas's changes.
#include "SMaskPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BVHistory.h"
#include "BVLayer.h"
#include "DocumentBackup.h"
#include "ImageSize.h"
#include "SafeFile.h"
#include "SimpleTransform.h"
#include "support/ToolHarness.h"

namespace {

class MaskPageTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t* prompt,
                                                   Point, bool) {
      m_rgOffered.emplace_back(buffer);
      m_rgPrompts.emplace_back(prompt);
      if (m_rgTyped.empty()) return false;
      std::wcsncpy(buffer, m_rgTyped.front().c_str(), size_t(maxLen));
      buffer[maxLen] = 0;
      m_rgTyped.pop_front();
      return true;
    };
    AddGreyLayers(page->m_Doc, 1);
    FitView();
    masks = &page->m_MaskPage;
  }
  CBVDoc& Doc() { return page->m_Doc; }
  void Select(std::initializer_list<Point> points, uint8_t value = 255) {
    if (!Doc().m_Selection.m_pBuffer) {
      ASSERT_TRUE(Doc().m_Selection.Create(40, 30));
      std::fill_n(Doc().m_Selection.m_pBuffer, 1200, uint8_t(0));
    }
    for (const Point p : points) Doc().m_Selection.Set(uint32_t(p.x), uint32_t(p.y), value);
  }
  void SaveNamed(const wchar_t* name) {
    wxSharedPtr<SEL_MASK> record(new SEL_MASK);
    ASSERT_TRUE(record->m_Mask.Create(2, 2));
    std::fill_n(record->m_Mask.m_pBuffer, 4, uint8_t(255));
    std::wcscpy(record->m_szName, name);
    record->m_sizeCanvas = Size(40, 30);
    Doc().m_rgpSelMasks.push_back(record);
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (const auto& r : Doc().m_rgpSelMasks) names.emplace_back(r->m_szName);
    return names;
  }
  bool Enabled(unsigned int item) const { return masks->m_Tools.GetItem(item)->bEnabled; }

  CSMaskPage* masks = nullptr;
  std::deque<std::wstring> m_rgTyped;
  std::vector<std::wstring> m_rgOffered, m_rgPrompts;
};

TEST_F(MaskPageTest, TheDefaultNameIsOneMoreThanTheLargestLeadingNumber) {
  const struct {
    std::vector<const wchar_t*> names;
    const wchar_t* next;
  } cases[] = {{{}, L"01"},          {{L"01", L"07"}, L"08"}, {{L"abc", L"12"}, L"13"},
               {{L"100"}, L"101"},   {{L"5x"}, L"06"},        {{L" +3 sky", L"-9"}, L"04"}};
  for (const auto& c : cases) {
    Doc().m_rgpSelMasks.clear();
    for (const wchar_t* name : c.names) SaveNamed(name);
    EXPECT_EQ(masks->NextDefaultName(), wxString(c.next));
  }
  // OnAddMask offers it, with its prompt.
  Doc().m_rgpSelMasks.clear();
  Select({Point(3, 3)});
  m_rgTyped = {L"mine"};
  masks->OnAddMask();
  EXPECT_EQ(m_rgOffered, std::vector<std::wstring>{L"01"});
  EXPECT_EQ(m_rgPrompts, std::vector<std::wstring>{Str(L"InputChannelName")});
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"mine"});
}

TEST_F(MaskPageTest, AnExistingNameIsReplacedInPlaceOnlyAfterYes) {
  SaveNamed(L"first");
  SaveNamed(L"sky");
  SaveNamed(L"last");
  Select({Point(7, 8)});
  hooks.m_rgAnswers = {CDialogSprite::kIdNo};
  m_rgTyped = {L"SKY"};
  masks->OnAddMask();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"first", L"sky", L"last"}));
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"Areaexist"));
  EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Question);
  EXPECT_EQ(hooks.m_rgBoxes[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(Doc().m_rgpSelMasks[1]->m_Mask.m_nWidth, 2u);

  hooks.m_rgAnswers = {CDialogSprite::kIdYes};
  m_rgTyped = {L"SKY"};
  masks->OnAddMask();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"first", L"SKY", L"last"}));
  EXPECT_EQ(Doc().m_rgpSelMasks[1]->m_Mask.m_nWidth, 1u);
  EXPECT_EQ(Doc().m_rgpSelMasks[1]->m_ptOffset, Point(7, 8));
  EXPECT_EQ(masks->m_List.GetRowCount(), 3);
}

TEST_F(MaskPageTest, StoredMasksKeepTheirBoxAndComeBackWhole) {
  // One pixel at (5, 5).
  Select({Point(5, 5)}, 200);
  ASSERT_TRUE(masks->AddMaskWithName(L"dot"));
  const SEL_MASK& dot = *Doc().m_rgpSelMasks.back();
  EXPECT_EQ(dot.m_Mask.m_nWidth, 1u);
  EXPECT_EQ(dot.m_Mask.m_nHeight, 1u);
  EXPECT_EQ(dot.m_ptOffset, Point(5, 5));
  EXPECT_EQ(dot.m_sizeCanvas, Size(40, 30));

  // Touching the right and bottom edges.
  Doc().m_Selection.Free();
  Select({Point(39, 29), Point(30, 29), Point(39, 20)}, 255);
  ASSERT_TRUE(masks->AddMaskWithName(L"corner"));
  CChannel8 before;
  ASSERT_TRUE(before.DuplicateFrom(&Doc().m_Selection));
  Doc().m_Selection.Free();
  masks->RecoverMask(1);
  ASSERT_TRUE(Doc().GetCurSelection());
  EXPECT_TRUE(std::equal(before.m_pBuffer, before.m_pBuffer + 1200, Doc().m_Selection.m_pBuffer));

  // Nothing selected: nothing stored, and a record of that name stays as it was.
  std::fill_n(Doc().m_Selection.m_pBuffer, 1200, uint8_t(0));
  EXPECT_FALSE(masks->AddMaskWithName(L"DOT"));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"dot", L"corner"}));
  EXPECT_EQ(Doc().m_rgpSelMasks[0].get(), &dot);
  EXPECT_EQ(dot.m_Mask.m_nWidth, 1u);
  EXPECT_EQ(dot.m_ptOffset, Point(5, 5));
}

TEST_F(MaskPageTest, RecoveringExchangesWithTheLastAreaAndRefusesAnotherCanvas) {
  Select({Point(2, 2), Point(3, 2)});
  ASSERT_TRUE(masks->AddMaskWithName(L"two"));
  Doc().m_Selection.Free();
  Select({Point(20, 20)});
  // A double click on the row makes it current; the selection it replaces is the last area.
  masks->PostMessage(SPM_TREE_DBLCLK, 0, 0, &masks->m_List);
  Deliver();
  EXPECT_EQ(Doc().m_Selection.Get(2, 2), 255);
  EXPECT_EQ(Doc().m_Selection.Get(20, 20), 0);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"two", Str(L"Lastarea")}));
  // Recovering the last area itself exchanges the two.
  masks->RecoverMask(1);
  EXPECT_EQ(Doc().m_Selection.Get(20, 20), 255);
  EXPECT_EQ(Doc().m_Selection.Get(2, 2), 0);
  EXPECT_EQ(Doc().m_rgpSelMasks[1]->m_ptOffset, Point(2, 2));

  // One saved for another canvas: the message, and nothing changes.
  Doc().m_rgpSelMasks[0]->m_sizeCanvas = Size(80, 60);
  CChannel8 current;
  ASSERT_TRUE(current.DuplicateFrom(&Doc().m_Selection));
  const Point lastOffset = Doc().m_rgpSelMasks[1]->m_ptOffset;
  masks->RecoverMask(0);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"failedmaskbycavaschanged"));
  EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(hooks.m_rgBoxes[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"two", Str(L"Lastarea")}));
  EXPECT_EQ(Doc().m_rgpSelMasks[1]->m_ptOffset, lastOffset);
  EXPECT_TRUE(std::equal(current.m_pBuffer, current.m_pBuffer + 1200, Doc().m_Selection.m_pBuffer));
  masks->RecoverMask(5);  // no such row
  masks->RecoverMask(-1);
  EXPECT_EQ(Names().size(), 2u);
}

// A saved selection as its record holds it.
struct SAVED_STATE {
  std::vector<uint8_t> mask;
  uint32_t width = 0, height = 0;
  Point offset;
  Size canvas;
  bool operator==(const SAVED_STATE&) const = default;
};
SAVED_STATE StateOf(const SEL_MASK& saved) {
  const CChannel8& m = saved.m_Mask;
  return {{m.m_pBuffer, m.m_pBuffer + m.m_nTotalPixel}, m.m_nWidth, m.m_nHeight, saved.m_ptOffset, saved.m_sizeCanvas};
}

// Every change of the canvas's geometry a saved selection follows.
struct CANVAS_CHANGE {
  const char* name;
  std::function<bool(CBVDoc&)> change;
};
const CANVAS_CHANGE kCanvasChanges[] = {
    {"rotate right", [](CBVDoc& doc) { return CSimpleTransform().RotateRight(&doc); }},
    {"flip", [](CBVDoc& doc) { return CSimpleTransform().FlipHorizon(&doc); }},
    {"crop", [](CBVDoc& doc) { return CSimpleTransform().Crop(&doc, CropRectFromCorners({1, 1}, {30, 24})); }},
    {"canvas size",
     [](CBVDoc& doc) { return CSimpleTransform().CavasSize(&doc, Size(50, 40), Point(4, 3), CPixel16(), nullptr); }},
    {"image size",
     [](CBVDoc& doc) {
       CImageSize::_PARAM_ param = CImageSize::DefaultParam();
       param.nWidth = 80;
       param.nHeight = 60;
       param.nMethod = CImageSize::METHOD_NEAREST;
       param.pDoc = &doc;
       return CImageSize().RunSynchronously(nullptr, nullptr, &param);
     }},
};

class SavedSelectionsUnderUndo : public MaskPageTest {
 protected:
  // "a", a few pixels near the top left, and "corner", the bottom right pixel, which the
  // crop cuts away; then the document recorded as a step.
  void SaveTwo() {
    Select({Point(2, 2), Point(3, 2), Point(3, 5)});
    ASSERT_TRUE(masks->AddMaskWithName(L"a"));
    Doc().m_Selection.Free();
    Select({Point(39, 29)});
    ASSERT_TRUE(masks->AddMaskWithName(L"corner"));
    Doc().m_Selection.Free();
    ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0));
  }
  std::vector<SAVED_STATE> States() {
    std::vector<SAVED_STATE> states;
    for (const auto& saved : Doc().m_rgpSelMasks) states.push_back(StateOf(*saved));
    return states;
  }
  bool Step(int by) { return page->m_History.Restore(page->m_History.m_nCurStep + by, true); }
  // Saved selection row made the current selection without a word; the selection then goes.
  void RecoversQuietly(int row) {
    hooks.m_rgBoxes.clear();
    masks->RecoverMask(row);
    EXPECT_TRUE(hooks.m_rgBoxes.empty());
    EXPECT_TRUE(Doc().GetCurSelection());
    Doc().m_Selection.Free();
  }
};

TEST_F(SavedSelectionsUnderUndo, UndoAndRedoGiveThemBackAsTheyWereAtTheStep) {
  for (const CANVAS_CHANGE& c : kCanvasChanges) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(SaveTwo());
    const std::vector<SAVED_STATE> before = States();
    ASSERT_TRUE(c.change(Doc()));
    ASSERT_TRUE(page->m_History.Backup(255, -1, L"change", false, 0, nullptr, 0));
    const std::vector<SAVED_STATE> after = States();
    ASSERT_TRUE(Step(-1));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"corner"}));
    EXPECT_EQ(States(), before);
    RecoversQuietly(0);
    ASSERT_TRUE(Step(1));
    EXPECT_EQ(States(), after);
    RecoversQuietly(0);
    ASSERT_TRUE(Step(-1));
    EXPECT_EQ(States(), before);
  }
}

// A change whose step the history cannot write is taken back with the saved selections.
TEST_F(SavedSelectionsUnderUndo, AChangeTheHistoryRefusesLeavesThemAsTheyWere) {
  for (const CANVAS_CHANGE& c : kCanvasChanges) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(SaveTwo());
    const std::vector<SAVED_STATE> before = States();
    ASSERT_TRUE(c.change(Doc()));
    CSafeFileWriter::FailAfterBytesForTest(0);
    EXPECT_FALSE(page->m_History.Backup(255, -1, L"change", false, 0, nullptr, 0));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(States(), before);
    RecoversQuietly(0);
    RecoversQuietly(1);
  }
}

// One that does not fit the canvas is refused with the message and kept for the step that has
// its canvas: saved after a turn and the turn undone, or cut away by a crop.
TEST_F(SavedSelectionsUnderUndo, NoneIsDeletedButByTheUser) {
  ASSERT_NO_FATAL_FAILURE(SaveTwo());
  ASSERT_TRUE(CSimpleTransform().RotateRight(&Doc()));
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"turn", false, 0, nullptr, 0));
  ASSERT_TRUE(Doc().m_Selection.Create(30, 40));
  std::fill_n(Doc().m_Selection.m_pBuffer, 1200, uint8_t(0));
  Doc().m_Selection.Set(1, 1, 255);
  ASSERT_TRUE(masks->AddMaskWithName(L"turned"));
  Doc().m_Selection.Free();
  const SAVED_STATE turned = StateOf(*Doc().m_rgpSelMasks[2]);
  ASSERT_TRUE(Step(-1));
  hooks.m_rgBoxes.clear();
  masks->RecoverMask(2);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"failedmaskbycavaschanged"));
  EXPECT_FALSE(Doc().GetCurSelection());
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"corner", L"turned"}));
  ASSERT_TRUE(Step(1));
  EXPECT_EQ(StateOf(*Doc().m_rgpSelMasks[2]), turned);
  RecoversQuietly(2);

  ASSERT_TRUE(Step(-1));
  ASSERT_TRUE(CSimpleTransform().Crop(&Doc(), CropRectFromCorners({1, 1}, {30, 24})));
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"crop", false, 0, nullptr, 0));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"corner", L"turned"}));
  hooks.m_rgBoxes.clear();
  masks->RecoverMask(1);
  EXPECT_EQ(hooks.m_rgBoxes.size(), 1u);
  ASSERT_TRUE(Step(-1));
  RecoversQuietly(1);
}

TEST_F(MaskPageTest, ToolItemsFollowTheSelectedRowAndTheSelection) {
  SaveNamed(L"a");
  SaveNamed(L"b");
  masks->UpdateList();
  masks->UpdateInterface();
  EXPECT_FALSE(Enabled(CSMaskPage::kRecoverItem));
  EXPECT_FALSE(Enabled(CSMaskPage::kDeleteItem));
  EXPECT_FALSE(Enabled(CSMaskPage::kStoreItem));
  EXPECT_TRUE(Enabled(CSMaskPage::kMoreItem));
  masks->m_List.SelectItem(1, false, false);
  Deliver();
  EXPECT_TRUE(Enabled(CSMaskPage::kRecoverItem));
  EXPECT_TRUE(Enabled(CSMaskPage::kDeleteItem));
  Select({Point(1, 1)});
  masks->UpdateInterface();
  EXPECT_TRUE(Enabled(CSMaskPage::kStoreItem));
  // The delete item removes the selected row's record, asking nothing; the rows are rebuilt.
  masks->PostMessage(SPM_PANEL_ITEM_CLICKED, CSMaskPage::kDeleteItem, 0, &masks->m_Tools);
  Deliver();
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"a"});
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(masks->m_List.GetCurSelIndex(), -1);
  EXPECT_FALSE(Enabled(CSMaskPage::kDeleteItem));
  // The store item asks for a name.
  m_rgTyped = {L"new"};
  masks->PostMessage(SPM_PANEL_ITEM_CLICKED, CSMaskPage::kStoreItem, 0, &masks->m_Tools);
  Deliver();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"new"}));
}

TEST_F(MaskPageTest, ThumbnailsAreGreyMeansOfTheMaskSampledOverTheCanvas) {
  // A 40 x 30 canvas: a 40 x 30 thumbnail, two samples per pixel each way, so pixel (l, k)
  // takes canvas (2l .. 2l + 1, 2k .. 2k + 1) / 2 -- here columns l and l + 0.5, i.e. l twice.
  wxSharedPtr<SEL_MASK> record(new SEL_MASK);
  ASSERT_TRUE(record->m_Mask.Create(4, 2));
  const uint8_t values[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::copy_n(values, 8, record->m_Mask.m_pBuffer);
  record->m_ptOffset = Point(10, 5);
  ASSERT_TRUE(masks->UpdateMaskThumb(record));
  const CTarnholtImage8& thumb = record->m_Thumb;
  ASSERT_EQ(thumb.m_nWidth, 40u);
  ASSERT_EQ(thumb.m_nHeight, 30u);
  EXPECT_EQ(thumb.GetPixel(10, 5), CPixel8(10, 10, 10, 255));
  EXPECT_EQ(thumb.GetPixel(13, 6), CPixel8(80, 80, 80, 255));
  EXPECT_EQ(thumb.GetPixel(9, 5), CPixel8(0, 0, 0, 255));
  EXPECT_EQ(thumb.GetPixel(14, 5), CPixel8(0, 0, 0, 255));

  // A wide canvas: 40 wide, 40 x 30 / 80 high; each pixel the mean of its four samples.
  Doc().m_sizeCavas = Size(80, 30);
  ASSERT_TRUE(record->m_Mask.Create(2, 2));
  std::copy_n(values, 4, record->m_Mask.m_pBuffer);
  record->m_ptOffset = Point(0, 0);
  ASSERT_TRUE(masks->UpdateMaskThumb(record));
  ASSERT_EQ(thumb.m_nWidth, 40u);
  ASSERT_EQ(thumb.m_nHeight, 15u);
  EXPECT_EQ(thumb.GetPixel(0, 0), CPixel8(25, 25, 25, 255));
  EXPECT_EQ(thumb.GetPixel(1, 0), CPixel8(0, 0, 0, 255));
}

// A page whose thumbnails fail for the records named "broken".
class CBrokenThumbPage : public CSMaskPage {
 public:
  CBrokenThumbPage() : CSMaskPage(L"masks") {}
  bool UpdateMaskThumb(wxSharedPtr<SEL_MASK> record) override {
    if (std::wstring(record->m_szName) == L"broken") {
      record->m_Thumb.Free();
      return false;
    }
    return CSMaskPage::UpdateMaskThumb(record);
  }
};

TEST_F(MaskPageTest, ARecordWithoutAThumbnailKeepsItsRowSoDeleteHitsTheIntendedOne) {
  CBrokenThumbPage broken;
  broken.SetDoc(&Doc());
  ASSERT_TRUE(broken.Create(&top, nullptr, 50, Rect(0, 0, 220, 120), 2));
  for (const wchar_t* name : {L"one", L"broken", L"three"}) SaveNamed(name);
  ASSERT_TRUE(broken.UpdateList());
  EXPECT_EQ(broken.m_List.GetRowCount(), 3);
  // The row draws its name alone and the rows go on.
  ASSERT_TRUE(broken.m_List.m_BmpBase.m_pBuffer);
  EXPECT_FALSE(broken.m_List.DrawItem(1));
  broken.DeleteMask(2);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"one", L"broken"}));
  broken.Free(true);
}

// ---- Threads

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class MaskPageThreads : public MaskPageTest {};

TEST_F(MaskPageThreads, RowsDrawnOnAnotherThreadWhileTheRecordsChange) {
  masks->MoveSprite(0, 0, 220, 400);
  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done) {
      {
        CRenderLock lock(&wnd);
        CSpriteLock sprite(&masks->m_List);
        for (int row = 0; row < masks->m_List.GetRowCount(); ++row) {
          if (masks->m_List.DrawItem(row)) break;
        }
      }
      // A pause between frames, as the real thread makes: without it the lock is taken again
      // at once and the interface thread may wait for it without end.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 60; ++round) {
    Doc().m_Selection.Free();
    Select({Point(round % 40, round % 30)});
    masks->AddMaskWithName(round % 3 ? L"kept" : L"other");
    masks->AddMaskWithName(std::to_wstring(round).c_str());
    if (round % 4 == 3) masks->DeleteMask(0);
  }
  done = true;
  render.join();
  EXPECT_EQ(masks->m_List.GetRowCount(), int(Doc().m_rgpSelMasks.size()));
}

TEST_F(MaskPageThreads, RowsDrawWhatTheyOwnWhileTheirRecordsGoBeforeTheRebuild) {
  // The page unfolded: whole frames draw its rows.
  page->m_Frames.Arrangement(page->m_Frames.FindPage(masks));
  ASSERT_TRUE(masks->m_List.IsVisible(true));
  wnd.SetClientSizeCache(Size(kFrameRect.width, kFrameRect.height));
  CFrameThread frames(wnd, [this] {
    // Every frame draws the rows again, as while the selection band glides.
    masks->m_List.SetRedrawFlag();
  });
  auto store = [&](int round) {
    Doc().m_Selection.Free();
    Select({Point(round % 40, round % 30), Point(39 - round % 40, 29)});
    EXPECT_TRUE(masks->AddMaskWithName(L"a"));
    EXPECT_TRUE(masks->AddMaskWithName(L"b"));
    frames.DrawTwice();
  };
  CBVDoc other;
  for (int round = 0; round < 8; ++round) {
    // A whole-document change that fails puts the document's copy back: new records, the
    // rows' ones freed.
    store(round);
    EXPECT_FALSE(ChangeWholeDocument(view, L"", [](CBVDoc*) { return false; }));
    frames.DrawTwice();
    // A dialog drops the saved selections with the canvas.
    store(round);
    {
      wxCriticalSectionLocker lock(Doc().m_csDoc);
      Doc().m_rgpSelMasks.clear();
    }
    frames.DrawTwice();
    // One stored for another canvas: refused and deleted, the rows rebuilt.
    store(round);
    Doc().m_rgpSelMasks[0]->m_sizeCanvas = Size(30, 40);
    masks->RecoverMask(0);
    frames.DrawTwice();
    EXPECT_EQ(masks->m_List.GetRowCount(), int(Doc().m_rgpSelMasks.size()));
    // Another document's rows, then that document closed.
    EXPECT_TRUE(other.DuplicateFrom(&Doc()));
    masks->SetDoc(&other);
    masks->UpdateList();
    frames.DrawTwice();
    other.Free();
    frames.DrawTwice();
    masks->SetDoc(&Doc());
    masks->UpdateList();
  }
  frames.Stop();
  wnd.DeliverAll();
  EXPECT_EQ(masks->m_List.GetRowCount(), int(Doc().m_rgpSelMasks.size()));
}

}  // namespace
