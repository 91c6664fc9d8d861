/*
 * Draws a random scene, blurs it with a disc and returns the sharp and the blurred plane as bytes,
 * along with a PSNR to compare such planes. One Draw, seeded from the set's seed and the sample's
 * number, feeds the background, textures, shapes, radius and noise in turn, so adding or moving a
 * draw changes what comes after it. The scene is built larger than the sample by kMargin on each
 * side, in sRGB-encoded values. The blur works on a linear copy, and its result is encoded again
 * before noise and rounding.
 */
#include "FocusData.h"

#include <algorithm>
#include <cmath>

#include "TarnholtRandom.h"

namespace {
// Context drawn around the sample, so that the widest disc reads real scene at its edges.
constexpr int kMargin = int(kFocusMaxRadius) + 2;

class Draw {
 public:
  explicit Draw(uint32_t seed) : m_random(seed) {}
  // Uniform in lo..hi.
  double Uniform(double lo, double hi) { return lo + (hi - lo) * m_random.Rand() / double(TARNHOLT_RAND_MAX); }
  // Both ends can come up: Int(0, 5) has six outcomes.
  int Int(int lo, int hi) { return lo + m_random.Rand() % (hi - lo + 1); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  // Standard normal (Box-Muller).
  double Normal() {
    // The floor keeps the logarithm finite when the draw is 0, and it bounds the result to about
    // 7.4 deviations.
    const double u = std::max(Uniform(0, 1), 1e-12), v = Uniform(0, 1);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  }

 private:
  CTarnholtRandom m_random;
};

struct Vec {
  double x, y;
};

// Projects p on the segment and holds the foot between the ends. From (0,0) to (10,0), the point
// (3,4) gives t = 0.3 and distance 4, while (13,4) is held at t = 1 and gives 5. A segment of no
// length gives the distance to a.
double SegmentDistance(Vec p, Vec a, Vec b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = dx * dx + dy * dy;
  const double t = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// A plane of w x h values in 0..1 (sRGB-encoded), drawn at pixel centres.
class Scene {
 public:
  Scene(int w, int h) : m_w(w), m_h(h), m_v(size_t(w) * h) {}

  void Background(Draw& d) {
    const double base = d.Uniform(0.05, 0.95), angle = d.Uniform(0, 2 * M_PI);
    // Divided by the longer side, the gradient changes by at most 0.6 over that length. The other
    // scenes get a flat ground.
    const double slope = d.Chance(0.6) ? d.Uniform(-0.6, 0.6) / std::max(m_w, m_h) : 0.0;
    for (int y = 0; y < m_h; ++y) {
      for (int x = 0; x < m_w; ++x) {
        const double t = (x - m_w / 2.0) * std::cos(angle) + (y - m_h / 2.0) * std::sin(angle);
        At(x, y) = std::clamp(base + slope * t, 0.0, 1.0);
      }
    }
  }

  // Value noise: a random grid of the cell size, interpolated bilinearly, added with the amplitude.
  void Texture(Draw& d, double cell, double amplitude) {
    // Two extra nodes keep ix + 1 and iy + 1 inside the grid. For a width of 60 and a cell of 16
    // there are 5 nodes, and the last pixel, at 3.72, reads nodes 3 and 4.
    const int gw = int(m_w / cell) + 2, gh = int(m_h / cell) + 2;
    std::vector<double> grid(size_t(gw) * gh);
    for (double& g : grid) g = d.Uniform(-1, 1);
    for (int y = 0; y < m_h; ++y) {
      for (int x = 0; x < m_w; ++x) {
        const double gx = (x + 0.5) / cell, gy = (y + 0.5) / cell;
        const int ix = int(gx), iy = int(gy);
        const double fx = gx - ix, fy = gy - iy;
        auto g = [&](int i, int j) { return grid[size_t(j) * gw + i]; };
        const double v = (g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx) * (1 - fy) +
                         (g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx) * fy;
        At(x, y) = std::clamp(At(x, y) + amplitude * v, 0.0, 1.0);
      }
    }
  }

  // Lays a shape of the level over the scene; sdf gives the signed distance from the shape's
  // outline (negative inside), and one pixel of it is the anti-aliased edge.
  template <class SDF>
  void Shape(double level, SDF sdf) {
    for (int y = 0; y < m_h; ++y) {
      for (int x = 0; x < m_w; ++x) {
        // Cover is 0.5 on the outline, 1 from half a pixel inside and 0 from half a pixel outside.
        // A centre 0.2 outside takes 0.3 of the level.
        const double cover = std::clamp(0.5 - sdf(Vec{x + 0.5, y + 0.5}), 0.0, 1.0);
        if (cover > 0) At(x, y) += (level - At(x, y)) * cover;
      }
    }
  }

  double& At(int x, int y) { return m_v[size_t(y) * m_w + x]; }
  int m_w, m_h;
  std::vector<double> m_v;
};

// The scene's level at a point, held to the scene.
double At0(Scene& s, Vec c) {
  const int x = std::clamp(int(c.x), 0, s.m_w - 1), y = std::clamp(int(c.y), 0, s.m_h - 1);
  return s.At(x, y);
}

// Shapes are laid one after another, so a later one covers those before it. Sizes follow the
// scene's width and height, and centres fall anywhere inside it.
void AddShapes(Scene& s, Draw& d) {
  const int count = d.Int(2, 9);
  const double w = s.m_w, h = s.m_h;
  for (int i = 0; i < count; ++i) {
    const double level = d.Uniform(0, 1);
    const Vec c{d.Uniform(0, w), d.Uniform(0, h)};
    switch (d.Int(0, 5)) {
      case 0: {  // a straight edge across the scene
        const double a = d.Uniform(0, 2 * M_PI), nx = std::cos(a), ny = std::sin(a);
        // The distance along a unit normal makes a half-plane, so the whole side behind the edge
        // takes the level.
        s.Shape(level, [=](Vec p) { return (p.x - c.x) * nx + (p.y - c.y) * ny; });
        break;
      }
      case 1: {
        const double r = d.Uniform(1.5, 0.4 * std::max(w, h));
        s.Shape(level, [=](Vec p) { return std::hypot(p.x - c.x, p.y - c.y) - r; });
        break;
      }
      case 2: {  // a turned box
        const double a = d.Uniform(0, M_PI), ca = std::cos(a), sa = std::sin(a);
        const double hx = d.Uniform(1, 0.3 * w), hy = d.Uniform(1, 0.3 * h);
        // In the box's own axes u and v tell how far the point lies beyond each pair of sides.
        // With u = 3 and v = 4 it is 5 away from the corner; with -1 and -2 it is inside, 1 from
        // the nearest side.
        s.Shape(level, [=](Vec p) {
          const double u = std::fabs((p.x - c.x) * ca + (p.y - c.y) * sa) - hx;
          const double v = std::fabs(-(p.x - c.x) * sa + (p.y - c.y) * ca) - hy;
          return std::hypot(std::max(u, 0.0), std::max(v, 0.0)) + std::min(std::max(u, v), 0.0);
        });
        break;
      }
      case 3: {  // a thin line
        const double a = d.Uniform(0, M_PI), len = d.Uniform(8, std::max(w, h)), lw = d.Uniform(0.5, 3);
        const Vec p0{c.x - len / 2 * std::cos(a), c.y - len / 2 * std::sin(a)};
        const Vec p1{c.x + len / 2 * std::cos(a), c.y + len / 2 * std::sin(a)};
        s.Shape(level, [=](Vec p) { return SegmentDistance(p, p0, p1) - lw / 2; });
        break;
      }
      case 4: {  // a row of text-like glyphs: a few joined strokes each, high contrast
        const double size = d.Uniform(5, 16), lw = d.Uniform(0.7, std::max(0.8, size / 6));
        // The ink is chosen against the ground at the row's start, so the two differ there by at
        // least 0.25.
        const double ink = At0(s, c) > 0.5 ? d.Uniform(0, 0.25) : d.Uniform(0.75, 1);
        const int glyphs = d.Int(1, 5);
        for (int g = 0; g < glyphs; ++g) {
          std::vector<Vec> points;
          // Glyphs start 0.8 of the size apart and their points span at most 0.6, which leaves a
          // gap before the width of the strokes.
          const double gx = c.x + g * size * 0.8;
          const int strokes = d.Int(2, 5);
          for (int k = 0; k <= strokes; ++k) {
            points.push_back({gx + d.Uniform(0, size * 0.6), c.y + d.Uniform(0, size)});
          }
          s.Shape(ink, [=](Vec p) {
            double best = 1e9;
            for (size_t k = 0; k + 1 < points.size(); ++k) best = std::min(best, SegmentDistance(p, points[k], points[k + 1]));
            return best - lw / 2;
          });
        }
        break;
      }
      default: {  // a ring
        const double r = d.Uniform(2, 0.4 * std::max(w, h)), lw = d.Uniform(0.6, 4);
        // The absolute distance to the circle, less half the line width, is negative on both sides
        // of the circle within the band.
        s.Shape(level, [=](Vec p) { return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r) - lw / 2; });
        break;
      }
    }
  }
}

double ToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double ToGamma(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// Noise can carry a value past either end, so it is held to 0..255 after rounding.
uint8_t ToByte(double v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); }

// The disc's share of every pixel of a (2k + 1)^2 kernel, from 8 x 8 points per pixel.
std::vector<double> DiscKernel(double r, int* k) {
  *k = int(std::ceil(r));
  const int n = 2 * *k + 1;
  std::vector<double> kernel(size_t(n) * n, 0.0);
  double sum = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      int inside = 0;
      for (int sy = 0; sy < 8; ++sy) {
        for (int sx = 0; sx < 8; ++sx) {
          // The 8 points lie from -0.4375 to 0.4375 around the pixel's centre, measured from the
          // middle of the kernel.
          const double x = i - *k + (sx + 0.5) / 8 - 0.5, y = j - *k + (sy + 0.5) / 8 - 0.5;
          inside += x * x + y * y <= r * r;
        }
      }
      kernel[size_t(j) * n + i] = inside;
      sum += inside;
    }
  }
  // The nearest points are about 0.09 from the centre, so a smaller radius catches none. The
  // centre then gets the whole weight, which also avoids a division by zero.
  if (sum == 0) {  // smaller than a pixel's points: no blur
    kernel[size_t(*k) * n + *k] = sum = 1;
  }
  // Weights that add up to 1 leave the brightness of a flat area unchanged.
  for (double& v : kernel) v /= sum;
  return kernel;
}
}  // namespace

