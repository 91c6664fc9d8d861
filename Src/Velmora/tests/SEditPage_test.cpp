// The edit page on a tab frame of the fake window: its layout and frames, the Ctrl shortcuts,
// the question before unsaved work is closed with the plug-in hand-back, and the swapping-out
// of hidden pages with its failures.
#include "SEditPage.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BVLayer.h"
#include "Folders.h"
#include "PrivateHome.h"
#include "RecordStream.h"
#include "SafeFile.h"
#include "SMessageDlg.h"
#include "STabFrame.h"
#include "ToolManagement.h"
#include "WideString.h"
#include "support/EditPageHarness.h"
#include "support/ToolHarness.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Greys that are multiples of 16 with alpha 65535 come back from the lossy 16-bit record as
// they went in.
CPixel16 Grey(int level, uint16_t alpha = 65535) {
  const uint16_t g = uint16_t(level * 16);
  return CPixel16(g, g, g, alpha);
}

void AddLayer(CBVDoc& doc, int w, int h, CPixel16 pixel, Point offset = Point()) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, pixel);
  const int position = doc.AddImageLayer(&image, L"layer", -1);
  ASSERT_GT(position, 0);
  if (position > 1) doc.GetLayer(position - 1)->m_ptOffset = offset;
}

void OneLayer(CBVDoc& doc) { AddLayer(doc, 30, 20, Grey(200)); }

// Three layers of fixed points, a selection and two saved selections.
void ThreeLayers(CBVDoc& doc) {
  AddLayer(doc, 40, 30, Grey(1000));
  AddLayer(doc, 12, 10, Grey(2000), Point(5, 4));
  AddLayer(doc, 8, 8, Grey(3000), Point(30, 20));
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 40; ++x) *doc.GetLayer(0)->m_Bmp.GetBuffer(x, y) = Grey(int(x * 40 + y) % 4096);
  }
  ASSERT_TRUE(doc.m_Selection.Create(40, 30));
  for (uint32_t i = 0; i < doc.m_Selection.m_nTotalPixel; ++i) doc.m_Selection.m_pBuffer[i] = uint8_t(i * 7);
  for (int i = 0; i < 2; ++i) {
    wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
    ASSERT_TRUE(saved->m_Mask.Create(uint32_t(6 + i), 5));
    std::fill_n(saved->m_Mask.m_pBuffer, saved->m_Mask.m_nTotalPixel, uint8_t(100 + i));
    saved->m_ptOffset = Point(i, 2 * i);
    saved->m_sizeCanvas = Size(40, 30);
    std::wcscpy(saved->m_szName, i ? L"second" : L"first");
    doc.m_rgpSelMasks.push_back(saved);
  }
}

Bytes Record(CBVDoc& doc, bool all = true) {
  Bytes bytes;
  CRecordWriter out(&bytes);
  EXPECT_TRUE(doc.Serialize(&out, all));
  return bytes;
}

// A recorded change of the base layer.
void Edit(CSEditPage* page, int level) {
  *page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0) = Grey(level);
  ASSERT_TRUE(page->m_History.Backup(12, 0, L"edit", false, 0, nullptr, 0));
}

// A tool that may not be left: the page must drop it by force before it frees the document.
// It checks that the document is still whole when it is left.
class CStickyTool : public CTool {
 public:
  bool InDisable() override { return true; }
  void OnLeaveTool() override {
    ++m_nLeft;
    if (m_fnOnLeave) m_fnOnLeave();
  }
  int m_nLeft = 0;
  std::function<void()> m_fnOnLeave;
};

// Holds a layer on a thread of its own, so that a swap writer waits at that layer, until let
// go, or once a condition handed over holds (or, so that a page that waits for its writer
// still ends, some seconds later).
class CLayerHolder {
 public:
  explicit CLayerHolder(CBVLayer* layer)
      : m_Thread([this, layer] {
          wxCriticalSectionLocker lock(layer->m_csLayer);
          m_bHeld = true;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!LetGo() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          m_bReleased = true;
        }) {
    while (!m_bHeld) std::this_thread::yield();
  }
  ~CLayerHolder() { Release(); }
  CLayerHolder(const CLayerHolder&) = delete;
  CLayerHolder& operator=(const CLayerHolder&) = delete;
  void Release() {
    m_bLetGo = true;
    if (m_Thread.joinable()) m_Thread.join();
  }
  // Lets go on its own thread as soon as when() holds.
  void ReleaseWhen(std::function<bool()> when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fnWhen = std::move(when);
  }
  bool Released() const { return m_bReleased; }

 private:
  bool LetGo() {
    if (m_bLetGo) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fnWhen && m_fnWhen();
  }

  std::atomic<bool> m_bHeld{false}, m_bLetGo{false}, m_bReleased{false};
  std::mutex m_mutex;  // guards m_fnWhen
  std::function<bool()> m_fnWhen;
  std::thread m_Thread;
};

class EditPageTest : public ::testing::Test {
 protected:
  static constexpr Rect kFrameRect{0, 0, 1000, 700};

  void SetUp() override {
    m_root = MakePrivateHome("velmora-editpage");
    ASSERT_FALSE(m_root.empty());
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    ASSERT_TRUE(g_Tools.Create());
    g_bAnimation = false;
    ASSERT_TRUE(top.Create(nullptr, &wnd, 1, kFrameRect, 1));
    wnd.AddTopSprite(&top);
    ASSERT_TRUE(frame.Create(&top, nullptr, 7, kFrameRect, 2));
    top.m_rgpChild.push_back(&frame);
    frame.MoveSprite(kFrameRect);
    wnd.ActivateWindow(true);
    EditPageHooks().SaveResultToPlugin = [this](CTarnholtImage16* image) {
      m_rgHandedBack.emplace_back();
      return m_rgHandedBack.back().DuplicateFrom(image);
    };
    EditPageHooks().SaveDocument = [this](CSEditPage*) {
      ++m_nSaves;
      return m_bSaveSucceeds;
    };
  }
  void TearDown() override {
    EditPageHooks() = CEditPageHooks();
    frame.Free(true);
    g_Tools.Free();
    fs::remove_all(m_root);
  }

