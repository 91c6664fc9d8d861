// The filter dialog base on the fake window and a real algorithm thread: blending, masking and
// the button row as plain functions, then the dialog over the fixture's document: Apply and its
// way back on Cancel (also through a damaged or unwritable Apply file), the history step, the
// mask menu, the view modes and the blend options it runs.
#include "FilterDialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BlendPixel.h"
#include "FilterBlendDlg.h"
#include "SafeFile.h"
#include "WaitUntil.h"
#include "WideString.h"
#include "support/BlockingAlgorithm.h"
#include "support/DialogFixture.h"

namespace fs = std::filesystem;

namespace {

// ---- Blending, masking and the button row

std::unique_ptr<CTarnholtImage16> MakeImage(int w, int h, const std::function<CPixel16(int, int)>& f) {
  // f is called with column and row, and its value is what the tests later compare against. EXPECT
  // is used because ASSERT cannot return from a function that has a value to return.
  auto image = std::make_unique<CTarnholtImage16>();
  EXPECT_TRUE(image->Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) *image->GetBuffer(uint32_t(x), uint32_t(y)) = f(x, y);
  }
  return image;
}

// On the 4 x 3 images red runs from 5000 to 26000 here and from 34000 to 40000 in Result, while
// green is always higher here. Taking a minimum therefore picks red and blue from this image and
// green from the other, so a swapped operand shows.
CPixel16 Original(int x, int y) { return CPixel16(uint16_t(5000 + 7000 * x), uint16_t(60000 - 9000 * y), 30000, 65535); }
// The odd blue, 50001, makes integer truncation visible, and the alpha, 4096, differs from the
// original's 65535, so a test can tell whose alpha survived.
CPixel16 Result(int x, int y) { return CPixel16(uint16_t(40000 - 3000 * y), uint16_t(1000 + 8000 * x), 50001, 4096); }

// At pixel (0, 0) green is min(60000, 1000) = 1000, weighed to (1000 * 50 + 60000 * 50) / 100 =
// 30500. Red and blue already have their minimum in the original and so come out as 5000 and
// 30000.
TEST(FilterBlendingTest, DarkenAtHalfOpacityWeighsTheMinimumAgainstTheOriginal) {
  const auto org = MakeImage(4, 3, Original);
  const auto result = MakeImage(4, 3, Result);
  BlendFilterResult(*org, result.get(), BLEND_DARKEN, 50);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const CPixel16 o = Original(x, y), r = Result(x, y), got = result->GetPixel(x, y);
      EXPECT_EQ(got.r, (std::min(o.r, r.r) * 50 + o.r * 50) / 100);
      EXPECT_EQ(got.g, (std::min(o.g, r.g) * 50 + o.g * 50) / 100);
      EXPECT_EQ(got.b, (std::min(o.b, r.b) * 50 + o.b * 50) / 100);
      EXPECT_EQ(got.a, r.a);
    }
  }
}

// At opacity 100 nothing of the original is mixed back in, so the expected pixel is what
// BlendPixel itself gives for the mode.
TEST(FilterBlendingTest, EveryModeAtFullOpacityIsBlendPixelWithTheResultsAlpha) {
  for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    SCOPED_TRACE(mode);
    const auto org = MakeImage(4, 3, Original);
    const auto result = MakeImage(4, 3, Result);
    BlendFilterResult(*org, result.get(), mode, 100);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        // b starts as the result, so a channel that BlendPixel leaves alone is expected to keep
        // the result's value.
        CPixel16 o = Original(x, y), r = Result(x, y), b = r;
        BlendPixel(&o, &r, &b, mode);
        // The alpha is set after the blend, so whatever BlendPixel did to it does not count.
        b.a = r.a;
        EXPECT_EQ(result->GetPixel(x, y), b);
      }
    }
  }
}

// At pixel (1, 1) red is (37000 * 30 + 12000 * 70) / 100 = 19500, and blue is 3600030 / 100,
// truncated to 36000. The alpha stays at 4096, with no share of the original's 65535.
TEST(FilterBlendingTest, NormalAtAReducedOpacityMixesTheColoursOnly) {
  const auto org = MakeImage(2, 2, Original);
  const auto result = MakeImage(2, 2, Result);
  BlendFilterResult(*org, result.get(), BLEND_NORMAL, 30);
  const CPixel16 o = Original(1, 1), r = Result(1, 1), got = result->GetPixel(1, 1);
  EXPECT_EQ(got.r, (r.r * 30 + o.r * 70) / 100);
  EXPECT_EQ(got.b, (r.b * 30 + o.b * 70) / 100);
  EXPECT_EQ(got.a, r.a);
}

TEST(FilterMaskingTest, MaskValuesOnALayerPartlyOffTheCanvas) {
  // A 4 x 3 layer at (-1, 1) on a 4 x 3 canvas: its first column and its last row lie off it.
  const Point offset(-1, 1);
  CChannel8 mask;
  ASSERT_TRUE(mask.Create(4, 3));
  for (uint32_t y = 0; y < 3; ++y) {
    // With the offset of -1 the layer's columns 1, 2 and 3 meet the mask values 0, 128 and 255:
    // all original, a mix, and all result.
    const uint8_t row[4] = {0, 128, 255, 0};
    for (uint32_t x = 0; x < 4; ++x) mask.Set(x, y, row[x]);
  }
  const auto org = MakeImage(4, 3, Original);
  const auto result = MakeImage(4, 3, Result);
  MaskFilterResult(*org, result.get(), mask, offset);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const CPixel16 o = Original(x, y), r = Result(x, y), got = result->GetPixel(x, y);
      // The mask is indexed in canvas coordinates, so the layer's offset is added first. Layer
      // pixel (0, 0) becomes (-1, 1), to the left of the canvas.
      const int cx = x + offset.x, cy = y + offset.y;
      // Two edges are enough to test: cx goes no higher than 2 and cy no lower than 1. Pixels off
      // the canvas have no mask value and keep the result.
      if (cx < 0 || cy >= 3) {
        EXPECT_EQ(got, r);
        continue;
      }
      const int m = mask.Get(uint32_t(cx), uint32_t(cy));
      if (m == 255) {
        EXPECT_EQ(got, r);
      } else if (m == 0) {
        // With a mask value of 0 the whole original pixel returns, alpha included; a partial value
        // below mixes the colours only and keeps the result's alpha.
        EXPECT_EQ(got, o);
      } else {
        // 127/255 of the way back, towards zero.
        EXPECT_EQ(got.r, uint16_t(r.r + (int(o.r) - int(r.r)) * 127 / 255));
        // At layer pixel (2, 0) green is 17000 + 43000 * 127 / 255 = 38415.
        EXPECT_EQ(got.g, uint16_t(r.g + (int(o.g) - int(r.g)) * 127 / 255));
        // Blue goes downwards: -20001 * 127 / 255 is -9961.28, truncated to -9961, which gives
        // 40040. Rounding down instead would give 40039.
        EXPECT_EQ(got.b, uint16_t(r.b + (int(o.b) - int(r.b)) * 127 / 255));
        EXPECT_EQ(got.a, r.a);
      }
    }
  }
}

