// The one-click edits of the edit page, through its command dispatch: the step each records
// (type, layer, label, automation, kind and parameter bytes), what a turn of the whole document
// or of one layer changes, a turn that fails midway, the progress-box edits confined to the
// selection, the network deblurring without, with and with a damaged network, a cancelled
// run, smart erase with and without a selection, and undo back to the previous document.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "BVLayer.h"
#include "CommandIDs.h"
#include "FakeMainWindow.h"
#include "ProgDlg.h"
#include "ResEnhance.h"
#include "Sharpen.h"
#include "TarnholtNew.h"
#include "TestAlgorithmThread.h"
#include "WaitUntil.h"
#include "WideString.h"
#include "support/DocumentState.h"
#include "support/MenuTestSupport.h"
#include "support/ToolHarness.h"

namespace {

// Greys on multiples of 16 with full alpha come back from the history exactly.
CPixel16 Grey(int v) {
  const uint16_t g = uint16_t(v * 16);
  return CPixel16(g, g, g, 65535);
}

// A w x h layer of a pattern that no turn or flip maps onto itself.
void FillPattern(CTarnholtImage16& image, int w, int h, int seed) {
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.PutPixel(uint32_t(x), uint32_t(y), Grey(1000 + (x * 37 + y * 91 + seed) % 2000));
}

class QuickEditsTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    m_services.m_pDoc = &page->m_Doc;
    m_pPrevious = MainWindowServices();
    SetMainWindowServices(&m_services);
    m_pThread = StartTestAlgorithmThread(wnd);
    ASSERT_TRUE(m_pThread);
    // A box waits for its run to report, then the loop delivers the end.
    wnd.m_fnModalPass = [this] {
      if (m_bCancelBox) {
        if (auto* box = dynamic_cast<CProgDlg*>(wnd.GetPopups().empty() ? nullptr : wnd.GetPopups().back()))
          box->OnCancel();
        return;
      }
      WaitUntil([this] { return wnd.PendingCount() != 0; });
    };
  }
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    StopTestAlgorithmThread(m_pThread);
    SetMainWindowServices(m_pPrevious);
    ToolHarness::TearDown();
  }
  // A 40 x 30 base layer and, with layer, a 12 x 8 layer at (5, 4), the top one current unless
  // told, in place of what the document held; the opening step is taken again so that undo
  // starts from this document.
  void MakeDocument(bool layer, int current = -1) {
    CBVDoc& doc = page->m_Doc;
    doc.Free();
    CTarnholtImage16 base, top;
    FillPattern(base, 40, 30, 0);
    ASSERT_GT(doc.AddImageLayer(&base, L"base", -1), 0);
    if (layer) {
      FillPattern(top, 12, 8, 500);
      ASSERT_GT(doc.AddImageLayer(&top, L"top", -1), 0);
      doc.GetLayer(1)->m_ptOffset = Point(5, 4);
    }
    if (current >= 0) doc.SetCurLayer(current);
    FitView();
    ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0));
  }
  void Select(Rect r) {
    CChannel8& s = page->m_Doc.m_Selection;
    ASSERT_TRUE(s.Create(40, 30));
    std::fill_n(s.m_pBuffer, s.m_nTotalPixel, uint8_t(0));
    for (int y = r.y; y < r.GetBottom(); ++y)
      for (int x = r.x; x < r.GetRight(); ++x) s.Set(uint32_t(x), uint32_t(y), 255);
  }
  void Command(unsigned int id) {
    page->OnCommand(id);
    Deliver();
  }
  const std::vector<HIS_HEAD>& Steps() const { return page->m_History.m_rgSteps; }
  // Undo of the last step: the document as it was before.
  void ExpectUndoGives(const DOC_STATE& before) {
    ASSERT_TRUE(page->m_History.Restore(page->m_History.m_nCurStep - 1, false));
    EXPECT_EQ(DocumentState(page->m_Doc), before);
  }
  int32_t LayerID(int i) { return page->m_Doc.GetLayer(i)->m_nLayerID; }

  CFakeMainWindow m_services;
  IMainWindowServices* m_pPrevious = nullptr;
  CAlgorithmThread* m_pThread = nullptr;
  bool m_bCancelBox = false;
};

