// The content-aware resize: the picture, preset and handle arithmetic, the presets a canvas is
// offered and a damaged preset file, the protected area and its menu, the handle's limits and
// its inertness while an analysis runs, and OK: unchanged, on another layer, on the base layer
// with the selection question, after a re-analysis, and after a failed preview.
#include "ContentResizeDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "DocumentRecord.h"
#include "FilterDialog.h"
#include "PictureFit.h"
#include "PrivateHome.h"
#include "SButton.h"
#include "TarnholtNew.h"
#include "WideString.h"
#include "support/DialogFixture.h"
#include "support/LockRatioPreset.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::wstring> Names(const std::vector<LOCK_RATIO>& presets) {
  std::vector<std::wstring> out;
  for (const LOCK_RATIO& p : presets) out.push_back(p.szName);
  return out;
}

// A 4000 x 3000 photo shown as an 800 x 600 picture.
constexpr Size kPhoto(4000, 3000);
constexpr Rect kPicture(100, 50, 800, 600);

TEST(ContentResizeArithmetic, APresetKeepsOneSideAndTheRatioGivesTheOther) {
  const struct {
    Size ratio;
    Point handle;
    Size target;
  } kCases[] = {
      {{1, 1}, {700, 650}, {3000, 3000}},   // narrower: the full height stays
      {{16, 9}, {900, 500}, {4000, 2250}},  // wider: the full width stays
      {{4, 3}, {900, 650}, {4000, 3000}},   // the photo's own ratio changes nothing
      {{3, 4}, {550, 650}, {2250, 3000}},
      {{0, 3}, {900, 650}, {4000, 3000}},   // no ratio
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.ratio.width) + ":" + std::to_string(c.ratio.height));
    const Point handle = RatioHandle(kPicture, c.ratio);
    EXPECT_EQ(handle, c.handle);
    EXPECT_EQ(HandleTarget(kPhoto, kPicture, handle), c.target);
  }
}

TEST(ContentResizeArithmetic, ThePictureFitsTheAreaAndAResultKeepsItsScale) {
  EXPECT_EQ(FitPicture(Rect(0, 0, 1000, 600), kPhoto), Rect(100, 0, 800, 600));
  EXPECT_EQ(FitPicture(Rect(0, 0, 800, 900), kPhoto), Rect(0, 150, 800, 600));
  EXPECT_EQ(ScaledPicture(kPicture, Size(3000, 3000)), Rect(100, 50, 600, 600));
  EXPECT_EQ(ScaledPicture(kPicture, Size(4000, 2250)), Rect(100, 50, 800, 450));
  EXPECT_EQ(ScaledPicture(kPicture, kPhoto), kPicture);
}

TEST(ContentResizeArithmetic, TheDraggedHandleStaysOnAnEdgeAndAboveOnePixel) {
  const Size tiny(8, 6);  // shown much larger than it is
  const struct {
    const char* what;
    Size source;
    Point pt;
    Point handle;
    Size target;
  } kCases[] = {
      {"along the bottom", kPhoto, {500, 640}, {500, 650}, {2000, 3000}},
      {"along the right", kPhoto, {890, 350}, {900, 350}, {4000, 1500}},
      {"past the corner", kPhoto, {2000, 2000}, {900, 650}, {4000, 3000}},
      {"far left, large photo", kPhoto, {-3000, 600}, {101, 650}, {5, 3000}},
      {"far up and left, tiny photo", tiny, {-3000, -2000}, {150, 650}, {1, 6}},
      {"far up, tiny photo", tiny, {899, -3000}, {900, 100}, {8, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Point handle = DraggedHandle(kPicture, c.pt, c.source);
    EXPECT_EQ(handle, c.handle);
    EXPECT_EQ(HandleTarget(c.source, kPicture, handle), c.target);
  }
  // One step further in gives 0.
  EXPECT_EQ((8 * 49 + 400) / 800, 0);
}

TEST(ContentResizeArithmetic, TheCanvasShapeChoosesThePresets) {
  const std::vector<LOCK_RATIO> all = {Preset(L"1:1", 1, 1), Preset(L"3:2", 3, 2), Preset(L"2:3", 2, 3)};
  EXPECT_EQ(Names(PresetsForCanvas(all, Size(400, 300))), (std::vector<std::wstring>{L"1:1", L"3:2"}));
  EXPECT_EQ(Names(PresetsForCanvas(all, Size(300, 400))), (std::vector<std::wstring>{L"1:1", L"2:3"}));
  EXPECT_EQ(Names(PresetsForCanvas(all, Size(300, 300))), (std::vector<std::wstring>{L"1:1", L"3:2", L"2:3"}));
}

// The scaling as the dialog runs it, noting every run's record; while m_bHold is set a run
// waits (polling the abort request) before it starts. A run first sleeps m_nSleepMs without a
// look at anything the dialog writes, as a loaded machine may delay it.
class CWatchedScale : public CContentAwareScale {
 public:
  bool DoAlgorithm() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_nSleepMs));
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_rgRuns.push_back(*static_cast<const _PARAM_*>(m_pParam));
    }
    while (m_bHold && !AssertAbort()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (AssertAbort()) return false;
    return CContentAwareScale::DoAlgorithm() && !m_bFail;
  }
  std::vector<_PARAM_> Runs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rgRuns;
  }
  int Analyses() {
    int n = 0;
    for (const _PARAM_& p : Runs()) n += p.bAnalyse != 0;
    return n;
  }
  std::atomic<bool> m_bHold{false};
  int m_nSleepMs = 0;  // set before the dialog opens
  // A finished run reports failure all the same.
  std::atomic<bool> m_bFail{false};

 private:
  std::mutex m_mutex;
  std::vector<_PARAM_> m_rgRuns;
};

class ContentResizeDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    m_root = MakePrivateHome("velmora-car");
    ASSERT_FALSE(m_root.empty());
    DialogFixture::SetUp();
    m_doc.m_nCurLayer = 0;
    StartAlgorithmThread();
  }
  void TearDown() override {
    TarnholtFailAllocationForTest(0);
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }

  // The user's own preset file, byte for byte.
  void WritePresetFile(const std::string& bytes) {
    const fs::path folder = fs::path(m_root) / "data" / "Tarnholt Softwares";
    fs::create_directories(folder);
    std::ofstream(folder / "lockratio_mac.set", std::ios::binary) << bytes;
  }
  static std::string Record(const LOCK_RATIO& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
  static std::string Head(uint16_t size) { return std::string{char(size & 0xFF), char(size >> 8)}; }

  // Runs the dialog: the first analysis and preview end, then pass i runs steps[i]; Cancel
  // follows the last unless the dialog closed.
  int Run(std::vector<std::function<void(CContentResizeDlg&)>> steps) {
    CContentResizeDlg dialog;
    dialog.m_pRun = &m_scale;
    if (!dialog.Create(L"IDD_DLG_CAR", Rect())) return -1;
    std::vector<std::function<void()>> passes = {[this] { Drain(); }};
    for (auto& step : steps)
      passes.push_back([&dialog, step] {
        if (!dialog.GetResult()) step(dialog);
      });
    passes.push_back([&dialog] {
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  static void Command(CContentResizeDlg& d, unsigned int id) { d.SendMessage(SPM_MENU_COMMAND, id, 0, &d.m_menu); }
  // Chooses the preset of that name.
  static void ChoosePreset(CContentResizeDlg& d, const std::wstring& name) {
    for (size_t i = 0; i < d.m_presets.size(); ++i)
      if (name == d.m_presets[i].szName) return Command(d, CContentResizeDlg::kPresetFirst + unsigned(i));
    ADD_FAILURE() << "no preset";
  }
  static std::wstring ButtonText(CContentResizeDlg& d, unsigned int id) {
    return dynamic_cast<CSButton*>(d.GetDlgItem(id))->GetText();
  }
  // The ticked commands of the dialog's menu.
  static std::vector<unsigned int> Ticked(CContentResizeDlg& d) {
    std::vector<unsigned int> out;
    for (size_t i = 0; i < d.m_menu.GetItemCount(); ++i)
      if (d.m_menu.GetItem(int(i))->bChecked) out.push_back(d.m_menu.GetItem(int(i))->nID);
    return out;
  }
  static void Mouse(CContentResizeDlg& d, int kind, Point pt) {
    MouseEvent event;
    if (kind == 0) d.OnLButtonDown(pt, event);
    if (kind == 1) d.OnMouseMove(pt, event);
    if (kind == 2) d.OnLButtonUp(pt, event);
  }
  // A drag of the handle from its place to pt and the release.
  static void Drag(CContentResizeDlg& d, Point pt) {
    Mouse(d, 0, Point(d.m_nRX - 3, d.m_nRY - 3));
    Mouse(d, 1, pt);
    Mouse(d, 2, pt);
  }
  std::vector<uint16_t> Selections() const {
    std::vector<uint16_t> out(m_doc.m_Selection.m_pBuffer, m_doc.m_Selection.m_pBuffer + m_doc.m_Selection.m_nTotalPixel);
    for (const auto& saved : m_doc.m_rgpSelMasks) out.insert(out.end(), saved->m_Mask.m_pBuffer, saved->m_Mask.m_pBuffer + saved->m_Mask.m_nTotalPixel);
    return out;
  }
  // Whether the document can still be written out as a hidden page is.
  bool WritesAPageSwapFile() {
    const std::string swap = m_root + "/page.swap";
    std::ofstream(swap).put('x');  // the temporary-file service makes the file first
    return WritePageSwapFile(Utf8ToWide(swap).c_str(), &m_doc);
  }
  Size LayerSize(int i) const {
    const CTarnholtImage16& image = m_doc.m_rgpLayers[size_t(i)]->m_Bmp;
    return Size(int(image.m_nWidth), int(image.m_nHeight));
  }

  void ResizeTheBaseLayerAnswering(int answer);
  void DragFarAndRelease(bool bUp, Size target);

  CWatchedScale m_scale;
  std::string m_root;
};

TEST_F(ContentResizeDlgTest, ADamagedPresetFileOffersOnlyCustom) {
  const std::string good = Record(Preset(L"1:1", 1, 1)) + Record(Preset(L"3:2", 3, 2)) + Record(Preset(L"2:3", 2, 3));
  const struct {
    const char* what;
    std::string bytes;
    size_t items;  // of the preset menu
  } kCases[] = {
      {"whole", Head(136) + good, 4},  // custom, separator, the two landscape ones
      {"records larger than ours", Head(140) + good + std::string(12, '\0'), 1},
      {"cut inside the first record", Head(136) + good.substr(0, 100), 1},
      {"cut inside its head", std::string(1, '\x88'), 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WritePresetFile(c.bytes);
    size_t items = 0;
    std::wstring first;
    Run({[&](CContentResizeDlg& d) {
      Press(d, CContentResizeDlg::kPresetID);
      items = d.m_menu.GetItemCount();
      first = d.m_menu.GetItemText(CContentResizeDlg::kCustomCommand);
    }});
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(first, Str(L"dlgCustom"));
  }
}

TEST_F(ContentResizeDlgTest, OKWithTheHandleUnmovedChangesNothing) {
  const std::vector<uint16_t> selections = Selections();
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) { Press(d, CDialogSprite::kIdOK); }}), CDialogSprite::kIdCancel);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(LayerSize(0), Size(kCanvasWidth, kCanvasHeight));
  EXPECT_EQ(m_doc.m_sizeCavas, Size(kCanvasWidth, kCanvasHeight));
  EXPECT_EQ(Selections(), selections);
}

