// Select by colour: the hue weight of single pixels, the tone bands and their union with the
// hue range, the edge weighting and the layer's place on the canvas, built by BuildChannel on
// small documents; then the dialog on the shipped layout: which switches preview, and what OK
// does to the document's selection in each mode.
#include "SelColorDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorAdjust.h"
#include "ColorSpace.h"
#include "SCheckBox.h"
#include "support/DialogFixture.h"
#include "support/TestAlgorithmThread.h"

namespace {

std::vector<uint8_t> SelColorDlgBytes(const CChannel8& channel) {
  return std::vector<uint8_t>(channel.m_pBuffer, channel.m_pBuffer + channel.m_nTotalPixel);
}

CPixel16 Grey(int v) { return CPixel16(uint16_t(v), uint16_t(v), uint16_t(v), 65535); }

// A one-layer document of a row of pixels.
void MakeRowDocument(CBVDoc* doc, const std::vector<CPixel16>& row) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(uint32_t(row.size()), 1));
  std::copy(row.begin(), row.end(), image.m_pBuffer);
  ASSERT_EQ(doc->AddImageLayer(&image, L"row", -1), 1);
}

// The preset "Red": hue 0 sits in the middle of its full band.
SEL_COLOR_CRITERIA RedHue() {
  SEL_COLOR_CRITERIA c;
  c.bHueRange = true;
  const int points[4] = {7712, 15904, 24096, 32288};
  std::copy_n(points, 4, c.nPoints);
  c.nOffset = 20000;
  return c;
}

class SelColorTest : public ::testing::Test {
 protected:
  void SetUp() override { InitImageCore(); }
  std::vector<uint8_t> Build(const std::vector<CPixel16>& row, const SEL_COLOR_CRITERIA& criteria) {
    CBVDoc doc;
    MakeRowDocument(&doc, row);
    CChannel8 channel;
    EXPECT_TRUE(BuildChannel(&doc, criteria, &channel));
    return SelColorDlgBytes(channel);
  }
};

TEST_F(SelColorTest, TheHueValueNeedsColourAndFadesTowardsBlackAndWhite) {
  std::vector<unsigned char> map(65536);
  const SEL_COLOR_CRITERIA red = RedHue();
  RangeToMap(red.nPoints, red.nOffset, map.data());
  const struct {
    const char* what;
    CPixel16 pixel;
    int expected;
  } kCases[] = {
      {"pure red", CPixel16(65535, 0, 0, 65535), 255},
      {"pure green", CPixel16(0, 65535, 0, 65535), 0},
      {"neutral grey", Grey(30000), 0},
      {"white, lightness 65535", Grey(65535), 0},
      // Lightness 60001 weighs 251 of 256: 255 x 256 x 251 / 65536.
      {"pale red, lightness 60001", CPixel16(65535, 54467, 54467, 65535), 250},
      // Lightness 100 weighs 100 of 256.
      {"near-black red", CPixel16(200, 0, 0, 65535), 255 * 256 * 100 / 65536},
  };
  for (const auto& c : kCases) EXPECT_EQ(HueValue(map.data(), c.pixel), c.expected) << c.what;
}

