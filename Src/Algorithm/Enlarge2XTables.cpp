/*
 * Stateless sample arithmetic that takes magnitudes in 64 bits, so extreme differences cannot
 * overflow.
 */
#include "Enlarge2XTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

int GetDistance(double x, double y) { return int(64.0 * std::sqrt(x * x + y * y)); }

int LimitDif(int value, int limit) {
  const int magnitude = int(std::min<int64_t>(std::llabs(value), limit));
  return value > 0 ? magnitude : -magnitude;
}

uint16_t GetSharpValue(uint16_t b, uint16_t v, int p) {
  const int64_t delta = int64_t(v) - b;
  int64_t m = std::abs(delta) * p / 100;
  // With b 100, v 80 and p 50, m goes from 10 to -5, giving 75.
  if (delta < 0) m = -m / 2;
  return uint16_t(std::clamp<int64_t>(v + m, 0, 65535));
}