// A 3 x 4 result has the same 12 pixels as the 4 x 3 original, so a comparison of pixel counts
// would not notice the difference; width and height have to be compared. The zero mask and the
// half-opacity darkening would both change pixels if they ran.
TEST(FilterMaskingTest, AResultOfAnotherSizeIsLeftAlone) {
  CChannel8 mask;
  ASSERT_TRUE(mask.Create(4, 3));
  std::fill_n(mask.m_pBuffer, mask.m_nTotalPixel, 0);
  const auto org = MakeImage(4, 3, Original);
  const auto result = MakeImage(3, 4, Result);
  MaskFilterResult(*org, result.get(), mask, Point());
  BlendFilterResult(*org, result.get(), BLEND_DARKEN, 50);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(result->GetPixel(x, y), Result(x, y));
  }
}

TEST(FilterButtonRowTest, OKCancelAndApplyShareTheRow) {
  // The row covers x from 1 up to 332. Each button is one unit narrower than its share, as a gap,
  // while Apply, when shown, runs to the row's end: with three shares it starts at 221 and is 332
  // - 221 = 111 wide.
  const Rect row(1, 500, 331, 29);
  const struct {
    const char* name;
    bool ok, cancel;
    // The length of Apply's label; -1 stands for a row without Apply. Going from five to six
    // characters moves the row from three shares to four.
    int applyChars;
    FILTER_BUTTON_ROW expected;
  } kCases[] = {
      // Three shares of 110.
      {"Apply of five characters", true, true, 5,
       {Rect(1, 500, 109, 29), Rect(111, 500, 109, 29), Rect(221, 500, 111, 29)}},
      // Four shares of 82; Apply takes two of them and the rest of the row.
      {"Apply of six characters", true, true, 6,
       {Rect(1, 500, 81, 29), Rect(83, 500, 81, 29), Rect(165, 500, 167, 29)}},
      {"no Apply", true, true, -1, {Rect(1, 500, 164, 29), Rect(166, 500, 164, 29), Rect()}},
      {"Apply and Cancel only", false, true, 5, {Rect(), Rect(1, 500, 164, 29), Rect(166, 500, 166, 29)}},
      {"none", false, false, -1, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const FILTER_BUTTON_ROW got = ShareFilterButtonRow(row, c.ok, c.cancel, c.applyChars);
    EXPECT_EQ(got.ok, c.expected.ok);
    EXPECT_EQ(got.cancel, c.expected.cancel);
    EXPECT_EQ(got.apply, c.expected.apply);
  }
}

// ---- The dialog

class CTestFilterDialog : public CFilterDialog {
 public:
  // Handed to Backup with the parameters, and expected again in the recorded step's nStepKind.
  static constexpr unsigned short kStepKind = 18;
  struct PARAM {
    // The record starts with its own size, 8 bytes here: two 16-bit fields and one of 32 bits.
    uint16_t nSize = sizeof(PARAM);
    uint16_t nAmount = 7;
    int32_t nOther = -3;
  };

  void OnPreview() override { RunPreview(&m_algorithm, nullptr); }
  // Counts the calls, so that tests can see that a successful Apply resets the parameters and a
  // failed one does not.
  void ResetParameters() override { ++m_nResets; }
  void RecordHistoryStep() override { Backup(L"hisEdgeShrink", kStepKind, &m_param, sizeof(m_param)); }

  // Runs of this algorithm wait until its Open is called, which lets a test hold a preview in
  // progress and end it when it chooses.
  CBlockingAlgorithm m_algorithm;
  PARAM m_param;
  int m_nResets = 0;
};

// Gives each test a dialog over the document of DialogFixture, a private temporary folder and a
// layer with known pixels. Open starts the algorithm thread and initialises the dialog without its
// modal loop, so a test drives it call by call. Posted messages arrive when the test delivers
// them, through Drain or DeliverAll.
class FilterDialogThreads : public DialogFixture {
 protected:
  // The fill of the test algorithm: a grey the payload record keeps, opaque.
  static constexpr uint16_t kFill = 0x1230;

  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-filter-XXXXXX";
    // mkdtemp writes the name it made into tmpl, which is why the template has to be a writable
    // array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    setenv("HOME", m_root.c_str(), 1);
    // The dialog's temporary files then land under m_root, where TempFiles counts them and
    // TearDown removes them.
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    DialogFixture::SetUp();
    // The current layer (the upper one) holds colours and alphas of every low bit, which the
    // Apply file must give back exactly.
    CTarnholtImage16& layer = *m_doc.GetCurImage();
    // The middle alpha, 769, has a low byte that a file of 8 bits per channel would lose. The zero
    // alphas belong to pixels that still have colours, which must also survive.
    const uint16_t alphas[] = {0, 3 * 256 + 1, 65535};
    for (uint32_t i = 0; i < layer.m_nTotalPixel; ++i) {
      // v is a multiple of 16 and at most 65520, so adding up to 7 does not overflow. Pixel 1, for
      // example, gets v = 6352, red 6354, green 65404, blue 980 and alpha 769.
      const uint16_t v = uint16_t(16 * (i * 397 % 4096));
      layer.m_pBuffer[i] = CPixel16(uint16_t(v + 1 + i % 7), uint16_t(65535 - i * 131), uint16_t(i * 977 + 3), alphas[i % 3]);
    }
    // Copies taken before a dialog touches the document: the pixels to compare with, and a
    // selection to put back after a test has freed it.
    ASSERT_TRUE(m_original.DuplicateFrom(&layer));
    ASSERT_TRUE(m_selection.DuplicateFrom(&m_doc.m_Selection));
    const std::string blend = WideToUtf8(m_szShippedPath) + "rc/IDD_DLG_BLEND.xrc";
    WriteLayout("IDD_TEST_FILTER", Control("wxButton", "wxID_OK", "10,170 50,20") +
                                       Control("wxButton", "wxID_CANCEL", "70,170 50,20") +
                                       Control("wxButton", "1049", "130,170 50,20", "<label>btnApply</label>"));
    // The layouts are read from the test's own folder, so the real blend layout has to be copied
    // there for the tests that open the blend options.
    fs::copy_file(blend, m_Folder / "rc" / "IDD_DLG_BLEND.xrc");
    m_algorithm = &m_dialog.m_algorithm;
  }
  void TearDown() override {
    // The write limit is static, so a test that stopped early on a failed ASSERT would leave it on
    // for the tests after it.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }
  void Open() {
    StartAlgorithmThread();
    m_algorithm->m_nFill = kFill;
    // With the algorithm open, runs finish without waiting; a test that needs a run in progress
    // closes it again.
    m_algorithm->Open();
    ASSERT_TRUE(m_dialog.Create(L"IDD_TEST_FILTER", Rect()));
    ASSERT_TRUE(m_dialog.OnInitDialog());
  }
  // Lets every run end and delivers what the thread posted.
  void PreviewAndWait() {
    m_dialog.Preview();
    Drain();
  }
  void ExpectLayerIs(const CTarnholtImage16& expected) {
    const CTarnholtImage16& layer = *m_doc.GetCurImage();
    ASSERT_EQ(layer.m_nWidth, expected.m_nWidth);
    ASSERT_EQ(layer.m_nHeight, expected.m_nHeight);
    // Stops at the first pixel that differs and prints its index.
    for (uint32_t i = 0; i < layer.m_nTotalPixel; ++i) ASSERT_EQ(layer.m_pBuffer[i], expected.m_pBuffer[i]) << i;
  }
  std::string TempFile() const { return WideToUtf8(m_dialog.m_szTempFile); }
  // The files of the private temporary folder.
  size_t TempFiles() const {
    const fs::path folder = m_root + "/cache/Velmora/tmp";
    // A directory_iterator on a folder that does not exist would throw; no folder simply means no
    // files.
    if (!fs::exists(folder)) return 0;
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  // Sends the message that the panel would send for a click on the item, with the panel as sender,
  // so no mouse position is needed.
  void Click(unsigned int item) { m_dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, item, 0, &m_dialog.m_panelView); }
  void Choose(unsigned int command) { m_dialog.SendMessage(SPM_MENU_COMMAND, command, 0, &m_dialog.m_menuMask); }
  const CTarnholtImage8& MaskIcon() { return m_dialog.m_panelView.GetItem(CFilterDialog::kItemMask)->imgIcon; }
  // Compares pixel counts and pixels but not width and height; a missing icon counts as different.
  static bool SameBytes(const CTarnholtImage8& a, const CTarnholtImage8* b) {
    return b && a.m_nTotalPixel == b->m_nTotalPixel &&
           std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b->m_pBuffer);
  }

  std::string m_root;
  CTarnholtImage16 m_original;
  CChannel8 m_selection;
  CTestFilterDialog m_dialog;
  CBlockingAlgorithm* m_algorithm = nullptr;
};

