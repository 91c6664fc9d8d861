#include "PaperSize.h"

#include <cmath>

int ComparePaper(const PAPER_SIZE* a, const PAPER_SIZE* b) {
  const double left = a->m_dWidth * a->m_dHeight, right = b->m_dWidth * b->m_dHeight;
  return left < right ? -1 : left > right ? 1 : 0;
}

bool IsUsablePaperSize(const PAPER_SIZE& size) {
  return std::isfinite(size.m_dWidth) && std::isfinite(size.m_dHeight) && size.m_dWidth > 0 && size.m_dHeight > 0;
}