struct STEP_SEEN {
  int type;
  int32_t layerID;
  std::wstring label;
  bool automation;
  unsigned kind;
  std::vector<uint8_t> param;
  bool operator==(const STEP_SEEN&) const = default;
};

STEP_SEEN Seen(const HIS_HEAD& h) {
  const uint8_t* p = h.GetParam();
  return {h.nType, h.nLayerID, h.Label(), h.bAutomation != 0, h.nKind, std::vector<uint8_t>(p, p + h.nParamLength)};
}

TEST_F(QuickEditsTest, TurnsTurnTheWholeDocumentOnTheBaseLayerAndOnlyTheLayerAbove) {
  const struct {
    unsigned int id;
    const wchar_t* label;
    unsigned kind;
    bool swaps;
  } turns[] = {{cmd::kRotateRight, L"hisRR", 2, true},
               {cmd::kRotateLeft, L"hisRL", 3, true},
               {cmd::kFlipH, L"hisFH", 4, false},
               {cmd::kFlipV, L"hisFV", 5, false}};
  for (const auto& t : turns) {
    for (const int current : {0, 1}) {
      SCOPED_TRACE(std::to_string(t.id) + " current " + std::to_string(current));
      MakeDocument(true, current);
      const DOC_STATE before = DocumentState(page->m_Doc);
      const size_t steps = Steps().size();
      Command(t.id);
      ASSERT_EQ(Steps().size(), steps + 1);
      const DOC_STATE after = DocumentState(page->m_Doc);
      const bool whole = current == 0;
      EXPECT_EQ(Seen(Steps().back()),
                (STEP_SEEN{whole ? 255 : 12, whole ? -1 : LayerID(1), Text(t.label), true, t.kind, {}}));
      EXPECT_EQ(after.canvas, whole && t.swaps ? Size(30, 40) : Size(40, 30));
      EXPECT_NE(after.pixels[size_t(current)], before.pixels[size_t(current)]);
      // Another layer current: the base layer stays as it was.
      if (!whole) {
        EXPECT_EQ(after.pixels[0], before.pixels[0]);
      }
      EXPECT_EQ(after.ids, before.ids);
      ExpectUndoGives(before);
    }
  }
}

// A selection saved before a turn or a mirror is made the selection again afterwards, turned
// with the picture, instead of being refused as saved for another picture size.
TEST_F(QuickEditsTest, ASelectionSavedBeforeATurnComesBackAfterIt) {
  for (const unsigned int id : {cmd::kRotateRight, cmd::kFlipH}) {
    SCOPED_TRACE(id);
    MakeDocument(false);
    page->m_Doc.m_rgpSelMasks.clear();
    Select(Rect(2, 3, 4, 5));
    ASSERT_TRUE(page->m_MaskPage.AddMaskWithName(L"kept"));
    page->m_Doc.m_Selection.Free();
    Command(id);
    hooks.m_rgBoxes.clear();
    page->m_MaskPage.RecoverMask(0);
    EXPECT_TRUE(hooks.m_rgBoxes.empty());
    ASSERT_EQ(page->m_Doc.m_rgpSelMasks.size(), 1u);
    ASSERT_TRUE(page->m_Doc.GetCurSelection());
    // Turned right, canvas row 3 column 2 lands at column 30 - 1 - 3 = 26, row 2; mirrored, at
    // column 40 - 1 - 2 = 37.
    const Point corner = id == cmd::kRotateRight ? Point(26, 2) : Point(37, 3);
    EXPECT_EQ(page->m_Doc.m_Selection.Get(uint32_t(corner.x), uint32_t(corner.y)), 255);
    EXPECT_EQ(page->m_Doc.m_Selection.Get(0, 0), 0);
  }
}

