#include "PolygonSelection.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr double NO_CROSSING = 1000000;
// Positions at or past this mark an edge that misses a sample height.
constexpr double CROSSING_LIMIT = 100000;
constexpr double SAMPLE_OFFSET[3] = {-0.33, 0.0, 0.33};

}  // namespace

double GetLineXPos(const LINE& line, double y) {
  if (line.dYTop == line.dYBottom || y < line.dYTop || y >= line.dYBottom) return NO_CROSSING;
  return line.dXTop + (line.dXBottom - line.dXTop) * (y - line.dYTop) / (line.dYBottom - line.dYTop);
}

bool PolygonSelection(const Point* pPoints, int nPoints, CChannel8* pMask) {
  if (!pPoints || nPoints < 4 || !(pPoints[0] == pPoints[nPoints - 1])) return false;
  if (!pMask || !pMask->m_pBuffer) return false;

  std::vector<LINE> lines;
  lines.reserve(nPoints - 1);
  for (int i = 0; i + 1 < nPoints; ++i) {
    Point a = pPoints[i], b = pPoints[i + 1];
    if (a.y >= b.y) std::swap(a, b);  // for equal y the pair's second point comes first
    LINE line{};
    line.dYTop = a.y;
    line.dYBottom = b.y;
    line.dXTop = a.x;
    line.dXBottom = b.x;
    lines.push_back(line);
  }

  const int w = int(pMask->m_nWidth), h = int(pMask->m_nHeight);
  std::memset(pMask->m_pBuffer, 0, pMask->m_nBufferSize);

  // Along a row the crossings counted at a sample are exactly those at or left of it, so each
  // height keeps its crossings sorted and walks them once.
  std::vector<double> crossings[3];
  for (int y = 0; y < h; ++y) {
    for (std::vector<double>& c : crossings) c.clear();
    double minX = NO_CROSSING, maxX = 0;
    bool active = false;
    for (LINE& line : lines) {
      bool crosses = false;
      for (int k = 0; k < 3; ++k) {
        line.dXAtRow[k] = GetLineXPos(line, y + SAMPLE_OFFSET[k]);
        line.bCounted[k] = false;
        if (line.dXAtRow[k] < CROSSING_LIMIT) {
          crossings[k].push_back(line.dXAtRow[k]);
          crosses = true;
        }
      }
      if (!crosses) continue;
      active = true;
      minX = std::min(minX, double(int(std::min(line.dXTop, line.dXBottom))));
      maxX = std::max(maxX, double(int(std::max(line.dXTop, line.dXBottom)) + 1));
    }
    if (!active) continue;
    for (std::vector<double>& c : crossings) std::sort(c.begin(), c.end());

    size_t counted[3] = {0, 0, 0};
    unsigned char* row = pMask->GetBuffer(0, y);
    const int xFrom = int(std::max(0.0, minX)), xTo = int(std::min(double(w - 1), maxX));
    for (int x = xFrom; x <= xTo; ++x) {
      int inside = 0;
      for (double offset : SAMPLE_OFFSET) {
        const double sx = x + offset;
        for (int k = 0; k < 3; ++k) {
          while (counted[k] < crossings[k].size() && crossings[k][counted[k]] <= sx) ++counted[k];
          inside += int(counted[k] & 1);
        }
      }
      if (inside) row[x] = uint8_t(28 * inside + 3);
    }
  }
  return true;
}
