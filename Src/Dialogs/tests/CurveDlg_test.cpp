// The curve dialog: the automatic and adaptive curve maths on their own (64-bit totals
// included), then the dialog on the shipped layout over a small photo: what each channel
// previews, the channel slots, the editing-mode question, the tool actions, the picker with
// its swatch and marker, Apply, the kind-22 step in golden bytes with its round trip, and a
// slow preview that keeps reading the curves it started with.
#include "CurveDlg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "RenderWindowHooks.h"
#include "support/BlockingAlgorithm.h"
#include "support/PatternedObject.h"
#include "support/ToneDialogFixture.h"

namespace {

using D = CCurveDlg;

CURVE_HISTOGRAM Histogram(std::initializer_list<std::pair<int, uint64_t>> counts) {
  CURVE_HISTOGRAM h;
  for (const auto& [value, n] : counts) {
    h.counts[size_t(value)] += n;
    h.total += n;
  }
  return h;
}

CURVE_HISTOGRAM Scaled(const CURVE_HISTOGRAM& h, uint64_t k) {
  CURVE_HISTOGRAM out = h;
  for (uint64_t& c : out.counts) c *= k;
  out.total *= k;
  return out;
}

TEST(CurveMathTest, AutomaticPointsStayWithinTheirLimits) {
  const struct {
    const char* name;
    CURVE_HISTOGRAM h;
    int black, white;
  } kCases[] = {
      // A hundredth of the counts at each end: the points land on them.
      {"ends found", Histogram({{100, 300}, {30000, 29400}, {60000, 300}}), 100, 60000},
      // Everything in the middle: the search stops at its limits.
      {"limits", Histogram({{30000, 30000}}), 4000, 40000},
      // Under 300 values the cut is 0 and nothing moves.
      {"too few", Histogram({{10, 150}, {65000, 149}}), 0, 65535},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const LEVEL_POINTS p = AutoCurvePoints(c.h);
    EXPECT_EQ(p.nBlack, c.black);
    EXPECT_EQ(p.nWhite, c.white);
  }
}

TEST(CurveMathTest, AdaptiveCurveFollowsTheCountsOverAFlatFloor) {
  // Everything in the first bin: that bin takes most of the range, the others share the floor.
  const uint64_t n = 6400;
  const CURVE_HISTOGRAM h = Histogram({{500, n}});
  std::vector<uint16_t> curve(CURVE_ENTRIES);
  MakeAdaptiveCurve(h, curve.data());
  const uint64_t add = 15 * n / 640, total = n + 64 * add;
  const auto first = int64_t(double(n + add) * 65535.0 / double(total));
  const auto other = int64_t(double(add) * 65535.0 / double(total));
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[1023], first * 1023 / 1024);
  EXPECT_EQ(curve[1024], first);
  EXPECT_EQ(curve[2048], first + other);
  EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
  // No counts: the identity.
  MakeAdaptiveCurve(CURVE_HISTOGRAM(), curve.data());
  for (int v : {0, 1, 30000, 65535}) EXPECT_EQ(curve[size_t(v)], v);
}

TEST(CurveMathTest, TotalsBeyond32BitsGiveTheSameCurves) {
  // A total that 300 and 128 divide, so scaling changes no integer rounding.
  const CURVE_HISTOGRAM small = Histogram({{90, 400}, {5000, 3000}, {33000, 4200}, {62000, 2000}});
  ASSERT_EQ(small.total % 9600, 0u);
  const CURVE_HISTOGRAM big = Scaled(Scaled(small, 4096), 4096);
  ASSERT_GT(big.total, uint64_t(1) << 32);
  const LEVEL_POINTS a = AutoCurvePoints(small), b = AutoCurvePoints(big);
  EXPECT_EQ(a.nBlack, b.nBlack);
  EXPECT_EQ(a.nWhite, b.nWhite);
  std::vector<uint16_t> ca(CURVE_ENTRIES), cb(CURVE_ENTRIES);
  MakeAdaptiveCurve(small, ca.data());
  MakeAdaptiveCurve(big, cb.data());
  EXPECT_EQ(ca, cb);
}

