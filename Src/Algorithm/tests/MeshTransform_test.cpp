/*
 * Warps small generated pictures through a grid of node offsets and checks the resulting pixels. A
 * test fills a source, sets offsets on a GRID, and Warp hands the nodes to the mesh before running
 * it synchronously into a destination. An offset says where a pixel reads from relative to its own
 * place, so -10 fetches content from ten columns to the left. The last test runs without a usable
 * grid and expects failure.
 */
#include "MeshTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

CPixel16 At(const CTarnholtImage16& image, int x, int y) { return image.GetPixel(uint32_t(x), uint32_t(y)); }

// Red encodes the column and green the row, so a misplaced pixel shows where it came from.
// Coordinates up to 65 fit 16 bits (65001); 66 would wrap.
CPixel16 Tag(int x, int y) { return CPixel16(uint16_t(1000 * x + 1), uint16_t(1000 * y + 1), 333, 65535); }

// A grid over a w x h image with cell size s, every node unmoved.
struct GRID {
  // Cells round up and one more node closes the last: 21 pixels at cell size 4 make 6 cells and 7
  // node columns.
  GRID(int w, int h, int s)
      : nCell(s), nCols((w + s - 1) / s + 1), nRows((h + s - 1) / s + 1), points(size_t(nCols * nRows)) {}
  GRID_POINT& Node(int c, int r) { return points[size_t(r * nCols + c)]; }
  // These must stay declared before points, whose size is computed from nCols and nRows during
  // initialisation.
  int nCell, nCols, nRows;
  std::vector<GRID_POINT> points;
};

bool Warp(CMeshTransform& mesh, GRID& grid, CTarnholtImage16& src, CTarnholtImage16& dst) {
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(mesh.SetMesh(grid.points.data(), grid.nCell, grid.nCols, grid.nRows));
  return mesh.RunSynchronously(&src, &dst, nullptr);
}

TEST(MeshTransform, AnUnmovedGridCopiesExactly) {
  CTarnholtImage16 src, dst;
  // Alpha is 0 along the first row and column, so colour under full transparency must survive too.
  Fill(src, 21, 13, [](int x, int y) { return CPixel16(uint16_t(x), uint16_t(y), 1, uint16_t(x * y)); });
  // Neither side is a multiple of 4, which leaves last cells one pixel wide or high.
  GRID grid(21, 13, 4);
  CMeshTransform mesh;
  ASSERT_TRUE(Warp(mesh, grid, src, dst));
  ASSERT_EQ(dst.m_nBufferSize, src.m_nBufferSize);
  EXPECT_EQ(0, std::memcmp(dst.m_pBuffer, src.m_pBuffer, src.m_nBufferSize));
}

TEST(MeshTransform, AMovedCellShiftsItsContentAndUnmovedCellsKeepTheSource) {
  CTarnholtImage16 src, dst;
  Fill(src, 48, 16, Tag);
  GRID grid(48, 16, 16);  // cells 0, 1, 2 across, one row
  for (int r = 0; r < grid.nRows; ++r) {
    // Nodes 2 and 3 bound cell 2, so moving both alike shifts it rigidly: x = 32 reads column 22.
    // Cell 1 lies between a still and a moved node and is not checked.
    grid.Node(2, r) = {-10, 0};
    grid.Node(3, r) = {-10, 0};
  }
  CMeshTransform mesh;
  ASSERT_TRUE(Warp(mesh, grid, src, dst));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(dst, x, y), At(src, x, y)) << "unmoved cell " << x << "," << y;
    for (int x = 32; x < 48; ++x) ASSERT_EQ(At(dst, x, y), At(src, x - 10, y)) << x << "," << y;
  }
}

TEST(MeshTransform, HalfAPixelBeyondTheEdgeBlendsWithTransparency) {
  CTarnholtImage16 src, dst;
  Fill(src, 8, 8, Tag);
  GRID grid(8, 8, 4);
  for (GRID_POINT& p : grid.points) p = {-0.5, 0};
  CMeshTransform mesh;
  ASSERT_TRUE(Warp(mesh, grid, src, dst));
  for (int y = 0; y < 8; ++y) {
    const CPixel16 s = At(src, 0, y);
    // Column 0 samples at -0.5, half outside, so all four channels halve and truncate: green 1001
    // in row 1 becomes 500.
    EXPECT_EQ(At(dst, 0, y), CPixel16(uint16_t(s.r / 2), uint16_t(s.g / 2), uint16_t(s.b / 2), uint16_t(s.a / 2)));
  }
}