// Checks the state straight after opening, then after one preview: the result is written into the
// document's own layer, and Apply becomes available only after the first run has ended.
TEST_F(FilterDialogThreads, OpensOverThePageWithTheResultInTheLayerAndTheOriginalAsWorkingCopy) {
  Open();
  EXPECT_EQ(m_dialog.m_pDoc, &m_doc);
  EXPECT_EQ(m_dialog.m_pDst, m_doc.GetCurImage());
  EXPECT_EQ(m_dialog.m_pMask, &m_doc.m_Selection);
  EXPECT_EQ(m_dialog.m_nViewMode, CFilterDialog::VIEW_AFTER);
  EXPECT_EQ(m_dialog.m_rectInParent, kTabFrame);
  const int w0 = m_dialog.m_sizeOrg.width;
  // The preview's right and bottom edges each lie 5 inside the frame: w0 + 35 plus the width gives
  // kTabFrame.width - 5, and 35 plus the height gives kTabFrame.height - 5.
  EXPECT_EQ(m_dialog.m_rectPreview, Rect(w0 + 35, 35, kTabFrame.width - 5 - w0 - 35, kTabFrame.height - 40));
  EXPECT_EQ(m_dialog.m_rectProgress, Rect(w0 + 5, 250, 15, kTabFrame.height - 300));
  EXPECT_FALSE(m_dialog.GetDlgItem(CFilterDialog::kApplyId)->IsEnable());
  // The file exists from the start, empty, in the private folder.
  EXPECT_TRUE(TempFile().starts_with(m_root + "/cache/Velmora/tmp/filter"));
  EXPECT_TRUE(TempFile().ends_with(".bvtmp"));
  PreviewAndWait();
  // Limited to the fixture's selection, every third canvas pixel left out.
  ExpectLayerIs(*MakeImage(4, 3, [&](int x, int y) {
    // The fixture's selection leaves out canvas pixels whose running index divides by 3, so the
    // layer's coordinates are first moved by kUpperLayer.
    return (x + kUpperLayer.x + (y + kUpperLayer.y) * kCanvasWidth) % 3 ? CPixel16(kFill, kFill, kFill, kFill)
                                                                         : m_original.GetPixel(x, y);
  }));
  EXPECT_TRUE(m_dialog.GetDlgItem(CFilterDialog::kApplyId)->IsEnable());
}