TEST_F(SelColorTest, PresetRedSelectsPureRedFullyAndPureGreenNotAtAll) {
  EXPECT_EQ(Build({CPixel16(65535, 0, 0, 65535), CPixel16(0, 65535, 0, 65535), Grey(30000)}, RedHue()),
            (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(SelColorTest, ToneBandsAloneAndTogether) {
  const TONE_THRESHOLDS t = ToneThresholds();
  const int mid = (t.t100 + t.t160) / 2;
  const std::vector<CPixel16> row = {Grey(0),     Grey(t.t64 - 1), Grey(t.t100),     Grey(mid), Grey(t.t160 - 1),
                                     Grey(t.t160), Grey(t.t192 - 1), Grey(t.t192), Grey(65535)};
  const auto ramp = [](int a, int b, int y) { return (y - a) * 255 / (b - a); };
  SEL_COLOR_CRITERIA highlight, midtone, shadows;
  highlight.bHighlight = true;
  midtone.bMidtone = true;
  shadows.bShadow = true;
  shadows.bHighlight = true;
  EXPECT_EQ(Build(row, highlight),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, uint8_t(ramp(t.t160, t.t192, t.t192 - 1)), 255, 255}));
  EXPECT_EQ(Build(row, midtone),
            (std::vector<uint8_t>{0, uint8_t(ramp(t.t64, t.t100, t.t64 - 1)), 255, 255, 255, 255,
                                  uint8_t(255 - ramp(t.t160, t.t192, t.t192 - 1)), 0, 0}));
  // Shadows with highlights: the ends of the range, nothing of the middle.
  EXPECT_EQ(Build(row, shadows),
            (std::vector<uint8_t>{255, 255, 0, 0, 0, 0, uint8_t(ramp(t.t160, t.t192, t.t192 - 1)), 255, 255}));
}

TEST_F(SelColorTest, TheHueRangeWeighsTheUnionOfTheTones) {
  std::vector<unsigned char> map(65536);
  SEL_COLOR_CRITERIA criteria = RedHue();
  RangeToMap(criteria.nPoints, criteria.nOffset, map.data());
  criteria.bShadow = criteria.bHighlight = true;
  // A dark red in the shadows' ramp, a bright red and a mid red.
  const std::vector<CPixel16> row = {CPixel16(20000, 0, 0, 65535), CPixel16(65535, 50000, 50000, 65535),
                                     CPixel16(40000, 5000, 5000, 65535)};
  const TONE_THRESHOLDS t = ToneThresholds();
  std::vector<uint8_t> expected;
  for (const CPixel16& p : row) {
    const int y = p.GetGray2();
    const int tones = AddAlpha(GetBrightAlpha(t.t160, t.t192, 65536, 65536, y), GetBrightAlpha(0, 0, t.t64, t.t100, y));
    expected.push_back(uint8_t(tones * HueValue(map.data(), p) / 255));
  }
  EXPECT_NE(expected[0], 0);
  EXPECT_EQ(expected[2], 0);
  EXPECT_EQ(Build(row, criteria), expected);
}

TEST_F(SelColorTest, EdgesWeighByTheStepAndTheLayersBorderIsNeverSelected) {
  // A 6 x 5 layer: black on the left, white from column 3.
  CBVDoc doc;
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(6, 5));
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 6; ++x) *image.GetBuffer(x, y) = Grey(x < 3 ? 0 : 65535);
  }
  ASSERT_EQ(doc.AddImageLayer(&image, L"step", -1), 1);
  SEL_COLOR_CRITERIA edge;
  edge.bEdge = true;
  CChannel8 channel;
  ASSERT_TRUE(BuildChannel(&doc, edge, &channel));
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      const bool border = x == 0 || y == 0 || x == 5 || y == 4;
      // Columns 2 and 3 see the step (3 x 255 beside 0, capped at 255).
      const uint8_t expected = !border && (x == 2 || x == 3) ? 255 : 0;
      EXPECT_EQ(channel.Get(x, y), expected) << x << "," << y;
    }
  }
  // A flat layer has no edge at all.
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(40000, 20000, 10000, 65535);
  CBVDoc flat;
  ASSERT_EQ(flat.AddImageLayer(&image, L"flat", -1), 1);
  ASSERT_TRUE(BuildChannel(&flat, edge, &channel));
  EXPECT_EQ(SelColorDlgBytes(channel), std::vector<uint8_t>(30, 0));
}

TEST_F(SelColorTest, OnlyTheCurrentLayersPixelsOfTheCanvasCount) {
  // A 3 x 2 white layer at (-1, 1) over a 4 x 3 black base.
  CBVDoc doc;
  CTarnholtImage16 base, upper;
  ASSERT_TRUE(base.Create(4, 3));
  ASSERT_TRUE(upper.Create(3, 2));
  for (uint32_t i = 0; i < base.m_nTotalPixel; ++i) base.m_pBuffer[i] = Grey(0);
  for (uint32_t i = 0; i < upper.m_nTotalPixel; ++i) upper.m_pBuffer[i] = Grey(65535);
  ASSERT_EQ(doc.AddImageLayer(&base, L"base", -1), 1);
  ASSERT_EQ(doc.AddImageLayer(&upper, L"upper", -1), 2);
  doc.GetLayer(1)->m_ptOffset = Point(-1, 1);
  SEL_COLOR_CRITERIA highlight;
  highlight.bHighlight = true;
  CChannel8 channel;
  ASSERT_TRUE(BuildChannel(&doc, highlight, &channel));
  EXPECT_EQ(SelColorDlgBytes(channel), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0}));
  CBVDoc empty;
  EXPECT_FALSE(BuildChannel(&empty, highlight, &channel));
}

