// The tone and colour dialogs run from the edit page's commands through the real factory:
// each opens modally on the page's document, takes a change the way a user makes it, and OK
// leaves one step in the page's own history with its label, step kind and record bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "AddNoiseDialog.h"
#include "AdvBlurDlg.h"
#include "AlgorithmThread.h"
#include "AntiShakeBlurDlg.h"
#include "BrightnessContrastDlg.h"
#include "ColorAdjDlg.h"
#include "ColorMixerDlg.h"
#include "CommandIDs.h"
#include "CurveDlg.h"
#include "DefogDlg.h"
#include "DescreenDlg.h"
#include "DiffuseDlg.h"
#include "EnhanceDynamicDlg.h"
#include "FakeMainWindow.h"
#include "FilmFilter.h"
#include "FreeRotateDlg.h"
#include "GradientDlg.h"
#include "HSBCurveDlg.h"
#include "NRDlg.h"
#include "PurpleFringeDlg.h"
#include "SketchDlg.h"
#include "SkinCleanDlg.h"
#include "TestAlgorithmThread.h"
#include "ThresholdDlg.h"
#include "ToneMakerDlg.h"
#include "support/ToolHarness.h"

namespace {

// Fixture the dialog tests share. SetUp gives the page one flat grey layer, points the main window
// services at the page's document and history, and starts the algorithm thread. A test then drives
// its dialog through RunCommand and compares the new history step with an exact byte image through
// ExpectLastStep. RunCommand needs the services and the thread in place before it posts the
// command.
class EditDialogsTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    AddGreyLayers(page->m_Doc, 1);
    // These are plain pointers into the harness's page and frame, so TearDown has to withdraw the
    // services before the harness goes.
    m_services.m_pDoc = &page->m_Doc;
    m_services.m_pHistory = &page->m_History;
    m_services.m_pTabFrame = &frame;
    SetMainWindowServices(&m_services);
    m_pThread = StartTestAlgorithmThread(wnd);
    ASSERT_NE(m_pThread, nullptr);
  }
  void TearDown() override {
    // The thread stops first, while the page and the services are still there; the harness is torn
    // down last.
    StopTestAlgorithmThread(m_pThread);
    SetMainWindowServices(nullptr);
    wnd.m_fnModalPass = nullptr;
    ToolHarness::TearDown();
  }
  // The command as a menu sends it; while its dialog runs, each pass of the modal loop does
  // the next of the user's actions on it (then its messages are delivered), and the last
  // presses OK.
  template <class DLG>
  void RunCommand(unsigned int command, std::vector<std::function<void(DLG&)>> actions) {
    // Counts the actions already done. With one action the first pass performs it and the second
    // presses OK; with an empty list the first pass presses OK.
    size_t next = 0;
    bool bSeen = false;
    // The hook captures this call's locals by reference, so it must be cleared before the function
    // returns.
    wnd.m_fnModalPass = [&] {
      // Only the last popup is looked at, and the cast yields null when it is of another type, so
      // such a pass does nothing and uses up no action.
      auto* dialog = wnd.GetPopups().empty() ? nullptr : dynamic_cast<DLG*>(wnd.GetPopups().back());
      if (!dialog) return;
      bSeen = true;
      // An action, or OK, starts only once the algorithm thread is idle, so it never races a
      // preview begun in an earlier pass.
      m_pThread->WaitWhileBusy();
      if (next < actions.size()) {
        actions[next++](*dialog);
      } else {
        dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
      }
    };
    page->PostMessage(SPM_MENU_COMMAND, command, 0, nullptr);
    Deliver();
    wnd.m_fnModalPass = nullptr;
    // Without this check a command that opened no dialog, or one of another type, would skip the
    // actions unnoticed.
    EXPECT_TRUE(bSeen);
  }
  // Builds an action that moves one slider. It takes the base dialog type, so one helper fits the
  // dialogs derived from it. An id that is not a slider is passed over silently, and the mistake
  // shows only later in the record's bytes.
  static std::function<void(CFilterDialog&)> Slide(unsigned int id, double value) {
    return [id, value](CFilterDialog& dialog) {
      if (auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id))) slider->SetValue(value, true);
    };
  }
  // Builds an expected record: nSize zero bytes, the size itself in the first two, then a 32-bit
  // integer at each byte offset given. Golden(12, {{4, 20}}) holds 12 at offset 0, 20 at offset 4
  // and zeros elsewhere. Offsets are not checked, so each must leave four bytes before the end.
  static std::vector<unsigned char> Golden(uint16_t nSize, std::initializer_list<std::pair<int, int32_t>> values) {
    std::vector<unsigned char> bytes(nSize, 0);
    std::memcpy(bytes.data(), &nSize, 2);
    for (const auto& [offset, value] : values) std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  }
  void ExpectLastStep(const wchar_t* label, uint16_t kind, const std::vector<unsigned char>& record) {
    // The page's opening step plus the one the dialog added. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(page->m_History.m_rgSteps.size(), 2u);
    const HIS_HEAD& step = page->m_History.m_rgSteps.back();
    EXPECT_EQ(step.Label(), Str(label));
    EXPECT_TRUE(step.bAutomation);
    EXPECT_EQ(step.nKind, kind);
    // The length has to match before the next line reads that many bytes from the step.
    ASSERT_EQ(step.nParamLength, int32_t(record.size()));
    EXPECT_EQ(std::vector<unsigned char>(step.GetParam(), step.GetParam() + record.size()), record);
  }
  // True while every pixel still has exactly the fixture's flat grey, so a test can tell whether
  // the dialog changed the layer.
  bool LayerGrey() const {
    const CTarnholtImage16* image = page->m_Doc.GetCurImage();
    for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) {
      if (image->m_pBuffer[i] != CPixel16(30000, 30000, 30000, 65535)) return false;
    }
    return true;
  }

  CFakeMainWindow m_services;
  CAlgorithmThread* m_pThread = nullptr;
};

