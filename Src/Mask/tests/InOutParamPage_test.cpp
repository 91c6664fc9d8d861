// The keep/drop settings panel on a small page: its tools in order, the enabling before and
// after the keep and inside maps exist, the outline switch rules of its items, the matting
// button's texts and state over a real run, the hidden warning sign, and the level curve's
// histogram sizes and alpha mapping.
#include <gtest/gtest.h>

#include <cwchar>

#include "InOutMaskPage.h"
#include "MaskLevels.h"
#include "MaskPageTestSupport.h"

namespace {

// Drives the settings panel of a mask page opened by the fixture and checks the panel state, the
// active tool and the curve's pixels. Tests reach the panel through the page and send it messages
// directly instead of moving a mouse. Enabling depends on two document channels, which a helper
// fills before it asks the panel to refresh, so a page must be open first. Each test opens its own
// page, and the matting test also starts the worker thread.
class InOutParamPageTest : public MaskPageFixture<CInOutMaskPage> {
 protected:
  CInOutParamPage& Panel() { return m_pPage->m_ParamPage; }
  const _PANEL_ITEM_& PanelItem(unsigned int id) { return *Panel().m_Panel.GetItem(id); }
  // Both maps hold data: keep the left half, the whole image may be the object.
  void Maps() {
    auto& channels = m_pPage->m_Doc.m_rgpChannels;
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(channels[size_t(k)]->Create(kImageW, kImageH));
      // The comparison binds before the ?:, so channel 1 becomes 255 everywhere, while channel 0
      // is 255 only for x below half the width and 0 from there on.
      for (uint32_t y = 0; y < kImageH; ++y)
        for (uint32_t x = 0; x < kImageW; ++x) channels[size_t(k)]->Set(x, y, k == 1 || x < kImageW / 2 ? 255 : 0);
    }
    // The pixels were written straight into the buffers, so the panel is told to read the channels
    // again; the enabled states checked afterwards depend on it.
    Panel().UpdateInterface();
  }
  void Click(unsigned int id) { Message(Panel(), SPM_PANEL_ITEM_CLICKED, id); }
  bool ButtonReads(const wchar_t* key) {
    // Compares with the text Str returns for the key, so the check does not hold a wording of its
    // own.
    return std::wcscmp(Panel().m_CreateButton.GetText(), Str(key)) == 0;
  }
};

TEST_F(InOutParamPageTest, ThePanelHoldsItsThirteenToolsInOrderWithTheirSides) {
  Open();
  const CInOutParamPage& p = Panel();
  // The sides do not alternate evenly: In comes first in the three opening pairs, Out first in the
  // paint and segment pairs at the end.
  const CMaskTool* const order[] = {&p.m_InPolygon,  &p.m_OutPolygon, &p.m_InFree,    &p.m_OutFree,  &p.m_InInject,
                                    &p.m_OutInject,  &p.m_StrokeIn,   &p.m_StrokeMid, &p.m_StrokeOut, &p.m_OutPaint,
                                    &p.m_InPaint,    &p.m_OutSegment, &p.m_InSegment};
  const auto& tools = m_pPage->m_rgpTools;
  // The thirteen have to be consecutive, but other tools may stand before or after them in the
  // page's list.
  const auto first = std::find(tools.begin(), tools.end(), order[0]);
  ASSERT_LE(first + 13, tools.end());
  for (size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(first[ptrdiff_t(i)], order[i]) << i;
    EXPECT_EQ(order[i]->m_pButtonHost, &p.m_Panel) << i;
    EXPECT_TRUE(Panel().m_Panel.GetItem(order[i]->m_nID)) << i;
  }
  EXPECT_EQ(p.m_InPolygon.m_nChannel, 0);
  EXPECT_EQ(p.m_OutPolygon.m_nChannel, 1);
  EXPECT_EQ(p.m_InFree.m_nChannel, 0);
  EXPECT_EQ(p.m_OutFree.m_nChannel, 1);
  EXPECT_EQ(p.m_InInject.m_nChannel, 0);
  EXPECT_EQ(p.m_OutInject.m_nChannel, 1);
  EXPECT_FALSE(PanelItem(CInOutParamPage::kWarningID).bVisible);
  EXPECT_TRUE(ButtonReads(L"maskinoutcreat"));
  // The colour mark sits in the icon's bottom-right corner: drop blue, keep green, unsure red.
  const struct {
    unsigned int id;
    CPixel8 colour;
  } marks[] = {{CInOutParamPage::kDropOutlineID, CPixel8(0, 0, 255, 255)},
               {CInOutParamPage::kKeepInjectID, CPixel8(0, 192, 0, 255)},
               {CInOutParamPage::kStrokeMidID, CPixel8(192, 0, 0, 255)}};
  for (const auto& m : marks) {
    // Two samples on the diagonal, the last pixel and one four pixels further in, show that the
    // mark is an area and not a single dot.
    const CTarnholtImage8& icon = PanelItem(m.id).imgIcon;
    EXPECT_EQ(icon.GetPixel(icon.m_nWidth - 1, icon.m_nHeight - 1), m.colour) << m.id;
    EXPECT_EQ(icon.GetPixel(icon.m_nWidth - 5, icon.m_nHeight - 5), m.colour) << m.id;
  }
}