TEST_F(ContentResizeDlgTest, AnotherLayerChangesAlone) {
  m_doc.m_nCurLayer = 1;  // 4 x 3
  const std::vector<uint16_t> selections = Selections();
  std::vector<CPixel16> base(m_doc.m_rgpLayers[0]->m_Bmp.m_pBuffer,
                             m_doc.m_rgpLayers[0]->m_Bmp.m_pBuffer + m_doc.m_rgpLayers[0]->m_Bmp.m_nTotalPixel);
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) { ChoosePreset(d, L"1:1"); },
                 [&](CContentResizeDlg& d) {
                   Drain();
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(LayerSize(1), Size(3, 3));
  EXPECT_EQ(LayerSize(0), Size(kCanvasWidth, kCanvasHeight));
  EXPECT_EQ(0, std::memcmp(base.data(), m_doc.m_rgpLayers[0]->m_Bmp.m_pBuffer, base.size() * sizeof(CPixel16)));
  EXPECT_EQ(m_doc.m_sizeCavas, Size(kCanvasWidth, kCanvasHeight));
  EXPECT_EQ(Selections(), selections);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
  EXPECT_EQ(step.nType, 255);
  EXPECT_EQ(step.nLayer, -1);
  EXPECT_EQ(step.strLabel, Str(L"CAR"));
  EXPECT_FALSE(step.bAutomation);
  EXPECT_EQ(step.nStepKind, 0);
  EXPECT_TRUE(step.rgParam.empty());
}