TEST_F(EditDialogsTest, BrightnessAndContrast) {
  RunCommand<CBrightnessContrastDlg>(cmd::kBrightnessContrast,
                                     {Slide(CBrightnessContrastDlg::kBrightnessID, 20)});
  EXPECT_FALSE(LayerGrey());
  // Only the moved slider is set in the record; the last four bytes stay zero.
  ExpectLastStep(L"hisBricon", 18, Golden(12, {{4, 20}}));
}

TEST_F(EditDialogsTest, ChannelMixer) {
  RunCommand<CColorMixerDlg>(cmd::kColorMixer, {Slide(CColorMixerDlg::kConstID, 10)});
  // Only the 10 at offset 20 comes from the test. Read as three rows of four integers from offset
  // 8, the 100s lie on the diagonal, so each row starts at identity, and the 10 is the first row's
  // fourth value. The 30, 60 and 10 at the end add up to 100.
  ExpectLastStep(L"hisColorMix", 19, Golden(72, {{8, 100}, {20, 10}, {28, 100}, {48, 100}, {56, 30}, {60, 60}, {64, 10}}));
}

TEST_F(EditDialogsTest, ColourAdjustment) {
  RunCommand<CColorAdjDlg>(cmd::kColorAdjust, {Slide(CColorAdjDlg::kLumID, -30)});
  EXPECT_FALSE(LayerGrey());
  // The slider gives the -30; the four values from offset 36 are the dialog's own, which the test
  // leaves alone.
  ExpectLastStep(L"hisAdjColor", 20, Golden(56, {{28, -30}, {36, 35000}, {40, 39000}, {44, 43000}, {48, 46000}}));
}

TEST_F(EditDialogsTest, Threshold) {
  RunCommand<CThresholdDlg>(cmd::kThreshold, {Slide(CThresholdDlg::kThresholdID, 60)});
  EXPECT_FALSE(LayerGrey());
  ExpectLastStep(L"hisThreshold", 24, Golden(20, {{8, 60}, {16, 5}}));
}

TEST_F(EditDialogsTest, DynamicRange) {
  // Takes three passes: the first moves the timers on by the first preview's delay, the second
  // moves the slider, the third presses OK.
  RunCommand<CEnhanceDynamicDlg>(cmd::kEnhanceDynamic,
                                 {[this](CEnhanceDynamicDlg&) { wnd.AdvanceTimers(CEnhanceDynamicDlg::kFirstPreviewDelay); },
                                  Slide(CEnhanceDynamicDlg::kEnhanceID, 80)});
  ExpectLastStep(L"hisEnhanceDynamic", 35, Golden(40, {{16, 2}, {20, 50}, {24, 50}, {28, 10}, {32, 80}}));
}

TEST_F(EditDialogsTest, FilmLook) {
  RunCommand<CFilmFilter>(cmd::kFilm, {Slide(CFilmFilter::kExposureID, 0.5)});
  EXPECT_FALSE(LayerGrey());
  // The record keeps exposure as an integer in tenths: 0.5 on the slider becomes 5.
  ExpectLastStep(L"hisFilmAdjust", 1, Golden(28, {{4, 5}}));
}

