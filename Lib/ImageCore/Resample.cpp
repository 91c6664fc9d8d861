#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "ImageCodec.h"
#include "TarnholtNew.h"

namespace {
// Resolves -1 to the source's edge; false unless the rectangle is non-empty and inside.
bool ResolveSourceRect(uint32_t width, uint32_t height, int x, int y, int& w, int& h) {
  if (w == -1) w = int(width) - x;
  if (h == -1) h = int(height) - y;
  return x >= 0 && y >= 0 && w > 0 && h > 0 && int64_t(x) + w <= width && int64_t(y) + h <= height;
}

// Source position of each of n outputs as an index and an 8-bit fraction: the first output
// lands on the first sample and the last on the last, both with fraction 0. A single output
// sits midway. 64-bit products: i * (span - 1) * 256 passes 2^31 at ordinary photo sizes.
bool BuildLinearTable(int n, int span, CScratch<uint32_t>& index, CScratch<uint8_t>& fraction) {
  if (!index.Allocate(uint64_t(n)) || !fraction.Allocate(uint64_t(n))) return false;
  const int64_t last = span - 1;
  for (int i = 0; i < n; ++i) {
    const int64_t t = n == 1 ? last * 128 : int64_t(i) * last * 256 / (n - 1);
    index[i] = uint32_t(t >> 8);
    fraction[i] = uint8_t(t & 255);
  }
  return true;
}

// The bilinear core over bytes of STRIDE-byte pixels, channels FIRST..LAST-1. A neighbour past
// the rectangle always has weight 0, so it is read from the last column or row instead of
// outside the buffer.
template <int STRIDE, int FIRST, int LAST>
void BilinearRows(const uint8_t* src, size_t pitch, int rectX, int rectY, int rectW, int rectH, uint8_t* dst,
                  int dstW, int dstH, const uint32_t* xi, const uint8_t* fx, const uint32_t* yi,
                  const uint8_t* fy) {
  for (int y = 0; y < dstH; ++y) {
    const int sy = rectY + int(yi[y]);
    const int sy1 = std::min(sy + 1, rectY + rectH - 1);
    const uint32_t g = fy[y], ig = g ^ 255;
    const uint8_t* row0 = src + size_t(sy) * pitch;
    const uint8_t* row1 = src + size_t(sy1) * pitch;
    uint8_t* out = dst + size_t(y) * dstW * STRIDE;
    for (int x = 0; x < dstW; ++x, out += STRIDE) {
      const int sx = rectX + int(xi[x]);
      const int sx1 = std::min(sx + 1, rectX + rectW - 1);
      const uint32_t f = fx[x], iff = f ^ 255;
      const uint8_t* p00 = row0 + size_t(sx) * STRIDE;
      const uint8_t* p10 = row0 + size_t(sx1) * STRIDE;
      const uint8_t* p01 = row1 + size_t(sx) * STRIDE;
      const uint8_t* p11 = row1 + size_t(sx1) * STRIDE;
      for (int c = FIRST; c < LAST; ++c)
        out[c] = uint8_t(((p10[c] * f + p00[c] * iff) * ig >> 16) + ((p11[c] * f + p01[c] * iff) * g >> 16));
    }
  }
}

template <int STRIDE, int FIRST, int LAST>
bool Bilinear(const uint8_t* src, uint32_t srcWidth, int srcX, int srcY, int srcW, int srcH, uint8_t* dst,
              int dstW, int dstH) {
  CScratch<uint32_t> xi, yi;
  CScratch<uint8_t> fx, fy;
  if (!BuildLinearTable(dstW, srcW, xi, fx) || !BuildLinearTable(dstH, srcH, yi, fy)) return false;
  BilinearRows<STRIDE, FIRST, LAST>(src, size_t(srcWidth) * STRIDE, srcX, srcY, srcW, srcH, dst, dstW, dstH,
                                    xi.get(), fx.get(), yi.get(), fy.get());
  return true;
}

// Sampling of FastSubSampleResize for either depth; rect is inside the source.
template <class IMAGE>
bool SubSample(const IMAGE* src, IMAGE* dst, int w, int h, int n, const Rect& rect) {
  if (!dst->Create(uint32_t(w), uint32_t(h))) return false;
  const int64_t cols = int64_t(w) * n, rows = int64_t(h) * n;
  CScratch<uint32_t> xs, ys;
  if (!xs.Allocate(uint64_t(cols)) || !ys.Allocate(uint64_t(rows))) return false;
  for (int64_t i = 0; i < cols; ++i) xs[size_t(i)] = uint32_t(i * rect.width / cols + rect.x);
  for (int64_t j = 0; j < rows; ++j) ys[size_t(j)] = uint32_t(j * rect.height / rows + rect.y);
  const uint64_t count = uint64_t(n) * n;
  for (int y = 0; y < h; ++y) {
    auto* out = dst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      if (n == 1) {
        out[x] = src->GetPixel(xs[size_t(x)], ys[size_t(y)]);
        continue;
      }
      uint64_t b = 0, g = 0, r = 0, a = 0;
      for (int k = 0; k < n; ++k) {
        const auto* line = src->GetBuffer(0, ys[size_t(y) * n + k]);
        for (int c = 0; c < n; ++c) {
          const auto& p = line[xs[size_t(x) * n + c]];
          b += p.b; g += p.g; r += p.r; a += p.a;
        }
      }
      using Channel = decltype(out[x].b);
      out[x].b = Channel(b / count);
      out[x].g = Channel(g / count);
      out[x].r = Channel(r / count);
      out[x].a = Channel(a / count);
    }
  }
  return true;
}