// On the base layer OK sizes the canvas to the result and asks about the selections: Yes
// drops them, No keeps them as they were.
void ContentResizeDlgTest::ResizeTheBaseLayerAnswering(int answer) {
  std::vector<std::wstring> questions;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
    questions.push_back(text);
    EXPECT_EQ(icon, MessageIcon::Question);
    EXPECT_EQ(buttons, MessageButtons::YesNo);
    return answer;
  };
  const std::vector<uint16_t> selections = Selections();
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) { ChoosePreset(d, L"1:1"); },
                 [&](CContentResizeDlg& d) {
                   Drain();
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(questions, std::vector<std::wstring>{Str(L"CavasChangeToDeleteMask")});
  EXPECT_EQ(LayerSize(0), Size(6, 6));
  EXPECT_EQ(m_doc.m_sizeCavas, Size(6, 6));
  if (answer == CDialogSprite::kIdNo) {
    // Kept: the saved selection as it was, the current one stretched over the new canvas, so
    // that the page can still be written out (a selection of another size cannot).
    ASSERT_EQ(m_doc.m_rgpSelMasks.size(), 1u);
    const CChannel8& saved = m_doc.m_rgpSelMasks[0]->m_Mask;
    EXPECT_EQ(std::vector<uint16_t>(saved.m_pBuffer, saved.m_pBuffer + saved.m_nTotalPixel),
              std::vector<uint16_t>(selections.end() - saved.m_nTotalPixel, selections.end()));
    ASSERT_NE(m_doc.GetCurSelection(), nullptr);
    EXPECT_EQ(m_doc.m_Selection.m_nWidth, 6u);
    EXPECT_EQ(m_doc.m_Selection.m_nHeight, 6u);
    EXPECT_TRUE(WritesAPageSwapFile());
  } else {
    EXPECT_EQ(m_doc.GetCurSelection(), nullptr);
    EXPECT_TRUE(m_doc.m_rgpSelMasks.empty());
  }
  EXPECT_EQ(m_history.m_rgSteps.size(), 1u);
}

TEST_F(ContentResizeDlgTest, OnTheBaseLayerNoKeepsTheSelections) { ResizeTheBaseLayerAnswering(CDialogSprite::kIdNo); }

TEST_F(ContentResizeDlgTest, OnTheBaseLayerNoWithoutMemoryToStretchTheSelectionDropsItAlone) {
  // The question is the last thing before the selection is stretched: its allocation fails.
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    TarnholtFailAllocationForTest(1);
    return CDialogSprite::kIdNo;
  };
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) { ChoosePreset(d, L"1:1"); },
                 [&](CContentResizeDlg& d) {
                   Drain();
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(m_doc.m_sizeCavas, Size(6, 6));
  EXPECT_EQ(m_doc.GetCurSelection(), nullptr);
  EXPECT_EQ(m_doc.m_rgpSelMasks.size(), 1u);
  EXPECT_TRUE(WritesAPageSwapFile());
}

TEST_F(ContentResizeDlgTest, OnTheBaseLayerYesDropsTheSelections) {
  ResizeTheBaseLayerAnswering(CDialogSprite::kIdYes);
}