TEST(CurveMathTest, HistogramCountsTheChannelsOwnValues) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(2, 1));
  image.m_pBuffer[0] = CPixel16(100, 200, 300, 65535);
  image.m_pBuffer[1] = CPixel16(100, 900, 50, 65535);
  const CURVE_HISTOGRAM master = CountCurveHistogram(image, D::CHANNEL_MASTER);
  EXPECT_EQ(master.total, 6u);
  EXPECT_EQ(master.counts[100], 2u);
  EXPECT_EQ(master.counts[900], 1u);
  const CURVE_HISTOGRAM green = CountCurveHistogram(image, D::CHANNEL_GREEN);
  EXPECT_EQ(green.total, 2u);
  EXPECT_EQ(green.counts[200] + green.counts[900], 2u);
  const CURVE_HISTOGRAM luminance = CountCurveHistogram(image, D::CHANNEL_LUMINANCE);
  EXPECT_EQ(luminance.counts[(300 + 1200 + 300) / 10], 1u);
  EXPECT_EQ(luminance.counts[(300 + 5400 + 50) / 10], 1u);
}

// ---- The dialog

// The preview's curve run waits at a gate first and keeps the curve it read.
class CGatedCurveDlg : public CCurveDlg {
 public:
  class CGatedRun : public CBlockingAlgorithm {
   public:
    bool DoAlgorithm() override {
      CBlockingAlgorithm::DoAlgorithm();
      const auto* param = static_cast<const CCurve::_PARAM_*>(m_pParam);
      m_read.assign(param->m_pwCurve, param->m_pwCurve + CURVE_ENTRIES);
      return true;
    }
    std::vector<uint16_t> m_read;
  };
  void OnPreview() override {
    TakeRunCurves();
    RunPreview(&m_gated, &m_param);
  }
  CGatedRun m_gated;
};

class CurveDlgTest : public ToneDialogFixture {
 protected:
  void Choose(D& dialog, int channel) {
    dialog.SendMessage(SPM_MENU_COMMAND, D::kMenuID + unsigned(channel), 0, &dialog.m_menuChannel);
    Drain();
  }
  void Tool(D& dialog, unsigned int item) {
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, item, 0, &dialog.m_panelTools);
    Drain();
  }
  // A drag of the white end point down to y that has just ended.
  void DragWhiteTo(D& dialog, int y) {
    {
      CSpriteLock lock(&dialog.m_curveBox);
      dialog.m_curveBox.m_rgPoints.back().y = y;
    }
    dialog.m_curveBox.UpdateCurve(true);
    dialog.SendMessage(SPM_CURVE_CHANGED, 0, 0, &dialog.m_curveBox);
    Drain();
  }
  void AnswerBoxes(int answer) {
    RenderWindowHooks().MessageBox = [this, answer](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return answer;
    };
  }
  static const uint16_t* Curve(const D& dialog, int channel) {
    return dialog.m_pCurves.get() + size_t(channel) * CURVE_ENTRIES;
  }
  static bool IsIdentity(const uint16_t* curve) {
    for (int v = 0; v < CURVE_ENTRIES; ++v) {
      if (curve[v] != v) return false;
    }
    return true;
  }
  // Which of red, green and blue the preview changed, over the whole layer.
  std::array<bool, 3> Changed() const {
    std::array<bool, 3> changed{};
    const CTarnholtImage16& layer = *m_photo.GetCurImage();
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const CPixel16 now = layer.GetPixel(uint32_t(x), uint32_t(y)), was = Photo(x, y);
        changed[0] = changed[0] || now.r != was.r;
        changed[1] = changed[1] || now.g != was.g;
        changed[2] = changed[2] || now.b != was.b;
      }
    }
    return changed;
  }
  // The identity's compressed samples: each sample is its own position.
  static std::vector<unsigned char> IdentitySamples() {
    std::vector<uint16_t> words = {0, 128, 300, 512, 700, 1024};
    for (int i = 6; i <= 130; ++i) words.push_back(uint16_t((i - 3) * 512));
    words.push_back(65535);
    std::vector<unsigned char> bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
  }
};