TEST_F(QuickEditsTest, AOneLayerDocumentTurnsAsAWhole) {
  MakeDocument(false);
  Command(cmd::kFlipV);
  EXPECT_EQ(Steps().back().nType, 255);
}

// Out of memory for the upper layer's turned pixels, after the base layer's were made, the
// document stays as it was, its layers the same ones, and no step is recorded.
TEST_F(QuickEditsTest, ATurnThatFailsMidwayLeavesTheDocumentAndRecordsNothing) {
  MakeDocument(true, 0);
  const DOC_STATE before = DocumentState(page->m_Doc);
  const std::vector<CBVLayer*> layers = {page->m_Doc.GetLayer(0).get(), page->m_Doc.GetLayer(1).get()};
  const size_t steps = Steps().size();
  TarnholtFailAllocationForTest(2);
  Command(cmd::kRotateRight);
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(DocumentState(page->m_Doc), before);
  EXPECT_EQ(page->m_Doc.GetLayer(0).get(), layers[0]);
  EXPECT_EQ(page->m_Doc.GetLayer(1).get(), layers[1]);
  EXPECT_EQ(Steps().size(), steps);
}

TEST_F(QuickEditsTest, LevelsContrastAndWhiteBalanceRecordTheirKindAndVariantByte) {
  const struct {
    unsigned int id;
    const wchar_t* label;
    unsigned kind;
    std::vector<uint8_t> param;
  } cases[] = {{cmd::kAutoLevel, L"hisAutoLevel", 13, {0}},
               {cmd::kAutoLevel16, L"hisAutoLevel", 13, {1}},
               {cmd::kAutoContrast, L"hisAutoContrast", 14, {0}},
               {cmd::kAutoContrast16, L"hisAutoContrast", 14, {1}},
               {cmd::kAutoWhiteBalance, L"menuColorAuto", 15, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    MakeDocument(true);
    const DOC_STATE before = DocumentState(page->m_Doc);
    Command(c.id);
    EXPECT_EQ(Seen(Steps().back()), (STEP_SEEN{12, LayerID(1), Text(c.label), true, c.kind, c.param}));
    // The stretches spread the layer's narrow range of greys.
    if (c.id != cmd::kAutoWhiteBalance) {
      EXPECT_NE(DocumentState(page->m_Doc).pixels[1], before.pixels[1]);
    }
    ExpectUndoGives(before);
  }
}

TEST_F(QuickEditsTest, QuickSharpensStoreTheRecordWithoutItsPointerAndTheirOwnCurve) {
  const struct {
    unsigned int id;
    const wchar_t* label;
    bool respondsAt20000;  // curve A weighs large differences, curve B only those below 2000
  } cases[] = {{cmd::kQuickSharpen, L"hisSharpen", true}, {cmd::kSharpenTexture, L"hisSharpenTexture", false}};
  for (const auto& c : cases) {
    for (const bool selected : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + (selected ? " selected" : ""));
      MakeDocument(false);
      if (selected) Select(Rect(10, 10, 8, 8));
      const DOC_STATE before = DocumentState(page->m_Doc);
      Command(c.id);
      const HIS_HEAD& step = Steps().back();
      EXPECT_EQ(step.Label(), Text(c.label));
      EXPECT_EQ(step.bAutomation != 0, !selected);
      const DOC_STATE after = DocumentState(page->m_Doc);
      EXPECT_NE(after.pixels[0], before.pixels[0]);
      if (selected) {
        // Outside the selection nothing changed.
        for (size_t i = 0; i < after.pixels[0].size(); ++i) {
          if (!page->m_Doc.m_Selection.m_pBuffer[i]) {
            ASSERT_EQ(after.pixels[0][i], before.pixels[0][i]) << i;
          }
        }
        ExpectUndoGives(before);
        continue;
      }
      EXPECT_EQ(step.nKind, 25);
      ASSERT_EQ(step.nParamLength, 304);
      CSharpen::_PARAM_ stored;
      std::memcpy(&stored, step.GetParam(), sizeof stored);
      EXPECT_EQ(stored.nSize, 40);
      EXPECT_EQ(stored.m_dRadius, 0.8);
      EXPECT_EQ(stored.m_nAmount, 30);
      EXPECT_EQ(stored.m_pwResponse, nullptr);
      CSharpen::STORED_STEP replay;
      ASSERT_TRUE(CSharpen::ParamFromStored(step.GetParam(), 304, replay));
      EXPECT_GT(replay.param.m_pwResponse[1000], 0);
      EXPECT_EQ(replay.param.m_pwResponse[20000] > 0, c.respondsAt20000);
      ExpectUndoGives(before);
    }
  }
}