  CSEditPage* Open(const wchar_t* name, const std::function<void(CBVDoc&)>& fill, bool plugin = false) {
    CSEditPage* page = OpenEditPage(frame, name, fill, plugin);
    EXPECT_TRUE(page);
    return page;
  }
  // Page a of fill beside page b of one layer, a current with its document in and b in its
  // swap file; null when either did not open.
  CSEditPage* OpenBesideAnother(const std::function<void(CBVDoc&)>& fill, CSEditPage** other) {
    CSEditPage* a = Open(L"a.jpg", fill);
    *other = Open(L"b.jpg", OneLayer);
    if (!a || !*other || !frame.SetCurPage(a, false)) return nullptr;
    SettleSwaps();
    return a;
  }
  // The same with three layers and an edit recorded on them: the records as opened and as
  // edited.
  bool OpenEditedBesideAnother(CSEditPage** page, CSEditPage** other, Bytes* opened, Bytes* edited) {
    if (!(*page = OpenBesideAnother(ThreeLayers, other))) return false;
    *opened = Record((*page)->m_Doc);
    Edit(*page, 300);
    *edited = Record((*page)->m_Doc);
    return true;
  }
  // A Ctrl shortcut through the window, as the toolkit sends it.
  void Ctrl(int key, bool shift = false) {
    KeyEvent e;
    e.keyCode = key;
    e.modifiers.control = true;
    e.modifiers.shift = shift;
    e.timestamp = m_nKeyTime += 1000;
    wnd.OnKeyDown(e);
    wnd.OnKeyUp(e);
  }
  static bool HasLayers(const CSEditPage* page) { return page->m_Doc.GetLayerCount() > 0; }
  // Lets every swap file being written or read end, and its end reach its page.
  void SettleSwaps() {
    for (;;) {
      wnd.DeliverAll();
      const bool working = std::any_of(frame.m_rgpPages.begin(), frame.m_rgpPages.end(), [](CSTabPage* page) {
        auto* const edit = dynamic_cast<CSEditPage*>(page);
        return edit && (edit->IsSwapWriting() || edit->IsSwapReading());
      });
      if (!working) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The titles of the right-hand frames, top to bottom.
  static std::vector<std::wstring> FrameTitles(const CSEditPage* page) {
    std::vector<std::wstring> titles;
    for (const auto& head : page->m_Frames.m_rgPages) titles.push_back(head.pPage->GetName());
    return titles;
  }

  std::string m_root;
  CHookRecorder hooks;
  CFakeRenderWindow wnd;
  CMessageSprite top;
  CSTabFrame frame;
  std::deque<CTarnholtImage16> m_rgHandedBack;
  int m_nSaves = 0;
  bool m_bSaveSucceeds = true;
  long m_nKeyTime = 0;
};

// ---- Layout and frames

TEST_F(EditPageTest, LaysOutTheViewBetweenTheAdjustmentPageAndTheFramesAtAnySize) {
  CSEditPage* page = Open(L"beach.jpg", OneLayer);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->m_nClassID & SPRITE_KIND_EDIT_PAGE);
  ASSERT_EQ(page->m_rgpChild.size(), 3u);
  EXPECT_EQ(page->m_rgpChild[0], &page->m_View);
  EXPECT_EQ(page->m_rgpChild[1], &page->m_AdjustPage);
  EXPECT_EQ(page->m_rgpChild[2], &page->m_Frames);
  EXPECT_EQ(page->m_View.GetDoc(), &page->m_Doc);
  for (const Size size : {Size(1000, 700), Size(1400, 900)}) {
    page->MoveSprite(0, 0, size.width, size.height);
    const int w = size.width, h = size.height;
    EXPECT_EQ(page->m_View.m_rectInParent, Rect(180, 0, w - 400, h)) << w;
    EXPECT_EQ(page->m_AdjustPage.m_rectInParent, Rect(0, 0, 180, h)) << w;
    EXPECT_EQ(page->m_Frames.m_rectInParent, Rect(w - 220, 0, 220, h)) << w;
  }
  EXPECT_EQ(std::wstring(page->m_AdjustPage.GetName()), Str(L"touchup"));
  EXPECT_EQ(FrameTitles(page),
            (std::vector<std::wstring>{Str(L"tools"), Str(L"layers"), Str(L"masks"), Str(L"history")}));
  std::vector<std::pair<int, int>> priorities;
  for (const auto& head : page->m_Frames.m_rgPages) priorities.emplace_back(head.nPriority, head.nHeight);
  EXPECT_EQ(priorities, (std::vector<std::pair<int, int>>{{5, 90}, {3, 200}, {2, 120}, {4, 180}}));
  EXPECT_EQ(page->m_History.m_pHistoryPage, &page->m_HistoryPage);
  EXPECT_EQ(page->m_LayerPage.m_pDoc, &page->m_Doc);
  EXPECT_EQ(page->m_HistoryPage.m_pHistory, &page->m_History);

  // The shortcuts, each once, for this page.
  std::vector<CRenderWindow::_REG_HOT_KEY_> keys;
  for (const unsigned int key : {'A', 'D', 'I', 'C', 'V', 'Z', 'Y'}) keys.push_back({page, key, false, true, false});
  keys.push_back({page, WXK_F2, true, true, false});
  keys.push_back({page, WXK_DELETE, false, false, false});
  keys.push_back({page, WXK_NUMPAD_DELETE, false, false, false});
  EXPECT_EQ(wnd.GetHotkeys(), keys);
}

TEST_F(EditPageTest, PluginPagesHaveNoLayerPage) {
  CSEditPage* page = Open(L"plugin.tif", OneLayer, true);
  ASSERT_TRUE(page);
  EXPECT_EQ(FrameTitles(page), (std::vector<std::wstring>{Str(L"tools"), Str(L"masks"), Str(L"history")}));
  EXPECT_EQ(page->m_LayerPage.GetParent(), nullptr);
}

// ---- Shortcuts

TEST_F(EditPageTest, UndoAndRedoReachThePageUnderAToolButWaitForADrag) {
  CSEditPage* page = Open(L"a.jpg", OneLayer);
  ASSERT_TRUE(page);
  Edit(page, 300);
  Ctrl('Z');
  EXPECT_EQ(page->m_History.m_nCurStep, 0);
  EXPECT_EQ(page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0)->r, Grey(200).r);
  Ctrl('Z');  // at the first step
  EXPECT_EQ(page->m_History.m_nCurStep, 0);
  Ctrl('Y');
  EXPECT_EQ(page->m_History.m_nCurStep, 1);