TEST_F(EditDialogsTest, Toning) {
  RunCommand<CToneMakerDlg>(cmd::kToneMaker, {Slide(CToneMakerDlg::kAmountID, 40)});
  // Built from the filter's own parameter struct and compared as raw bytes, so members not
  // assigned here count as well. Only m_nTone follows the slider; the rest is what the dialog
  // holds untouched.
  CToneMaker::_PARAM_ expected;
  expected.m_nR = 31;
  expected.m_nG = 60;
  expected.m_nB = 9;
  expected.m_nMono = 100;
  expected.m_nTone = 40;
  expected.m_clrShadow = CToneMakerDlg::kDefaultRefs[0];
  expected.m_clrMid = CToneMakerDlg::kDefaultRefs[1];
  expected.m_clrHigh = CToneMakerDlg::kDefaultRefs[2];
  const auto* bytes = reinterpret_cast<const unsigned char*>(&expected);
  ExpectLastStep(L"hisToneMaker", 21, std::vector<unsigned char>(bytes, bytes + sizeof(expected)));
}

TEST_F(EditDialogsTest, GraduatedFilter) {
  RunCommand<CGradientDlg>(cmd::kGradient, {Slide(CGradientDlg::kRotateID, 45)});
  EXPECT_FALSE(LayerGrey());
  CGradientFilter::_PARAM_ expected;
  expected.m_bExposure = 1;
  expected.m_dExposure = -1.0;
  expected.m_pixFrom = CGradientDlg::kBlack;
  expected.m_pixTo = CGradientDlg::kNearWhite;
  expected.m_nStrength = 50;
  // The one value the test sets; the other members are the dialog's starting state.
  expected.m_nAngle = 45;
  expected.m_nStart = 33;
  expected.m_nEnd = 66;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&expected);
  ExpectLastStep(L"hisGradient", 31, std::vector<unsigned char>(bytes, bytes + sizeof(expected)));
}

TEST_F(EditDialogsTest, Curves) {
  RunCommand<CCurveDlg>(cmd::kCurve, {[](CCurveDlg& dialog) {
                          // Sent with the tools panel as the sender, the way a click on the
                          // panel's item arrives.
                          dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, CCurveDlg::kItemAuto, 0, &dialog.m_panelTools);
                        }});
  EXPECT_FALSE(LayerGrey());
  // One grey: the black and white points stop at their limits, in sRGB levels.
  std::vector<uint16_t> curve(CURVE_ENTRIES);
  CCurveFactory::MakeCurve(curve.data(), 262, 4000, 40000);
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  CompressCurve(curve.data(), samples);
  // Unlike the Golden records this one has no size in front: byte 0 stays zero and the samples
  // start at the odd offset 1, hence the memcpy.
  std::vector<unsigned char> golden(265, 0);
  std::memcpy(golden.data() + 1, samples, sizeof(samples));
  ExpectLastStep(L"hisCurve", 22, golden);
}

// The algorithm thread beside the dialog, which the thread checker runs.
class EditDialogsThreads : public EditDialogsTest {};

// Two previews run back to back before either end is delivered: the first end is of a result
// the second run has overwritten, so the half-opacity blend is left to the second end and made
// once, as a lone preview makes it.
TEST_F(EditDialogsThreads, TheEndOfASupersededPreviewLeavesTheBlendToTheNewerRun) {
  CPixel16 twoRuns, oneRun;
  // Waits inside the action, so the run has finished while its end message is still queued;
  // messages are delivered only after the pass returns.
  const auto autoCurve = [this](CCurveDlg& dialog) {
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, CCurveDlg::kItemAuto, 0, &dialog.m_panelTools);
    m_pThread->WaitWhileBusy();
  };
  RunCommand<CCurveDlg>(cmd::kCurve, {[&](CCurveDlg& dialog) {
                                        // Half opacity makes a repeated blend visible: of a change
                                        // of 8000, one blend leaves 4000 and a second on top of it
                                        // would leave 2000.
                                        dialog.m_nOpacity = 50;
                                        autoCurve(dialog);
                                        autoCurve(dialog);
                                      },
                                      [&](CCurveDlg& dialog) {
                                        // By this pass both ends have been delivered. The pixel is
                                        // read before the lone preview below overwrites the
                                        // result.
                                        twoRuns = dialog.m_pDst->m_pBuffer[0];
                                        autoCurve(dialog);
                                      },
                                      [&](CCurveDlg& dialog) { oneRun = dialog.m_pDst->m_pBuffer[0]; }});
  // Keeps the comparison below from passing merely because no preview changed anything.
  EXPECT_NE(oneRun, CPixel16(30000, 30000, 30000, 65535));
  EXPECT_EQ(twoRuns, oneRun);
}