TEST_F(ContentResizeDlgTest, TheProtectedAreaStartsAnAnalysisAndTheMenuTicksIt) {
  using D = CContentResizeDlg;
  struct SEEN {
    int analyses;
    std::wstring area;
    std::vector<unsigned int> ticked;
    const CChannel8* protection;
  };
  std::vector<SEEN> seen;
  const auto look = [&](D& d) {
    Drain();
    Press(d, D::kAreaID);
    seen.push_back({m_scale.Analyses(), ButtonText(d, D::kAreaID), Ticked(d), m_scale.Runs().back().pProtection});
  };
  CChannel8* selection = m_doc.GetCurSelection();
  const CChannel8* saved = nullptr;
  Run({[&](D& d) {
         ChoosePreset(d, L"1:1");
         Command(d, CFilterDialog::kMaskWhole);  // nothing protected yet
         look(d);
         Command(d, CFilterDialog::kMaskSavedFirst);
         saved = &d.m_chnMask;
         EXPECT_EQ(ButtonText(d, D::kPresetID), Str(L"dlgCustom"));
         look(d);
         Command(d, CFilterDialog::kMaskSelection);
         look(d);
         Command(d, CFilterDialog::kMaskWhole);
         look(d);
       }});
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].analyses, 1);
  EXPECT_EQ(seen[0].area, Str(L"dlgNone"));
  EXPECT_EQ(seen[0].ticked, std::vector<unsigned int>{CFilterDialog::kMaskWhole});
  EXPECT_EQ(seen[1].analyses, 2);
  EXPECT_EQ(seen[1].area, L"saved");
  EXPECT_EQ(seen[1].ticked, std::vector<unsigned int>{CFilterDialog::kMaskSavedFirst});
  EXPECT_EQ(seen[1].protection, saved);
  EXPECT_EQ(seen[2].analyses, 3);
  EXPECT_EQ(seen[2].area, Str(L"menuMaskSelCur"));
  EXPECT_EQ(seen[2].ticked, std::vector<unsigned int>{CFilterDialog::kMaskSelection});
  EXPECT_EQ(seen[2].protection, selection);
  EXPECT_EQ(seen[3].analyses, 4);
  EXPECT_EQ(seen[3].area, Str(L"dlgNone"));
  EXPECT_EQ(seen[3].ticked, std::vector<unsigned int>{CFilterDialog::kMaskWhole});
  EXPECT_EQ(seen[3].protection, nullptr);
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(ContentResizeDlgTest, WithoutSelectionsTheAreaButtonExplains) {
  m_doc.m_Selection.Free();
  m_doc.m_rgpSelMasks.clear();
  size_t items = 1;
  Run({[&](CContentResizeDlg& d) {
    d.m_menu.Free(false);
    Press(d, CContentResizeDlg::kAreaID);
    items = d.m_menu.GetItemCount();
  }});
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"nomasktoselect")});
  EXPECT_EQ(items, 0u);
  EXPECT_EQ(m_scale.Analyses(), 1);
}

// A drag of the handle in five moves towards a point far outside the picture, far up (else
// far up and left), and the release: one preview, on the release, of the target given, which
// OK applies.
void ContentResizeDlgTest::DragFarAndRelease(bool bUp, Size target) {
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdNo);
  };
  size_t before = 0, moved = 0, released = 0;
  Size result;
  Run({[&](CContentResizeDlg& d) {
    before = m_scale.Runs().size();
    const Rect org = d.m_rectPicOrg;
    const Point far = bUp ? Point(org.GetRight() - 1, -5000) : Point(-5000, -4000);
    const Point from(d.m_nRX - 3, d.m_nRY - 3);
    Mouse(d, 0, from);
    for (int i = 1; i <= 5; ++i) Mouse(d, 1, Point(from.x + (far.x - from.x) * i / 5, from.y + (far.y - from.y) * i / 5));
    Drain();
    moved = m_scale.Runs().size();
    Mouse(d, 2, far);
    Drain();
    released = m_scale.Runs().size();
    result = Size(int(d.m_imgResult.m_nWidth), int(d.m_imgResult.m_nHeight));
    Press(d, CDialogSprite::kIdOK);
  }});
  EXPECT_EQ(moved, before);
  EXPECT_EQ(released, before + 1);
  EXPECT_EQ(result, target);
  EXPECT_EQ(LayerSize(0), target);
  EXPECT_EQ(m_history.m_rgSteps.size(), 1u);
}

TEST_F(ContentResizeDlgTest, DraggedFarUpAndLeftTheHandleStopsAtAOnePixelWidth) {
  DragFarAndRelease(false, Size(1, kCanvasHeight));
}

TEST_F(ContentResizeDlgTest, DraggedFarUpTheHandleStopsAtAOnePixelHeight) {
  DragFarAndRelease(true, Size(kCanvasWidth, 1));
}

