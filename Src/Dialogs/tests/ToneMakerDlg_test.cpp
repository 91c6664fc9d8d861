// The toning dialog on the shipped layout: the mix strip's arithmetic and drag rules, the tone
// ramp it draws, reference colours through the picker (a cancelled pick changes nothing) and
// the golden step of OK.
#include "ToneMakerDlg.h"

#include <cstring>
#include <functional>

#include "ColorPickerDlg.h"
#include "support/ToneDialogFixture.h"

namespace {

using ToneDlg = CToneMakerDlg;

class ToneMakerDlgTest : public ToneDialogFixture {
 protected:
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    ToneDialogFixture::TearDown();
  }
  // The strip drawn as the render thread draws it, which puts its boundaries in place.
  static void Draw(CRGBBlender& blender) {
    blender.SetRedrawFlag();
    ASSERT_TRUE(blender.RenderBaseLayer(0));
  }
  // The mouse as the user moves it over the strip, in strip pixels.
  static void Move(CRGBBlender& blender, int x) {
    MouseEvent event;
    blender.OnMouseMove(Point(x, 5), event);
  }
  static void Drag(CRGBBlender& blender, int from, int to) {
    MouseEvent event;
    Move(blender, from);
    blender.OnLButtonDown(Point(from, 5), event);
    Move(blender, to);
  }
  static void Release(CRGBBlender& blender, int x) {
    MouseEvent event;
    blender.OnLButtonUp(Point(x, 5), event);
  }
  // Every picker the dialog opens is answered: with the colour, or cancelled when null.
  void AnswerPicker(std::function<void(CColorPickerDlg&)> answer) {
    wnd.m_fnModalPass = [this, answer] {
      if (auto* picker = dynamic_cast<CColorPickerDlg*>(wnd.GetPopups().back())) answer(*picker);
    };
  }
  void Pick(CToneMakerDlg& dialog, int index, const CPixel16* colour) {
    AnswerPicker([colour](CColorPickerDlg& p) {
      if (colour) {
        CSpriteLock lock(&p);
        p.m_pxColor = *colour;
      }
      Press(p, colour ? CDialogSprite::kIdOK : CDialogSprite::kIdCancel);
    });
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, ToneDlg::kItemShadow + unsigned(index), 0, &dialog.m_panelRef);
    Drain();
    wnd.m_fnModalPass = nullptr;
  }
  // The dialog's frame drawn as the render thread draws it.
  static void Render(CToneMakerDlg& dialog) {
    ASSERT_TRUE(dialog.RecreateCavas());
    dialog.SetRedrawFlag();
    dialog.RenderBaseLayer(0);
  }
  static CPixel8 RampPixel(CToneMakerDlg& dialog, int x) {
    return *dialog.m_BmpBase.GetBuffer(uint32_t(dialog.m_rectRamp.x + x), uint32_t(dialog.m_rectRamp.y + 2));
  }
};

TEST(RGBBlenderTest, UniformRGBBringsTheWidthsBackToAHundred) {
  const struct {
    int32_t in[3], out[3];
  } kCases[] = {
      {{33, 33, 33}, {33, 33, 34}}, {{31, 60, 9}, {31, 60, 9}},   {{50, 50, 100}, {25, 25, 50}},
      {{10, 10, 10}, {33, 33, 34}}, {{0, 0, 0}, {31, 60, 9}},     {{200, 0, 0}, {100, 0, 0}},
  };
  for (const auto& c : kCases) {
    CRGBBlender blender;
    blender.m_nRed = c.in[0];
    blender.m_nGreen = c.in[1];
    blender.m_nBlue = c.in[2];
    blender.UniformRGB();
    EXPECT_EQ(blender.m_nRed, c.out[0]) << c.in[0] << "/" << c.in[1] << "/" << c.in[2];
    EXPECT_EQ(blender.m_nGreen, c.out[1]) << c.in[0] << "/" << c.in[1] << "/" << c.in[2];
    EXPECT_EQ(blender.m_nBlue, c.out[2]) << c.in[0] << "/" << c.in[1] << "/" << c.in[2];
  }
}

