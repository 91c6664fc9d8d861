/*
 * Checks the static conversions between inches and paper units and the table of print resolutions,
 * none of which needs a dialog or a printer.
 */
#include "PrintManage.h"

#include <gtest/gtest.h>

TEST(PrintManage, InchesAndPaperUnitsRoundTrip) {
  EXPECT_EQ(CPrintManage::GetInch(0), 0.0);
  EXPECT_EQ(CPrintManage::InchToDot(0.0), 0);
  // Exact equality for each unit up to 200000, which is 20 metres.
  for (int d = 0; d <= 200000; ++d) ASSERT_EQ(CPrintManage::InchToDot(CPrintManage::GetInch(d)), d) << d;
  // The divisor matters: 2.54 itself loses a unit on the way back.
  EXPECT_EQ(int(254.0 * (21 / 100.0 / 2.54)), 20);
  EXPECT_EQ(CPrintManage::InchToDot(CPrintManage::GetInch(21)), 21);
}

TEST(PrintManage, InchToDotTruncates) {
  struct Case { double inches; int dots; };
  // 1.999 inches are 507.7 units and give 507, where rounding would give 508.
  for (const Case& c : {Case{1.999, 507}, Case{1.0, 254}, Case{4.0, 1016}, Case{6.0, 1524}, Case{3.5, 889}}) {
    EXPECT_EQ(CPrintManage::InchToDot(c.inches), c.dots) << c.inches;
  }
}

TEST(PrintManage, QualityGivesResolution) {
  struct Case { wxPrintQuality quality; int dpi; };
  // 360 and 72 are not named qualities and come back unchanged.
  const Case cases[] = {{wxPRINT_QUALITY_HIGH, 1200}, {wxPRINT_QUALITY_MEDIUM, 600}, {wxPRINT_QUALITY_LOW, 300},
                        {wxPRINT_QUALITY_DRAFT, 150},  {360, 360},                   {72, 72}};
  for (const Case& c : cases) EXPECT_EQ(CPrintManage::QualityToDpi(c.quality), c.dpi) << c.quality;
}
