// The shape panels' cells and the shapes' rotation.
#include "ShapeStrip.h"

#include <gtest/gtest.h>

namespace {

TEST(ShapePanels, CellsFitTheFrame) {
  // The lens blur's two rows of six, the star light's one row.
  EXPECT_EQ(ShapeCellSize(Rect(0, 0, 225, 68), 6, 2), 34);
  EXPECT_EQ(ShapeCellSize(Rect(0, 0, 225, 47), 6, 1), 37);
  EXPECT_EQ(ShapeCellSize(Rect(0, 0, 300, 40), 6, 1), 40);
  EXPECT_DOUBLE_EQ(ShapeAngle(180), 3.1415926536 * 2);
  EXPECT_DOUBLE_EQ(ShapeAngle(0), 3.1415926536);
}

}  // namespace
