// The curve dialogs' shared base, through each of the two dialogs: what the dialogs' own tests
// leave to it.
#include "ChannelCurveDlg.h"

#include "CurveDlg.h"
#include "HSBCurveDlg.h"
#include "support/ToneDialogFixture.h"

namespace {

class ChannelCurveDlgTest : public ToneDialogFixture {};

TEST_F(ChannelCurveDlgTest, FreeTakesTheCurvesAndThePictureAwayFromTheWidgetFirst) {
  CCurveDlg curve;
  CHSBCurveDlg hsb;
  const struct {
    CChannelCurveDlg* dialog;
    const CCurveBox* box;
    const wchar_t* layout;
  } kCases[] = {{&curve, &curve.m_curveBox, L"IDD_DLG_CURVE"}, {&hsb, &hsb.m_curveBox, L"IDD_DLG_HSBCURVE"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.layout);
    Open(*c.dialog, c.layout);
    ASSERT_NE(c.dialog->m_pCurves, nullptr);
    EXPECT_EQ(c.box->m_pChannelCurves, c.dialog->m_pCurves.get());
    // The widget would draw the other channels from the freed curves at its next frame.
    c.dialog->Free(false);
    EXPECT_EQ(c.box->m_pChannelCurves, nullptr);
    EXPECT_EQ(c.box->m_pImage, nullptr);
    EXPECT_EQ(c.dialog->m_pCurves, nullptr);
    EXPECT_EQ(c.dialog->m_pRunCurves, nullptr);
  }
}

}  // namespace