// Holds a run in progress while a second thread keeps redrawing the result view. The view's canvas
// has to stay the same until the run ends and its message has been delivered, and only then
// change.
TEST_F(FilterDialogThreads, TheResultViewKeepsItsLastPictureWhileARunGoes) {
  Open();
  // Closes the algorithm that Open left open, so the preview below starts but cannot finish.
  m_algorithm->Close();
  CSPicView& view = m_dialog.m_viewAfter;
  std::atomic<bool> stop = false;
  // The render thread's part: the view redrawn frame after frame.
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 20) {
      view.SetRedrawFlag();
      view.OnRender(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The copy is made under the sprite's lock because the other thread redraws the same bitmap
  // meanwhile.
  const auto canvas = [&view] {
    CSpriteLock lock(&view);
    return std::vector<CPixel8>(view.m_BmpBase.m_pBuffer, view.m_BmpBase.m_pBuffer + view.m_BmpBase.m_nTotalPixel);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<CPixel8> before = canvas();
  ASSERT_FALSE(before.empty());
  // The layer takes the result only at the run's end; the frames meanwhile show what they drew
  // before.
  m_dialog.Preview();
  // Without this wait the comparison could pass merely because the run had not started yet.
  ASSERT_TRUE(m_algorithm->WaitForStarts(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(canvas(), before);
  m_algorithm->Open();
  Drain();
  // Leaves time for many frames, at about a millisecond of sleep each, to draw the new picture.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(canvas(), before);
  stop = true;
  render.join();
}

// A reader thread looks at the layer under m_csLayer while four previews are written. It notes
// every change it sees, and the list must hold the fills in order with no half-written image
// between them.
TEST_F(FilterDialogThreads, TheLayersReadersSeeEveryPreviewWholeUnderTheLayersLock) {
  // With no selection the fill covers the whole layer, so a finished preview is one even colour
  // and easy to tell from a partial one.
  m_doc.m_Selection.Free();
  Open();
  const wxSharedPtr<CBVLayer> layer = m_doc.GetCurLayer();
  ASSERT_TRUE(layer);
  // None of the fills is 0 or 1, which read uses for the original and for a broken image.
  constexpr uint16_t kFills[] = {0x2000, 0x3000, 0x4000, 0x5000};
  // Each read of the layer's pixels, as the render thread reads them: 0 the original, the fill
  // of a preview, or 1 for an image of neither (a preview half written).
  const auto read = [&]() -> uint16_t {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    const CTarnholtImage16& image = layer->m_Bmp;
    // The sizes are checked first because the comparison below walks both buffers by the layer's
    // pixel count.
    if (!image.m_pBuffer || image.m_nWidth != m_original.m_nWidth || image.m_nHeight != m_original.m_nHeight) return 1;
    if (std::equal(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, m_original.m_pBuffer)) return 0;
    const uint16_t v = image.m_pBuffer[0].r;
    const bool whole = std::all_of(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel,
                                   [v](const CPixel16& p) { return p == CPixel16(v, v, v, v); });
    return whole ? v : 1;
  };
  std::atomic<bool> stop = false;
  std::atomic<uint16_t> last = 0;
  // Needs no lock: the reader thread alone touches it until join, and the test reads it
  // afterwards. last is shared while both threads run and is therefore atomic.
  std::vector<uint16_t> seen;
  std::thread render([&] {
    while (!stop) {
      const uint16_t v = read();
      if (seen.empty() || seen.back() != v) seen.push_back(v);
      last = v;
    }
  });
  for (const uint16_t fill : kFills) {
    m_algorithm->m_nFill = fill;
    // The value is waited for before the next fill, since a preview replaced too soon could be
    // missed by the reader and leave a hole in seen.
    PreviewAndWait();
    // Once the reader has met this preview the next run writes while it reads on.
    ASSERT_TRUE(WaitUntil([&] { return last == fill; }));
  }
  stop = true;
  render.join();
  // Every preview in its turn, none half written.
  std::vector<uint16_t> expected(std::begin(kFills), std::end(kFills));
  // Whether the reader gets to see the original before the first preview depends on timing, so a
  // leading 0 is allowed but not required.
  if (!seen.empty() && seen.front() == 0) expected.insert(expected.begin(), 0);
  EXPECT_EQ(seen, expected);
}

TEST_F(FilterDialogThreads, AFailedPreviewLeavesTheLastOneInTheLayer) {
  m_doc.m_Selection.Free();
  Open();
  // Two previews first, so that the image the runs write holds an older one than the layer.
  for (const uint16_t fill : {uint16_t(0x2000), uint16_t(0x3000)}) {
    m_algorithm->m_nFill = fill;
    PreviewAndWait();
  }
  m_algorithm->m_bResult = false;
  PreviewAndWait();
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"algorithmerror")});
  // The layer must still show the second fill, 0x3000. Finding 0x2000 would mean that the older
  // image of the runs had been swapped in despite the failure.
  ExpectLayerIs(*MakeImage(4, 3, [](int, int) { return CPixel16(0x3000, 0x3000, 0x3000, 0x3000); }));
}

// Two Applies build on each other, yet Cancel goes back to the state before the first one. The
// Apply file therefore has to keep the original, not the result of the first Apply.
TEST_F(FilterDialogThreads, ApplyTwiceThenCancelGivesBackTheLayerAsItWasAndRemovesTheFile) {
  m_doc.m_Selection.Free();
  Open();
  for (uint16_t fill : {uint16_t(0x2000), uint16_t(0x3000)}) {
    m_algorithm->m_nFill = fill;
    PreviewAndWait();
    m_dialog.OnApply();
    EXPECT_TRUE(m_dialog.m_bApplied);
    // After an Apply the result becomes the working copy, so the next preview starts from it.
    EXPECT_EQ(m_dialog.m_imgOrg.GetPixel(0, 0), CPixel16(fill, fill, fill, fill));
  }
  EXPECT_EQ(m_dialog.m_nResets, 2);
  // The path is noted before the dialog closes, so the check that the file is gone does not depend
  // on what the dialog keeps of it.
  const std::string file = TempFile();
  EXPECT_GT(fs::file_size(file), 0u);
  m_dialog.OnCancel();
  EXPECT_EQ(m_dialog.GetResult(), CDialogSprite::kIdCancel);
  ExpectLayerIs(m_original);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(TempFiles(), 0u);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  EXPECT_TRUE(m_rgBoxes.empty());
}

// A replayed step repeats one run over a whole image at full strength in normal mode. An Apply, a
// selection, another blend mode or an opacity as near as 99 each make the result something else,
// so the step is still recorded but not marked for automation.
TEST_F(FilterDialogThreads, OKRecordsOneStepThatSchemesReplayOnlyWhenNothingLimitedTheResult) {
  const struct {
    const char* name;
    bool apply, selection;
    uint16_t mode, opacity;
    bool automatable;
  } kCases[] = {
      {"whole image in one go", false, false, 0, 100, true},
      {"after an Apply", true, false, 0, 100, false},
      {"limited to the selection", false, true, 0, 100, false},
      {"multiply", false, false, 5, 100, false},
      {"reduced opacity", false, false, 0, 99, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTestFilterDialog dialog;
    if (c.selection) {
      // The cases before this one freed the document's selection, so it comes back from the copy
      // made in SetUp.
      ASSERT_TRUE(m_doc.m_Selection.DuplicateFrom(&m_selection));
    } else {
      m_doc.m_Selection.Free();
    }
    // The thread is started in the first pass and serves the dialogs of all the cases.
    if (!m_pThread) StartAlgorithmThread();
    dialog.m_algorithm.Open();
    ASSERT_TRUE(dialog.Create(L"IDD_TEST_FILTER", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    // Mode and opacity are set before the preview, so the run that OK keeps was blended with them.
    dialog.m_nBlendMode = c.mode;
    dialog.m_nOpacity = c.opacity;
    m_history.m_rgSteps.clear();
    dialog.Preview();
    // Neither OnApply nor OnOK is preceded by a wait here; they have to let the running preview
    // end themselves.
    if (c.apply) dialog.OnApply();
    const std::string file = WideToUtf8(dialog.m_szTempFile);
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 12);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(L"hisEdgeShrink"));
    EXPECT_EQ(step.bAutomation, c.automatable);
    EXPECT_EQ(step.nStepKind, CTestFilterDialog::kStepKind);
    EXPECT_EQ(step.rgParam.size(), sizeof(CTestFilterDialog::PARAM));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(m_doc.m_bChanged);
    // Delivers what the thread posted for this dialog while the dialog still exists; it is
    // destroyed at the end of this pass.
    wnd.DeliverAll();
  }
}

// Apply or OK arrives while the algorithm is held in its run. The dialog has to wait for the run
// and for the masking that follows it, or pixels outside the selection would carry the fill.
TEST_F(FilterDialogThreads, OKOrApplyWhileAMaskedPreviewRunsKeepsTheMaskedResult) {
  for (const bool apply : {true, false}) {
    SCOPED_TRACE(apply ? "Apply" : "OK");
    // The pass before left its result in the layer, so each pass starts again from the original.
    m_doc.GetCurImage()->DuplicateFrom(&m_original);
    CTestFilterDialog dialog;
    if (!m_pThread) StartAlgorithmThread();
    dialog.m_algorithm.m_nFill = kFill;
    ASSERT_TRUE(dialog.Create(L"IDD_TEST_FILTER", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.Preview();
    ASSERT_TRUE(dialog.m_algorithm.WaitForStarts(1));
    // Opened only once the dialog waits: one that did not wait would copy an unmasked result.
    std::thread opener([&] {
      // OnApply and OnOK block this thread until the run ends, so the algorithm has to be opened
      // from another one.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      dialog.m_algorithm.Open();
    });
    if (apply) {
      dialog.OnApply();
    } else {
      dialog.OnOK();
    }
    opener.join();
    // Outside the selection the layer keeps its pixels.
    const CTarnholtImage16& kept = apply ? dialog.m_imgOrg : *m_doc.GetCurImage();
    for (int y = 0; y < kUpperLayer.height; ++y) {
      for (int x = 0; x < kUpperLayer.width; ++x) {
        const bool selected = (x + kUpperLayer.x + (y + kUpperLayer.y) * kCanvasWidth) % 3 != 0;
        EXPECT_EQ(kept.GetPixel(x, y), selected ? CPixel16(kFill, kFill, kFill, kFill) : m_original.GetPixel(x, y));
      }
    }
    // The run's own end message, heard later, starts nothing.
    wnd.DeliverAll();
    // A second start would mean that the late message had been taken for a reason to preview
    // again.
    EXPECT_EQ(dialog.m_algorithm.m_nStarted, 1);
    // OK has closed its dialog already; after an Apply the dialog is still open and needs an end
    // of its own.
    if (apply) dialog.OnCancel();
  }
}

// Without a complete file Cancel could not bring the original back, so a failed write must leave
// everything as before: no applied flag, no reset of the parameters, the old working copy, no
// partial file, and one message.
TEST_F(FilterDialogThreads, AnApplyFileThatCannotBeWrittenAppliesNothing) {
  Open();
  PreviewAndWait();
  const std::string file = TempFile();
  // The write breaks off after 10 bytes, so a file has been begun and has to be removed again.
  CSafeFileWriter::FailAfterBytesForTest(10);
  m_dialog.OnApply();
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_FALSE(m_dialog.m_bApplied);
  EXPECT_EQ(m_dialog.m_nResets, 0);
  EXPECT_EQ(m_dialog.m_imgOrg.GetPixel(0, 0), m_original.GetPixel(0, 0));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(TempFiles(), 0u);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"errorApply")});
  // The next Apply tries again, and then Cancel has its way back.
  m_dialog.OnApply();
  EXPECT_TRUE(m_dialog.m_bApplied);
  m_dialog.OnCancel();
  ExpectLayerIs(m_original);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

// When the original cannot be read back, the last applied state is the best one left. Cancel then
// puts that into the layer, reports the error and records a step, because the document really has
// changed; the dialog's result is still Cancel.
TEST_F(FilterDialogThreads, CancelWithAnUnreadableApplyFileKeepsTheLastApplyAndRecordsIt) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> damage;
  } kCases[] = {
      {"removed", [](const std::string& path) { fs::remove(path); }},
      {"truncated", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
      {"garbled head", [](const std::string& path) {
         // Opening for reading and writing keeps the rest of the file, so only the first four
         // bytes change and its length stays right.
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.write("\xff\xff\x01\x00", 4);
       }},
      {"bytes after the record", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_doc.GetCurImage()->DuplicateFrom(&m_original);
    CTestFilterDialog dialog;
    if (!m_pThread) StartAlgorithmThread();
    dialog.m_algorithm.m_nFill = kFill;
    dialog.m_algorithm.Open();
    ASSERT_TRUE(dialog.Create(L"IDD_TEST_FILTER", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.Preview();
    dialog.OnApply();
    CTarnholtImage16 applied;
    // Taken from the layer right after the Apply; this is what Cancel has to fall back on.
    ASSERT_TRUE(applied.DuplicateFrom(m_doc.GetCurImage()));
    // A result after the Apply that Cancel must not keep.
    dialog.m_algorithm.m_nFill = 0x7770;
    dialog.Preview();
    // The later run is over before Cancel, so there is a finished result to discard and not a run
    // to interrupt.
    m_pThread->WaitWhileBusy();
    const std::string file = WideToUtf8(dialog.m_szTempFile);
    c.damage(file);
    // Cleared so that the counts below cover Cancel alone.
    m_rgBoxes.clear();
    m_history.m_rgSteps.clear();
    dialog.OnCancel();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdCancel);
    ExpectLayerIs(applied);
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"errorApply")});
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    EXPECT_FALSE(m_history.m_rgSteps[0].bAutomation);
    EXPECT_FALSE(fs::exists(file));
    wnd.DeliverAll();
  }
}