  // Under a tool: the step is undone and the tool stays active.
  page->m_ToolPage.SelectTool(&g_Tools.m_FreePaintTool);
  Ctrl('Z');
  EXPECT_EQ(page->m_History.m_nCurStep, 0);
  EXPECT_EQ(page->m_View.GetObject(), &g_Tools.m_FreePaintTool);
  Ctrl('Y');
  EXPECT_EQ(page->m_History.m_nCurStep, 1);
  EXPECT_EQ(page->m_View.GetObject(), &g_Tools.m_FreePaintTool);
  // In the middle of a drag, nothing.
  page->m_View.m_bLButton = true;
  Ctrl('Z');
  EXPECT_EQ(page->m_History.m_nCurStep, 1);
  page->m_View.m_bLButton = false;
  // The text tool's box keeps the keys.
  page->m_ToolPage.SelectTool(&g_Tools.m_TextTool);
  Ctrl('Z');
  EXPECT_EQ(page->m_History.m_nCurStep, 1);
  page->m_ToolPage.SelectTool(nullptr);
  Ctrl('Z');
  Ctrl('Y', true);  // not Ctrl alone: not a shortcut
  KeyEvent plain;
  plain.keyCode = 'Y';
  page->OnKeyDown(plain);  // no Ctrl
  EXPECT_EQ(page->m_History.m_nCurStep, 0);
}

TEST_F(EditPageTest, SelectionShortcutsDropTheToolFirstAndPasteGoesToTheTextTool) {
  CSEditPage* page = Open(L"a.jpg", OneLayer);
  ASSERT_TRUE(page);
  struct CASE {
    int key;
    bool selectedAfter;  // the whole canvas selected, else none
  };
  for (const CASE c : {CASE{'A', true}, CASE{'I', false}, CASE{'I', true}, CASE{'D', false}}) {
    page->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
    Ctrl(c.key);
    EXPECT_EQ(page->m_View.GetObject(), nullptr) << char(c.key);
    const CChannel8* selection = page->m_Doc.GetCurSelection();
    EXPECT_EQ(selection && selection->m_pBuffer[0] == 255 && selection->m_pBuffer[599] == 255, c.selectedAfter)
        << char(c.key);
  }

  page->m_ToolPage.SelectTool(&g_Tools.m_TextTool);
  Ctrl('V');
  EXPECT_EQ(page->m_View.GetObject(), &g_Tools.m_TextTool);
  page->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
  Ctrl('V');
  EXPECT_EQ(page->m_View.GetObject(), nullptr);
}

TEST_F(EditPageTest, OnlyTheRegisteredModifiersRunAKeyEvenWithTheFocusOnThePage) {
  CSEditPage* page = Open(L"a.jpg", OneLayer);
  ASSERT_TRUE(page);
  Edit(page, 300);
  Edit(page, 400);
  ASSERT_TRUE(page->m_History.Restore(1, true));
  // The window hands the page its keys as the focus, beside the registered ones.
  wnd.Focus(page, false);
  ASSERT_EQ(wnd.GetFocus(), page);
  struct CASE {
    int key;
    bool ctrl, shift, alt;
  };
  for (const CASE c : {CASE{'A', true, true, false}, CASE{'Z', true, false, true}, CASE{'Y', true, true, false},
                       CASE{'Z', false, false, false}, CASE{WXK_F2, true, false, false}}) {
    KeyEvent e;
    e.keyCode = c.key;
    e.modifiers.control = c.ctrl;
    e.modifiers.shift = c.shift;
    e.modifiers.alt = c.alt;
    e.timestamp = m_nKeyTime += 1000;
    wnd.OnKeyDown(e);
    wnd.OnKeyUp(e);
    SCOPED_TRACE(c.key);
    EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
    EXPECT_EQ(page->m_History.m_nCurStep, 1);
    EXPECT_EQ(page->m_History.m_rgSteps.size(), 3u);
    EXPECT_TRUE(hooks.m_rgBoxes.empty());
  }
}

// ---- Closing

struct CLOSE_CASE {
  const char* name;
  bool plugin;
  void (*fill)(CBVDoc&);
  std::function<void(CSEditPage*)> work;
  std::vector<int> answers;
  bool saveSucceeds;
  const wchar_t* question;  // the key asked, or null for none
  bool closes;
  int saves;
};

class CloseQuestion : public EditPageTest, public ::testing::WithParamInterface<CLOSE_CASE> {};

TEST_P(CloseQuestion, AsksOnlyAboutUnsavedWork) {
  const CLOSE_CASE& c = GetParam();
  m_bSaveSucceeds = c.saveSucceeds;
  CSEditPage* page = Open(L"a.jpg", c.fill, c.plugin);
  ASSERT_TRUE(page);
  c.work(page);
  hooks.m_rgAnswers.assign(c.answers.begin(), c.answers.end());
  hooks.m_rgBoxes.clear();
  m_nSaves = 0;
  EXPECT_EQ(CloseEditPage(frame, page), c.closes);
  ASSERT_EQ(hooks.m_rgBoxes.size(), c.question ? 1u : 0u);
  if (c.question) {
    // The unsaved photo's question names it.
    EXPECT_EQ(hooks.m_rgBoxes[0].text, std::wstring(c.question) == L"onclosesave" ? CSEditPage::CloseQuestion(L"a.jpg")
                                                                                   : std::wstring(Str(c.question)));
    EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(hooks.m_rgBoxes[0].buttons, MessageButtons::YesNoCancel);
  }
  EXPECT_EQ(m_nSaves, c.saves);
  EXPECT_EQ(frame.GetPageCount(), c.closes ? 0 : 1);
  // A page that stays keeps its shortcuts; one that goes leaves none behind.
  EXPECT_EQ(wnd.GetHotkeys().size(), c.closes ? 0u : 10u);
  EXPECT_TRUE(m_rgHandedBack.empty());  // no row answers the plug-in question with Yes
}

void Nothing(CSEditPage*) {}
void EditAndUndo(CSEditPage* page) {
  Edit(page, 300);
  ASSERT_TRUE(page->m_History.Restore(0, true));
}
void Edited(CSEditPage* page) { Edit(page, 300); }
// Open, edit, edit, save at step 2, undo, edit again: the new step 2 is not the saved one.
void SaveUndoEdit(CSEditPage* page) {
  Edit(page, 300);
  Edit(page, 301);
  page->m_View.OnSave();
  ASSERT_EQ(page->m_nSavedStep, 2);
  ASSERT_TRUE(page->m_History.Restore(1, true));
  Edit(page, 302);
}
void SaveThenUndo(CSEditPage* page) {
  Edit(page, 300);
  page->m_View.OnSave();
  ASSERT_TRUE(page->m_History.Restore(0, true));
}
void SavedAfterEdit(CSEditPage* page) {
  Edit(page, 300);
  page->m_View.OnSave();
}