// Nodes far beyond the border, or broken ones, shape only their cells and write nothing
// outside the image (clean under ASan).
TEST(MeshTransform, WildNodesStayInsideTheImage) {
  CTarnholtImage16 src, dst;
  Fill(src, 10, 7, Tag);
  GRID grid(10, 7, 4);
  const double values[] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 3.5, -7};
  for (size_t i = 0; i < grid.points.size(); ++i) grid.points[i] = {values[i % 6], values[(i + 1) % 6]};
  std::vector<GRID_POINT> wide((grid.nCols + 3) * (grid.nRows + 3), GRID_POINT{25, -25});
  CMeshTransform mesh;
  ASSERT_TRUE(Warp(mesh, grid, src, dst));
  EXPECT_EQ(dst.m_nWidth, 10u);
  EXPECT_EQ(dst.m_nHeight, 7u);
  ASSERT_TRUE(mesh.SetMesh(wide.data(), 4, grid.nCols + 3, grid.nRows + 3));
  ASSERT_TRUE(mesh.RunSynchronously(&src, &dst, nullptr));
  // This pixel reads from (25, -19), outside the 10 x 7 picture, hence fully transparent.
  EXPECT_EQ(At(dst, 0, 6), CPixel16(0, 0, 0, 0));
}

// A swirl over an odd-sized picture, some cells left unmoved, nodes pulling past every border,
// with an odd cell size and a power of two: the same bytes as the warp has always given, in
// one band and in bands of a few cell rows, into a fresh destination, one holding an older
// picture and in place.
TEST(MeshTransform, BandsGiveTheBytesOfOneBand) {
  CTarnholtImage16 src;
  Fill(src, 61, 47, [](int x, int y) {
    const uint32_t d = PositionHash(x, y);
    return CPixel16(uint16_t(d), uint16_t(d >> 16), uint16_t(900 * x + 13 * y), uint16_t(65535 - 700 * y));
  });
  const struct {
    int cell;
    uint64_t hash;
  } cases[] = {{5, 16558531592166689820ull}, {8, 222648703805657053ull}};
  for (const auto& c : cases) {
    GRID grid(61, 47, c.cell);
    for (int r = 0; r < grid.nRows; ++r)
      for (int k = 0; k < grid.nCols; ++k)
        if (k < 2 || k > 3) grid.Node(k, r) = {9 * std::sin(r * 0.7) + 0.3, 7 * std::cos(k * 0.9) - 0.45};
    CMeshTransform mesh;
    CTarnholtImage16 one;
    ASSERT_TRUE(Warp(mesh, grid, src, one));
    EXPECT_EQ(PixelHash(one), c.hash) << "cell " << c.cell;
    PoolScope pool(3);
    for (int rows : {1, 7, 12}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many, reused, inPlace;
      // The old picture has the same size, so a pixel the warp skipped would still show 1, 2, 3,
      // 4.
      Fill(reused, 61, 47, [](int, int) { return CPixel16(1, 2, 3, 4); });
      // A fresh copy each round, since the in-place run overwrites its source.
      ASSERT_TRUE(inPlace.DuplicateFrom(&src));
      ASSERT_TRUE(Warp(mesh, grid, src, many));
      ASSERT_TRUE(Warp(mesh, grid, src, reused));
      ASSERT_TRUE(Warp(mesh, grid, inPlace, inPlace));
      EXPECT_TRUE(SameImage(many, one)) << "cell " << c.cell << ", rows " << rows;
      EXPECT_TRUE(SameImage(reused, one)) << "cell " << c.cell << ", rows " << rows;
      EXPECT_TRUE(SameImage(inPlace, one)) << "cell " << c.cell << ", rows " << rows;
    }
  }
}

TEST(MeshTransform, WithoutAGridTheDestinationIsUntouched) {
  CTarnholtImage16 src, dst;
  Fill(src, 8, 8, Tag);
  // The size differs from the source, so a destination recreated before the failure would be
  // noticed.
  Fill(dst, 3, 2, [](int, int) { return CPixel16(1, 2, 3, 4); });
  CMeshTransform mesh;
  EXPECT_FALSE(mesh.RunSynchronously(&src, &dst, nullptr));
  GRID_POINT one;
  EXPECT_FALSE(mesh.SetMesh(&one, 0, 1, 1)) << "no cell size";
  EXPECT_FALSE(mesh.RunSynchronously(&src, &dst, nullptr));
  ASSERT_EQ(dst.m_nWidth, 3u);
  EXPECT_EQ(At(dst, 2, 1), CPixel16(1, 2, 3, 4));
}

}  // namespace