TEST_F(EditDialogsTest, HueSaturationLightnessCurves) {
  RunCommand<CHSBCurveDlg>(cmd::kHSBCurve, {});
  EXPECT_TRUE(LayerGrey());
  // 396 words of 0x8000 and no size in front: curves left alone are recorded as neutral
  // throughout.
  std::vector<unsigned char> golden(792);
  const uint16_t neutral = 0x8000;
  for (size_t i = 0; i < golden.size(); i += 2) std::memcpy(golden.data() + i, &neutral, 2);
  ExpectLastStep(L"hisHSBCurve", 23, golden);
}

// The whole-canvas dialogs record a whole-document step the history can replay.
std::function<void(CFreeRotateDlg&)> Turn(double value) {
  // Sets the angle control directly through the dialog's member, not by id as Slide does.
  return [value](CFreeRotateDlg& dialog) { dialog.m_angle->SetValue(value, true); };
}

TEST_F(EditDialogsTest, FreeRotation) {
  // A copy, because the command changes the document's canvas size in place.
  const Size before = page->m_Doc.m_sizeCavas;
  RunCommand<CFreeRotateDlg>(cmd::kFreeRotate, {Turn(10)});
  CRotate::_PARAM_ rotation;
  // The record holds the converted angle, not the 10 degrees on the control, so the expected value
  // goes through the same conversion.
  rotation.m_dAngle = RotationAngle(10);
  rotation.m_bCrop = 1;
  const auto* r = reinterpret_cast<const unsigned char*>(&rotation);
  ExpectLastStep(L"hisRotate", 8, std::vector<unsigned char>(r, r + sizeof(rotation)));
  EXPECT_EQ(page->m_History.m_rgSteps.back().nType, HIS_HEAD::kDocument);
  EXPECT_NE(page->m_Doc.m_sizeCavas, before);
  const CTarnholtImage16* image = page->m_Doc.GetCurImage();
  // Canvas and layer must be resized together.
  EXPECT_EQ(page->m_Doc.m_sizeCavas, Size(int(image->m_nWidth), int(image->m_nHeight)));
}

TEST_F(EditDialogsTest, LensDistortion) {
  // The lens dialog is driven through the same angle control. The lambda adapts Turn's action to
  // this dialog's type; -100 on the control is recorded as a distortion of 1.0.
  RunCommand<CBarrelDistortDlg>(cmd::kLensDistortion, {[](CBarrelDistortDlg& dialog) { Turn(-100)(dialog); }});
  CBarrelDistort::_PARAM_ lens;
  lens.m_dDistort = 1.0;
  lens.m_bCrop = 1;
  const auto* l = reinterpret_cast<const unsigned char*>(&lens);
  ExpectLastStep(L"hisBarrel", 10, std::vector<unsigned char>(l, l + sizeof(lens)));
  EXPECT_EQ(page->m_History.m_rgSteps.back().nType, HIS_HEAD::kDocument);
}

}  // namespace

TEST_F(EditDialogsTest, Blur) {
  RunCommand<CAdvBlurDlg>(cmd::kAdvBlur, {Slide(CAdvBlurDlg::kRadiusID, 2.5)});
  // The whole record is one 8-byte double with no size in front, so Golden does not fit.
  std::vector<unsigned char> golden(8);
  const double radius = 2.5;
  std::memcpy(golden.data(), &radius, sizeof(radius));
  ExpectLastStep(L"hisAdvBlur", 27, golden);
}

TEST_F(EditDialogsTest, DiffuseGlow) {
  RunCommand<CDiffuseDlg>(cmd::kDiffuse, {Slide(CDiffuseDlg::kAmountID, 60)});
  std::vector<unsigned char> golden = Golden(32, {{16, 60}});
  // 3 % of the grey layer's shorter side, 30 pixels.
  const double radius = 30 * 3.0 / 300.0;
  // 90 / 300 gives 0.3. The record is compared byte by byte, so the double has to agree to the
  // last bit.
  std::memcpy(golden.data() + 8, &radius, sizeof(radius));
  ExpectLastStep(L"hisDiffuse", 28, golden);
}

