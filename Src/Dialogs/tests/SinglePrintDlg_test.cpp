// The single print dialog on the shipped layout over the fake window, with an A4 page set-up:
// the largest size of a landscape photo, the typing rules of both edits, the alignments, and
// what OK does with each outcome of the job, and a declined set-up or a missing image keeping
// the dialog closed.
#include "SinglePrintDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditSprite.h"
#include "SButton.h"
#include "support/DialogFixture.h"
#include "support/PageSetup.h"

namespace {

class SinglePrintDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    MakePaperDatabase();
    Accept(true);
  }
  void TearDown() override {
    ClearPageSetup();
    DialogFixture::TearDown();
  }
  static void Accept(bool accept) { AnswerA4PageSetup(wxPRINT_QUALITY_MEDIUM, accept); }
  // The image handed in: a w x h 16-bit image and its 8-bit copy.
  void GiveImage(CSinglePrintDlg& dialog, int w, int h) {
    ASSERT_TRUE(m_source.Create(uint32_t(w), uint32_t(h)));
    ASSERT_TRUE(m_source.To8Bit(&dialog.m_Image, 1));
    dialog.m_pImage = &m_source;
  }
  // Pass i of the modal loop runs steps[i]; Cancel follows the last.
  int Run(CSinglePrintDlg& dialog, const std::vector<std::function<void(CSinglePrintDlg&)>>& steps) {
    if (!dialog.Create(L"IDD_DLG_PRINT", Rect())) return -1;
    std::vector<std::function<void()>> passes;
    for (const auto& step : steps) passes.push_back([&dialog, step] { step(dialog); });
    passes.push_back([&dialog] { Press(dialog, CDialogSprite::kIdCancel); });
    return RunModal(dialog, passes);
  }
  static void Type(CSinglePrintDlg& d, CEditSprite* edit, const wchar_t* text) {
    edit->SetText(text, false);
    d.SendMessage(SPM_EDIT_CHANGED, std::wcslen(text), 0, edit);
  }
  static std::wstring Shown(CEditSprite* edit) { return edit->GetString(); }

  CTarnholtImage16 m_source;
};

// 3000 x 2000 shown as 300 x 200: A4 is about 8.2677 x 11.6929 inches.
constexpr double kMaxW = 2100 / 254.0, kMaxH = kMaxW * 2 / 3;

TEST_F(SinglePrintDlgTest, ALandscapePhotoFillsThePaperWidth) {
  CSinglePrintDlg dialog;
  GiveImage(dialog, 300, 200);
  std::wstring width, height, alignH, alignV;
  EXPECT_EQ(Run(dialog, {[&](CSinglePrintDlg& d) {
              width = Shown(d.m_width);
              height = Shown(d.m_height);
              alignH = d.m_alignH->GetText();
              alignV = d.m_alignV->GetText();
            }}),
            CDialogSprite::kIdCancel);
  EXPECT_NEAR(dialog.m_dMaxWidth, kMaxW, 1e-4);
  EXPECT_NEAR(dialog.m_dMaxHeight, kMaxH, 1e-4);
  EXPECT_NEAR(dialog.m_dPaperH, 2970 / 254.0, 1e-4);
  EXPECT_EQ(width, L"8.26");
  EXPECT_EQ(height, L"5.51");
  EXPECT_DOUBLE_EQ(dialog.m_dWidth, 8.26);
  EXPECT_DOUBLE_EQ(dialog.m_dHeight, 5.51);
  EXPECT_EQ(alignH, Str(L"Center"));
  EXPECT_EQ(alignV, Str(L"Center"));
}