TEST_F(ToneMakerDlgTest, OpensWithTheDefaultMixGreysAndSliders) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  EXPECT_EQ(SliderValue(dialog, ToneDlg::kOpacityID), 100);
  EXPECT_EQ(SliderValue(dialog, ToneDlg::kAmountID), 20);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.m_clrRef[i], ToneDlg::kDefaultRefs[i]) << i;
  // The first preview ran at once: the layer is monochrome.
  EXPECT_FALSE(LayerUnchanged());
  EXPECT_EQ(dialog.m_param.m_nR, 31);
  EXPECT_EQ(dialog.m_param.m_nG, 60);
  EXPECT_EQ(dialog.m_param.m_nB, 9);
  // The ramp: the reference frame less the items' 50 rows and a one-pixel rim.
  const Rect frame = dialog.GetCtrlInfo(ToneDlg::kRefFrameID)->rect;
  EXPECT_EQ(dialog.m_rectRamp, Rect(frame.x + 1, frame.y + 1, frame.width - 2, frame.height - 52));
  EXPECT_EQ(dialog.m_blender.m_rectInParent, dialog.GetCtrlInfo(ToneDlg::kBlenderFrameID)->rect);
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(ToneMakerDlgTest, HandlesStopAtEachOther) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  CRGBBlender& b = dialog.m_blender;
  const int w = b.m_rectInParent.width;
  Draw(b);
  ASSERT_EQ(b.m_nPos1, 31 * w / 100);
  ASSERT_EQ(b.m_nPos2, 91 * w / 100);
  // The first handle dragged past the second stops on it.
  Drag(b, b.m_nPos1 + 3, w);
  EXPECT_EQ(b.m_nPos1, b.m_nPos2);
  EXPECT_EQ(b.m_nBlue, 9);
  EXPECT_EQ(b.m_nRed + b.m_nGreen + b.m_nBlue, 100);
  Release(b, w);
  Draw(b);
  // The second dragged before the first stops on it.
  b.m_nRed = 40;
  b.m_nGreen = 30;
  b.m_nBlue = 30;
  Draw(b);
  Drag(b, b.m_nPos2 - 3, 0);
  EXPECT_EQ(b.m_nPos2, b.m_nPos1);
  EXPECT_EQ(b.m_nRed, 40);
  EXPECT_EQ(b.m_nRed + b.m_nGreen + b.m_nBlue, 100);
  Release(b, 0);
  Draw(b);
  EXPECT_EQ(b.m_nRed + b.m_nGreen + b.m_nBlue, 100);
  dialog.OnCancel();
}

TEST_F(ToneMakerDlgTest, HandlesTogetherGrabTheFirstWhichOnlyMovesLeft) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  CRGBBlender& b = dialog.m_blender;
  b.m_nRed = 50;
  b.m_nGreen = 0;
  b.m_nBlue = 50;
  Draw(b);
  const int at = b.m_nPos1;
  ASSERT_EQ(b.m_nPos2, at);
  Move(b, at);
  EXPECT_EQ(b.m_nHot, 1);
  Drag(b, at, at + 40);
  EXPECT_EQ(b.m_nPos1, at);
  EXPECT_EQ(b.m_nPos2, at);
  Move(b, at - 40);
  EXPECT_EQ(b.m_nPos1, at - 40);
  EXPECT_EQ(b.m_nBlue, 50);
  EXPECT_GT(b.m_nGreen, 0);
  Release(b, at - 40);
  // Apart by 8 pixels or more, the second handle is reachable again.
  Draw(b);
  Move(b, b.m_nPos2 + 2);
  EXPECT_EQ(b.m_nHot, 2);
  Move(b, 0);
  EXPECT_EQ(b.m_nHot, CRGBBlender::kNoHandle);
  dialog.OnCancel();
}