TEST_F(CurveDlgTest, OpensOnTheMasterDiagonalInEightBitsAndPreviews) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  const CCurveBox& box = dialog.m_curveBox;
  EXPECT_EQ(box.m_nChannel, D::CHANNEL_MASTER);
  EXPECT_EQ(box.m_nWorkingMode, 1);
  EXPECT_TRUE(box.m_bSmooth);
  ASSERT_EQ(box.m_rgPoints.size(), 2u);
  EXPECT_EQ(box.m_rgPoints[0].x, 0);
  EXPECT_EQ(box.m_rgPoints[1].y, 65535);
  EXPECT_EQ(box.m_pImage, &dialog.m_imgOrg);
  // The widget is a square on the frame's bottom edge.
  const Rect frame = dialog.GetCtrlInfo(D::kCurveFrameID)->rect;
  EXPECT_EQ(box.m_rectInParent.width, box.m_rectInParent.height);
  EXPECT_EQ(box.m_rectInParent.GetBottom(), frame.GetBottom());
  for (int c = 0; c < D::kChannels; ++c) EXPECT_TRUE(IsIdentity(Curve(dialog, c))) << c;
  EXPECT_STREQ(dialog.m_channel->GetText(), Str(L"channelRGB"));
  const struct {
    unsigned int item;
    bool checked;
  } kMarks[] = {{D::kItem8Bit, true}, {D::kItem16Bit, false}, {D::kItemStraight, false}, {D::kItemSmooth, true},
                {D::kItemPicker, false}};
  for (const auto& m : kMarks) EXPECT_EQ(dialog.m_panelTools.GetItem(m.item)->bChecked, m.checked) << m.item;
  EXPECT_EQ(dialog.m_param.m_nChannel, 0);
  EXPECT_EQ(dialog.m_param.m_nCurveSize, 65536);
  EXPECT_TRUE(LayerUnchanged());
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, EachChannelPreviewsItsOwnCurves) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  DragWhiteTo(dialog, 30000);
  EXPECT_EQ(Changed(), (std::array<bool, 3>{true, true, true}));
  // Choosing a channel previews nothing: the master curve still shows.
  Choose(dialog, D::CHANNEL_GREEN);
  EXPECT_EQ(dialog.m_param.m_nChannel, 0);
  EXPECT_EQ(Changed(), (std::array<bool, 3>{true, true, true}));
  // A colour channel applies the three colour curves and none of the master's.
  DragWhiteTo(dialog, 30000);
  EXPECT_EQ(dialog.m_param.m_nChannel, D::CHANNEL_GREEN);
  EXPECT_EQ(dialog.m_param.m_nCurveSize, 3 * 65536);
  EXPECT_EQ(Changed(), (std::array<bool, 3>{false, true, false}));
  EXPECT_TRUE(std::equal(Curve(dialog, 1), Curve(dialog, 4), dialog.m_param.m_pwCurve));
  Choose(dialog, D::CHANNEL_LUMINANCE);
  DragWhiteTo(dialog, 50000);
  EXPECT_EQ(dialog.m_param.m_nChannel, D::CHANNEL_LUMINANCE);
  EXPECT_EQ(dialog.m_param.m_nCurveSize, 65536);
  EXPECT_TRUE(std::equal(Curve(dialog, 4), Curve(dialog, 5), dialog.m_param.m_pwCurve));
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(CurveDlgTest, EveryChannelKeepsItsPoints) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  DragWhiteTo(dialog, 41000);
  Choose(dialog, D::CHANNEL_RED);
  EXPECT_EQ(dialog.m_curveBox.m_rgPoints.back().y, 65535);
  EXPECT_STREQ(dialog.m_channel->GetText(), Str(L"channelR"));
  EXPECT_EQ(dialog.m_curveBox.m_clrHistogram, CPixel8(80, 0, 0, 255));
  DragWhiteTo(dialog, 52000);
  Choose(dialog, D::CHANNEL_MASTER);
  EXPECT_EQ(dialog.m_curveBox.m_rgPoints.back().y, 41000);
  Choose(dialog, D::CHANNEL_RED);
  EXPECT_EQ(dialog.m_curveBox.m_rgPoints.back().y, 52000);
  // Other commands leave the channel alone.
  dialog.SendMessage(SPM_MENU_COMMAND, D::kMenuID + 5, 0, &dialog.m_menuChannel);
  dialog.SendMessage(SPM_MENU_COMMAND, D::kMenuID + 2, 0, &dialog.m_menuMask);
  EXPECT_EQ(dialog.m_curveBox.m_nChannel, D::CHANNEL_RED);
  // The channel button pops the five channels up.
  Press(dialog, D::kChannelID);
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &dialog.m_menuChannel);
  ASSERT_EQ(dialog.m_menuChannel.GetItemCount(), 5u);
  EXPECT_STREQ(dialog.m_menuChannel.GetItem(4)->szText, Str(L"channelY"));
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, TheEditingModeChangesOnlyAfterYesAndResetsEveryCurve) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  DragWhiteTo(dialog, 40000);
  Choose(dialog, D::CHANNEL_BLUE);
  DragWhiteTo(dialog, 40000);
  AnswerBoxes(CDialogSprite::kIdNo);
  Tool(dialog, D::kItem16Bit);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"bitmodeChangeWarning"));
  EXPECT_EQ(dialog.m_curveBox.m_nWorkingMode, 1);
  EXPECT_EQ(dialog.m_curveBox.m_nChannel, D::CHANNEL_BLUE);
  EXPECT_FALSE(IsIdentity(Curve(dialog, 0)));
  // Yes resets all five curves, even for the mode already in use.
  AnswerBoxes(CDialogSprite::kIdYes);
  Tool(dialog, D::kItem8Bit);
  EXPECT_EQ(m_rgBoxes.size(), 2u);
  EXPECT_EQ(dialog.m_curveBox.m_nWorkingMode, 1);
  EXPECT_EQ(dialog.m_curveBox.m_nChannel, D::CHANNEL_MASTER);
  for (int c = 0; c < D::kChannels; ++c) EXPECT_TRUE(IsIdentity(Curve(dialog, c))) << c;
  EXPECT_TRUE(LayerUnchanged());
  Tool(dialog, D::kItem16Bit);
  EXPECT_EQ(dialog.m_curveBox.m_nWorkingMode, 2);
  EXPECT_TRUE(dialog.m_panelTools.GetItem(D::kItem16Bit)->bChecked);
  EXPECT_FALSE(dialog.m_panelTools.GetItem(D::kItem8Bit)->bChecked);
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, StraightAndSmoothRebuildAndPreview) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  {
    CSpriteLock lock(&dialog.m_curveBox);
    dialog.m_curveBox.m_rgPoints.insert(dialog.m_curveBox.m_rgPoints.begin() + 1,
                                         CCurveBox::_CTRL_POINT_{20000, 40000, 4, CPixel16(), 1.0, Rect()});
  }
  Tool(dialog, D::kItemStraight);
  EXPECT_FALSE(dialog.m_curveBox.m_bSmooth);
  EXPECT_TRUE(dialog.m_panelTools.GetItem(D::kItemStraight)->bChecked);
  const std::vector<uint16_t> straight(Curve(dialog, 0), Curve(dialog, 1));
  EXPECT_TRUE(std::equal(straight.begin(), straight.end(), dialog.m_param.m_pwCurve));
  Tool(dialog, D::kItemSmooth);
  EXPECT_TRUE(dialog.m_curveBox.m_bSmooth);
  EXPECT_FALSE(std::equal(straight.begin(), straight.end(), Curve(dialog, 0)));
  EXPECT_TRUE(std::equal(Curve(dialog, 0), Curve(dialog, 1), dialog.m_param.m_pwCurve));
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, AutomaticCurveIsALevelsCurveOfTheMode) {
  const struct {
    unsigned int modeItem;
    int type;
  } kCases[] = {{D::kItem16Bit, 261}, {D::kItem8Bit, 262}};
  AnswerBoxes(CDialogSprite::kIdYes);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    CCurveDlg dialog;
    Open(dialog, L"IDD_DLG_CURVE");
    Tool(dialog, c.modeItem);
    Tool(dialog, D::kItemAuto);
    const LEVEL_POINTS p = AutoCurvePoints(CountCurveHistogram(dialog.m_imgOrg, D::CHANNEL_MASTER));
    std::vector<uint16_t> expected(CURVE_ENTRIES);
    CCurveFactory::MakeCurve(expected.data(), c.type, p.nBlack, p.nWhite);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Curve(dialog, 0)));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dialog.m_curveBox.m_rgCurve));
    ASSERT_EQ(dialog.m_curveBox.m_rgPoints.size(), 2u);
    EXPECT_EQ(dialog.m_curveBox.m_rgPoints[0].x, p.nBlack);
    EXPECT_EQ(dialog.m_curveBox.m_rgPoints[1].x, p.nWhite);
    EXPECT_FALSE(LayerUnchanged());
    dialog.OnCancel();
  }
}

