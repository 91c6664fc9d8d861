#pragma once
// A photo-like scene for the alignment tests and benchmarks: value noise with detail at every
// scale from 3 to 400 pixels (so that reduced copies keep texture too), defined on the whole plane, so a "photo" of it can be taken through any affine
// warp, at any size, and brightened. Deterministic for a seed.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ShakeMap.h"
#include "TarnholtImage.h"

class CTestScene {
 public:
  explicit CTestScene(uint32_t seed = 1) : m_nSeed(seed) {}

  // The scene's grey at a point of the plane, 0..255, mostly 50..200: blobs with soft edges at
  // every scale, as objects in a photo.
  double Value(double u, double v) const {
    double value = 128;
    double spacing = 3;
    for (uint32_t octave = 0; octave < 8; ++octave, spacing *= 2)
      value += 18 * std::tanh(3 * (2 * Octave(u / spacing, v / spacing, octave) - 1));
    return value;
  }

  // A w x h photo whose pixel (x', y') shows the scene at the reference point that toPhoto
  // carries there, every channel offset by brighten (clamped), with a slight warm tint.
  void Render(CTarnholtImage8& photo, int w, int h, const SHAKE_MAP& toPhoto = SHAKE_MAP(), int brighten = 0) const {
    photo.Create(uint32_t(w), uint32_t(h));
    // The inverse of the map's linear part takes photo points back to the reference.
    const double det = toPhoto.m_dXX * toPhoto.m_dYY - toPhoto.m_dXY * toPhoto.m_dYX;
    const double ixx = toPhoto.m_dYY / det, ixy = -toPhoto.m_dXY / det;
    const double iyx = -toPhoto.m_dYX / det, iyy = toPhoto.m_dXX / det;
    for (int y = 0; y < h; ++y) {
      CPixel8* row = photo.GetBuffer(0, uint32_t(y));
      for (int x = 0; x < w; ++x) {
        const double dx = x - toPhoto.m_dX0, dy = y - toPhoto.m_dY0;
        const double g = Value(ixx * dx + ixy * dy, iyx * dx + iyy * dy) + brighten;
        const auto clamp = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
        row[x] = CPixel8(clamp(g + 6), clamp(g), clamp(g - 6), 255);
      }
    }
  }

 private:
  // Value noise: random lattice values joined by smoothstep, in 0..1.
  double Octave(double u, double v, uint32_t octave) const {
    const double fu = std::floor(u), fv = std::floor(v);
    const int iu = int(fu), iv = int(fv);
    const double tu = Smooth(u - fu), tv = Smooth(v - fv);
    const double a = Lattice(iu, iv, octave), b = Lattice(iu + 1, iv, octave);
    const double c = Lattice(iu, iv + 1, octave), d = Lattice(iu + 1, iv + 1, octave);
    return (a + (b - a) * tu) * (1 - tv) + (c + (d - c) * tu) * tv;
  }
  static double Smooth(double t) { return t * t * (3 - 2 * t); }
  double Lattice(int u, int v, uint32_t octave) const {
    uint32_t h = uint32_t(u) * 0x8da6b343u ^ uint32_t(v) * 0xd8163841u ^ (m_nSeed + octave) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
  }

  uint32_t m_nSeed;
};