// The rectangle FastSubSampleResize samples: the whole source when empty, else cut to it.
bool SubSampleRect(uint32_t width, uint32_t height, Rect& rect) {
  const Rect whole(0, 0, int(width), int(height));
  rect = rect.IsEmpty() ? whole : rect.Intersection(whole);
  return !rect.IsEmpty();
}

// Taps of the flat Gaussian, scaled so that a full kernel sums to about 2048. Returns the
// number of non-zero taps; the rest of w is 0.
int BuildBlurKernel(int level, int w[16]) {
  int t[16] = {};
  int n = 0;
  while (n < 16) {
    t[n] = int(1024 * std::pow(2.7188282, -double(n * n) / (2.0 * level * level)));
    if (t[n] == 0) break;
    ++n;
  }
  int sum = t[0];
  for (int i = 1; i < n; ++i) sum += 2 * t[i];
  for (int i = 0; i < 16; ++i) w[i] = i < n ? t[i] * 2048 / sum : 0;
  return n;
}

// One pass over a line of length samples spaced step pixels apart, in place through a copy in
// line. An uncut window keeps the kernel's fixed scale (>> 11); a window cut by an end of the
// line is normalised by the weights it used.
void BlurLine(CPixel8* first, size_t step, int length, int a, const int w[16], CPixel8* line) {
  for (int i = 0; i < length; ++i) line[i] = first[size_t(i) * step];
  for (int i = 0; i < length; ++i) {
    const int lo = std::max(i - a + 1, 0), hi = std::min(i + a, length);
    int b = 0, g = 0, r = 0, al = 0, used = 0;
    for (int j = lo; j < hi; ++j) {
      const int k = w[std::abs(j - i)];
      b += line[j].b * k;
      g += line[j].g * k;
      r += line[j].r * k;
      al += line[j].a * k;
      used += k;
    }
    CPixel8& out = first[size_t(i) * step];
    if (i - a + 1 < 0 || i + a > length) {
      out.b = uint8_t(b / used);
      out.g = uint8_t(g / used);
      out.r = uint8_t(r / used);
      out.a = uint8_t(al / used);
    } else {
      out.b = uint8_t(b >> 11);
      out.g = uint8_t(g >> 11);
      out.r = uint8_t(r >> 11);
      out.a = uint8_t(al >> 11);
    }
  }
}

// First and last source sample of each output cell and the first one's weight out of 256. An
// end whose coverage is below minCoverage (of 256) moves one sample inwards.
struct THUMB_SPAN {
  uint32_t first;
  uint32_t last;
  uint32_t weight;
};