INSTANTIATE_TEST_SUITE_P(
    EditPage, CloseQuestion,
    ::testing::Values(
        CLOSE_CASE{"fresh", false, OneLayer, Nothing, {}, true, nullptr, true, 0},
        CLOSE_CASE{"edit_and_undo", false, OneLayer, EditAndUndo, {}, true, nullptr, true, 0},
        CLOSE_CASE{"saved", false, OneLayer, SavedAfterEdit, {}, true, nullptr, true, 0},
        CLOSE_CASE{"undo_below_saved", false, OneLayer, SaveThenUndo, {CDialogSprite::kIdNo}, true, L"onclosesave", true, 0},
        CLOSE_CASE{"save_undo_edit", false, OneLayer, SaveUndoEdit, {CDialogSprite::kIdNo}, true, L"onclosesave", true, 0},
        CLOSE_CASE{"yes_saves", false, OneLayer, Edited, {CDialogSprite::kIdYes}, true, L"onclosesave", true, 1},
        CLOSE_CASE{"yes_cancelled_save", false, OneLayer, Edited, {CDialogSprite::kIdYes}, false, L"onclosesave", false, 1},
        CLOSE_CASE{"no_closes", false, ThreeLayers, Edited, {CDialogSprite::kIdNo}, true, L"onclosesave", true, 0},
        CLOSE_CASE{"box_closed_keeps_page", false, OneLayer, Edited, {CDialogSprite::kIdCancel}, true, L"onclosesave", false, 0},
        CLOSE_CASE{"plugin_no", true, OneLayer, Edited, {CDialogSprite::kIdNo}, true, L"pluginapplyask", true, 0},
        CLOSE_CASE{"plugin_box_closed_keeps_page", true, OneLayer, Edited, {CDialogSprite::kIdCancel}, true, L"pluginapplyask", false, 0},
        CLOSE_CASE{"plugin_fresh", true, OneLayer, Nothing, {}, true, nullptr, true, 0}),
    [](const ::testing::TestParamInfo<CLOSE_CASE>& info) { return std::string(info.param.name); });

// The saved mark follows its step when the history's file drops its oldest steps, goes with it,
// and goes when a change has no step that could be taken back.
TEST_F(EditPageTest, TheSavedMarkFollowsItsStepAndGoesWithAChangeWithoutOne) {
  CSEditPage* page = Open(L"a.jpg", OneLayer, false);
  ASSERT_TRUE(page);
  CBVHistory& history = page->m_History;
  // Room for three whole-document steps: the fourth goes to the file's start.
  history.m_nFileLimit = uint64_t(3.5 * history.m_rgSteps[0].nSize);
  Edit(page, 300);
  Edit(page, 301);
  page->m_View.OnSave();
  ASSERT_EQ(page->m_nSavedStep, 2);
  const CPixel16 saved = *page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0);
  Edit(page, 302);
  const int dropped = 4 - int(history.m_rgSteps.size());
  ASSERT_GT(dropped, 0);
  EXPECT_EQ(page->m_nSavedStep, 2 - dropped);
  ASSERT_TRUE(history.Restore(page->m_nSavedStep, true));
  EXPECT_TRUE(page->IsSaved());
  EXPECT_EQ(*page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0), saved);
  // Edits from there write over the saved step in the end.
  for (int level = 303; level < 310 && page->m_nSavedStep != CSEditPage::kNoSavedStep; ++level) Edit(page, level);
  EXPECT_EQ(page->m_nSavedStep, CSEditPage::kNoSavedStep);
  EXPECT_FALSE(page->IsSaved());

  page->m_View.OnSave();
  ASSERT_TRUE(page->IsSaved());
  history.m_rgSteps[size_t(history.m_nCurStep)].nSize -= 20;  // the step cannot be read back
  hooks.m_rgBoxes.clear();
  *page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0) = Grey(305);
  CSafeFileWriter::FailAfterBytesForTest(0);
  EXPECT_FALSE(history.Backup(12, 0, L"edit", false, 0, nullptr, 0));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_FALSE(page->IsSaved());
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"hisnotrecorded"));
}

// The photo's file holds the document at the step it was read at, and then at the step a save
// wrote it at; a step that went with the redo tail, or a change without a step, leaves no step
// that the file holds.
TEST_F(EditPageTest, TheFileMarkFollowsTheStepThePhotosFileHolds) {
  CSEditPage* page = Open(L"a.jpg", OneLayer, false);
  ASSERT_TRUE(page);
  CBVHistory& history = page->m_History;
  EXPECT_TRUE(page->FileHoldsDocument());
  Edit(page, 300);
  EXPECT_FALSE(page->FileHoldsDocument());
  ASSERT_TRUE(history.Restore(0, true));
  EXPECT_TRUE(page->FileHoldsDocument());
  ASSERT_TRUE(history.Restore(1, true));
  page->MarkFileWritten(true);
  EXPECT_TRUE(page->FileHoldsDocument());
  ASSERT_TRUE(history.Restore(0, true));
  EXPECT_FALSE(page->FileHoldsDocument());
  // Another picture of it written there, such as the current layer alone, is no step.
  ASSERT_TRUE(history.Restore(1, true));
  page->MarkFileWritten(false);
  EXPECT_FALSE(page->FileHoldsDocument());
  ASSERT_TRUE(history.Restore(0, true));
  EXPECT_FALSE(page->FileHoldsDocument());
  // An edit from the opened step cuts the step the file holds.
  Edit(page, 301);
  ASSERT_TRUE(history.Restore(0, true));
  EXPECT_FALSE(page->FileHoldsDocument());
  ASSERT_TRUE(history.Restore(1, true));
  EXPECT_FALSE(page->FileHoldsDocument());
  page->MarkFileWritten(true);
  page->OnChangeNotRecorded();
  EXPECT_FALSE(page->FileHoldsDocument());
}