TEST_F(SinglePrintDlgTest, TypedSizesKeepTheProportionsAndTheLimit) {
  const struct {
    const char* what;
    bool bWidth;  // typed into the width edit, else the height edit
    const wchar_t* text;
    double w, h;
    const wchar_t* widthShown;
    const wchar_t* heightShown;
  } kCases[] = {
      {"width 4", true, L"4", 4, 2.66, L"4", L"2.66"},
      {"width over the maximum", true, L"20", 8.26, 5.51, L"20", L"5.51"},
      {"width 0.1", true, L"0.1", 2, 1.33, L"0.1", L"1.33"},
      {"width a dot", true, L".", 2, 1.33, L".", L"1.33"},
      {"width empty", true, L"", 2, 1.33, L"", L"1.33"},
      {"height 3", false, L"3", 4.5, 3, L"4.5", L"3"},
      {"height over the maximum", false, L"9", 8.26, 5.51, L"2", L"5.51"},
      {"height 0.05", false, L"0.05", 2, 1.33, L"2", L"0.05"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CSinglePrintDlg dialog;
    GiveImage(dialog, 300, 200);
    std::wstring width, height;
    Run(dialog, {[&](CSinglePrintDlg& d) {
          // From 2 x 1.33 inches.
          Type(d, d.m_width, L"2");
          Type(d, c.bWidth ? d.m_width : d.m_height, c.text);
          width = Shown(d.m_width);
          height = Shown(d.m_height);
        }});
    EXPECT_DOUBLE_EQ(dialog.m_dWidth, c.w);
    EXPECT_DOUBLE_EQ(dialog.m_dHeight, c.h);
    EXPECT_EQ(width, c.widthShown);
    EXPECT_EQ(height, c.heightShown);
  }
}

TEST_F(SinglePrintDlgTest, TheAlignmentsPlaceTheImageOnThePaper) {
  // The share of the free paper left of (above) the image.
  const struct {
    unsigned int h, v;
    double share;
  } kCases[] = {{200, 300, 0}, {201, 301, 0.5}, {202, 302, 1}};
  const wchar_t* kH[] = {L"Left", L"Center", L"Right"};
  const wchar_t* kV[] = {L"Top", L"Center", L"Bottom"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.h);
    CSinglePrintDlg dialog;
    GiveImage(dialog, 300, 200);
    std::wstring alignH, alignV;
    Run(dialog, {[&](CSinglePrintDlg& d) {
          Type(d, d.m_width, L"4");
          d.SendMessage(SPM_MENU_COMMAND, c.h, 0, &d.m_Menu);
          d.SendMessage(SPM_MENU_COMMAND, c.v, 0, &d.m_Menu);
          alignH = d.m_alignH->GetText();
          alignV = d.m_alignV->GetText();
        }});
    double x = 0, y = 0;
    dialog.GetPaperPosition(&x, &y);
    EXPECT_DOUBLE_EQ(x, (dialog.m_dPaperW - 4) * c.share);
    EXPECT_DOUBLE_EQ(y, (dialog.m_dPaperH - 2.66) * c.share);
    EXPECT_EQ(alignH, Str(kH[c.h - 200]));
    EXPECT_EQ(alignV, Str(kV[c.v - 300]));
    // Outside a job the print rectangle is in the set-up's printer pixels, 600 per inch.
    const Rect r = dialog.GetPrintRect();
    EXPECT_NEAR(r.x, x * 600, 1);
    EXPECT_NEAR(r.y, y * 600, 1);
    EXPECT_NEAR(r.width, 2400, 1);
    EXPECT_NEAR(r.height, 1596, 1);
  }
}

using CJobDlg = CTestPrintJob<CSinglePrintDlg>;

TEST_F(SinglePrintDlgTest, OKPrintsAndOnlyAFailedJobSaysSo) {
  const struct {
    wxPrinterError outcome;
    int result;
    size_t boxes;
  } kCases[] = {
      {wxPRINTER_NO_ERROR, CDialogSprite::kIdOK, 0},
      // Cancelled in the toolkit's dialog: no error.
      {wxPRINTER_CANCELLED, CDialogSprite::kIdOK, 0},
      {wxPRINTER_ERROR, CDialogSprite::kIdCancel, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.outcome));
    m_rgBoxes.clear();
    CJobDlg dialog;
    GiveImage(dialog, 300, 200);
    dialog.m_outcome = c.outcome;
    EXPECT_EQ(Run(dialog, {[](CSinglePrintDlg& d) { Press(d, CDialogSprite::kIdOK); }}), c.result);
    EXPECT_EQ(dialog.m_nJobs, 1);
    ASSERT_EQ(m_rgBoxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(m_rgBoxes[0], Str(L"unexpect"));
    }
  }
}

// Return pressed again while the toolkit's print job runs its loop reaches the dialog's OK: it
// starts no second job inside the first.
TEST_F(SinglePrintDlgTest, AnOKWhileTheJobRunsStartsNoSecondJob) {
  CJobDlg dialog;
  GiveImage(dialog, 300, 200);
  dialog.m_fnJob = [&dialog] {
    Press(dialog, CDialogSprite::kIdOK);
    return wxPRINTER_NO_ERROR;
  };
  EXPECT_EQ(Run(dialog, {[](CSinglePrintDlg& d) { Press(d, CDialogSprite::kIdOK); }}), CDialogSprite::kIdOK);
  EXPECT_EQ(dialog.m_nJobs, 1);
}

TEST_F(SinglePrintDlgTest, ThePortraitImageFillsThePaperHeight) {
  CSinglePrintDlg dialog;
  GiveImage(dialog, 100, 300);
  Run(dialog, {});
  EXPECT_NEAR(dialog.m_dMaxHeight, 2970 / 254.0, 1e-4);
  EXPECT_NEAR(dialog.m_dMaxWidth, 2970 / 254.0 / 3, 1e-4);
}

TEST_F(SinglePrintDlgTest, WithoutAnImageOrASetUpTheDialogStaysClosed) {
  {
    CSinglePrintDlg dialog;
    EXPECT_EQ(Run(dialog, {}), 0);
  }
  Accept(false);
  CSinglePrintDlg dialog;
  GiveImage(dialog, 300, 200);
  EXPECT_EQ(Run(dialog, {}), 0);
}

}  // namespace