TEST_F(CurveDlgTest, OnAColourChannelAllThreeColourCurvesAreMadeTheCurrentLast) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  Choose(dialog, D::CHANNEL_GREEN);
  Tool(dialog, D::kItemAdaptive);
  std::vector<uint16_t> expected[D::kChannels];
  for (int c = D::CHANNEL_RED; c <= D::CHANNEL_BLUE; ++c) {
    SCOPED_TRACE(c);
    expected[c].resize(CURVE_ENTRIES);
    MakeAdaptiveCurve(CountCurveHistogram(dialog.m_imgOrg, c), expected[c].data());
    EXPECT_TRUE(std::equal(expected[c].begin(), expected[c].end(), Curve(dialog, c)));
    // Each slot holds the two end points.
    EXPECT_EQ(dialog.m_rgChannelPoints[size_t(c * D::kSlotPoints)].nType, 3);
    EXPECT_EQ(dialog.m_rgChannelPoints[size_t(c * D::kSlotPoints + 1)].x, 65535);
  }
  EXPECT_TRUE(IsIdentity(Curve(dialog, D::CHANNEL_MASTER)));
  EXPECT_EQ(dialog.m_curveBox.m_nChannel, D::CHANNEL_GREEN);
  // The widget shows the green table itself until a point moves.
  EXPECT_TRUE(std::equal(Curve(dialog, 2), Curve(dialog, 3), dialog.m_curveBox.m_rgCurve));
  EXPECT_EQ(dialog.m_param.m_nChannel, D::CHANNEL_GREEN);
  EXPECT_FALSE(LayerUnchanged());
  // Moving a point rebuilds the curve from the points and drops the adaptive shape.
  DragWhiteTo(dialog, 65535);
  EXPECT_FALSE(std::equal(expected[2].begin(), expected[2].end(), Curve(dialog, D::CHANNEL_GREEN)));
  EXPECT_TRUE(std::equal(expected[1].begin(), expected[1].end(), Curve(dialog, D::CHANNEL_RED)));
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, ThePickerSamplesTheWorkingCopyAndMarksTheValue) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  dialog.SetViewMode(CFilterDialog::VIEW_SIDE_BY_SIDE);
  DragWhiteTo(dialog, 20000);
  CTarnholtImage8 plainIcon;
  ASSERT_TRUE(plainIcon.DuplicateFrom(&dialog.m_panelTools.GetItem(D::kItemPicker)->imgIcon));
  Tool(dialog, D::kItemPicker);
  EXPECT_TRUE(dialog.m_bPicking);
  EXPECT_TRUE(dialog.m_panelTools.GetItem(D::kItemPicker)->bChecked);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_BEFORE);
  EXPECT_TRUE(dialog.m_viewBefore.m_bClickFeedback);
  EXPECT_EQ(dialog.m_viewBefore.m_cursorDefault, CursorKind::Eyedropper);
  // A click samples the disc of the working copy, not of the darkened layer.
  const Point at(7, 9);
  dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, at.x + at.y * 65536, &dialog.m_viewBefore);
  const CPixel16 expected = GetSample(&dialog.m_imgOrg, at, 5);
  EXPECT_EQ(dialog.m_clrPicked, expected);
  EXPECT_NE(dialog.m_clrPicked, GetSample(m_photo.GetCurImage(), at, 5));
  EXPECT_FALSE(dialog.m_bPicking);
  EXPECT_FALSE(dialog.m_viewBefore.m_bClickFeedback);
  EXPECT_FALSE(dialog.m_viewBefore.m_cursorDefault.has_value());
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_SIDE_BY_SIDE);
  // The swatch on the icon.
  const CTarnholtImage8& icon = dialog.m_panelTools.GetItem(D::kItemPicker)->imgIcon;
  CPixel8 shown;
  CColorSpace::PixelToSRGB8(&expected, &shown, 1);
  EXPECT_EQ(icon.GetPixel(3, 3), CPixel8(shown.r, shown.g, shown.b, 255));
  EXPECT_EQ(icon.GetPixel(12, 12), plainIcon.GetPixel(12, 12));

  // The marker sits at the master channel's (grey) value under the plot, with its leader.
  DrawDialog(dialog);
  Rect plot = dialog.m_curveBox.m_rectInParent;
  DeflateRect(&plot, 12, 7, 8, 13);
  const int hx = plot.x + plot.width * g_sRGBTab[expected.GetGray2()] / 255;
  const int y0 = dialog.m_curveBox.m_rectInParent.GetBottom() + 1;
  const int y1 = dialog.m_panelTools.m_rectInParent.y - 1;
  const int ym = (y0 + y1 + 12) / 2;
  const int xp = dialog.m_curveBox.m_rectInParent.x + 225;
  for (const Point p : {Point(hx, ym - 1), Point((hx + xp) / 2, ym), Point(xp, y1 - 1)})
    EXPECT_GT(dialog.m_BmpBase.GetPixel(uint32_t(p.x), uint32_t(p.y)).GetGray2(), 150) << p.x << "," << p.y;
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, ABlackPickShowsNoMarkerAndKeepsTheIcon) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  DrawDialog(dialog);
  CTarnholtImage8 before;
  ASSERT_TRUE(before.DuplicateFrom(&dialog.m_BmpBase));
  CTarnholtImage8 plainIcon;
  ASSERT_TRUE(plainIcon.DuplicateFrom(&dialog.m_panelTools.GetItem(D::kItemPicker)->imgIcon));
  // Picking is off, yet a reported click still ends it and samples: outside the photo is black.
  dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, 200 + 200 * 65536, &dialog.m_viewBefore);
  EXPECT_EQ(dialog.m_clrPicked, CPixel16(0, 0, 0, 0));
  const CTarnholtImage8& icon = dialog.m_panelTools.GetItem(D::kItemPicker)->imgIcon;
  EXPECT_TRUE(std::equal(icon.m_pBuffer, icon.m_pBuffer + icon.m_nTotalPixel, plainIcon.m_pBuffer));
  DrawDialog(dialog);
  EXPECT_TRUE(std::equal(before.m_pBuffer, before.m_pBuffer + before.m_nTotalPixel, dialog.m_BmpBase.m_pBuffer));
  // A second click on the item ends picking without a sample.
  Tool(dialog, D::kItemPicker);
  Tool(dialog, D::kItemPicker);
  EXPECT_FALSE(dialog.m_bPicking);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_AFTER);
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, ApplyStartsAgainFromFlatCurvesAndKeepsThePick) {
  AnswerBoxes(CDialogSprite::kIdYes);
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  Tool(dialog, D::kItem16Bit);
  Choose(dialog, D::CHANNEL_RED);
  Tool(dialog, D::kItemStraight);
  DragWhiteTo(dialog, 30000);
  dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, 3 + 3 * 65536, &dialog.m_viewBefore);
  const CPixel16 picked = dialog.m_clrPicked;
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_EQ(dialog.m_curveBox.m_nChannel, D::CHANNEL_MASTER);
  EXPECT_TRUE(dialog.m_curveBox.m_bSmooth);
  EXPECT_EQ(dialog.m_curveBox.m_nWorkingMode, 2);
  for (int c = 0; c < D::kChannels; ++c) EXPECT_TRUE(IsIdentity(Curve(dialog, c))) << c;
  EXPECT_EQ(dialog.m_clrPicked, picked);
  // The histogram is the applied picture's: no red above 30000 is left.
  int high = 0;
  for (int bin = 30000 / 16 + 1; bin < 4096; ++bin) high += dialog.m_curveBox.m_nHistogram[1][bin];
  EXPECT_EQ(high, 0);
  dialog.OnCancel();
}