// The saved selections take the ids from 9001 in their order in the document. The two added here
// follow one that the fixture already has, so third is at index 2 and gets 9003.
TEST_F(FilterDialogThreads, TheMaskMenuOffersTheWholeImageTheSelectionAndTheSavedSelections) {
  for (const char* name : {"second", "third"}) {
    wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
    ASSERT_TRUE(saved->m_Mask.Create(2, 2));
    std::fill_n(saved->m_Mask.m_pBuffer, 4, uint8_t(200));
    saved->m_ptOffset = Point(6, 4);
    std::wcscpy(saved->m_szName, Utf8ToWide(name).c_str());
    m_doc.m_rgpSelMasks.push_back(saved);
  }
  CSMenu menu;
  const struct {
    const char* name;
    // The mask in use, compared by address to find the item to tick; null ticks the whole image.
    CChannel8* tick;
    bool selection;
    std::vector<unsigned int> ids;
    unsigned int ticked;
  } kCases[] = {
      {"whole image", nullptr, true, {100, 101, 0, 9001, 9002, 9003}, 100},
      {"the selection", &m_doc.m_Selection, true, {100, 101, 0, 9001, 9002, 9003}, 101},
      {"a saved one", &m_doc.m_rgpSelMasks[2]->m_Mask, true, {100, 101, 0, 9001, 9002, 9003}, 9003},
      {"no selection", nullptr, false, {100, 0, 9001, 9002, 9003}, 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case without a selection comes last, since the selection is not restored afterwards and
    // an earlier case ticks it.
    if (!c.selection) m_doc.m_Selection.Free();
    // The same menu is filled again for every case, so items left over from the case before would
    // show up in ids.
    PrepareMaskMenu(&menu, c.tick, &m_doc);
    std::vector<unsigned int> ids;
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
      // The 0 in the expected ids is the separator before the saved selections.
      ids.push_back(menu.GetItem(int(i))->nID);
      EXPECT_EQ(menu.GetItem(int(i))->bChecked, menu.GetItem(int(i))->nID == c.ticked) << i;
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_STREQ(menu.GetItemText(9002), L"second");
  }
}

// Follows one mask choice through the icon, the mask itself, the menu's tick and the pixels of the
// next preview, counting the runs started on the way.
TEST_F(FilterDialogThreads, OnlySavedSelectionsShowTheInactiveMaskAndChoosingOneRestartsThePreview) {
  m_doc.m_Selection.Free();
  wxSharedPtr<SEL_MASK> second(new SEL_MASK);
  ASSERT_TRUE(second->m_Mask.Create(2, 2));
  std::fill_n(second->m_Mask.m_pBuffer, 4, uint8_t(0));
  // Only the saved mask's pixel (1, 1) is selected. With the offset (3, 2) it lies at canvas pixel
  // (4, 3).
  second->m_Mask.Set(1, 1, 255);
  second->m_ptOffset = Point(3, 2);
  m_doc.m_rgpSelMasks.push_back(second);
  Open();
  EXPECT_EQ(m_dialog.m_pMask, nullptr);
  EXPECT_TRUE(SameBytes(MaskIcon(), m_dialog.m_listViewIcons[7]));
  PreviewAndWait();
  ASSERT_EQ(m_algorithm->m_nStarted, 1);

  Choose(CFilterDialog::kMaskSavedFirst + 1);
  EXPECT_EQ(m_dialog.m_nMaskIndex, 1);
  // A saved selection has a size and offset of its own, so the dialog spreads it over a
  // canvas-sized mask that it owns, with 0 everywhere outside it.
  EXPECT_EQ(m_dialog.m_pMask, &m_dialog.m_chnMask);
  ASSERT_EQ(m_dialog.m_chnMask.m_nWidth, uint32_t(kCanvasWidth));
  ASSERT_EQ(m_dialog.m_chnMask.m_nHeight, uint32_t(kCanvasHeight));
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) EXPECT_EQ(m_dialog.m_chnMask.Get(x, y), x == 4 && y == 3 ? 255 : 0);
  }
  EXPECT_TRUE(SameBytes(MaskIcon(), m_dialog.m_listViewIcons[6]));
  // The mask item's menu ticks the saved selection in use.
  Click(CFilterDialog::kItemMask);
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &m_dialog.m_menuMask);
  const int chosen = m_dialog.m_menuMask.FindItem(nullptr, CFilterDialog::kMaskSavedFirst + 1);
  ASSERT_GE(chosen, 0);
  EXPECT_TRUE(m_dialog.m_menuMask.GetItem(chosen)->bChecked);
  EXPECT_FALSE(m_dialog.m_menuMask.GetItem(0)->bChecked);
  m_dialog.m_menuMask.HideMenu();
  Drain();
  // Opening and closing the menu started nothing; the second run comes from the choice alone.
  EXPECT_EQ(m_algorithm->m_nStarted, 2);
  // Only canvas pixel (4, 3), layer pixel (2, 2), took the result.
  const CTarnholtImage16& layer = *m_doc.GetCurImage();
  for (int y = 0; y < kUpperLayer.height; ++y) {
    for (int x = 0; x < kUpperLayer.width; ++x) {
      EXPECT_EQ(layer.GetPixel(x, y), x == 2 && y == 2 ? CPixel16(kFill, kFill, kFill, kFill) : m_original.GetPixel(x, y));
    }
  }

  // A saved selection that is not there changes nothing and starts nothing.
  Choose(CFilterDialog::kMaskSavedFirst + 2);
  EXPECT_EQ(m_dialog.m_nMaskIndex, 1);
  Choose(CFilterDialog::kMaskWhole);
  EXPECT_EQ(m_dialog.m_pMask, nullptr);
  // Going back to the whole image also frees the canvas-sized mask.
  EXPECT_EQ(m_dialog.m_chnMask.m_pBuffer, nullptr);
  EXPECT_TRUE(SameBytes(MaskIcon(), m_dialog.m_listViewIcons[7]));
  Drain();
  // Only the choice of the whole image added a run; the choice of the saved selection that does
  // not exist added none.
  EXPECT_EQ(m_algorithm->m_nStarted, 3);
}

