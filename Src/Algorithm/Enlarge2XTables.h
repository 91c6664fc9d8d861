#pragma once
// Small tables and sample rules of the resampler's quality methods: distances in 1/64 pixel,
// the detail limiter and the sharpening of the area-averaging scale-down.
#include <cstdint>

// The integer part of 64 x sqrt(x^2 + y^2).
int GetDistance(double x, double y);
// min(|value|, limit) with the value's sign.
int LimitDif(int value, int limit);
// Sharpens sample v against its blurred reference b by p percent of their difference:
// brightening at the full percentage, darkening at half of it; held to 0..65535.
uint16_t GetSharpValue(uint16_t b, uint16_t v, int p);