TEST_F(EditDialogsTest, NoiseReduction) {
  // A flat grey has no noise: the estimate starts at 20.
  RunCommand<CNRDlg>(cmd::kNoiseReduction, {Slide(CNRDlg::kAmountID, 45)});
  std::vector<unsigned char> golden = Golden(12, {{4, 45}});
  // A single byte is set here; the three after it stay zero.
  golden[8] = 1;
  ExpectLastStep(L"hisNR", 29, golden);
}

TEST_F(EditDialogsTest, Sketch) {
  RunCommand<CSketchDlg>(cmd::kSketch, {Slide(CSketchDlg::kAccuracyID, 100)});
  EXPECT_FALSE(LayerGrey());
  // The slider's 100 does not appear as such in the record, which holds 4 and 2 with a zero
  // between them.
  ExpectLastStep(L"hisSketch", 40, Golden(16, {{4, 4}, {12, 2}}));
}

TEST_F(EditDialogsTest, Defog) {
  RunCommand<CDefogDlg>(cmd::kDefog, {Slide(CDefogDlg::kAmountID, 80)});
  ExpectLastStep(L"hisDefog", 30, Golden(12, {{4, 40}, {8, 80}}));
}

TEST_F(EditDialogsTest, AfterApplyTheStepIsNotReplayable) {
  RunCommand<CDefogDlg>(cmd::kDefog, {Slide(CDefogDlg::kAmountID, 80), [](CDefogDlg& dialog) {
                          dialog.SendMessage(SPM_BTNCLICKED, CFilterDialog::kApplyId, 0, nullptr);
                        }});
  // Apply followed by OK still adds one step, not two. ExpectLastStep cannot be used here because
  // it demands a replayable step.
  ASSERT_EQ(page->m_History.m_rgSteps.size(), 2u);
  const HIS_HEAD& step = page->m_History.m_rgSteps.back();
  EXPECT_EQ(step.Label(), Str(L"hisDefog"));
  EXPECT_FALSE(step.bAutomation);
  EXPECT_EQ(step.nKind, 0);
}

TEST_F(EditDialogsTest, ShakeRemovalIsUndoneAndRedone) {
  // A layer tall enough to measure, with enough bright points 48 pixels apart on black to tell a
  // shake from texture, each smeared along a short oblique path: the filter finds the path and
  // changes the layer. The points' level is one the history's 12-bit document record keeps
  // exactly.
  CTarnholtImage16& layer = *page->m_Doc.GetCurImage();
  ASSERT_TRUE(layer.Create(384, 288));
  for (uint32_t i = 0; i < layer.m_nTotalPixel; ++i) layer.m_pBuffer[i] = CPixel16(0, 0, 0, 65535);
  // Centres run from 24 to 360 across and 24 to 264 down, 48 points in all. Each is nine pixels
  // long and rises or falls by up to two rows: lround rounds halves away from zero, so k = 3 gives
  // 2 and k = -3 gives -2. The smears stay well inside the layer.
  for (uint32_t cy = 24; cy < 288; cy += 48)
    for (uint32_t cx = 24; cx < 384; cx += 48)
      for (int k = -4; k <= 4; ++k)
        *layer.GetBuffer(uint32_t(int(cx) + k), uint32_t(int(cy) + int(std::lround(k / 2.0)))) =
            CPixel16(65520, 65520, 65520, 65535);
  // The page's opening step holds the document as it was before the layer was added: a
  // whole-document step of this one for undo to come back to.
  ASSERT_TRUE(page->m_History.Backup(255, -1, Str(L"hisopen"), false, 0, nullptr, 0));
  // A separate copy, since the filter changes the layer itself.
  CTarnholtImage16 before;
  ASSERT_TRUE(before.DuplicateFrom(&layer));
  RunCommand<CAntiShakeBlurDlg>(cmd::kAntiShake, {});
  // The opening step, the one backed up above and the dialog's.
  ASSERT_EQ(page->m_History.m_rgSteps.size(), 3u);
  const HIS_HEAD& step = page->m_History.m_rgSteps.back();
  EXPECT_EQ(step.Label(), Str(L"hisAntiShake"));
  EXPECT_FALSE(step.bAutomation);
  EXPECT_EQ(step.nKind, 0);
  CTarnholtImage16 after;
  ASSERT_TRUE(after.DuplicateFrom(page->m_Doc.GetCurImage()));
  // The pixel counts are compared first; otherwise std::equal could read past the end of a shorter
  // second buffer.
  const auto same = [](const CTarnholtImage16& a, const CTarnholtImage16& b) {
    return a.m_nTotalPixel == b.m_nTotalPixel && std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b.m_pBuffer);
  };
  // Fatal, because undo and redo would prove nothing on an unchanged layer.
  ASSERT_FALSE(same(after, before));
  page->PostMessage(SPM_MENU_COMMAND, cmd::kUndo, 0, nullptr);
  Deliver();
  // The image is fetched anew after each history move, as restoring a document may replace the one
  // that layer refers to.
  ASSERT_NE(page->m_Doc.GetCurImage(), nullptr);
  EXPECT_TRUE(same(*page->m_Doc.GetCurImage(), before));
  page->PostMessage(SPM_MENU_COMMAND, cmd::kRedo, 0, nullptr);
  Deliver();
  ASSERT_NE(page->m_Doc.GetCurImage(), nullptr);
  // The layer's record keeps 12 bits of each value.
  const CTarnholtImage16& redone = *page->m_Doc.GetCurImage();
  ASSERT_EQ(redone.m_nTotalPixel, after.m_nTotalPixel);
  EXPECT_TRUE(std::equal(redone.m_pBuffer, redone.m_pBuffer + redone.m_nTotalPixel, after.m_pBuffer,
                         [](const CPixel16& a, const CPixel16& b) {
                           // Keeping the top 12 of 16 bits loses at most 15: 12345 comes back as
                           // 12336, a difference of 9. The channels are widened to int before
                           // subtracting, so a negative difference does not wrap.
                           return std::abs(a.r - b.r) < 16 && std::abs(a.g - b.g) < 16 && std::abs(a.b - b.b) < 16 &&
                                  std::abs(a.a - b.a) < 16;
                         }));
  // The tolerance above must not hide a redo that left the layer as undo had put it.
  EXPECT_FALSE(same(redone, before));
}