TEST_F(InOutParamPageTest, TheToolsNeedingATrimapWaitForBothMaps) {
  Open();
  const unsigned int needTrimap[] = {1013, 1016, 1117, 1019, 1018, 1123, 1122};
  const unsigned int always[] = {1012, 1101, 1017, 1107, 1103, 1106, 1015, 1105};
  // The unready pass has to come first: Maps() fills both channels and nothing here empties them
  // again.
  for (bool ready : {false, true}) {
    if (ready) Maps();
    for (unsigned int id : needTrimap) EXPECT_EQ(PanelItem(id).bEnabled, ready) << id;
    for (unsigned int id : always) EXPECT_TRUE(PanelItem(id).bEnabled) << id;
    EXPECT_EQ(Panel().m_CreateButton.m_bEnable, ready);
  }
}

TEST_F(InOutParamPageTest, ItemsSwitchTheOutlinesByTheirSide) {
  Open();
  Maps();
  // Each row gives both switches before and after one click. For example, 1012 turns on the keep
  // outline alone, while 1013 starts with only the boundary outline on and ends with both.
  const struct {
    unsigned int id;
    bool inBefore, outBefore, inAfter, outAfter;
  } cases[] = {
      {1012, false, false, true, false},  {1013, false, true, true, true},  {1017, true, false, true, false},
      {1101, false, false, false, true},  {1103, true, false, true, true},  {1107, false, true, false, true},
      {1018, false, false, true, true},   {1122, true, false, true, true},  {1117, false, false, true, true},
      {1015, true, false, false, false},  {1105, true, false, true, true},
      // Not offered: the demonstration's id changes nothing.
      {CInOutParamPage::kDemoID, false, true, false, true},
  };
  for (const auto& c : cases) {
    // Each row starts with no active tool, since clicking the item of an active tool would
    // deselect it and fail the tool check below.
    m_pPage->SelectTool(nullptr);
    KEEPDROP_DISPLAY& d = Panel().m_Display;
    d.m_bShowKeepOutline = c.inBefore;
    d.m_bShowBoundaryOutline = c.outBefore;
    // The flags were set directly, so the items are brought in line with them before the click.
    Panel().UpdateInterface();
    m_pPage->m_Doc.m_bContentChanged = false;
    Click(c.id);
    EXPECT_EQ(d.m_bShowKeepOutline, c.inAfter) << c.id;
    EXPECT_EQ(d.m_bShowBoundaryOutline, c.outAfter) << c.id;
    EXPECT_EQ(PanelItem(CInOutParamPage::kShowInID).bChecked, c.inAfter) << c.id;
    EXPECT_EQ(PanelItem(CInOutParamPage::kShowOutID).bChecked, c.outAfter) << c.id;
    // These three ids are left out because their clicks are not expected to select a tool. For the
    // rest, 0 stands in for no tool, so a missing one fails the comparison instead of
    // dereferencing null.
    if (c.id != CInOutParamPage::kDemoID && c.id != 1015 && c.id != 1105) {
      EXPECT_EQ(m_pPage->m_View.m_pTool ? m_pPage->m_View.m_pTool->m_nID : 0u, c.id) << c.id;
    }
  }
  // The active tool's item deselects it; the switch rule still holds.
  ASSERT_TRUE(m_pPage->SelectTool(&Panel().m_InPolygon));
  // Cleared after the selection, so the outline found on at the end can only come from the click.
  Panel().m_Display.m_bShowKeepOutline = false;
  Click(1012);
  EXPECT_EQ(m_pPage->m_View.m_pTool, nullptr);
  EXPECT_TRUE(Panel().m_Display.m_bShowKeepOutline);
}