TEST_F(EditPageTest, PluginYesHandsBackTheBaseLayerOrTheLayersFlattenedWithAlpha) {
  CSEditPage* one = Open(L"one.tif", OneLayer, true);
  ASSERT_TRUE(one);
  Edit(one, 300);
  Bytes base(reinterpret_cast<const uint8_t*>(one->m_Doc.GetLayer(0)->m_Bmp.m_pBuffer),
             reinterpret_cast<const uint8_t*>(one->m_Doc.GetLayer(0)->m_Bmp.m_pBuffer + 600));
  hooks.m_rgAnswers = {CDialogSprite::kIdYes};
  ASSERT_TRUE(CloseEditPage(frame, one));
  ASSERT_EQ(m_rgHandedBack.size(), 1u);
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(m_rgHandedBack[0].m_pBuffer),
                  reinterpret_cast<const uint8_t*>(m_rgHandedBack[0].m_pBuffer + 600)),
            base);

  // Several layers come back flattened with their alpha, a cut-out base staying cut out.
  CSEditPage* three = Open(
      L"three.tif",
      [](CBVDoc& doc) {
        AddLayer(doc, 20, 10, Grey(1000));
        for (uint32_t y = 0; y < 10; ++y) {
          for (uint32_t x = 0; x < 10; ++x) doc.GetLayer(0)->m_Bmp.GetBuffer(x, y)->a = 0;
        }
        AddLayer(doc, 4, 4, Grey(2000), Point(8, 0));
      },
      true);
  ASSERT_TRUE(three);
  Edit(three, 1000);
  CTarnholtImage16 flat;
  ASSERT_TRUE(three->m_Doc.FlattenWithAlpha(&flat));
  ASSERT_EQ(flat.GetPixel(3, 8).a, 0);
  hooks.m_rgAnswers = {CDialogSprite::kIdYes};
  ASSERT_TRUE(CloseEditPage(frame, three));
  ASSERT_EQ(m_rgHandedBack.size(), 2u);
  const CTarnholtImage16& handed = m_rgHandedBack[1];
  ASSERT_EQ(handed.m_nTotalPixel, flat.m_nTotalPixel);
  EXPECT_TRUE(std::equal(flat.m_pBuffer, flat.m_pBuffer + flat.m_nTotalPixel, handed.m_pBuffer));
}

TEST_F(EditPageTest, AHiddenChangedPageIsShownForTheQuestionOrStaysWhenItCannotBe) {
  CSEditPage* a = Open(L"a.jpg", OneLayer);
  ASSERT_TRUE(a);
  Edit(a, 300);
  CSEditPage* b = Open(L"b.jpg", OneLayer);
  ASSERT_TRUE(b);
  ASSERT_EQ(frame.GetCurPage(), b);

  frame.EnableSwitch(false);
  EXPECT_FALSE(CloseEditPage(frame, a));
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(m_nSaves, 0);
  EXPECT_EQ(frame.GetCurPage(), b);

  frame.EnableSwitch(true);
  hooks.m_rgAnswers = {CDialogSprite::kIdNo};
  EXPECT_TRUE(CloseEditPage(frame, a));
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(frame.GetPageCount(), 1);
}

// ---- Swapping hidden pages out

TEST_F(EditPageTest, SwappingOutAndInGivesTheSameDocumentAndReusesTheFile) {
  CSEditPage* a = Open(L"a.jpg", ThreeLayers);
  ASSERT_TRUE(a);
  const Bytes before = Record(a->m_Doc);
  CSEditPage* b = Open(L"b.jpg", OneLayer);
  CSEditPage* c = Open(L"c.jpg", OneLayer);
  ASSERT_TRUE(b && c);
  SettleSwaps();
  // Only the current page holds its document; the hidden ones are in their files.
  EXPECT_FALSE(HasLayers(a));
  EXPECT_FALSE(HasLayers(b));
  EXPECT_TRUE(HasLayers(c));
  EXPECT_TRUE(a->m_Doc.m_rgpSelMasks.empty());
  const std::wstring fileA = a->m_szMemFile;
  EXPECT_TRUE(fs::is_regular_file(WideToUtf8(fileA)));
  EXPECT_NE(fileA.find(L"pagemem"), std::wstring::npos);

  // A tool that refuses to go is dropped by force while its page's document is whole, the
  // incoming one still being read back, and no other in memory.
  CStickyTool sticky;
  std::vector<int> holding;
  sticky.m_fnOnLeave = [&] { holding.push_back(int(HasLayers(a)) + int(HasLayers(b)) + int(HasLayers(c))); };
  c->m_ToolPage.SelectTool(&sticky);
  c->m_ToolPage.SelectTool(nullptr);
  EXPECT_EQ(c->m_View.GetObject(), &sticky);
  ASSERT_TRUE(frame.SetCurPage(a, false));
  EXPECT_EQ(holding, std::vector<int>{1});
  EXPECT_EQ(c->m_View.GetObject(), nullptr);
  SettleSwaps();
  EXPECT_EQ(Record(a->m_Doc), before);
  EXPECT_FALSE(HasLayers(c));

  ASSERT_TRUE(frame.SetCurPage(b, false));
  SettleSwaps();
  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  EXPECT_EQ(std::wstring(a->m_szMemFile), fileA);
  EXPECT_EQ(Record(a->m_Doc), before);
}

TEST_F(EditPageTest, AFailedSwapWriteKeepsTheDocumentAndStillSwitches) {
  // A full disk elsewhere, and the private temporary folder full, which is named.
  const std::wstring tempFull =
      wxString::Format(wxString(Str(L"pagememtempfull")), wxString::FromUTF8(RunTempFolder())).ToStdWstring();
  const struct {
    const char* name;
    const wchar_t* file;  // the swap file, or null for the page's own
    std::wstring said;
  } kCases[] = {
      {"a full disk", L"/dev/full", Str(L"pagememkept")},
      {"a full temporary folder", nullptr, tempFull},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    hooks.m_rgBoxes.clear();
    CSEditPage* b = Open(L"b.jpg", OneLayer);
    CSEditPage* a = Open(L"a.jpg", ThreeLayers);
    ASSERT_TRUE(a && b);
    const Bytes before = Record(a->m_Doc);
    if (c.file) std::wcscpy(a->m_szMemFile, c.file);
    CSafeFileWriter::FailAfterBytesForTest(c.file ? -1 : 0, ENOSPC);
    ASSERT_TRUE(frame.SetCurPage(b, false));
    EXPECT_EQ(frame.GetCurPage(), b);
    SettleSwaps();
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(Record(a->m_Doc), before);
    EXPECT_EQ(a->m_szMemFile[0], 0);
    EXPECT_TRUE(fs::exists("/dev/full"));  // never removed in its name
    // The user hears that the photo stays in memory.
    ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
    EXPECT_EQ(hooks.m_rgBoxes[0].text, c.said);
    EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Warning);
    ASSERT_TRUE(frame.SetCurPage(a, false));
    EXPECT_EQ(Record(a->m_Doc), before);
    EXPECT_EQ(hooks.m_rgBoxes.size(), 1u);
  }
}