namespace {

// A colour as the records keep it: blue, green, red, alpha.
void PutColour(std::vector<unsigned char>& bytes, int offset, CPixel16 c) {
  // Takes eight bytes from offset. CPixel16(20000, 0, 40000, 65535) at offset 16 is stored as
  // 40000, 0, 20000, 65535 and ends at byte 24.
  const uint16_t words[4] = {c.b, c.g, c.r, c.a};
  std::memcpy(bytes.data() + offset, words, sizeof(words));
}

TEST_F(EditDialogsTest, SkinSmoothing) {
  RunCommand<CSkinCleanDlg>(cmd::kSkinClean, {Slide(CSkinCleanDlg::kAmountID, 80)});
  std::vector<unsigned char> golden = Golden(40, {{4, 4}, {8, 80}});
  // The colour fills the last eight of the record's 40 bytes.
  PutColour(golden, 32, CPixel16(30000, 18000, 12000, 65535));
  ExpectLastStep(L"hisSkin", 37, golden);
}

TEST_F(EditDialogsTest, Descreen) {
  RunCommand<CDescreenDlg>(cmd::kDescreen, {[](CDescreenDlg& dialog) {
                             dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, CDescreenDlg::kItemSmall, 0,
                                                &dialog.m_panelPattern);
                           }});
  ExpectLastStep(L"hisDescreen", 32, Golden(16, {{8, 50}, {12, 1}}));
}

TEST_F(EditDialogsTest, ColourFringes) {
  // The check box and the slider are worked in separate passes, so the messages from the toggle
  // are delivered before the slider moves.
  RunCommand<CPurpleFringeDlg>(cmd::kPurpleFringe,
                               {[](CPurpleFringeDlg& dialog) {
                                  dialog.SendMessage(SPM_CHECK_TOGGLED, CPurpleFringeDlg::kAberrationID, 1, nullptr);
                                },
                                Slide(CPurpleFringeDlg::kRedID, 25)});
  std::vector<unsigned char> golden = Golden(24, {{4, 1}, {8, 25}});
  PutColour(golden, 16, CPixel16(20000, 0, 40000, 65535));
  ExpectLastStep(L"hisPurpleFringe", 34, golden);
}

TEST_F(EditDialogsTest, OldPhotoConfirmedUnchanged) {
  // Nothing previewed: the layer stays grey, and the step holds the controls' values.
  RunCommand<CAddNoiseDialog>(cmd::kAddNoise, {});
  EXPECT_TRUE(LayerGrey());
  // Confirming without a change still leaves a full, replayable step; apart from its size the
  // record is zero up to offset 24.
  ExpectLastStep(L"hisAddNoise", 39, Golden(32, {{24, 50}, {28, 50}}));
}

}  // namespace
