// The graduated filter on the shipped layout: the demonstration disc's geometry and greys, the
// two modes and the user's colours across them, the picker (a cancelled pick changes nothing),
// Apply's reset, the golden step of OK, and a drag while another thread draws.
#include "GradientDlg.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "support/ToneDialogFixture.h"

namespace {

using D = CGradientDlg;

// The pixel comes back as a copy. Coordinates must lie inside the image: a negative one would wrap
// to a huge unsigned value in the casts.
CPixel8 At(const CTarnholtImage8& image, int x, int y) { return *image.GetBuffer(uint32_t(x), uint32_t(y)); }

// The disc alone; its colours go to 8-bit sRGB through the image core's tables.
class GradientDiscTest : public ::testing::Test {
 protected:
  void SetUp() override { InitImageCore(); }
  // Colour mode at full strength, red to blue, the transition given.
  static GRADIENT_DISC RedToBlue(int start, int width) {
    // The angle and the exposure keep the struct's defaults, so a test that depends on either sets
    // it itself.
    GRADIENT_DISC d;
    d.bBlackWhite = false;
    d.nAmount = 100;
    d.nStart = start;
    d.nWidth = width;
    d.from = CPixel16(65535, 0, 0, 65535);
    d.to = CPixel16(0, 0, 65535, 65535);
    return d;
  }
};

// The start side moves from the top at 0 to the left at 90 and the bottom at 180, which is
// counterclockwise on screen. The radius is half the shorter side less 5, here 100 / 2 - 5 = 45,
// so the samples 4 pixels inside the rim are (60, 9), (19, 50), (60, 91) and (101, 50).
TEST_F(GradientDiscTest, TheStartSideFollowsTheAngle) {
  const int w = 120, h = 100, r = 45;
  // A point just inside the rim: above, left of and below the centre.
  const Point top(w / 2, h / 2 - r + 4), left(w / 2 - r + 4, h / 2), bottom(w / 2, h / 2 + r - 4);
  const struct {
    int angle;
    Point start, end;
  } kCases[] = {{0, top, bottom}, {90, left, Point(w / 2 + r - 4, h / 2)}, {180, bottom, top}};
  for (const auto& c : kCases) {
    GRADIENT_DISC d = RedToBlue(33, 33);
    d.nAngle = c.angle;
    CTarnholtImage8 disc;
    ASSERT_TRUE(DrawGradientDisc(&disc, w, h, d));
    const CPixel8 s = At(disc, c.start.x, c.start.y), e = At(disc, c.end.x, c.end.y);
    // Only the balance of red and blue is compared, with a margin of 50, so the checker under the
    // overlay does not matter.
    EXPECT_GT(s.r, s.b + 50) << c.angle;
    EXPECT_GT(e.b, e.r + 50) << c.angle;
    EXPECT_EQ(s.a, 255);
    // The outline.
    EXPECT_EQ(At(disc, w / 2, h / 2 - r), CPixel8(64, 64, 64, 255)) << c.angle;
  }
}

TEST_F(GradientDiscTest, TheExposureShadesTheCheckerInsideOnly) {
  // The points of each pair are ten pixels apart in one row and land on squares of opposite grey.
  // The outer pair must stay at 220 and 100 for every exposure.
  const int w = 100, h = 100;
  // Outside: the corner squares; inside: two neighbouring squares near the centre.
  const Point outEven(2, 2), outOdd(12, 2), inEven(52, 52), inOdd(42, 52);
  // Each grey is multiplied by a factor: -10 halves it, 10 doubles it and -5 gives three quarters
  // (220 to 165, 100 to 75), so the darkening is linear rather than a power of two. Doubling 220
  // would give 440, which stops at 255.
  const struct {
    int exposure, even, odd;
  } kCases[] = {{-10, 110, 50}, {0, 220, 100}, {10, 255, 200}, {-5, 165, 75}};
  for (const auto& c : kCases) {
    GRADIENT_DISC d;
    d.nExposure = c.exposure;
    d.nAmount = 0;  // no overlay: the checker as it is shaded
    d.nStart = 33;
    d.nWidth = 33;
    CTarnholtImage8 disc;
    ASSERT_TRUE(DrawGradientDisc(&disc, w, h, d));
    EXPECT_EQ(At(disc, outEven.x, outEven.y), CPixel8(220, 220, 220, 255)) << c.exposure;
    EXPECT_EQ(At(disc, outOdd.x, outOdd.y), CPixel8(100, 100, 100, 255)) << c.exposure;
    EXPECT_EQ(At(disc, inEven.x, inEven.y).r, c.even) << c.exposure;
    EXPECT_EQ(At(disc, inOdd.x, inOdd.y).r, c.odd) << c.exposure;
  }
}

TEST_F(GradientDiscTest, HandlesTogetherGiveAHardEdge) {
  // With a width of 0 the two handles share position 50, so there is no span to blend over. In a
  // disc 100 pixels high the change falls between rows 49 and 50.
  const GRADIENT_DISC d = RedToBlue(50, 0);
  CTarnholtImage8 disc;
  ASSERT_TRUE(DrawGradientDisc(&disc, 100, 100, d));
  // One row above the middle the start colour, the middle row on the end colour.
  const CPixel8 above = At(disc, 52, 49), below = At(disc, 52, 50);
  EXPECT_GT(above.r, above.b);
  EXPECT_GT(below.b, below.r);
}

class GradientDlgTest : public ToneDialogFixture {
 protected:
  void TearDown() override {
    // The hook made in Pick refers to that call's locals, so it must not outlive the call into the
    // base's teardown.
    wnd.m_fnModalPass = nullptr;
    ToneDialogFixture::TearDown();
  }
  static void Toggle(CGradientDlg& dialog, unsigned int radio) {
    // The dialog gets the notice directly, without a click on the radio, so this tests the
    // dialog's handler and not the control.
    dialog.SendMessage(SPM_CHECK_TOGGLED, radio, 1, dialog.GetDlgItem(radio));
  }
  // A click on the start (0) or end (1) colour, with the picker answered by the colour or
  // cancelled (null). How many pickers opened.
  int Pick(CGradientDlg& dialog, int index, const CPixel16* colour) {
    int opened = 0;
    // Set before the click is sent, because the picker's modal loop runs inside that call and can
    // only be answered from there.
    wnd.m_fnModalPass = [&] {
      auto* picker = dynamic_cast<CColorPickerDlg*>(wnd.GetPopups().back());
      // Another popup on top is left alone and not counted.
      if (!picker) return;
      ++opened;
      if (colour) {
        // The lock ends with this block, before the button press makes the picker act on the
        // colour.
        CSpriteLock lock(picker);
        picker->m_pxColor = *colour;
      }
      Press(*picker, colour ? CDialogSprite::kIdOK : CDialogSprite::kIdCancel);
    };
    // Index 1 reaches the end colour only while kItemTo directly follows kItemFrom.
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, D::kItemFrom + unsigned(index), 0, &dialog.m_panelColor);
    Drain();
    wnd.m_fnModalPass = nullptr;
    return opened;
  }
  // The strip shows the colours in effect, while m_clrColor keeps the user's own pair. In black
  // and white the two differ, so they are checked separately.
  static void ExpectStrip(const CGradientDlg& dialog, CPixel16 from, CPixel16 to) {
    EXPECT_EQ(dialog.m_blender.m_clrFrom, from);
    EXPECT_EQ(dialog.m_blender.m_clrTo, to);
  }
  static void ExpectUserColours(const CGradientDlg& dialog, CPixel16 from, CPixel16 to) {
    EXPECT_EQ(dialog.m_clrColor[0], from);
    EXPECT_EQ(dialog.m_clrColor[1], to);
  }
  static bool ItemEnabled(const CGradientDlg& dialog, unsigned int id) {
    return dialog.m_panelColor.GetItem(id)->bEnabled;
  }
};