TEST_F(EditPageTest, ASwitchBackDuringTheSwapWriteStopsItAndKeepsTheDocumentAsLeft) {
  CSEditPage *a = nullptr, *b = nullptr;
  Bytes opened, edited;
  ASSERT_TRUE(OpenEditedBesideAnother(&a, &b, &opened, &edited));
  CLayerHolder holder(a->m_Doc.GetLayer(0).get());

  // Switching away does not wait for the write; the page keeps its document meanwhile.
  ASSERT_TRUE(frame.SetCurPage(b, false));
  EXPECT_TRUE(a->IsSwapWriting());
  EXPECT_TRUE(HasLayers(a));
  const std::string file = WideToUtf8(a->m_szMemFile);
  ASSERT_TRUE(fs::is_regular_file(file));

  // Back before the write ended: the page is shown at once, the writer still held at the layer.
  ASSERT_TRUE(frame.SetCurPage(a, false));
  EXPECT_FALSE(holder.Released());
  EXPECT_EQ(frame.GetCurPage(), a);
  EXPECT_FALSE(wnd.IsWaitCursorShown());

  // The writer stops at its next write and removes the part of a file it wrote itself, with
  // nothing of this thread (the file's pages take a while to go).
  holder.Release();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(file) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(fs::exists(file));
  // The first input waits for the writer to leave the document, which is as it was left with
  // its history.
  Ctrl('Z');
  EXPECT_EQ(Record(a->m_Doc), opened);
  Ctrl('Y');
  EXPECT_EQ(Record(a->m_Doc), edited);
  // The stopped write's late end frees nothing and tells nothing.
  SettleSwaps();
  EXPECT_EQ(a->m_szMemFile[0], 0);
  EXPECT_EQ(Record(a->m_Doc), edited);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());

  // Away again: written whole and freed once its end comes.
  ASSERT_TRUE(frame.SetCurPage(b, false));
  SettleSwaps();
  EXPECT_FALSE(HasLayers(a));
  EXPECT_TRUE(fs::is_regular_file(WideToUtf8(a->m_szMemFile)));
  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  EXPECT_EQ(Record(a->m_Doc), edited);
}

// Shown and left again while its write stops, with or without input meanwhile (which waits
// for the writer to leave the document, not for its end): the document goes out once more, as
// it was left the second time.
TEST_F(EditPageTest, ShownAndLeftAgainWhileItsWriteStopsThePageGoesOutOnceMore) {
  for (const bool undone : {false, true}) {
    CSEditPage *a = nullptr, *b = nullptr;
    Bytes opened, edited;
    ASSERT_TRUE(OpenEditedBesideAnother(&a, &b, &opened, &edited));
    {
      CLayerHolder holder(a->m_Doc.GetLayer(0).get());
      ASSERT_TRUE(frame.SetCurPage(b, false));
      ASSERT_TRUE(frame.SetCurPage(a, false));
      if (undone) {
        holder.Release();
        Ctrl('Z');
      }
      ASSERT_TRUE(frame.SetCurPage(b, false));
    }
    SettleSwaps();
    EXPECT_FALSE(HasLayers(a)) << undone;
    EXPECT_TRUE(fs::is_regular_file(WideToUtf8(a->m_szMemFile))) << undone;
    ASSERT_TRUE(frame.SetCurPage(a, false));
    SettleSwaps();
    EXPECT_EQ(Record(a->m_Doc), undone ? opened : edited) << undone;
    EXPECT_TRUE(hooks.m_rgBoxes.empty()) << undone;
  }
}

// A cut-out page copying a layer holds the document: a swap file written meanwhile frees it only
// once the hold goes, while the page is still hidden; shown again before that, the page keeps
// it, and its next leave writes it anew. Either way it comes back as it was.
TEST_F(EditPageTest, AHeldDocumentLeavesMemoryOnlyOnceItsHoldGoes) {
  for (const bool shownMeanwhile : {false, true}) {
    SCOPED_TRACE(shownMeanwhile ? "shown before the hold went" : "hidden when the hold went");
    CSEditPage* b = Open(L"b.jpg", OneLayer);
    CSEditPage* a = Open(L"a.jpg", ThreeLayers);
    ASSERT_TRUE(a && b);
    SettleSwaps();
    const Bytes before = Record(a->m_Doc);
    std::shared_ptr<void> hold = a->HoldDocument();
    std::shared_ptr<void> second = a->HoldDocument();
    ASSERT_TRUE(frame.SetCurPage(b, false));
    SettleSwaps();
    EXPECT_TRUE(fs::is_regular_file(WideToUtf8(a->m_szMemFile)));
    EXPECT_TRUE(HasLayers(a));
    if (shownMeanwhile) {
      ASSERT_TRUE(frame.SetCurPage(a, false));
    }
    hold.reset();
    EXPECT_TRUE(HasLayers(a));
    second.reset();
    EXPECT_EQ(HasLayers(a), shownMeanwhile);
    if (shownMeanwhile) {
      EXPECT_EQ(Record(a->m_Doc), before);
      ASSERT_TRUE(frame.SetCurPage(b, false));
      SettleSwaps();
      EXPECT_FALSE(HasLayers(a));
    }
    ASSERT_TRUE(frame.SetCurPage(a, false));
    SettleSwaps();
    EXPECT_EQ(Record(a->m_Doc), before);
    EXPECT_TRUE(hooks.m_rgBoxes.empty());
  }
}