// With a visible layer above the base, the result is shown in the document itself: the dialog
// narrows to sizeOrg.width + 35 and hides its own result view. With the upper layer hidden it
// opens at full width like any other.
TEST_F(FilterDialogThreads, TheBaseLayerUnderAVisibleLayerOpensInTheEditView) {
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "upper layer shown" : "upper layer hidden");
    m_doc.SetCurLayer(0);
    m_doc.GetLayer(1)->m_bVisible = visible;
    // Cleared in each pass, so that the check below sees what this opening did to the flag.
    m_doc.m_bChanged = false;
    CTestFilterDialog dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_TEST_FILTER", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.m_pDst, &m_doc.GetLayer(0)->m_Bmp);
    EXPECT_EQ(dialog.m_nViewMode, visible ? CFilterDialog::VIEW_IN_PLACE : CFilterDialog::VIEW_AFTER);
    EXPECT_EQ(dialog.m_rectInParent.width, visible ? dialog.m_sizeOrg.width + 35 : kTabFrame.width);
    EXPECT_EQ(bool(m_doc.m_bChanged), visible);
    EXPECT_EQ(dialog.m_viewAfter.IsVisible(false), !visible);
    // Leaving the edit view takes the full width again.
    dialog.SetViewMode(CFilterDialog::VIEW_SIDE_BY_SIDE);
    EXPECT_EQ(dialog.m_rectInParent.width, kTabFrame.width);
  }
}