bool BuildThumbSpans(int n, int start, int length, int minCoverage, CScratch<THUMB_SPAN>& spans) {
  if (!spans.Allocate(uint64_t(n))) return false;
  const double s = double(length) / n;
  const int lastSample = start + length - 1;
  for (int i = 0; i < n; ++i) {
    const double e0 = start + i * s, e1 = start + (i + 1) * s;
    int c0 = int(e0), c1 = int(e1);
    int a = int((1 - (e0 - c0)) * 256), b = int((e1 - c1) * 256);
    if (a < minCoverage) { ++c0; a = 256; }
    if (b < minCoverage) { --c1; b = 256; }
    c0 = std::clamp(c0, start, lastSample);
    c1 = std::clamp(c1, start, lastSample);
    spans[size_t(i)] = {uint32_t(c0), uint32_t(c1), uint32_t(a * 256 / (a + b))};
  }
  return true;
}

CPixel8 BlendThumb(CPixel8 p, CPixel8 q, uint32_t w) {
  const auto mix = [w](uint32_t u, uint32_t v) { return uint8_t((w * u + (256 - w) * v) >> 8); };
  CPixel8 out;
  out.b = mix(p.b, q.b);
  out.g = mix(p.g, q.g);
  out.r = mix(p.r, q.r);
  out.a = mix(p.a, q.a);
  return out;
}

// Mean of level x level blocks of C-channel samples; blocks cut by the right and bottom edges
// average the samples they have.
template <class T, int C>
void BoxAverage(const T* src, uint32_t sw, uint32_t sh, T* dst, uint32_t dw, uint32_t dh, uint64_t level) {
  for (uint32_t y = 0; y < dh; ++y) {
    const uint64_t y0 = y * level, y1 = std::min<uint64_t>(y0 + level, sh);
    for (uint32_t x = 0; x < dw; ++x) {
      const uint64_t x0 = x * level, x1 = std::min<uint64_t>(x0 + level, sw);
      uint64_t sum[C] = {};
      for (uint64_t yy = y0; yy < y1; ++yy) {
        const T* p = src + (yy * sw + x0) * C;
        for (uint64_t xx = x0; xx < x1; ++xx, p += C)
          for (int c = 0; c < C; ++c) sum[c] += p[c];
      }
      const uint64_t count = (y1 - y0) * (x1 - x0);
      T* out = dst + (uint64_t(y) * dw + x) * C;
      for (int c = 0; c < C; ++c) out[c] = T(sum[c] / count);
    }
  }
}

template <class PLANE>
void LevelSize(const PLANE* src, int level, bool roundUp, uint32_t& w, uint32_t& h) {
  const uint64_t l = uint64_t(level);
  w = uint32_t(roundUp ? (src->m_nWidth + l - 1) / l : src->m_nWidth / l);
  h = uint32_t(roundUp ? (src->m_nHeight + l - 1) / l : src->m_nHeight / l);
}