// Closed from another tab while its swap file is written, saved or with the unsaved-work
// question answered either way: the writer is stopped in the photo's bands rather than waited
// for, and no file is left.
TEST_F(EditPageTest, ClosingAPageWhoseSwapIsWrittenStopsTheWriteAndLeavesNoFile) {
  struct CASE {
    const char* name;
    int answer;  // 0: saved, nothing asked
  };
  for (const CASE& c : {CASE{"saved", 0}, CASE{"no", CDialogSprite::kIdNo}, CASE{"yes", CDialogSprite::kIdYes}}) {
    CSEditPage* b = nullptr;
    CSEditPage* a = OpenBesideAnother(AddPhotoLayer, &b);
    ASSERT_TRUE(a) << c.name;
    if (c.answer) Edit(a, 300);
    const Bytes left = Record(a->m_Doc);
    std::vector<Bytes> saved;
    EditPageHooks().SaveDocument = [&](CSEditPage* page) {
      saved.push_back(Record(page->m_Doc));
      return true;
    };
    // A swap file the opening's switches wrote whole (as a loaded machine may, before the
    // switch back stopped it) is written over in place, never cut by a stopped write: emptied,
    // it shows what this write wrote.
    if (a->m_szMemFile[0]) fs::resize_file(WideToUtf8(a->m_szMemFile), 0);
    // The writer waits at the photo's layer until the close has asked it to stop; let go any
    // earlier, a loaded machine may let it write the whole file first. A second name keeps what
    // it wrote in sight.
    CLayerHolder holder(a->m_Doc.GetLayer(0).get());
    ASSERT_TRUE(frame.SetCurPage(b, false));
    holder.ReleaseWhen([a] { return a->SwapWriteStopAsked(); });
    const std::string file = WideToUtf8(a->m_szMemFile), seen = m_root + "/seen";
    fs::create_hard_link(file, seen);
    hooks.m_rgAnswers = {c.answer};
    ASSERT_TRUE(CloseEditPage(frame, a)) << c.name;
    EXPECT_EQ(hooks.m_rgBoxes.size(), c.answer ? 1u : 0u) << c.name;
    EXPECT_FALSE(fs::exists(file)) << c.name;
    EXPECT_LT(fs::file_size(seen), left.size() / 2) << c.name;
    // Yes saves the document as it was left.
    EXPECT_EQ(saved, c.answer == CDialogSprite::kIdYes ? std::vector<Bytes>{left} : std::vector<Bytes>{}) << c.name;
    fs::remove(seen);
    hooks.m_rgBoxes.clear();
    wnd.DeliverAll();
    ASSERT_TRUE(CloseEditPage(frame, b)) << c.name;
  }
}

TEST_F(EditPageTest, ASwitchBackShowsThePageAtOnceAndInputToItWaitsForItsDocument) {
  CSEditPage* a = Open(L"a.jpg", ThreeLayers);
  ASSERT_TRUE(a);
  a->m_Doc.m_Selection.Free();
  const Bytes before = Record(a->m_Doc);
  CSEditPage* b = Open(L"b.jpg", OneLayer);
  ASSERT_TRUE(b);
  SettleSwaps();
  ASSERT_FALSE(HasLayers(a));

  // The page is current at once, its document still to come, under the ring.
  ASSERT_TRUE(frame.SetCurPage(a, false));
  EXPECT_EQ(frame.GetCurPage(), a);
  EXPECT_TRUE(a->IsSwapReading());
  EXPECT_FALSE(HasLayers(a));
  EXPECT_TRUE(wnd.IsWaitCursorShown());

  // Select all sent before the reader's end was delivered selects the photo that comes back.
  Ctrl('A');
  EXPECT_FALSE(a->IsSwapReading());
  EXPECT_FALSE(wnd.IsWaitCursorShown());
  ASSERT_TRUE(a->m_Doc.m_Selection.m_pBuffer);
  EXPECT_EQ(a->m_Doc.m_Selection.m_nWidth, 40u);
  EXPECT_TRUE(std::all_of(a->m_Doc.m_Selection.m_pBuffer,
                          a->m_Doc.m_Selection.m_pBuffer + a->m_Doc.m_Selection.m_nTotalPixel,
                          [](uint8_t v) { return v == 255; }));
  a->m_Doc.m_Selection.Free();
  EXPECT_EQ(Record(a->m_Doc), before);
  // The end that comes afterwards changes nothing.
  wnd.DeliverAll();
  EXPECT_EQ(Record(a->m_Doc), before);
  EXPECT_TRUE(a->m_View.m_BmpView.m_pBuffer);
}