// Side by side and stacked, each half shows the whole picture at the half's fit, both at one
// zoom; back to one picture, it fits the whole preview again.
TEST_F(FilterDialogThreads, HalvedViewsEachFitTheWholePicture) {
  CTarnholtImage16& layer = *m_doc.GetCurImage();
  // Large enough that halving the preview lowers the zoom; the fixture's tiny layer might fit
  // either way at the same zoom.
  ASSERT_TRUE(layer.Create(1600, 1200));
  std::fill_n(layer.m_pBuffer, layer.m_nTotalPixel, CPixel16(20000, 30000, 40000, 65535));
  Open();
  const Rect whole(0, 0, 1600, 1200);
  // The zoom with a single picture: the halves must stay below it, and returning to one picture
  // must give exactly this value again.
  const double full = m_dialog.m_viewAfter.GetRatio();
  for (const int mode : {CFilterDialog::VIEW_SIDE_BY_SIDE, CFilterDialog::VIEW_STACKED, CFilterDialog::VIEW_AFTER}) {
    SCOPED_TRACE(mode);
    m_dialog.SetViewMode(mode);
    const CSPicView& before = m_dialog.m_viewBefore;
    const CSPicView& after = m_dialog.m_viewAfter;
    EXPECT_EQ(after.GetRectSrc(), whole);
    if (mode == CFilterDialog::VIEW_AFTER) {
      EXPECT_EQ(after.GetRatio(), full);
      continue;
    }
    EXPECT_LT(after.GetRatio(), full);
    EXPECT_EQ(before.GetRectSrc(), whole);
    EXPECT_EQ(before.GetRatio(), after.GetRatio());
    EXPECT_EQ(before.GetRectDraw().width, after.GetRectDraw().width);
    EXPECT_EQ(before.GetRectDraw().height, after.GetRectDraw().height);
  }
}

// The rows run in order on one dialog. The items 10008 and 10009 expect the stacked layout that
// 10004 set just before them, and the last row leaves the dialog in mode 1.
TEST_F(FilterDialogThreads, ViewItemsPlaceThePicturesAndTheOthersDoNothing) {
  Open();
  const Rect p = m_dialog.m_rectPreview;
  const struct {
    unsigned int item;
    int mode;
    Rect before, after;  // empty: hidden
  } kCases[] = {
      {10001, 0, p, Rect()},
      {10003, 2, Rect(p.x, p.y, p.width / 2, p.height), Rect(p.x + p.width / 2, p.y, p.width / 2, p.height)},
      {10004, 3, Rect(p.x, p.y, p.width, p.height / 2), Rect(p.x, p.y + p.height / 2, p.width, p.height / 2)},
      // Neither item is a view: the views stay as they were.
      {10008, 3, Rect(p.x, p.y, p.width, p.height / 2), Rect(p.x, p.y + p.height / 2, p.width, p.height / 2)},
      {10009, 3, Rect(p.x, p.y, p.width, p.height / 2), Rect(p.x, p.y + p.height / 2, p.width, p.height / 2)},
      {10002, 1, Rect(), p},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.item);
    Click(c.item);
    EXPECT_EQ(m_dialog.m_nViewMode, c.mode);
    EXPECT_EQ(m_dialog.m_viewBefore.IsVisible(false), c.before.width > 0);
    EXPECT_EQ(m_dialog.m_viewAfter.IsVisible(false), c.after.width > 0);
    // Only a visible view has its place checked; a hidden one may keep an old rectangle.
    if (c.before.width > 0) {
      EXPECT_EQ(m_dialog.m_viewBefore.m_rectInParent, c.before);
    }
    if (c.after.width > 0) {
      EXPECT_EQ(m_dialog.m_viewAfter.m_rectInParent, c.after);
    }
    // Exactly one view item is ticked, the one at 10001 plus the mode: mode 2, for example, ticks
    // 10003.
    for (unsigned int id = 10001; id <= 10004; ++id)
      EXPECT_EQ(m_dialog.m_panelView.GetItem(id)->bChecked, id == 10001u + unsigned(c.mode)) << id;
  }
  // The current mode again: nothing moves, not even a view moved by hand.
  m_dialog.m_viewAfter.MoveSprite(Rect(1, 2, 300, 200));
  // Mode 1 is current already, so a layout done again here would undo the move above.
  Click(10002);
  EXPECT_EQ(m_dialog.m_viewAfter.m_rectInParent, Rect(1, 2, 300, 200));
}