TEST_F(ContentResizeDlgTest, TheHandleIsInertWhileAnAnalysisRuns) {
  Point handle, after;
  bool dragging = true;
  Run({[&](CContentResizeDlg& d) {
    m_scale.m_bHold = true;
    Command(d, CFilterDialog::kMaskSavedFirst);
    handle = Point(d.m_nRX, d.m_nRY);
    Drag(d, Point(d.m_rectPicOrg.x + 20, d.m_nRY));
    dragging = d.m_bHandleDrag;
    after = Point(d.m_nRX, d.m_nRY);
    EXPECT_FALSE(d.GetDlgItem(CContentResizeDlg::kAreaID)->IsEnable());
    EXPECT_FALSE(d.GetDlgItem(CContentResizeDlg::kPresetID)->IsEnable());
    EXPECT_TRUE(d.GetDlgItem(CContentResizeDlg::kAnalysingID)->IsVisible(false));
    m_scale.m_bHold = false;
    Drain();
    EXPECT_TRUE(d.GetDlgItem(CContentResizeDlg::kAreaID)->IsEnable());
    EXPECT_FALSE(d.GetDlgItem(CContentResizeDlg::kAnalysingID)->IsVisible(false));
  }});
  EXPECT_FALSE(dragging);
  EXPECT_EQ(after, handle);
}

TEST_F(ContentResizeDlgTest, OKAfterANewProtectionAppliesAResultOfIt) {
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdNo);
  };
  CTarnholtImage16 source;
  ASSERT_TRUE(source.DuplicateFrom(&m_doc.m_rgpLayers[0]->m_Bmp));
  const CChannel8* protection = nullptr;
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) { ChoosePreset(d, L"1:1"); },
                 [&](CContentResizeDlg& d) {
                   Drain();
                   // OK at once: the analysis is still running or its end not yet heard.
                   Command(d, CFilterDialog::kMaskSavedFirst);
                   protection = &d.m_chnMask;
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  const std::vector<CContentAwareScale::_PARAM_> runs = m_scale.Runs();
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs.back().bAnalyse, 0);
  EXPECT_EQ(runs.back().pProtection, protection);
  EXPECT_EQ(runs[runs.size() - 2].bAnalyse, 1);

  // What the scaling gives with that protection.
  CChannel8 mask;
  ASSERT_TRUE(RecoverFromMaskList(&mask, kCanvasWidth, kCanvasHeight, m_doc.m_rgpSelMasks[0].get()));
  CContentAwareScale scale;
  CContentAwareScale::_PARAM_ param;
  param.nx = 6;
  param.ny = kCanvasHeight;
  param.pProtection = &mask;
  CTarnholtImage16 expected;
  scale.m_pSrcImage = &source;
  scale.m_pDstImage = &expected;
  scale.m_pParam = &param;
  ASSERT_TRUE(scale.DoAlgorithm());
  const CTarnholtImage16& layer = m_doc.m_rgpLayers[0]->m_Bmp;
  ASSERT_EQ(LayerSize(0), Size(6, kCanvasHeight));
  EXPECT_EQ(0, std::memcmp(layer.m_pBuffer, expected.m_pBuffer, expected.m_nTotalPixel * sizeof(CPixel16)));
}

TEST_F(ContentResizeDlgTest, AFailedPreviewMakesOKRefuseUntilOneSucceeds) {
  const struct {
    const char* what;
    std::function<void(CWatchedScale&, bool)> fail;  // on, then off
  } kCases[] = {
      // The next allocation, the result's, fails.
      {"out of memory", [](CWatchedScale&, bool on) { TarnholtFailAllocationForTest(on ? 1 : 0); }},
      // A result of the right size that the run reports as failed.
      {"reported", [](CWatchedScale& scale, bool on) { scale.m_bFail = on; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    m_rgBoxes.clear();
    m_history.m_rgSteps.clear();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return int(CDialogSprite::kIdNo);
    };
    bool openAfterOK = false;
    size_t stepsAfterOK = 1;
    Size layerAfterOK, failedTarget;
    EXPECT_EQ(Run({[&](CContentResizeDlg& d) {
                     ChoosePreset(d, L"1:1");
                     Drain();
                     // The handle a step in from the 1:1 place.
                     d.m_nRX -= 60;
                     c.fail(m_scale, true);
                     d.OnSizeChange();
                     Drain();
                     c.fail(m_scale, false);
                     failedTarget = d.m_sizeTarget;
                     Press(d, CDialogSprite::kIdOK);
                     openAfterOK = !d.GetResult();
                     stepsAfterOK = m_history.m_rgSteps.size();
                     layerAfterOK = LayerSize(0);
                   },
                   [&](CContentResizeDlg& d) {
                     ChoosePreset(d, L"1:1");
                     Drain();
                     Press(d, CDialogSprite::kIdOK);
                   }}),
              CDialogSprite::kIdOK);
    EXPECT_LT(failedTarget.width, 6);
    EXPECT_TRUE(openAfterOK);
    EXPECT_EQ(stepsAfterOK, 0u);
    EXPECT_EQ(layerAfterOK, Size(kCanvasWidth, kCanvasHeight));
    ASSERT_GE(m_rgBoxes.size(), 1u);
    EXPECT_EQ(m_rgBoxes[0], Str(L"algorithmerror"));
    EXPECT_EQ(LayerSize(0), Size(6, 6));
    EXPECT_EQ(m_history.m_rgSteps.size(), 1u);
    // Back to the photo as it was for the next case.
    ASSERT_TRUE(m_doc.m_rgpLayers[0]->m_Bmp.Create(kCanvasWidth, kCanvasHeight));
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) *m_doc.m_rgpLayers[0]->m_Bmp.GetBuffer(x, y) = BasePixel(x, y);
    m_doc.m_sizeCavas = Size(kCanvasWidth, kCanvasHeight);
  }
}