TEST_F(ToneMakerDlgTest, ReleasePreviewsAndALostCaptureDoesNot) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  CRGBBlender& b = dialog.m_blender;
  Draw(b);
  Drag(b, b.m_nPos1, b.m_nPos1 - 30);
  const int32_t red = b.m_nRed;
  ASSERT_LT(red, 31);
  b.OnLossMouseCapture();
  Drain();
  EXPECT_FALSE(b.m_bDragging);
  EXPECT_EQ(dialog.m_param.m_nR, 31);
  // A new press and release: the dialog hears the end of the drag and previews the mix.
  Draw(b);
  Drag(b, b.m_nPos1, b.m_nPos1 - 10);
  Release(b, b.m_nPos1);
  Drain();
  EXPECT_FALSE(b.m_bDragging);
  EXPECT_LT(dialog.m_param.m_nR, red);
  EXPECT_EQ(dialog.m_param.m_nR, b.m_nRed);
  EXPECT_EQ(dialog.m_param.m_nG, b.m_nGreen);
  // A press away from both handles grabs nothing.
  Draw(b);
  Move(b, 0);
  MouseEvent event;
  b.OnLButtonDown(Point(0, 5), event);
  EXPECT_FALSE(b.m_bDragging);
  dialog.OnCancel();
}

TEST_F(ToneMakerDlgTest, NeutralGreysDrawAPlainGreyRampFromBlackToWhite) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  Render(dialog);
  const int width = dialog.m_rectRamp.width;
  int last = -1;
  for (int x = 0; x < width; ++x) {
    const CPixel8 p = RampPixel(dialog, x);
    ASSERT_EQ(p.r, p.g) << x;
    ASSERT_EQ(p.g, p.b) << x;
    ASSERT_EQ(p.a, 255) << x;
    ASSERT_GE(int(p.r), last) << x;
    last = p.r;
  }
  EXPECT_LE(RampPixel(dialog, 0).r, 1);
  EXPECT_GE(RampPixel(dialog, width - 1).r, 250);
  dialog.OnCancel();
}

TEST_F(ToneMakerDlgTest, ABlackReferenceDrawsARampAndPreviews) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  const CPixel16 black(0, 0, 0, 65535), warm(60000, 40000, 20000, 65535);
  Pick(dialog, 0, &black);
  Pick(dialog, 2, &warm);
  EXPECT_EQ(dialog.m_clrRef[0], black);
  EXPECT_EQ(dialog.m_param.m_clrShadow, black);
  Render(dialog);
  // The black shadow tints nothing; the warm highlights redden the light end.
  const CPixel8 dark = RampPixel(dialog, 0), light = RampPixel(dialog, dialog.m_rectRamp.width - 1);
  EXPECT_EQ(dark.r, dark.b);
  EXPECT_GT(light.r, light.b);
  EXPECT_TRUE(m_rgBoxes.empty());
  dialog.OnOK();
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
}

TEST_F(ToneMakerDlgTest, OKRecordsThePickedColoursOpaqueAndACancelledPickChangesNothing) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  const CPixel16 red(65535, 0, 0, 65535);
  Pick(dialog, 1, &red);
  Pick(dialog, 2, nullptr);
  Pick(dialog, 1, nullptr);
  EXPECT_EQ(dialog.m_clrRef[1], red);
  EXPECT_EQ(dialog.m_clrRef[2], ToneDlg::kDefaultRefs[2]);
  // The swatch shows the colour.
  EXPECT_EQ(*dialog.m_imgRef[1].m_pBuffer, ToSRGB8(red));
  Slide(dialog, ToneDlg::kOpacityID, 80);
  Slide(dialog, ToneDlg::kAmountID, 45);
  dialog.OnOK();
  std::vector<unsigned char> golden = Golden(48, {{4, 31}, {8, 60}, {12, 9}, {16, 80}, {20, 45}});
  PutColour(golden, 24, ToneDlg::kDefaultRefs[0]);
  PutColour(golden, 32, red);
  PutColour(golden, 40, ToneDlg::kDefaultRefs[2]);
  ExpectOneStep(L"hisToneMaker", 21, golden);
}

TEST_F(ToneMakerDlgTest, TheHelpButtonShowsTheTipAndChangesNothing) {
  CToneMakerDlg dialog;
  Open(dialog, L"IDD_DLG_TONEMAKER");
  const CToneMaker::_PARAM_ before = dialog.m_param;
  Press(dialog, ToneDlg::kHelpID);
  Drain();
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"refColorTip"));
  EXPECT_EQ(std::memcmp(&dialog.m_param, &before, sizeof(before)), 0);
  dialog.OnCancel();
}

}  // namespace