// The area average of a srcW x srcH block of STRIDE-byte pixels (rows srcPitch pixels apart)
// into dstW x dstH packed pixels, channels 0..CHANNELS-1; the other bytes are left alone.
template <int STRIDE, int CHANNELS>
bool HighResolutionShrink(const uint8_t* src, size_t srcPitch, int srcW, int srcH, uint8_t* dst, int dstW,
                          int dstH) {
  // Per source column: the output column it starts in and the share (of 1024) it gives to the
  // next one. The same for every row, so the float boundary walk runs once.
  CScratch<uint32_t> column;
  CScratch<uint32_t> share;
  // Two accumulator rows (this output row and the next), one spare cell each for the share a
  // last column can pass on when the float boundary lands a hair early.
  CScratch<uint64_t> sums;
  const size_t cells = (size_t(dstW) + 2) * CHANNELS;
  if (!column.Allocate(uint64_t(srcW)) || !share.Allocate(uint64_t(srcW)) || !sums.Allocate(2 * cells))
    return false;
  const float sx = float(srcW) / float(dstW), sy = float(srcH) / float(dstH);
  {
    float f = sx - 1;
    uint32_t c = 0;
    for (int l = 0; l < srcW; ++l) {
      column[size_t(l)] = c * CHANNELS;
      share[size_t(l)] = 0;
      if (f <= float(l)) {
        share[size_t(l)] = uint32_t((float(l) - f) * 1024);
        c = std::min(c + 1, uint32_t(dstW));
        f += sx;
      }
    }
  }
  const uint64_t divisor = uint64_t(1024.0f * sx * sy);
  uint64_t* cur = sums.get();
  uint64_t* next = cur + cells;
  std::fill(cur, cur + 2 * cells, 0);

  // The divisor is truncated and so are the shares, so a cell never sums past 255 * divisor.
  const auto writeRow = [&](int row) {
    uint8_t* out = dst + size_t(row) * dstW * STRIDE;
    for (int c = 0; c < dstW; ++c)
      for (int k = 0; k < CHANNELS; ++k) out[c * STRIDE + k] = uint8_t(cur[c * CHANNELS + k] / divisor);
  };
  float d = sy - 1;
  int row = 0;
  for (int j = 0; j < srcH && row < dstH; ++j) {
    const uint8_t* line = src + size_t(j) * srcPitch * STRIDE;
    if (float(j) < d) {
      for (int l = 0; l < srcW; ++l) {
        const uint32_t m = share[size_t(l)], c = column[size_t(l)];
        for (int k = 0; k < CHANNELS; ++k) {
          const uint32_t v = line[l * STRIDE + k];
          cur[c + k] += (1024 - m) * v;
          cur[c + CHANNELS + k] += m * v;
        }
      }
      continue;
    }
    // This row reaches the boundary: the part below it belongs to the next output row.
    const uint32_t g = uint32_t((float(j) - d) * 1024);
    for (int l = 0; l < srcW; ++l) {
      const uint32_t m = share[size_t(l)], c = column[size_t(l)];
      for (int k = 0; k < CHANNELS; ++k) {
        const uint32_t v = line[l * STRIDE + k];
        cur[c + k] += (1024 - g) * (1024 - m) * v / 1024;
        next[c + k] += g * (1024 - m) * v / 1024;
        cur[c + CHANNELS + k] += (1024 - g) * m * v / 1024;
        next[c + CHANNELS + k] += g * m * v / 1024;
      }
    }
    writeRow(row);
    std::swap(cur, next);
    std::fill(next, next + cells, 0);
    ++row;
    d += sy;
  }
  // The float boundaries can overshoot the last source row; the last output row then holds
  // everything that is left.
  for (; row < dstH; ++row) writeRow(row);
  return true;
}

}  // namespace

bool FastSubSampleResize(const CTarnholtImage8* src, CTarnholtImage8* dst, int w, int h, int n, Rect rect) {
  if (!src || !src->m_pBuffer || !dst) return false;
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (uint32_t(w) == src->m_nWidth && uint32_t(h) == src->m_nHeight) return dst->DuplicateFrom(src);
  if (!SubSampleRect(src->m_nWidth, src->m_nHeight, rect)) return false;
  return SubSample(src, dst, w, h, std::max(n, 1), rect);
}

bool FastSubSampleResize16(const CTarnholtImage16* src, CTarnholtImage8* dst, int w, int h, int n, Rect rect,
                           int type) {
  if (!src || !src->m_pBuffer || !dst) return false;
  // Clamped as in the 8-bit form: a 0 size would leave the 1 x 1 temporary unwritten.
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (uint32_t(w) == src->m_nWidth && uint32_t(h) == src->m_nHeight) return src->To8Bit(dst, type);
  if (!SubSampleRect(src->m_nWidth, src->m_nHeight, rect)) return false;
  CTarnholtImage16 small;
  return SubSample(src, &small, w, h, std::max(n, 1), rect) && small.To8Bit(dst, type);
}