TEST_F(ContentResizeDlgTest, ThePhotoShowsAtOnceAndCancelStopsTheAnalysis) {
  m_scale.m_bHold = true;
  CContentResizeDlg dialog;
  dialog.m_pRun = &m_scale;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CAR", Rect()));
  bool shown = false, analysing = false;
  const int result = RunModal(dialog, {[&] {
    // The analysis is held: the unchanged photo is there all the same, its handle at the corner.
    CSpriteLock lock(&dialog);
    shown = dialog.m_bmpResult.m_nWidth == uint32_t(kCanvasWidth) && dialog.m_nRX == dialog.m_rectPicOrg.GetRight() &&
            dialog.m_nRY == dialog.m_rectPicOrg.GetBottom() && !dialog.m_rectPicOrg.IsEmpty();
    analysing = dialog.m_bAnalysing && m_pThread->IsBusy();
    Press(dialog, CDialogSprite::kIdCancel);
  }});
  EXPECT_EQ(result, CDialogSprite::kIdCancel);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(analysing);
  // Cancel ended the held analysis instead of waiting for it.
  EXPECT_FALSE(m_pThread->IsBusy());
  EXPECT_EQ(m_scale.Analyses(), 1);
  EXPECT_EQ(LayerSize(0), Size(kCanvasWidth, kCanvasHeight));
}

TEST_F(ContentResizeDlgTest, OKAfterAReleaseDuringAPreviewAppliesTheLaterSize) {
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdNo);
  };
  Size target;
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) {
                   m_scale.m_bHold = true;
                   ChoosePreset(d, L"1:1");  // held
                   Drag(d, Point(d.m_rectPicOrg.GetRight(), d.m_rectPicOrg.y + d.m_rectPicOrg.height / 2));
                   target = d.m_sizeTarget;
                   m_scale.m_bHold = false;
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(target, Size(kCanvasWidth, 3));
  EXPECT_EQ(LayerSize(0), target);
}

// A release while a preview is on its way to its start leaves the record that run reads as it
// was: the new size waits for the next run.
class ContentResizeDlgThreads : public ContentResizeDlgTest {};

TEST_F(ContentResizeDlgThreads, AReleaseWhileAPreviewStartsLeavesItsRecordAlone) {
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdNo);
  };
  m_scale.m_nSleepMs = 30;
  Size target;
  EXPECT_EQ(Run({[&](CContentResizeDlg& d) {
                   ChoosePreset(d, L"1:1");  // its preview sleeps before it reads the record
                   Drag(d, Point(d.m_rectPicOrg.GetRight(), d.m_rectPicOrg.y + d.m_rectPicOrg.height / 2));
                   target = d.m_sizeTarget;
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(target, Size(kCanvasWidth, 3));
  EXPECT_EQ(LayerSize(0), target);
  // Every run read a whole record: an analysis, the unchanged size, the preset's or the release's.
  for (const CContentAwareScale::_PARAM_& run : m_scale.Runs()) {
    const Size size(run.nx, run.ny);
    EXPECT_TRUE(run.bAnalyse || size == Size(kCanvasWidth, kCanvasHeight) || size == Size(6, kCanvasHeight) ||
                size == target)
        << run.nx << " x " << run.ny;
  }
}

}  // namespace