TEST_F(CurveDlgTest, OKRecordsTheChannelByteAndThePreviewedCurves) {
  const struct {
    int channel;
    size_t size;
  } kCases[] = {{D::CHANNEL_MASTER, 265}, {D::CHANNEL_BLUE, 793}, {D::CHANNEL_LUMINANCE, 265}};
  // In 16-bit editing two end points make the exact identity.
  AnswerBoxes(CDialogSprite::kIdYes);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.channel);
    m_history.m_rgSteps.clear();
    CPatternedObject<CCurveDlg> dialog;
    Open(*dialog, L"IDD_DLG_CURVE");
    Tool(*dialog, D::kItem16Bit);
    Choose(*dialog, c.channel);
    Tool(*dialog, D::kItemSmooth);
    dialog->OnOK();
    std::vector<unsigned char> golden{uint8_t(c.channel)};
    for (size_t n = 1; n < c.size; n += 264) {
      const std::vector<unsigned char> samples = IdentitySamples();
      golden.insert(golden.end(), samples.begin(), samples.end());
    }
    ASSERT_EQ(golden.size(), c.size);
    ExpectOneStep(L"hisCurve", 22, golden);
  }
}

TEST_F(CurveDlgTest, TheRecordedCurvesReadBackAsTheyWereRecorded) {
  CCurveDlg dialog;
  Open(dialog, L"IDD_DLG_CURVE");
  Choose(dialog, D::CHANNEL_RED);
  Tool(dialog, D::kItemAdaptive);
  dialog.OnOK();
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const std::vector<unsigned char>& block = m_history.m_rgSteps[0].rgParam;
  ASSERT_EQ(block.size(), 793u);
  CCurve::STORED_STEP step;
  ASSERT_TRUE(CCurve::ParamFromStored(block.data(), block.size(), step));
  EXPECT_EQ(step.param.m_nChannel, D::CHANNEL_RED);
  EXPECT_EQ(CCurve::StoredBytes(step.param), block);
  // Each stored sample is the previewed curve at its position.
  uint16_t sample;
  std::memcpy(&sample, block.data() + 1 + 264 + 2 * 40, 2);
  EXPECT_EQ(sample, Curve(dialog, D::CHANNEL_GREEN)[(40 - 3) * 512]);
}