TEST_F(InOutParamPageTest, TheButtonIsOffFromItsClickToTheRunsEndThenApplies) {
  StartThread();
  Open();
  Maps();
  ASSERT_TRUE(Panel().m_CreateButton.m_bEnable);
  Message(Panel(), SPM_BTNCLICKED, CInOutParamPage::kCreateID);
  EXPECT_FALSE(Panel().m_CreateButton.m_bEnable);
  EXPECT_TRUE(ButtonReads(L"maskinoutcreat"));
  // Until this delivers the run's end, the button stays disabled with its old text; handling the
  // end both enables it and changes the text.
  DeliverEnds(1);
  EXPECT_TRUE(Panel().m_CreateButton.m_bEnable);
  EXPECT_TRUE(ButtonReads(L"maskinoutapply"));
}

TEST_F(InOutParamPageTest, TheCurveHistogramIsAtMost512AndTheCurveShapesTheAlpha) {
  Open();
  // The longer side is brought down to 512 and the other keeps the proportion: 250 * 512 / 1000 =
  // 128.
  const struct {
    uint32_t w, h, hw, hh;
  } sizes[] = {{1000, 1000, 512, 512}, {1000, 250, 512, 128}, {250, 1000, 128, 512}};
  for (const auto& s : sizes) {
    CTarnholtImage16 matte;
    ASSERT_TRUE(matte.Create(s.w, s.h));
    // Alpha counts up with the pixel index and wraps after 65535, so pixel (7, 0) holds alpha 7,
    // the value checked after the identity curve.
    for (uint32_t i = 0; i < matte.m_nTotalPixel; ++i) matte.m_pBuffer[i] = CPixel16(100, 200, 300, uint16_t(i % 65536));
    CTarnholtImage16 histogram;
    ASSERT_TRUE(ShapeMaskLevels(&matte, Panel().m_CurveBox.m_rgCurve, &histogram, CInOutParamPage::kHistogramSide));
    Panel().ShowHistogram(&histogram);
    EXPECT_EQ(Panel().m_HistogramImage.m_nWidth, s.hw);
    EXPECT_EQ(Panel().m_HistogramImage.m_nHeight, s.hh);
    // The identity curve leaves the alpha; the histogram is grey by that alpha.
    EXPECT_EQ(matte.GetPixel(7, 0).a, 7);
    const CPixel16 grey = Panel().m_HistogramImage.GetPixel(3, 3);
    EXPECT_TRUE(grey.r == grey.a && grey.g == grey.a && grey.b == grey.a);
  }
  // The histograms passed in above were locals of the loop, so the curve box has to point at the
  // panel's own image.
  EXPECT_EQ(Panel().m_CurveBox.m_pImage, &Panel().m_HistogramImage);
  // An edited curve touches no matte until the next run's end brings one.
  CTarnholtImage16 matte;
  ASSERT_TRUE(matte.Create(4, 1));
  // Alphas are 0, 20000, 40000 and 60000, all within 16 bits.
  for (uint32_t i = 0; i < 4; ++i) matte.m_pBuffer[i] = CPixel16(0, 0, 0, uint16_t(i * 20000));
  Panel().m_CurveBox.m_rgPoints[1].y = 32768;
  Panel().m_CurveBox.UpdateCurve(true);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(matte.m_pBuffer[i].a, i * 20000);
  CTarnholtImage16 histogram;
  ShapeMaskLevels(&matte, Panel().m_CurveBox.m_rgCurve, &histogram, CInOutParamPage::kHistogramSide);
  EXPECT_EQ(matte.m_pBuffer[0].a, 0);
  // The curve is indexed by the old alpha, which was 60000 for the last pixel. An identity curve
  // would leave it there, so a result below 40000 shows that the lowered point took effect.
  EXPECT_EQ(matte.m_pBuffer[3].a, Panel().m_CurveBox.m_rgCurve[60000]);
  EXPECT_LT(matte.m_pBuffer[3].a, 40000);
}

}  // namespace