TEST_F(QuickEditsTest, BlurAndEdgeShrinkCarryTheirRadius) {
  const struct {
    unsigned int id;
    const wchar_t* label;
    unsigned kind;
    double radius;
  } cases[] = {{cmd::kQuickBlur, L"menuBlur", 27, 0.8}, {cmd::kEdgeShrink, L"hisEdgeShrink", CResEnhance::STEP_KIND, 1.6}};
  for (const auto& c : cases) {
    for (const bool selected : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + (selected ? " selected" : ""));
      MakeDocument(true);
      if (selected) Select(Rect(0, 0, 20, 20));
      const DOC_STATE before = DocumentState(page->m_Doc);
      Command(c.id);
      std::vector<uint8_t> bytes(8);
      std::memcpy(bytes.data(), &c.radius, 8);
      // A step that cannot be replayed in a scheme keeps no scheme parameter.
      const STEP_SEEN want = selected ? STEP_SEEN{12, LayerID(1), Text(c.label), false, 0, {}}
                                      : STEP_SEEN{12, LayerID(1), Text(c.label), true, c.kind, bytes};
      EXPECT_EQ(Seen(Steps().back()), want);
      EXPECT_NE(DocumentState(page->m_Doc).pixels[1], before.pixels[1]);
      ExpectUndoGives(before);
    }
  }
}

TEST_F(QuickEditsTest, DeblurringNeedsItsNetworkAndACancelSaysNothing) {
  MakeDocument(true);
  const std::wstring program = g_App.m_szAppPath;
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "velmora-no-network";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto useProgramFolder = [](const std::wstring& path) {
    std::wcsncpy(g_App.m_szAppPath, path.c_str(), std::size(g_App.m_szAppPath) - 1);
  };
  const std::wstring error = Text(L"algorithmerror");
  const size_t steps = Steps().size();
  const DOC_STATE before = DocumentState(page->m_Doc);

  // No "NN" folder, then a damaged network: the error, no step, the document as it was.
  useProgramFolder(Utf8ToWide(folder.string() + "/"));
  Command(cmd::kDeblur);
  std::filesystem::create_directories(folder / "NN");
  std::ofstream(folder / "NN" / "focus.nnm") << "not a network";
  Command(cmd::kDeblur);
  useProgramFolder(program);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 2u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, error);
  EXPECT_EQ(hooks.m_rgBoxes[1].text, error);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_EQ(DocumentState(page->m_Doc), before);

  // Cancelled: nothing said, nothing recorded.
  m_bCancelBox = true;
  Command(cmd::kDeblur);
  m_bCancelBox = false;
  EXPECT_EQ(hooks.m_rgBoxes.size(), 2u);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_EQ(DocumentState(page->m_Doc), before);

  // The shipped network, by the command and by Ctrl+Shift+F2.
  Command(cmd::kDeblur);
  EXPECT_EQ(hooks.m_rgBoxes.size(), 2u);
  EXPECT_EQ(Seen(Steps().back()), (STEP_SEEN{12, LayerID(1), Text(L"hisDeblur"), false, 0, {}}));
  ExpectUndoGives(before);
  page->RunTestFunction();
  Deliver();
  EXPECT_EQ(Steps().back().Label(), Text(L"hisDeblur"));
  std::filesystem::remove_all(folder);
}