TEST_F(CurveDlgTest, ASlowPreviewKeepsTheCurvesItStartedWith) {
  CGatedCurveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CURVE", Rect()));
  ASSERT_TRUE(dialog.OnInitDialog());
  ASSERT_TRUE(dialog.m_gated.WaitForStarts(1));
  // While the run waits the user drags the curve: the run is asked to stop and start again.
  {
    CSpriteLock lock(&dialog.m_curveBox);
    dialog.m_curveBox.m_rgPoints.back().y = 30000;
  }
  dialog.m_curveBox.UpdateCurve(true);
  dialog.SendMessage(SPM_CURVE_CHANGED, 0, 0, &dialog.m_curveBox);
  EXPECT_FALSE(IsIdentity(dialog.m_pCurves.get()));
  dialog.m_gated.Open();
  ASSERT_TRUE(dialog.m_gated.WaitForEnds(1));
  m_pThread->WaitWhileBusy();
  // It read the curve as it was when it started; the restart reads the new one.
  std::vector<uint16_t> first = dialog.m_gated.m_read;
  EXPECT_TRUE(IsIdentity(first.data()));
  Drain();
  EXPECT_EQ(dialog.m_gated.m_nEnded.load(), 2);
  EXPECT_TRUE(std::equal(dialog.m_gated.m_read.begin(), dialog.m_gated.m_read.end(), dialog.m_pCurves.get()));
  dialog.OnCancel();
}

}  // namespace