// The channel of a picture that takes every path of the per-pixel weighing: each hue sector,
// ties between the largest components, greys, the faint colours below the chroma floor, the
// ramps towards black and white. Its bytes are pinned by a hash, so a faster weighing must give
// exactly these bytes.
TEST_F(SelColorTest, AVariedPictureKeepsItsChannel) {
  const auto hash = [](uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    return v ^ (v >> 16);
  };
  CBVDoc doc;
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(99, 80));
  const uint16_t kLevels[] = {0, 1, 100, 255, 256, 20000, 32768, 32800, 60000, 60001, 65534, 65535};
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const uint32_t h = hash(i);
    // A component is a random level, one of the levels above, or a copy of the one before it.
    const auto component = [&](int n, uint16_t before) -> uint16_t {
      const uint32_t k = hash(h + uint32_t(n));
      if (k % 4 == 0) return kLevels[(k >> 8) % std::size(kLevels)];
      if (k % 4 == 1) return before;
      if (k % 4 == 2) return uint16_t(std::min(65535u, before + (k >> 8) % 40));
      return uint16_t(k >> 16);
    };
    const uint16_t r = component(0, uint16_t(h >> 16));
    const uint16_t g = component(1, r);
    const uint16_t b = component(2, g);
    image.m_pBuffer[i] = CPixel16(r, g, b, 65535);
  }
  ASSERT_EQ(doc.AddImageLayer(&image, L"varied", -1), 1);
  SEL_COLOR_CRITERIA green = RedHue(), every = RedHue(), tones;
  green.nOffset = 63776;  // the preset "Green": its band wraps round the hue circle
  every.bHighlight = every.bMidtone = every.bShadow = every.bEdge = true;
  tones.bMidtone = tones.bEdge = true;
  const struct {
    const char* what;
    SEL_COLOR_CRITERIA criteria;
    uint64_t sum, fnv;
  } kCases[] = {
      {"red", RedHue(), 382774, 12001113649463185807ull},
      {"green", green, 200825, 2175179555333728212ull},
      {"every criterion", every, 217163, 11701003585035208576ull},
      {"midtones and edges", tones, 423885, 11519760193334093050ull},
  };
  for (const auto& c : kCases) {
    CChannel8 channel;
    ASSERT_TRUE(BuildChannel(&doc, c.criteria, &channel)) << c.what;
    uint64_t sum = 0, fnv = 14695981039346656037ull;
    for (uint32_t i = 0; i < channel.m_nTotalPixel; ++i) {
      sum += channel.m_pBuffer[i];
      fnv = (fnv ^ channel.m_pBuffer[i]) * 1099511628211ull;
    }
    EXPECT_EQ(sum, c.sum) << c.what;
    EXPECT_EQ(fnv, c.fnv) << c.what;
  }
}

// The channel and the edge weights are made in bands of rows on the helper pool: any band
// height gives the bytes of one band, on an odd-sized layer placed partly off the canvas.
TEST_F(SelColorTest, BandsGiveTheBytesOfOneBand) {
  ASSERT_TRUE(StartTestLibrary());  // the helpers are the toolkit's threads
  CBVDoc doc;
  CTarnholtImage16 base, upper;
  ASSERT_TRUE(base.Create(61, 43));
  ASSERT_TRUE(upper.Create(57, 39));
  for (uint32_t i = 0; i < base.m_nTotalPixel; ++i) base.m_pBuffer[i] = Grey(30000);
  for (uint32_t y = 0; y < upper.m_nHeight; ++y)
    for (uint32_t x = 0; x < upper.m_nWidth; ++x)
      upper.PutPixel(x, y, CPixel16(uint16_t((x * 2711 + y * 977) % 65536), uint16_t((x / 5 + y / 3) % 7 * 9000),
                                    uint16_t((x * y * 131) % 65536), 65535));
  ASSERT_EQ(doc.AddImageLayer(&base, L"base", -1), 1);
  ASSERT_EQ(doc.AddImageLayer(&upper, L"upper", -1), 2);
  doc.GetLayer(1)->m_ptOffset = Point(7, -3);
  SEL_COLOR_CRITERIA every = RedHue();
  every.bHighlight = every.bMidtone = every.bShadow = every.bEdge = true;
  SEL_COLOR_CRITERIA edge;
  edge.bEdge = true;
  for (const SEL_COLOR_CRITERIA& criteria : {every, edge}) {
    CChannel8 one;
    ASSERT_TRUE(BuildChannel(&doc, criteria, &one));
    CAlgorithmThread pool(nullptr, nullptr, 3);
    g_AThread = &pool;
    for (int rows : {1, 5, 13}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CChannel8 many;
      EXPECT_TRUE(BuildChannel(&doc, criteria, &many));
      EXPECT_EQ(SelColorDlgBytes(many), SelColorDlgBytes(one)) << "rows " << rows;
    }
    CAlgorithm::ForceBandHeightForTest(0);
    g_AThread = nullptr;
  }
}