FOCUS_SAMPLE MakeFocusSample(uint32_t nSeed, int64_t nIndex, int w, int h, float fRadius, float fRadiusPower) {
  Draw d(CTarnholtRandom::PartSeed(nSeed, nIndex));
  const int sw = w + 2 * kMargin, sh = h + 2 * kMargin;
  Scene scene(sw, sh);
  scene.Background(d);
  if (d.Chance(0.5)) scene.Texture(d, d.Uniform(4, 16), d.Uniform(0.02, 0.2));
  AddShapes(scene, d);
  if (d.Chance(0.4)) scene.Texture(d, d.Uniform(1.2, 4), d.Uniform(0.02, 0.15));

  FOCUS_SAMPLE s;
  s.nWidth = w;
  s.nHeight = h;
  // This draw is taken even when a fixed radius ignores it. With power 2, u = 0.5 becomes 0.25 and
  // the radius 0.5 + 3.5 x 0.25 = 1.375.
  const double u = std::pow(d.Uniform(0, 1), double(fRadiusPower));
  const double radius = fRadius < 0 ? kFocusMinRadius + (kFocusMaxRadius - kFocusMinRadius) * u : fRadius;
  const double noise = fRadius < 0 ? d.Uniform(0, 1.5) : (fRadius > 0 ? 1.0 : 0.0);
  s.fRadius = float(radius);
  s.fNoise = float(noise);
  s.sharp.resize(size_t(w) * h);
  s.blurred.resize(size_t(w) * h);

  std::vector<double> linear(scene.m_v.size());
  for (size_t i = 0; i < linear.size(); ++i) linear[i] = ToLinear(scene.m_v[i]);
  int k = 0;
  const std::vector<double> kernel = DiscKernel(radius, &k);
  const int n = 2 * k + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = x + kMargin, cy = y + kMargin;
      double sum = 0;
      for (int j = 0; j < n; ++j) {
        // The row starts k pixels left of the centre and is not checked against the scene. k must
        // stay within kMargin, which is 6, so a fixed radius may not exceed 6.
        const double* row = &linear[size_t(cy + j - k) * sw + (cx - k)];
        for (int i = 0; i < n; ++i) sum += row[i] * kernel[size_t(j) * n + i];
      }
      s.sharp[size_t(y) * w + x] = ToByte(scene.At(cx, cy));
      // Noise is added after encoding, so its deviation counts in 8-bit levels. The sum is clamped
      // first because rounding can take it slightly above 1.
      const double noisy = ToGamma(std::clamp(sum, 0.0, 1.0)) + (noise > 0 ? noise * d.Normal() / 255 : 0.0);
      s.blurred[size_t(y) * w + x] = ToByte(noisy);
    }
  }
  return s;
}

// Errors of one level on all pixels give 10 x log10(65025), about 48.1 dB. A border that leaves no
// pixels gives 99, like equal planes.
double FocusPSNR(const uint8_t* a, const uint8_t* b, int w, int h, int nBorder) {
  double sum = 0;
  int64_t count = 0;
  for (int y = nBorder; y < h - nBorder; ++y) {
    for (int x = nBorder; x < w - nBorder; ++x) {
      const double e = double(a[size_t(y) * w + x]) - b[size_t(y) * w + x];
      sum += e * e;
      ++count;
    }
  }
  if (count == 0 || sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * count / sum);
}