// ---- The blend options through the filter dialog

class FilterBlendTest : public FilterDialogThreads {
 protected:
  // Runs the blend dialog from the filter dialog; each step acts on the blend dialog.
  void RunBlendDialog(std::vector<std::function<void(CFilterBlendDlg&)>> steps) {
    size_t next = 0;
    wnd.m_fnModalPass = [&] {
      // The blend dialog is created inside the click, out of the test's reach, so each pass looks
      // for it among the window's popups.
      CFilterBlendDlg* dlg = nullptr;
      for (CPopupSprite* popup : wnd.GetPopups()) {
        if (auto* found = dynamic_cast<CFilterBlendDlg*>(popup)) dlg = found;
      }
      // A pass in which the blend dialog is not up takes no step, so none is lost.
      if (dlg && next < steps.size()) steps[next++](*dlg);
    };
    // Returns only when the blend dialog has closed, so the steps have to end with one that closes
    // it.
    Click(CFilterDialog::kItemBlend);
    wnd.m_fnModalPass = nullptr;
    ASSERT_EQ(next, steps.size());
  }
};

// The rows build on each other: the opacity of 40 taken in the fourth is still there in the fifth.
// runs counts all starts since the dialog opened, beginning with the first preview, so it rises
// only in the last two rows.
TEST_F(FilterBlendTest, OnlyOKWithAChangedValueTakesItAndStartsAPreview) {
  m_services.m_rgMenuCommands = {23000, 23001, 23005};
  Open();
  PreviewAndWait();
  const struct {
    const char* name;
    unsigned int command;  // 0: no mode chosen
    const wchar_t* opacity;
    int button;
    uint16_t mode, opacityAfter;
    int runs;
  } kCases[] = {
      {"multiply, then Cancel", 23005, nullptr, CDialogSprite::kIdCancel, 0, 100, 1},
      {"the slider, then Cancel", 0, L"40", CDialogSprite::kIdCancel, 0, 100, 1},
      {"nothing changed, then OK", 23000, nullptr, CDialogSprite::kIdOK, 0, 100, 1},
      {"the slider, then OK", 0, L"40", CDialogSprite::kIdOK, 0, 40, 2},
      {"darken, then OK", 23001, nullptr, CDialogSprite::kIdOK, 1, 40, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = m_algorithm->m_nStarted;
    RunBlendDialog({[&](CFilterBlendDlg& dlg) {
                      EXPECT_EQ(dlg.m_nBlendMode, m_dialog.m_nBlendMode);
                      EXPECT_EQ(dlg.m_nOpacity, m_dialog.m_nOpacity);
                      if (c.command) {
                        // Pressing the button fills and shows the menu. It is hidden again and the
                        // command sent as a message, which spares a click at an item's position.
                        Press(dlg, CFilterBlendDlg::kModeButton);
                        EXPECT_EQ(dlg.m_menuBlend.GetItemCount(), m_services.m_rgMenuCommands.size());
                        dlg.m_menuBlend.HideMenu();
                        dlg.SendMessage(SPM_MENU_COMMAND, c.command, 0, &dlg.m_menuBlend);
                      }
                      if (c.opacity) dlg.GetDlgItem(CFilterBlendDlg::kOpacitySlider)->SetValue(c.opacity);
                    },
                    [&](CFilterBlendDlg& dlg) {
                      // Nothing reaches the filter while the blend dialog is open.
                      EXPECT_EQ(m_algorithm->m_nStarted, before);
                      Press(dlg, unsigned(c.button));
                    }});
    EXPECT_EQ(m_dialog.m_nBlendMode, c.mode);
    EXPECT_EQ(m_dialog.m_nOpacity, c.opacityAfter);
    Drain();
    EXPECT_EQ(m_algorithm->m_nStarted, c.runs);
  }
  // The menu was asked for once in each of the three rows that choose a mode.
  EXPECT_EQ(m_services.m_rgMenuKinds, std::vector<int>(3, CFilterBlendDlg::kBlendMenuKind));
}

// Modes 3 and 4 have no name of their own, so the button shows the normal mode's. That is for
// display alone: OK must return 3 or 4 and not turn them into 0.
TEST_F(FilterBlendTest, TheModeButtonNamesTheModeAndANameLessModeStaysAsItWas) {
  const struct {
    uint16_t mode;
    const wchar_t* key;
  } kCases[] = {{0, L"bmnormal"}, {3, L"bmnormal"}, {4, L"bmnormal"}, {1, L"bmdarken"}, {2, L"bmlighten"},
                {5, L"bmmul"},    {6, L"bmscreen"}, {7, L"bmoverlay"}, {8, L"bmhardlight"}, {9, L"bmsoftlight"},
                {10, L"bmdif"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    CFilterBlendDlg dlg;
    ASSERT_TRUE(dlg.Create(L"IDD_DLG_BLEND", Rect()));
    dlg.m_nBlendMode = c.mode;
    dlg.m_nOpacity = 60;
    const int result = RunModal(dlg, {[&] {
      auto* button = dynamic_cast<CSButton*>(dlg.GetDlgItem(CFilterBlendDlg::kModeButton));
      ASSERT_NE(button, nullptr);
      EXPECT_STREQ(button->GetText(), Str(c.key));
      Press(dlg, CDialogSprite::kIdOK);
    }});
    EXPECT_EQ(result, CDialogSprite::kIdOK);
    EXPECT_EQ(dlg.m_nBlendMode, c.mode);
    EXPECT_EQ(dlg.m_nOpacity, 60);
  }
}

}  // namespace