// ---- The dialog

class SelColorDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitImageCore();
    // White, black, white, black: the highlights give 255, 0, 255, 0.
    MakeRowDocument(&m_row, {Grey(65535), Grey(0), Grey(65535), Grey(0)});
    m_services.m_pDoc = &m_row;
  }
  void Open() {
    ASSERT_TRUE(m_dialog.Create(L"IDD_DLG_COLOR_RANGE", Rect()));
    ASSERT_TRUE(m_dialog.OnInitDialog());
  }
  void Toggle(unsigned int id, bool on) {
    auto* box = static_cast<CSCheckBox*>(m_dialog.GetDlgItem(id));
    box->SetCheck(on);
    m_dialog.SendMessage(SPM_CHECK_TOGGLED, id, on, box);
  }
  void SetSelection(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(m_row.m_Selection.Create(uint32_t(bytes.size()), 1));
    std::copy(bytes.begin(), bytes.end(), m_row.m_Selection.m_pBuffer);
  }

  CBVDoc m_row;
  CSelColorDlg m_dialog;
};

TEST_F(SelColorDlgTest, ModeSwitchesWaitAndPreviewSwitchesShowAtOnce) {
  Open();
  Toggle(CSelColorDlg::kHighlightID, true);
  EXPECT_TRUE(m_dialog.m_bDirty);
  m_dialog.SendMessage(SPM_DIALOG_TICK, 20, 0, nullptr);
  EXPECT_FALSE(m_dialog.m_bDirty);
  ASSERT_NE(m_dialog.m_PreviewImage.m_pBuffer, nullptr);
  // Transparency over the checkerboard: the black pixel's cell shows through (cell 0 is even).
  EXPECT_EQ(m_dialog.m_PreviewImage.GetPixel(1, 0), CPixel8(240, 240, 240, 255));
  EXPECT_EQ(m_dialog.m_PreviewImage.GetPixel(0, 0), CPixel8(255, 255, 255, 255));

  for (unsigned int id : {CSelColorDlg::kReplaceID, CSelColorDlg::kAddID, CSelColorDlg::kSubtractID}) {
    Toggle(id, true);
    EXPECT_FALSE(m_dialog.m_bDirty) << id;
  }
  EXPECT_EQ(m_dialog.m_nMode, CSelColorDlg::MODE_SUBTRACT);
  EXPECT_FALSE(static_cast<CSCheckBox*>(m_dialog.GetDlgItem(CSelColorDlg::kReplaceID))->IsCheck());

  Toggle(CSelColorDlg::kMaskViewID, true);
  EXPECT_EQ(m_dialog.m_PreviewImage.GetPixel(0, 0), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(m_dialog.m_PreviewImage.GetPixel(1, 0), CPixel8(0, 0, 0, 255));
  EXPECT_FALSE(static_cast<CSCheckBox*>(m_dialog.GetDlgItem(CSelColorDlg::kTransparentViewID))->IsCheck());
}

TEST_F(SelColorDlgTest, ThePresetsSetTheRangeAndTheCriteria) {
  Open();
  Toggle(CSelColorDlg::kShadowID, true);
  m_dialog.SendMessage(SPM_MENU_COMMAND, 1, 0, &m_dialog.m_PresetMenu);
  EXPECT_TRUE(m_dialog.m_bDirty);
  EXPECT_TRUE(m_dialog.m_HueRange.IsEnable());
  SEL_COLOR_CRITERIA c = m_dialog.Criteria();
  EXPECT_TRUE(c.bHueRange);
  EXPECT_FALSE(c.bShadow || c.bMidtone || c.bHighlight || c.bEdge);
  EXPECT_EQ(c.nOffset, 20000);
  EXPECT_EQ(c.nPoints[3], 32288);
  m_dialog.SendMessage(SPM_MENU_COMMAND, CSelColorDlg::kSkinPreset, 0, &m_dialog.m_PresetMenu);
  c = m_dialog.Criteria();
  EXPECT_TRUE(c.bHueRange && c.bMidtone);
  EXPECT_EQ(c.nOffset, 18204);
  // Edges on clears the other criteria.
  Toggle(CSelColorDlg::kEdgeID, true);
  EXPECT_TRUE(m_dialog.UpdateData(true));
  c = m_dialog.Criteria();
  EXPECT_TRUE(c.bEdge);
  EXPECT_FALSE(c.bHueRange || c.bMidtone);
  EXPECT_FALSE(m_dialog.m_HueRange.IsEnable());
}

TEST_F(SelColorDlgTest, OKLaysTheResultIntoTheSelection) {
  const std::vector<uint8_t> kSelection = {0, 255, 102, 51};
  const struct {
    const char* what;
    bool bSelection;
    unsigned int mode;
    bool bInside;
    std::vector<uint8_t> expected;  // empty: no selection
  } kCases[] = {
      {"replace", true, CSelColorDlg::kReplaceID, false, {255, 0, 255, 0}},
      {"replace inside the selection", true, CSelColorDlg::kReplaceID, true, {0, 0, 102, 0}},
      {"inside without a selection is the whole layer", false, CSelColorDlg::kReplaceID, true, {255, 0, 255, 0}},
      {"add", true, CSelColorDlg::kAddID, false, {255, 255, 255, 51}},
      {"add to no selection", false, CSelColorDlg::kAddID, false, {255, 0, 255, 0}},
      {"subtract", true, CSelColorDlg::kSubtractID, false, {0, 255, 0, 51}},
      {"subtract from no selection", false, CSelColorDlg::kSubtractID, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    m_row.m_Selection.Free();
    if (c.bSelection) SetSelection(kSelection);
    m_services.m_rgMaskNames.clear();
    CSelColorDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_COLOR_RANGE", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    auto toggle = [&](unsigned int id) {
      auto* box = static_cast<CSCheckBox*>(dialog.GetDlgItem(id));
      box->SetCheck(true);
      dialog.SendMessage(SPM_CHECK_TOGGLED, id, 1, box);
    };
    toggle(CSelColorDlg::kHighlightID);
    toggle(c.mode);
    if (c.bInside) toggle(CSelColorDlg::kInsideID);
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    if (c.expected.empty()) {
      EXPECT_EQ(m_row.GetCurSelection(), nullptr);
    } else {
      ASSERT_NE(m_row.GetCurSelection(), nullptr);
      EXPECT_EQ(SelColorDlgBytes(m_row.m_Selection), c.expected);
    }
    // The selection there was is kept under its name before it changes.
    EXPECT_EQ(m_services.m_rgMaskNames,
              c.bSelection ? std::vector<std::wstring>{Str(L"Lastarea")} : std::vector<std::wstring>{});
  }
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(SelColorDlgTest, OKWithNothingTickedStaysOpen) {
  Open();
  m_dialog.OnOK();
  EXPECT_EQ(m_dialog.GetResult(), 0);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"atleastonesel"));
  m_dialog.SendMessage(SPM_BTNCLICKED, CSelColorDlg::kPreviewID, 0, nullptr);
  EXPECT_EQ(m_rgBoxes.size(), 2u);
  EXPECT_EQ(m_dialog.m_PreviewImage.m_pBuffer, nullptr);
}

TEST_F(SelColorDlgTest, WithoutAnEditDocumentTheDialogDoesNotOpen) {
  m_services.m_pDoc = nullptr;
  ASSERT_TRUE(m_dialog.Create(L"IDD_DLG_COLOR_RANGE", Rect()));
  EXPECT_FALSE(m_dialog.OnInitDialog());
}

}  // namespace