// A whole-document step written behind (a cut-out handed over) under the ring: whatever comes
// first takes it in, the change is never lost and nothing frees the document it reads: the
// writer's message, an undo key, which goes back exactly the one step, a leave, which puts the
// changed document in the swap file, and a close of a page saved before the change, which asks.
TEST_F(EditPageTest, AStepWrittenBehindIsTakenInByWhateverComesFirst) {
  struct CASE {
    const char* name;
    std::function<void(CSEditPage*, CSEditPage*)> act;
  };
  const CASE cases[] = {
      {"the writer's message",
       [this](CSEditPage* page, CSEditPage*) {
         while (page->m_History.IsWritingBehind()) {
           wnd.DeliverAll();
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
       }},
      {"an undo", [this](CSEditPage*, CSEditPage*) { Ctrl('Z'); }},
      {"a leave and a return",
       [this](CSEditPage* page, CSEditPage* other) {
         ASSERT_TRUE(frame.SetCurPage(other, false));
         SettleSwaps();
         EXPECT_FALSE(HasLayers(page));
         ASSERT_TRUE(frame.SetCurPage(page, false));
         SettleSwaps();
       }},
      {"a close", [this](CSEditPage* page, CSEditPage*) {
         hooks.m_rgAnswers.assign({CDialogSprite::kIdCancel});
         EXPECT_FALSE(CloseEditPage(frame, page));
       }}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CSEditPage* other = nullptr;
    CSEditPage* page = OpenBesideAnother(ThreeLayers, &other);
    ASSERT_TRUE(page);
    page->m_View.OnSave();
    ASSERT_TRUE(page->IsSaved());
    const Bytes before = Record(page->m_Doc, false);
    AddLayer(page->m_Doc, 20, 10, Grey(3500));
    *page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(1, 1) = Grey(900);
    const Bytes changed = Record(page->m_Doc, false);
    hooks.m_rgBoxes.clear();
    page->BackupDocumentBehind(L"apply");
    EXPECT_TRUE(page->m_History.IsWritingBehind());
    EXPECT_TRUE(wnd.IsWaitCursorShown());
    c.act(page, other);
    EXPECT_FALSE(page->m_History.IsWritingBehind());
    EXPECT_FALSE(wnd.IsWaitCursorShown());
    ASSERT_EQ(page->m_History.m_rgSteps.size(), 2u);
    EXPECT_EQ(page->m_History.m_rgSteps[1].Label(), L"apply");
    if (std::string(c.name) == "an undo") {
      EXPECT_EQ(page->m_History.m_nCurStep, 0);
      EXPECT_EQ(Record(page->m_Doc, false), before);
      Ctrl('Y');
    }
    EXPECT_EQ(page->m_History.m_nCurStep, 1);
    EXPECT_EQ(Record(page->m_Doc, false), changed);
    EXPECT_FALSE(page->IsSaved());
    EXPECT_EQ(hooks.m_rgBoxes.size(), std::string(c.name) == "a close" ? 1u : 0u);
    // The page's steps end with it: none is left to a page that is gone.
    for (CSEditPage* open : {page, other}) {
      hooks.m_rgAnswers.assign({CDialogSprite::kIdNo});
      ASSERT_TRUE(CloseEditPage(frame, open));
    }
  }
}

TEST_F(EditPageTest, APageLeftWhileItsDocumentIsReadStaysInItsFile) {
  CSEditPage* a = Open(L"a.jpg", ThreeLayers);
  ASSERT_TRUE(a);
  const Bytes before = Record(a->m_Doc);
  CSEditPage* b = Open(L"b.jpg", OneLayer);
  ASSERT_TRUE(b);
  SettleSwaps();

  // Shown and left before the read's end: nothing is written, nothing of a stays in memory.
  ASSERT_TRUE(frame.SetCurPage(a, false));
  ASSERT_TRUE(frame.SetCurPage(b, false));
  EXPECT_FALSE(wnd.IsWaitCursorShown());
  EXPECT_FALSE(a->IsSwapWriting());
  SettleSwaps();
  EXPECT_FALSE(HasLayers(a));
  EXPECT_FALSE(a->IsSwapReading());

  // Shown, left and shown again before the end: the one read serves.
  ASSERT_TRUE(frame.SetCurPage(a, false));
  ASSERT_TRUE(frame.SetCurPage(b, false));
  ASSERT_TRUE(frame.SetCurPage(a, false));
  EXPECT_TRUE(wnd.IsWaitCursorShown());
  SettleSwaps();
  EXPECT_FALSE(wnd.IsWaitCursorShown());
  EXPECT_EQ(Record(a->m_Doc), before);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

TEST_F(EditPageTest, ADamagedSwapFileRebuildsTheDocumentFromItsHistory) {
  CSEditPage* a = Open(L"a.jpg", ThreeLayers);
  ASSERT_TRUE(a);
  Edit(a, 300);
  const Bytes layers = Record(a->m_Doc, false);
  CSEditPage* b = Open(L"b.jpg", OneLayer);
  ASSERT_TRUE(b);
  SettleSwaps();
  const std::string file = WideToUtf8(a->m_szMemFile);
  fs::resize_file(file, 700);

  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"pagememrebuilt"));
  // Nothing to answer, but the selections are lost: a warning, not a question.
  EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Warning);
  EXPECT_EQ(hooks.m_rgBoxes[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(Record(a->m_Doc, false), layers);
  EXPECT_EQ(a->m_History.m_nCurStep, 1);

  // With the history's file gone too, the page cannot be shown: the frame goes back once the
  // read has failed, and the ring goes with it.
  ASSERT_TRUE(frame.SetCurPage(b, false));
  SettleSwaps();
  fs::resize_file(file, 700);
  fs::remove(WideToUtf8(a->m_History.m_szTempFile));
  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  EXPECT_EQ(frame.GetCurPage(), b);
  EXPECT_EQ(hooks.m_rgBoxes.back().text, Str(L"unexpect"));
  EXPECT_FALSE(wnd.IsWaitCursorShown());
}

TEST_F(EditPageTest, ALinkInPlaceOfTheSwapFileIsNotFollowed) {
  CSEditPage* a = Open(L"a.jpg", ThreeLayers);
  CSEditPage* b = Open(L"b.jpg", OneLayer);
  ASSERT_TRUE(a && b);
  // Written whole and read back, so that its file is there.
  SettleSwaps();
  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  const Bytes before = Record(a->m_Doc);
  const std::string file = WideToUtf8(a->m_szMemFile);
  const std::string victim = m_root + "/victim";
  std::ofstream(victim) << "keep";
  fs::remove(file);
  fs::create_symlink(victim, file);

  // Writing: refused, the document stays, the link and its target are left alone.
  ASSERT_TRUE(frame.SetCurPage(b, false));
  SettleSwaps();
  EXPECT_EQ(Record(a->m_Doc), before);
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fs::file_size(victim), 4u);

  // Reading: a link to a good record is not read; the history rebuilds the page instead.
  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  ASSERT_TRUE(frame.SetCurPage(b, false));
  SettleSwaps();
  const std::string swapped = WideToUtf8(a->m_szMemFile);
  ASSERT_FALSE(HasLayers(a));
  const std::string copy = m_root + "/copy";
  fs::copy_file(swapped, copy);
  fs::remove(swapped);
  fs::create_symlink(copy, swapped);
  ASSERT_TRUE(frame.SetCurPage(a, false));
  SettleSwaps();
  ASSERT_EQ(hooks.m_rgBoxes.size(), 2u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"pagememkept"));
  EXPECT_EQ(hooks.m_rgBoxes[1].text, Str(L"pagememrebuilt"));
  EXPECT_TRUE(a->m_Doc.m_rgpSelMasks.empty());
}

TEST_F(EditPageTest, ClosingDropsAToolThatRefusesToGoBeforeTheDocumentIsFreed) {
  CSEditPage* a = Open(L"a.jpg", ThreeLayers);
  ASSERT_TRUE(a);
  CStickyTool sticky;
  bool whole = false;
  sticky.m_fnOnLeave = [&] { whole = a->m_Doc.GetLayerCount() == 3; };
  a->m_ToolPage.SelectTool(&sticky);
  ASSERT_TRUE(CloseEditPage(frame, a));
  EXPECT_EQ(sticky.m_nLeft, 1);
  EXPECT_TRUE(whole);
}
}  // namespace
