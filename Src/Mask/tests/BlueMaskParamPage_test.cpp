// The chroma-key settings panel on its page: the controls as created, the separator, the
// message table (apply, picker, changes of settings), the level curve applied to a key's
// result, and the batch scheme's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include <tuple>

#include "BatchDlg.h"
#include "BlueMaskTestSupport.h"
#include "RenderWindowHooks.h"
#include "SliderSprite.h"
#include "WideString.h"

namespace {

// Adds shortcuts for driving the panel to the page's fixture. A pick only starts a run, so a test
// that needs the keyed pixels has to wait for the run's end and deliver it.
class BlueMaskParamPageTest : public BlueMaskPageTest {
 protected:
  CBlueMaskParamPage& Panel() { return Page().m_ParamPage; }
  // A key from a pick on the backdrop, its end delivered.
  void Key() {
    // Ends() counts over the whole test, so waiting for one more than before lets Key be called
    // after earlier runs.
    const size_t before = Ends();
    Pick(Point(5, 5));
    DeliverEnds(before + 1);
  }
  // Sends the panel the button's message directly, without a mouse click on the button.
  void Click(unsigned int id) { Message(Panel(), SPM_BTNCLICKED, id); }
};

// Compares the panel's children with a table, row by row, so the table's order is also the
// required child order. The labels share the id 9999 and are told apart by their addresses.
TEST_F(BlueMaskParamPageTest, TheControlsStandInTheirOrderWithTheirFirstValues) {
  Open();
  CBlueMaskParamPage& panel = Panel();
  const std::tuple<CSprite*, unsigned int, Rect> kControls[] = {
      {&panel.m_btnPicker, 1, Rect(5, 10, 40, 40)},          {&panel.m_txtSensitive, 9999, Rect(60, 8, 175, 16)},
      {&panel.m_HueRange, 1001, Rect(60, 27, 175, 25)},      {&panel.m_txtFeather, 9999, Rect(10, 60, 240, 15)},
      {&panel.m_sldFeather, 1002, Rect(30, 75, 205, 20)},    {&panel.m_txtEdge, 9999, Rect(10, 95, 240, 15)},
      {&panel.m_sldEdge, 1004, Rect(30, 110, 205, 20)},      {&panel.m_txtReflection, 9999, Rect(10, 130, 240, 15)},
      {&panel.m_sldReflection, 1005, Rect(30, 145, 205, 20)}, {&panel.m_txtLevel, 9999, Rect(10, 165, 225, 15)},
      {&panel.m_CurveBox, 1007, Rect(35, 180, 151, 150)},    {&panel.m_btnBatch, 1009, Rect(200, 345, 30, 30)},
      {&panel.m_btnApply, 1010, Rect(10, 340, 185, 40)},
  };
  // Must stop the test on a mismatch, because the loop indexes the child list by the table's
  // length.
  ASSERT_EQ(panel.m_rgpChild.size(), std::size(kControls));
  for (size_t i = 0; i < std::size(kControls); ++i) {
    const auto& [sprite, id, rect] = kControls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(panel.m_rgpChild[i], sprite);
    EXPECT_EQ(sprite->m_nID, id);
    EXPECT_EQ(sprite->m_rectInParent, rect);
    EXPECT_EQ(sprite->m_nZOrder, 2u);
  }
  EXPECT_EQ(panel.m_txtSensitive.GetText(), std::wstring(Str(L"maskSensitive")));
  // The picker is the page's tool, shown on button 1.
  EXPECT_EQ(panel.m_ColorPicker.m_nID, 1u);
  EXPECT_EQ(panel.m_ColorPicker.m_pButtonHost, &panel.m_btnPicker);
  EXPECT_EQ(panel.m_ColorPicker.m_nButtonHostType, 1u);
  // The picker has to be registered among the page's tools as well as tied to its button.
  EXPECT_NE(std::find(Page().m_rgpTools.begin(), Page().m_rgpTools.end(), &panel.m_ColorPicker), Page().m_rgpTools.end());
  EXPECT_STREQ(panel.m_btnPicker.m_szTip, Str(L"backgroundpicker"));
  EXPECT_STREQ(panel.m_btnBatch.m_szTip, Str(L"batchChromakey"));
  EXPECT_STREQ(panel.m_btnApply.GetText(), Str(L"maskinoutapply"));
  EXPECT_TRUE(panel.m_btnPicker.m_bmpIcon.m_pBuffer);
  EXPECT_TRUE(panel.m_btnBatch.m_bmpIcon.m_pBuffer);
  EXPECT_TRUE(panel.m_btnApply.m_bmpIcon.m_pBuffer);
  // The sliders start from the page's record.
  const struct {
    const CSliderSprite* slider;
    int min, max, value;
  } kSliders[] = {{&panel.m_sldFeather, 0, 8, 0}, {&panel.m_sldEdge, 0, 8, 2}, {&panel.m_sldReflection, 0, 100, 0}};
  for (const auto& s : kSliders) {
    EXPECT_EQ(s.slider->m_nMin, s.min);
    EXPECT_EQ(s.slider->m_nMax, s.max);
    EXPECT_EQ(s.slider->GetValue(), s.value);
  }
  EXPECT_STREQ(panel.m_sldEdge.m_szUnit, Str(L"dlgpx"));
  EXPECT_STREQ(panel.m_sldReflection.m_szUnit, L"");
  // Before a sample exists the hue range is disabled, yet it already holds its starting spreads,
  // kFirstLeft and kFirstRight.
  EXPECT_FALSE(panel.m_HueRange.IsEnable());
  EXPECT_EQ(panel.m_HueRange.GetLeftValue(), 5000);
  EXPECT_EQ(panel.m_HueRange.GetRightValue(), 3333);
  EXPECT_FALSE(panel.m_btnApply.m_bEnable);
  EXPECT_FALSE(panel.m_btnBatch.m_bEnable);
  EXPECT_EQ(panel.m_nSavedShowMode, 1);
  // The identity curve.
  for (const int x : {0, 1, 30000, 65535}) EXPECT_EQ(panel.m_CurveBox.m_rgCurve[x], x);
}

TEST_F(BlueMaskParamPageTest, ALineSeparatesThePickerFromTheHueRange) {
  Open();
  CBlueMaskParamPage& panel = Panel();
  // The pixels below are read from the base bitmap, so the panel has to be rendered first.
  ASSERT_TRUE(panel.OnRender(0));
  // Column 52 lies in the gap between the picker, which ends at 5 + 40 = 45, and the controls that
  // start at 60.
  const CPixel8 line = panel.m_BmpBase.GetPixel(52, 30);
  EXPECT_NEAR(line.r, 128, 2);
  EXPECT_EQ(line.r, line.g);
  EXPECT_GT(line.a, 200);
  // A clear pixel further down the same column and another three columns to the right show that
  // the line is short and thin.
  EXPECT_EQ(panel.m_BmpBase.GetPixel(52, 70).a, 0);
  EXPECT_EQ(panel.m_BmpBase.GetPixel(55, 30).a, 0);
}

// Runs the same three messages without and then with a sample, so the sample is the only thing
// that can make the difference.
TEST_F(BlueMaskParamPageTest, ChangesOfSettingsEnableApplyOnlyWithASample) {
  Open();
  const unsigned int kChanges[] = {SPM_VALUE_CHANGED, SPM_CHECK_TOGGLED, SPM_CURVE_CHANGED};
  for (const unsigned int msg : kChanges) {
    Message(Panel(), msg, 0);
    EXPECT_FALSE(Panel().m_btnApply.m_bEnable) << msg;
  }
  Key();
  for (const unsigned int msg : kChanges) {
    SCOPED_TRACE(msg);
    // The round before leaves the button enabled; without this reset the check would pass even if
    // the message did nothing.
    Panel().m_btnApply.EnableButton(false);
    Message(Panel(), msg, 0);
    EXPECT_TRUE(Panel().m_btnApply.m_bEnable);
  }
  // A slider moved by the user posts the change itself.
  Panel().m_btnApply.EnableButton(false);
  // The second argument makes the slider report the change as a user's move would. The report is
  // posted, so it takes effect only once the window's messages are delivered.
  Panel().m_sldFeather.SetValue(3, true);
  wnd.DeliverAll();
  EXPECT_TRUE(Panel().m_btnApply.m_bEnable);
}

// Follows the buttons through one run: both go off at the click, and batch comes back when the end
// is delivered.
TEST_F(BlueMaskParamPageTest, ApplyKeysAgainWithItsButtonsDisabled) {
  Open();
  Key();
  // Chosen so that the check after the click can show that applying drops the current tool.
  Page().SelectTool(&Panel().m_ColorPicker);
  Message(Panel(), SPM_VALUE_CHANGED, 0);
  ASSERT_TRUE(Panel().m_btnApply.m_bEnable);
  ASSERT_TRUE(Panel().m_btnBatch.m_bEnable);
  const size_t before = Ends();
  Click(CBlueMaskParamPage::kApplyID);
  EXPECT_FALSE(Panel().m_btnApply.m_bEnable);
  EXPECT_FALSE(Panel().m_btnBatch.m_bEnable);
  EXPECT_EQ(Page().m_View.m_pTool, nullptr);
  DeliverEnds(before + 1);
  EXPECT_TRUE(Panel().m_btnBatch.m_bEnable);
}

TEST_F(BlueMaskParamPageTest, ThePickerButtonTogglesThePickerAndKeepsTheShowMode) {
  Open();
  CMaskView& view = Page().m_View;
  // The page opens with the picker: the first click drops it.
  Click(CBlueMaskParamPage::kPickerID);
  EXPECT_EQ(view.m_pTool, nullptr);
  view.SetShowMode(CMaskView::MV_SM_BW);
  Click(CBlueMaskParamPage::kPickerID);
  EXPECT_EQ(view.m_pTool, &Panel().m_ColorPicker);
  EXPECT_TRUE(Panel().m_btnPicker.IsChecked());
  EXPECT_EQ(Panel().m_nSavedShowMode, CMaskView::MV_SM_BW);
  // Differs from the saved mode on purpose: if both were the same, giving the mode back could not
  // be told from leaving it alone.
  view.SetShowMode(CMaskView::MV_SM_MASK);
  // The second click drops the picker, which gives the mode it was chosen in back.
  Click(CBlueMaskParamPage::kPickerID);
  EXPECT_EQ(view.m_pTool, nullptr);
  EXPECT_FALSE(Panel().m_btnPicker.IsChecked());
  EXPECT_EQ(view.GetShowMode(), CMaskView::MV_SM_BW);
  EXPECT_EQ(Panel().m_nSavedShowMode, CMaskView::MV_SM_BW);
}

// Checks that the curve acts on a freshly computed key and not on pixels already in the picture.
TEST_F(BlueMaskParamPageTest, TheLevelCurveShapesTheNextKeysResult) {
  Open();
  Key();
  // The level under the identity curve, kept as the input for the expected value after the curve
  // has changed.
  const uint16_t inside = Alpha(31, 31);
  ASSERT_GT(inside, 60000);
  // A curve that halves every level, as a drag would leave it.
  CCurveBox& curve = Panel().m_CurveBox;
  // Lowering the last point from 65535 to 32767 makes a straight line of half the slope, so a
  // level of 64000 becomes about 32000.
  curve.m_rgPoints.back().y = 32767;
  curve.UpdateCurve(true);
  Message(Panel(), SPM_CURVE_CHANGED, 0);
  // The edit alone changes no pixel.
  EXPECT_EQ(Alpha(31, 31), inside);
  EXPECT_TRUE(Panel().m_btnApply.m_bEnable);
  const size_t before = Ends();
  Click(CBlueMaskParamPage::kApplyID);
  DeliverEnds(before + 1);
  EXPECT_NEAR(Alpha(31, 31), curve.m_rgCurve[inside], 1);
  // The level was above 60000 before, so staying below 34000 proves that the curve was applied.
  EXPECT_LT(Alpha(31, 31), 34000);
  // The histogram shows the key as computed, on a copy as large as the result here.
  EXPECT_EQ(curve.m_pImage, &Panel().m_HistogramImage);
  EXPECT_EQ(Panel().m_HistogramImage.m_nWidth, 512u);
  EXPECT_EQ(Panel().m_HistogramImage.m_nHeight, 512u);
}

// The scheme mixes two moments: the key record comes from the last run, the curve from the panel
// as it is when the scheme is made.
TEST_F(BlueMaskParamPageTest, TheBatchSchemeCarriesTheLastRecordAndTheCurrentCurve) {
  Open();
  Panel().m_sldEdge.SetValue(5, false);
  Key();
  // Changed after the key: the batch keeps the record as it was used.
  Panel().m_sldEdge.SetValue(7, false);
  Panel().m_HueRange.m_nLeftValue = 9000;
  const std::shared_ptr<CAutoSchemeSteps> scheme = Panel().MakeBatchScheme();
  ASSERT_TRUE(scheme);
  EXPECT_STREQ(scheme->m_szName, Str(L"batchChromakey"));
  EXPECT_STREQ(scheme->m_szPath, L"");
  ASSERT_EQ(scheme->m_rgSteps.size(), 1u);
  const AUTO_STEP& step = *scheme->m_rgSteps[0];
  EXPECT_EQ(step.m_nKind, 38);
  // The step is 100 bytes of record, 4 of flag and 256 of curve, which makes 360.
  ASSERT_EQ(step.m_nLength, 360u);
  const uint8_t* bytes = step.Bytes();
  const auto* used = reinterpret_cast<const uint8_t*>(&Page().m_Param);
  EXPECT_EQ(std::memcmp(bytes, used, 100), 0);
  EXPECT_EQ(bytes[95], 5);
  uint16_t left;
  // Copied out byte by byte, since a plain byte buffer gives no promise of alignment for wider
  // types.
  std::memcpy(&left, bytes + 90, 2);
  EXPECT_EQ(left, 5000);
  uint32_t flag;
  std::memcpy(&flag, bytes + 100, 4);
  EXPECT_EQ(flag, 1u);
  // With the identity curve, entry i samples level i * 257, whose high byte is i again; 255 * 257
  // is exactly 65535.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[104 + i], i) << i;
  // The curve as it stands now, sampled every 257 levels.
  CCurveBox& curve = Panel().m_CurveBox;
  curve.m_rgPoints.back().y = 32767;
  curve.UpdateCurve(true);
  const std::shared_ptr<CAutoSchemeSteps> halved = Panel().MakeBatchScheme();
  ASSERT_TRUE(halved);
  const uint8_t* curveBytes = halved->m_rgSteps[0]->Bytes() + 104;
  EXPECT_EQ(curveBytes[0], 0);
  EXPECT_EQ(curveBytes[255], 127);
  // Entry 128 samples level 32896, which the halved curve takes to about 16448, or 64 in eight
  // bits.
  EXPECT_NEAR(curveBytes[128], 64, 1);
}

// The batch button from the panel: the dialog as the chroma-key page opens it, with the current
// photo saved as keyed and two more green screens keyed beside their files.
TEST_F(BlueMaskParamPageTest, TheBatchKeysMorePhotosBesideTheirFiles) {
  Open();
  const std::string current = m_root + "/current.png", other[] = {m_root + "/one.png", m_root + "/two.png"};
  // The document needs a file name to be listed in the batch; the next test shows the list without
  // one.
  sscpy(Page().m_Doc.m_szName, std::size(Page().m_Doc.m_szName), Utf8ToWide(current).c_str());
  Key();
  CTarnholtImage8 screen;
  ASSERT_TRUE(m_source.To8Bit(&screen, 1));
  // Both files hold the same screen, so one pair of alpha checks fits their results.
  for (const std::string& path : other) ASSERT_TRUE(screen.SaveToFile(Utf8ToWide(path).c_str(), false));
  // Answers the file chooser with the two paths, so that adding files needs no real dialog.
  RenderWindowHooks().ChooseFile = [&](const CFileChooserRequest&, std::vector<std::wstring>& paths) {
    paths = {Utf8ToWide(other[0]), Utf8ToWide(other[1])};
    return true;
  };
  std::vector<int> statuses;
  // The batch dialog is modal, so the work on it has to happen in this callback, while the click
  // that opened it is still being handled.
  wnd.m_fnModalPass = [&] {
    wnd.m_fnModalPass = nullptr;
    auto* dialog = dynamic_cast<CBatchChromakeyDlg*>(wnd.GetPopups().back());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->m_nFormat, BATCH_NAMING::FORMAT_PNG);
    EXPECT_STREQ(dialog->m_strFix.c_str(), L"mat");
    EXPECT_EQ(dialog->m_bOrgPath, 1u);
    for (const unsigned int id : {CBatchDlg::kSaveBackBox, CBatchDlg::kFormatButton, CBatchDlg::kSchemeButton}) {
      EXPECT_FALSE(dialog->GetDlgItem(id)->IsEnable()) << id;
    }
    ASSERT_TRUE(dialog->m_Steps);
    ASSERT_EQ(dialog->m_Steps->m_rgSteps.size(), 1u);
    EXPECT_EQ(dialog->m_Steps->m_rgSteps[0]->m_nKind, CBlueMaskParamPage::kChromakeyStep);
    // The current photo: saved as it stands, from the working image.
    ASSERT_EQ(dialog->m_rgFiles.size(), 1u);
    const BATCH_FILE& photo = dialog->m_rgFiles[0];
    EXPECT_STREQ(photo.m_szName, Str(L"CurrentPhoto"));
    EXPECT_EQ(photo.m_szPath, Utf8ToWide(current));
    EXPECT_EQ(photo.m_pImage, &Page().m_Doc.m_Image);
    EXPECT_TRUE(photo.m_bProcessed);
    dialog->SendMessage(SPM_PANEL_ITEM_CLICKED, CBatchDlg::kAddItem, 0, nullptr);
    // The current photo plus the two files from the chooser.
    ASSERT_EQ(dialog->m_rgFiles.size(), 3u);
    dialog->OnOK();
    // The job advances through both the worker thread and delivered messages, so each pass serves
    // the two in turn. The limit of 1000 passes makes a stuck job fail the test instead of hanging
    // it.
    for (int pass = 0; pass < 1000 && dialog->m_bRunning; ++pass) {
      m_pThread->WaitWhileBusy();
      wnd.DeliverAll();
    }
    // Copied out before the cancel below closes the dialog, because the comparison comes after the
    // click has returned.
    for (const BATCH_FILE& f : dialog->m_rgFiles) statuses.push_back(f.m_nStatus);
    dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
  };
  Click(CBlueMaskParamPage::kBatchID);
  // The hook refers to this test's local paths and must not outlive them.
  RenderWindowHooks().ChooseFile = nullptr;
  const int done = BATCH_FILE::STATUS_DONE;
  EXPECT_EQ(statuses, std::vector<int>({done, done, done}));
  // The suffix goes between name and extension, so one.png becomes one.mat.png in the same folder
  // and the source file keeps its name.
  for (const char* name : {"current.mat.png", "one.mat.png", "two.mat.png"}) {
    SCOPED_TRACE(name);
    CTarnholtImage8 matte;
    ASSERT_TRUE(matte.LoadFile(Utf8ToWide(m_root + "/" + name).c_str()));
    ASSERT_EQ(matte.m_nWidth, kSide);
    // A backdrop corner has to be nearly clear and the object's centre nearly opaque, with some
    // room for the key's own error.
    EXPECT_LT(matte.GetPixel(2, 2).a, 10);
    EXPECT_GT(matte.GetPixel(31, 31).a, 245);
  }
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(BlueMaskParamPageTest, AJobWithoutAFileNameLeavesTheCurrentPhotoOut) {
  Open();
  Key();
  // Starts at a value the dialog would not give, so a callback that did not run cannot pass for an
  // empty list.
  size_t files = 99;
  wnd.m_fnModalPass = [&] {
    wnd.m_fnModalPass = nullptr;
    auto* dialog = dynamic_cast<CBatchChromakeyDlg*>(wnd.GetPopups().back());
    ASSERT_TRUE(dialog);
    files = dialog->m_rgFiles.size();
    // Closes the dialog so that the click below can return.
    dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
  };
  Click(CBlueMaskParamPage::kBatchID);
  EXPECT_EQ(files, 0u);
}

}  // namespace