TEST_F(GradientDlgTest, OpensInBlackAndWhiteWithTheTransitionAtAThird) {
  CGradientDlg dialog;
  Open(dialog, L"IDD_DLG_GRADIENT");
  EXPECT_TRUE(dialog.m_bBlackWhite);
  EXPECT_TRUE(dialog.m_radioBlackWhite->IsCheck());
  EXPECT_FALSE(dialog.m_radioColor->IsCheck());
  EXPECT_DOUBLE_EQ(SliderValue(dialog, D::kExposureID), -1.0);
  EXPECT_EQ(SliderValue(dialog, D::kAmountID), 50);
  EXPECT_EQ(SliderValue(dialog, D::kRotateID), 0);
  EXPECT_TRUE(SliderEnabled(dialog, D::kExposureID));
  EXPECT_FALSE(ItemEnabled(dialog, D::kItemFrom));
  EXPECT_FALSE(ItemEnabled(dialog, D::kItemTo));
  ExpectStrip(dialog, D::kBlack, D::kNearWhite);
  ExpectUserColours(dialog, D::kUserFrom, D::kUserTo);
  // The first preview ran.
  EXPECT_FALSE(LayerUnchanged());
  EXPECT_EQ(dialog.m_param.m_nStart, 33);
  EXPECT_EQ(dialog.m_param.m_nEnd, 66);
  EXPECT_EQ(dialog.m_rectDemo, dialog.GetCtrlInfo(D::kDemoFrameID)->rect);
  ASSERT_NE(dialog.m_imgDemo.m_pBuffer, nullptr);
  EXPECT_EQ(int(dialog.m_imgDemo.m_nWidth), dialog.m_rectDemo.width);
  // The disc's dark side is at the top.
  const CTarnholtImage8& disc = dialog.m_imgDemo;
  // The same inset of 5 as in the disc tests. The two samples mirror each other about the centre,
  // 6 pixels inside the rim.
  const int cx = int(disc.m_nWidth) / 2, cy = int(disc.m_nHeight) / 2, r = std::min(cx, cy) - 5;
  EXPECT_LT(At(disc, cx + 3, cy - r + 6).r, At(disc, cx + 3, cy + r - 6).r);
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(GradientDlgTest, ModesKeepTheUsersColours) {
  CGradientDlg dialog;
  Open(dialog, L"IDD_DLG_GRADIENT");
  // Black-and-white while in it keeps everything.
  Toggle(dialog, D::kRadioBlackWhiteID);
  Drain();
  ExpectStrip(dialog, D::kBlack, D::kNearWhite);
  ExpectUserColours(dialog, D::kUserFrom, D::kUserTo);
  Toggle(dialog, D::kRadioColorID);
  Drain();
  EXPECT_FALSE(dialog.m_bBlackWhite);
  EXPECT_FALSE(SliderEnabled(dialog, D::kExposureID));
  EXPECT_TRUE(ItemEnabled(dialog, D::kItemFrom));
  ExpectStrip(dialog, D::kUserFrom, D::kUserTo);
  EXPECT_EQ(dialog.m_param.m_bExposure, 0);
  const CPixel16 green(0, 50000, 0, 65535);
  EXPECT_EQ(Pick(dialog, 0, &green), 1);
  ExpectStrip(dialog, green, D::kUserTo);
  Toggle(dialog, D::kRadioBlackWhiteID);
  Drain();
  // Coming back from colour mode ends in kWhite, not in the kNearWhite the dialog opens with.
  ExpectStrip(dialog, D::kBlack, D::kWhite);
  // A second toggle in the same mode must not store the strip's black and white as the user's
  // colours, or green would be lost.
  Toggle(dialog, D::kRadioBlackWhiteID);
  Drain();
  ExpectUserColours(dialog, green, D::kUserTo);
  ExpectStrip(dialog, D::kBlack, D::kWhite);
  Toggle(dialog, D::kRadioColorID);
  Drain();
  ExpectStrip(dialog, green, D::kUserTo);
  dialog.OnCancel();
}

TEST_F(GradientDlgTest, InBlackAndWhiteTheColourItemsDoNothing) {
  CGradientDlg dialog;
  Open(dialog, L"IDD_DLG_GRADIENT");
  const CPixel16 green(0, 50000, 0, 65535);
  // The message skips the disabled state of the item, so the handler itself has to refuse to open
  // a picker.
  EXPECT_EQ(Pick(dialog, 0, &green), 0);
  EXPECT_EQ(Pick(dialog, 1, &green), 0);
  ExpectStrip(dialog, D::kBlack, D::kNearWhite);
  ExpectUserColours(dialog, D::kUserFrom, D::kUserTo);
  dialog.OnCancel();
}

TEST_F(GradientDlgTest, OKRecordsTheStripsColoursOpaqueAndACancelledPickChangesNothing) {
  CPatternedObject<CGradientDlg> dialog;
  Open(*dialog, L"IDD_DLG_GRADIENT");
  Toggle(*dialog, D::kRadioColorID);
  Drain();
  const CPixel16 green(0, 50000, 0, 65535);
  EXPECT_EQ(Pick(*dialog, 0, &green), 1);
  EXPECT_EQ(Pick(*dialog, 1, nullptr), 1);
  EXPECT_EQ(Pick(*dialog, 0, nullptr), 1);
  ExpectStrip(*dialog, green, D::kUserTo);
  ExpectUserColours(*dialog, green, D::kUserTo);
  EXPECT_EQ(*dialog->m_imgColor[0].m_pBuffer, ToSRGB8(green));
  Slide(*dialog, D::kRotateID, 90);
  Slide(*dialog, D::kAmountID, 70);
  dialog->OnOK();
  // The record has 48 bytes: the exposure as a double at 8, the two colours of 8 bytes each at 16
  // and 24, then amount, angle, start and end as set by the offsets here.
  std::vector<unsigned char> golden = Golden(48, {{32, 70}, {36, 90}, {40, 33}, {44, 66}});
  // Colour mode switches the exposure off, yet the slider's opening value is still recorded.
  const double exposure = -1.0;
  std::memcpy(golden.data() + 8, &exposure, sizeof(exposure));
  PutColour(golden, 16, green);
  PutColour(golden, 24, D::kUserTo);
  ExpectOneStep(L"hisGradient", 31, golden);
}

TEST_F(GradientDlgTest, ApplyResetsTheControlsAndTheLastPreviewWins) {
  CGradientDlg dialog;
  Open(dialog, L"IDD_DLG_GRADIENT");
  Toggle(dialog, D::kRadioColorID);
  Drain();
  Slide(dialog, D::kRotateID, 180);
  Slide(dialog, D::kAmountID, 90);
  // A transition from 10 to 90, so 33 and 66 below can only come from the reset.
  dialog.m_blender.m_nRed = 10;
  dialog.m_blender.m_nGreen = 80;
  dialog.m_blender.m_nBlue = 10;
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_TRUE(dialog.m_bBlackWhite);
  EXPECT_TRUE(dialog.m_radioBlackWhite->IsCheck());
  ExpectStrip(dialog, D::kBlack, D::kNearWhite);
  ExpectUserColours(dialog, D::kUserFrom, D::kUserTo);
  EXPECT_EQ(SliderValue(dialog, D::kAmountID), 50);
  EXPECT_EQ(SliderValue(dialog, D::kRotateID), 0);
  // Apply resets the exposure to 0, not to the -1.0 of a newly opened dialog.
  EXPECT_EQ(SliderValue(dialog, D::kExposureID), 0);
  // Three previews were asked for; the one that stands saw every control reset.
  EXPECT_EQ(dialog.m_param.m_bExposure, 1);
  EXPECT_EQ(dialog.m_param.m_dExposure, 0.0);
  EXPECT_EQ(dialog.m_param.m_nStrength, 50);
  EXPECT_EQ(dialog.m_param.m_nAngle, 0);
  EXPECT_EQ(dialog.m_param.m_nStart, 33);
  EXPECT_EQ(dialog.m_param.m_nEnd, 66);
  dialog.OnOK();
  ExpectOneStep(L"hisGradient", 31, {}, false);
}

TEST_F(GradientDlgTest, ADragWhileAnotherThreadDrawsRunsClean) {
  CGradientDlg dialog;
  Open(dialog, L"IDD_DLG_GRADIENT");
  // Checked before the thread starts: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process.
  ASSERT_TRUE(dialog.RecreateCavas());
  std::atomic<bool> stop = false;
  // The render thread's part: both drawings under their sprites' locks.
  std::thread render([&] {
    while (!stop) {
      {
        // Released before the dialog's lock is taken, so this thread never holds both and cannot
        // deadlock with a drag that takes them in the other order.
        CSpriteLock lock(&dialog.m_blender);
        dialog.m_blender.SetRedrawFlag();
        dialog.m_blender.RenderBaseLayer(0);
      }
      CSpriteLock lock(&dialog);
      dialog.SetRedrawFlag();
      dialog.RenderBaseLayer(0);
    }
  });
  CColorBlender& b = dialog.m_blender;
  MouseEvent event;
  for (int i = 0; i < 20; ++i) {
    int at;
    {
      // Held only for the read, so the mouse calls below start without it.
      CSpriteLock lock(&b);
      at = b.m_nPos1;
    }
    b.OnMouseMove(Point(at, 5), event);
    b.OnLButtonDown(Point(at, 5), event);
    // Odd passes drag 15 to the right and even ones 15 to the left.
    b.OnMouseMove(Point(at + (i % 2 ? 15 : -15), 5), event);
    b.OnLButtonUp(Point(at, 5), event);
    Drain();
  }
  // Must come before the join, which would otherwise wait forever.
  stop = true;
  render.join();
  // m_nGreen is the width between the handles, 66 - 33 = 33 on opening. Wherever the drags left
  // them, the last preview must have used the strip's final state.
  EXPECT_EQ(dialog.m_param.m_nEnd - dialog.m_param.m_nStart, dialog.m_blender.m_nGreen);
  dialog.OnCancel();
}

}  // namespace