TEST_F(QuickEditsTest, SmartEraseNeedsASelectionAndThenFillsItAndDeselects) {
  MakeDocument(true);
  const size_t steps = Steps().size();
  Command(cmd::kSmartErase);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Text(L"smartEraseNeedSelection"));
  EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Notice);
  // The view's own smart erase has nothing to do without one, and that is a success.
  EXPECT_TRUE(view->SmartErase(nullptr));
  EXPECT_EQ(Steps().size(), steps);

  // On the floating layer at (5, 4), made 30 x 20 so that the fill finds windows of picture
  // pixels, a block near its top edge: only the layer's selected pixels change.
  FillPattern(page->m_Doc.GetLayer(1)->m_Bmp, 30, 20, 500);
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0));
  Select(Rect(10, 7, 4, 3));
  const DOC_STATE before = DocumentState(page->m_Doc);
  Command(cmd::kSmartErase);
  EXPECT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(Seen(Steps().back()), (STEP_SEEN{12, LayerID(1), Text(L"hismarterase"), false, 0, {}}));
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
  ASSERT_EQ(page->m_Doc.m_rgpSelMasks.size(), 1u);
  EXPECT_EQ(std::wstring(page->m_Doc.m_rgpSelMasks[0]->m_szName), Text(L"Lastarea"));
  const DOC_STATE after = DocumentState(page->m_Doc);
  EXPECT_EQ(after.pixels[0], before.pixels[0]);
  bool changed = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const size_t i = size_t(y * 30 + x);
      const bool selected = Rect(10, 7, 4, 3).Contains(x + 5, y + 4);
      if (!selected) {
        EXPECT_EQ(after.pixels[1][i], before.pixels[1][i]) << x << "," << y;
      }
      changed |= selected && !(after.pixels[1][i] == before.pixels[1][i]);
    }
  }
  EXPECT_TRUE(changed);
  // Undo brings the pixels back; the selection is no undo step.
  ASSERT_TRUE(page->m_History.Restore(page->m_History.m_nCurStep - 1, false));
  EXPECT_EQ(DocumentState(page->m_Doc).pixels, before.pixels);
}

TEST_F(QuickEditsTest, AFillThatFailsSaysSoAndKeepsTheSelection) {
  MakeDocument(false);
  // More than a third of the picture cannot be filled from the rest.
  Select(Rect(0, 0, 40, 20));
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = Steps().size();
  EXPECT_FALSE(view->SmartErase(page->m_Doc.GetCurSelection()));
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Text(L"smarterasefaild"));
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_EQ(DocumentState(page->m_Doc), before);
}

// The user's cancel of the fill says nothing and leaves the document and the selection.
TEST_F(QuickEditsTest, ACancelledFillSaysNothingAndKeepsTheSelection) {
  MakeDocument(false);
  Select(Rect(10, 10, 6, 5));
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = Steps().size();
  m_bCancelBox = true;
  EXPECT_FALSE(view->SmartErase(page->m_Doc.GetCurSelection()));
  m_bCancelBox = false;
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_EQ(DocumentState(page->m_Doc), before);
  EXPECT_NE(page->m_Doc.GetCurSelection(), nullptr);
}

TEST_F(QuickEditsTest, WithoutACurrentImageTheQuickEditsDoNothing) {
  MakeDocument(true);
  page->m_Doc.m_nCurLayer = -1;
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = Steps().size();
  for (const unsigned int id : {10002u, 10003u, 10005u, 10006u, 11001u, 11002u, 11011u, 11012u, 12001u, 13004u,
                                13006u, 13007u, 13015u, 13019u, 13021u}) {
    Command(id);
  }
  EXPECT_EQ(DocumentState(page->m_Doc), before);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

}  // namespace