bool FastResample(const CTarnholtImage8* src, CTarnholtImage8* dst, int dstW, int dstH, int srcX, int srcY,
                  int srcW, int srcH, bool alphaOnly) {
  if (!src || !src->m_pBuffer || !dst || !dst->m_pBuffer || dstW < 1 || dstH < 1) return false;
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  if (uint64_t(dstW) * uint64_t(dstH) > dst->m_nTotalPixel) return false;
  const auto* from = reinterpret_cast<const uint8_t*>(src->m_pBuffer);
  auto* to = reinterpret_cast<uint8_t*>(dst->m_pBuffer);
  return alphaOnly ? Bilinear<4, 3, 4>(from, src->m_nWidth, srcX, srcY, srcW, srcH, to, dstW, dstH)
                   : Bilinear<4, 0, 4>(from, src->m_nWidth, srcX, srcY, srcW, srcH, to, dstW, dstH);
}

bool GaussBlurFlatLevel8(const CTarnholtImage8* src, CTarnholtImage8* dst, int level) {
  if (!src || !src->m_pBuffer || !dst || level < 1 || level > 16) return false;
  int w[16];
  const int n = BuildBlurKernel(level, w);
  if (!dst->DuplicateFrom(src)) return false;
  const uint32_t width = dst->m_nWidth, height = dst->m_nHeight;
  CScratch<CPixel8> line;
  if (!line.Allocate(std::max(width, height))) return false;
  for (uint32_t y = 0; y < height; ++y) BlurLine(dst->GetBuffer(0, y), 1, int(width), level, w, line.get());
  for (uint32_t x = 0; x < width; ++x) BlurLine(dst->GetBuffer(x, 0), width, int(height), n, w, line.get());
  return true;
}

CPixel8 CTarnholtImage8::GetPixelLiner(double x, double y) const {
  // Negative (and NaN) positions are outside: truncation towards zero would otherwise take
  // (-0.5, 0) for a point inside and weigh it with a negative fraction.
  if (!m_pBuffer || !(x >= 0) || !(y >= 0) || x >= m_nWidth || y >= m_nHeight) return CPixel8();
  const uint32_t ix = uint32_t(x), iy = uint32_t(y);
  const uint32_t ix1 = std::min(ix + 1, m_nWidth - 1), iy1 = std::min(iy + 1, m_nHeight - 1);
  const int fx = int((x - ix) * 256), fy = int((y - iy) * 256);
  const CPixel8 p00 = GetPixel(ix, iy), p10 = GetPixel(ix1, iy);
  const CPixel8 p01 = GetPixel(ix, iy1), p11 = GetPixel(ix1, iy1);
  const auto mix = [fx, fy](int a00, int a10, int a01, int a11) {
    const int top = (a00 * (256 - fx) + a10 * fx) >> 8;
    const int bottom = (a01 * (256 - fx) + a11 * fx) >> 8;
    return uint8_t((top * (256 - fy) + bottom * fy) >> 8);
  };
  return CPixel8(mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                 p00.a);
}

bool FastThumbShrink(const CTarnholtImage8* src, CTarnholtImage8* dst, int dstW, int dstH, int srcX, int srcY,
                     int srcW, int srcH) {
  if (!src || !src->m_pBuffer || !dst || dstW < 1 || dstH < 1) return false;
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  CScratch<THUMB_SPAN> cols, rows;
  // Rows move an end already at a coverage below 2/256, columns only at 0.
  if (!BuildThumbSpans(dstW, srcX, srcW, 1, cols) || !BuildThumbSpans(dstH, srcY, srcH, 2, rows)) return false;
  if (!dst->Create(uint32_t(dstW), uint32_t(dstH))) return false;
  for (int y = 0; y < dstH; ++y) {
    const THUMB_SPAN& r = rows[size_t(y)];
    const CPixel8* top = src->GetBuffer(0, r.first);
    const CPixel8* bottom = src->GetBuffer(0, r.last);
    CPixel8* out = dst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < dstW; ++x) {
      const THUMB_SPAN& c = cols[size_t(x)];
      out[x] = BlendThumb(BlendThumb(top[c.first], top[c.last], c.weight),
                          BlendThumb(bottom[c.first], bottom[c.last], c.weight), r.weight);
    }
  }
  return true;
}

bool ImageLevelResample(const CTarnholtImage16* src, CTarnholtImage16* dst, int level, bool roundUp) {
  if (!src || !src->m_pBuffer || !dst) return false;
  if (level <= 1) return dst->DuplicateFrom(src);
  uint32_t w, h;
  LevelSize(src, level, roundUp, w, h);
  if (!dst->Create(w, h)) return false;
  BoxAverage<uint16_t, 4>(reinterpret_cast<const uint16_t*>(src->m_pBuffer), src->m_nWidth, src->m_nHeight,
                          reinterpret_cast<uint16_t*>(dst->m_pBuffer), dst->m_nWidth, dst->m_nHeight,
                          uint64_t(level));
  return true;
}

bool ChannelLevelResample(const CChannel8* src, CChannel8* dst, int level, bool roundUp) {
  if (!src || !src->m_pBuffer || !dst) return false;
  if (level <= 1) return dst->DuplicateFrom(src);
  uint32_t w, h;
  LevelSize(src, level, roundUp, w, h);
  if (!dst->Create(w, h)) return false;
  BoxAverage<uint8_t, 1>(src->m_pBuffer, src->m_nWidth, src->m_nHeight, dst->m_pBuffer, dst->m_nWidth,
                         dst->m_nHeight, uint64_t(level));
  return true;
}

bool ChannelFastResample(const CChannel8* src, CChannel8* dst, int dstW, int dstH, int srcX, int srcY, int srcW,
                         int srcH) {
  if (!src || !src->m_pBuffer || !dst) return false;
  dstW = std::max(dstW, 1);
  dstH = std::max(dstH, 1);
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  if (!dst->Create(uint32_t(dstW), uint32_t(dstH))) return false;
  if ((dstW < srcW || dstH < srcH) && ChannelHighResolutionShrink(src, dst, dstW, dstH, srcX, srcY, srcW, srcH))
    return true;
  return Bilinear<1, 0, 1>(src->m_pBuffer, src->m_nWidth, srcX, srcY, srcW, srcH, dst->m_pBuffer, dstW, dstH);
}

bool ChannelHighResolutionShrink(const CChannel8* src, CChannel8* dst, int dstW, int dstH, int srcX, int srcY,
                                 int srcW, int srcH) {
  if (!src || !src->m_pBuffer || !dst || dstW < 1 || dstH < 1) return false;
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  if (dstW > srcW || dstH > srcH) return false;
  if (!dst->Create(uint32_t(dstW), uint32_t(dstH))) return false;
  return HighResolutionShrink<1, 1>(src->GetBuffer(uint32_t(srcX), uint32_t(srcY)), src->m_nWidth, srcW, srcH,
                                    dst->m_pBuffer, dstW, dstH);
}

bool CImageCodec::Resample(const CTarnholtImage8* source, CTarnholtImage8* result, int width, int height,
                           bool interpolate) {
  if (!source || !source->m_pBuffer || !result || source == result || width < 1 || height < 1) return false;
  const int srcW = int(source->m_nWidth), srcH = int(source->m_nHeight);
  if (width == srcW && height == srcH) return result->DuplicateFrom(source);
  bool done;
  if (!interpolate) {
    done = FastSubSampleResize(source, result, width, height, 1, Rect());
  } else {
    done = result->Create(uint32_t(width), uint32_t(height));
    const auto* src = reinterpret_cast<const uint8_t*>(source->m_pBuffer);
    auto* dst = reinterpret_cast<uint8_t*>(result->m_pBuffer);
    // Colour only: the picture leaves without its alpha.
    if (done && width <= srcW && height <= srcH)
      done = HighResolutionShrink<4, 3>(src, source->m_nWidth, srcW, srcH, dst, width, height);
    else if (done)
      done = Bilinear<4, 0, 3>(src, source->m_nWidth, 0, 0, srcW, srcH, dst, width, height);
  }
  if (!done) return false;
  for (uint32_t i = 0; i < result->m_nTotalPixel; ++i) result->m_pBuffer[i].a = 255;
  return true;
}
