#include "AntiShakeBlur.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ColorSpace.h"
#include "ImageSize.h"
#include "Rect.h"

namespace {

// The nine grey values at distance 0 and 2 around (x, y), row by row; the centre is [4].
void Spread(const CChannel8* pGray, int x, int y, int d, int (&v)[9]) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) v[j * 3 + i] = pGray->Get(uint32_t(x + (i - 1) * d), uint32_t(y + (j - 1) * d));
}

// The grey plane of the source reduced by a whole factor (1 keeps its size).
bool GreyAt(const CTarnholtImage16* pSrc, int factor, CAlgorithm* pParent, CChannel8& grey) {
  if (factor == 1) return pSrc->BuildGrayChannel(&grey);
  CTarnholtImage16 small;
  CImageSize shrink;
  shrink.SetProgressInfo(pParent, 0, 0);
  return shrink.AverageScaleDown(pSrc, &small, int(pSrc->m_nWidth) / factor, int(pSrc->m_nHeight) / factor) &&
         small.BuildGrayChannel(&grey);
}

}  // namespace

bool CAntiShakeBlur::DoAlgorithm() {
  m_Param = _PARAM_();
  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pSrc || !pSrc->m_pBuffer || !m_pDstImage) return false;
  CChannel8 grey;
  if (!GreyAt(pSrc, 6, this, grey)) return false;
  SetProgress(3);
  FindSamplePoints(&grey);
  if (m_rgSamples.empty()) return false;
  if (!GreyAt(pSrc, 2, this, grey)) return false;
  RefineSamples(&grey);
  if (m_rgSamples.empty()) return false;
  SetProgress(5);
  if (AssertAbort() || !GreyAt(pSrc, 1, this, grey) || !BuildMask(&grey)) return false;
  SetProgress(8);
  // Too few points to tell a shake from the texture around them, or a kernel no wider than a
  // point: no shake, and the photo stays as it is rather than being sharpened by the texture or
  // by the points' own size.
  if (!IsShaken()) {
    // As the bands would: an empty destination becomes a copy, one of the source's size (the
    // layer a preview shows) is written in place.
    if (!m_pDstImage->m_pBuffer) {
      if (!m_pDstImage->DuplicateFrom(pSrc)) return false;
    } else if (m_pDstImage != pSrc) {
      if (m_pDstImage->m_nTotalPixel != pSrc->m_nTotalPixel) return false;
      std::copy_n(pSrc->m_pBuffer, pSrc->m_nTotalPixel, m_pDstImage->m_pBuffer);
    }
    SetProgress(100);
    return true;
  }

  TempModifyProgressRange(8, 100);
  const bool ok = SplitToTasks(BAND_OVERLAP, PANEL) && ProcessAllTasks();
  RecoverPreviousProg();
  return ok;
}

void CAntiShakeBlur::FindSamplePoints(const CChannel8* pGray) {
  m_rgSamples.clear();
  const int w = int(pGray->m_nWidth), h = int(pGray->m_nHeight);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      int v[9];
      Spread(pGray, x, y, 1, v);
      const int lowest = *std::min_element(v, v + 9), highest = *std::max_element(v, v + 9);
      int sum = 0;
      for (int n : v) sum += n;
      if (highest - lowest < sum / 9 * 80 / 512 + 10) continue;
      const int lo = (5 * lowest + 3 * highest) / 8, hi = (3 * lowest + 5 * highest) / 8, p = v[4];
      if (p >= lo && p <= hi) continue;
      const bool bright = p > hi;
      int other = 0;
      bool isolated = true;
      for (int k = 0; k < 9 && isolated; ++k) {
        if (k == 4) continue;
        if (v[k] >= lo && v[k] <= hi) isolated = false;
        other += bright ? v[k] < lo : v[k] > hi;
      }
      if (!isolated || other <= 4) continue;
      SAMPLE_POINT s{};
      s.x = 6 * x + 3;
      s.y = 6 * y + 3;
      s.nOwnLevel = uint8_t(bright ? highest : lowest);
      s.nOtherLevel = uint8_t(bright ? lowest : highest);
      s.m_bBright = bright;
      m_rgSamples.push_back(s);
    }
}

void CAntiShakeBlur::RefineSamples(const CChannel8* pGray) {
  const int w = int(pGray->m_nWidth), h = int(pGray->m_nHeight);
  const int W = int(m_pSrcImage->m_nWidth), H = int(m_pSrcImage->m_nHeight);
  const size_t n = m_rgSamples.size();
  for (size_t c = 0; c < n; ++c) {
    const int cx = m_rgSamples[c].x / 2, cy = m_rgSamples[c].y / 2;
    Rect window(cx - 6, cy - 6, 12, 12);
    CorrectRect(&window, 2, 2, w - 2, h - 2);
    int best = 0, bestX = 0, bestY = 0, bestMid = 0, largest = 0, smallest = 255;
    bool bestBright = false;
    int pattern[9] = {};
    for (int y = window.GetTop(); y < window.GetBottom(); ++y)
      for (int x = window.GetLeft(); x < window.GetRight(); ++x) {
        int v[9];
        Spread(pGray, x, y, 2, v);
        const int lowest = *std::min_element(v, v + 9), highest = *std::max_element(v, v + 9);
        if (highest - lowest < 80) continue;
        largest = std::max(largest, highest);
        smallest = std::min(smallest, lowest);
        const int mid = (lowest + highest) / 2;
        const bool bright = v[4] > mid;
        int k = 0;
        for (int i = 0; i < 9; ++i)
          if (i != 4) k += bright ? v[i] < mid : v[i] >= mid;
        if (k < 3) k = 0;
        const int score = k * (highest - lowest);
        if (score > best) {
          best = score;
          bestX = x;
          bestY = y;
          bestMid = mid;
          bestBright = bright;
          std::copy(v, v + 9, pattern);
        }
      }
    const int X = 2 * bestX + 1, Y = 2 * bestY + 1;
    if (best <= 0 || X <= BORDER || X >= W - BORDER || Y <= BORDER || Y >= H - BORDER) continue;
    SAMPLE_POINT s{};
    s.x = X;
    s.y = Y;
    s.nOwnLevel = uint8_t(bestBright ? largest : smallest);
    s.nOtherLevel = uint8_t(bestBright ? smallest : largest);
    for (int i = 0; i < 9; ++i) s.rgPattern[i] = (bestBright ? pattern[i] > bestMid : pattern[i] <= bestMid) ? 129 : 127;
    s.m_bBright = bestBright;
    m_rgSamples.push_back(s);
  }
  m_rgSamples.erase(m_rgSamples.begin(), m_rgSamples.begin() + std::ptrdiff_t(n));
}

bool CAntiShakeBlur::BuildMask(const CChannel8* pGray) {
  constexpr int K = KERNEL_SIZE, HALF = KERNEL_SIZE / 2;
  // The responses are summed with their signs: the texture around the points, which differs
  // from point to point, cancels out, and only what every point shares (the shake) remains.
  // Summing their positive parts alone would make the texture a broad kernel of its own.
  std::vector<double> a(size_t(K) * K, 0.0), e(size_t(K) * K);
  const int W = int(pGray->m_nWidth), H = int(pGray->m_nHeight);
  const auto response = [&](const SAMPLE_POINT& s, int cx, int cy) {
    for (int j = -HALF; j < HALF; ++j)
      for (int i = -HALF; i < HALF; ++i) {
        int v[9];
        Spread(pGray, cx + i, cy + j, 2, v);
        double r = 8.0 * v[4];
        for (int k = 0; k < 9; ++k)
          if (k != 4) r -= v[k];
        e[size_t((j + HALF) * K + i + HALF)] = s.m_bBright ? r : -r;
      }
  };
  // The refinement finds some pixel of a smeared point, not the same one of every point: each
  // window is centred on its point's strong responses, so that the points' copies of the shake
  // add up on one another. Returns the offset and how far those strong responses spread.
  struct CENTRED {
    int dx = 0, dy = 0;
    double spread = 0;
  };
  const auto centre = [&](const SAMPLE_POINT& s) {
    response(s, s.x, s.y);
    const double peak = *std::max_element(e.begin(), e.end());
    double wx = 0, wy = 0, weight = 0;
    for (int j = 0; j < K; ++j)
      for (int i = 0; i < K; ++i) {
        const double v = e[size_t(j * K + i)];
        if (peak > 0 && v >= peak / 2) {
          wx += v * (i - HALF);
          wy += v * (j - HALF);
          weight += v;
        }
      }
    CENTRED c;
    if (!(weight > 0)) return c;
    // The window stays inside the image, as the refinement's border keeps it.
    const int reach = HALF + 2;
    c.dx = std::clamp(int(std::lround(wx / weight)), reach - s.x, W - 1 - reach - s.x);
    c.dy = std::clamp(int(std::lround(wy / weight)), reach - s.y, H - 1 - reach - s.y);
    const double mx = wx / weight, my = wy / weight;
    double spread = 0;
    for (int j = 0; j < K; ++j)
      for (int i = 0; i < K; ++i) {
        const double v = e[size_t(j * K + i)];
        if (v >= peak / 2) spread += v * ((i - HALF - mx) * (i - HALF - mx) + (j - HALF - my) * (j - HALF - my));
      }
    c.spread = std::sqrt(spread / weight);
    return c;
  };
  // Every point of a shaken photo is smeared by the same shake, so their strong responses
  // spread alike and have one shape; what else passed for a point (the corners of blocks, the
  // texture) spreads as its own shape does, mostly wider. The points kept are the most compact
  // group of at least MIN_SAMPLES that spread alike, else of at least MIN_AGREEING_SAMPLES that
  // spread alike and every one of which has the group's shape: among blocks as small and as
  // contrasted as a streak few points are found, and fewer points leave more of the texture
  // around them in the kernel unless they are copies of one shape. None at all, or only groups
  // wider than a shake the window holds, and there is no shake to measure.
  std::vector<CENTRED> centred;
  centred.reserve(m_rgSamples.size());
  for (const SAMPLE_POINT& s : m_rgSamples) centred.push_back(centre(s));
  // A point's strong responses round its centre, scaled to a length of 1, as window index and
  // value: the product of two shapes tells how closely they overlap.
  using SHAPE = std::vector<std::pair<int, double>>;
  std::vector<SHAPE> shapes(m_rgSamples.size());
  const auto shape = [&](size_t k) -> const SHAPE& {
    SHAPE& f = shapes[k];
    if (!f.empty()) return f;
    const SAMPLE_POINT& s = m_rgSamples[k];
    response(s, s.x + centred[k].dx, s.y + centred[k].dy);
    const double peak = *std::max_element(e.begin(), e.end());
    double length = 0;
    for (size_t i = 0; i < e.size() && peak > 0; ++i)
      if (e[i] >= peak / 2) {
        f.emplace_back(int(i), e[i]);
        length += e[i] * e[i];
      }
    for (auto& [i, v] : f) v /= std::sqrt(length);
    return f;
  };
  // Whether every member's shape overlaps the members' mean shape closely.
  std::vector<double> mean(e.size());
  const auto agree = [&](const std::vector<size_t>& members) {
    std::fill(mean.begin(), mean.end(), 0.0);
    for (const size_t k : members)
      for (const auto& [i, v] : shape(k)) mean[size_t(i)] += v;
    double length = 0;
    for (const double v : mean) length += v * v;
    if (!(length > 0)) return false;
    for (const size_t k : members) {
      double overlap = 0;
      for (const auto& [i, v] : shape(k)) overlap += v * mean[size_t(i)];
      if (overlap / std::sqrt(length) < MIN_SHAPE_AGREEMENT) return false;
    }
    return true;
  };
  std::vector<size_t> order(m_rgSamples.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return centred[a].spread < centred[b].spread; });
  std::vector<size_t> group;
  for (const size_t least : {MIN_SAMPLES, MIN_AGREEING_SAMPLES}) {
    for (size_t i = 0; i + least <= order.size() && group.empty(); ++i) {
      const double narrowest = centred[order[i]].spread;
      if (narrowest > MAX_SAMPLE_SPREAD) break;
      const double widest = narrowest * SAMPLE_SPREAD_RATIO + SAMPLE_SPREAD_SLACK;
      size_t end = i;
      while (end < order.size() && centred[order[end]].spread <= widest) ++end;
      if (end - i < least) continue;
      std::vector<size_t> members(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end));
      if (least == MIN_SAMPLES || agree(members)) group.swap(members);
    }
    if (!group.empty()) break;
  }
  std::sort(group.begin(), group.end());
  // Too few points to group are all kept, for the kernel's picture, but not taken for a shake.
  const bool trusted = !group.empty();
  if (!trusted && m_rgSamples.size() < MIN_SAMPLES)
    for (size_t k = 0; k < m_rgSamples.size(); ++k) group.push_back(k);
  std::vector<SAMPLE_POINT> kept;
  std::vector<CENTRED> keptCentres;
  for (const size_t k : group) {
    kept.push_back(m_rgSamples[k]);
    keptCentres.push_back(centred[k]);
  }
  m_rgSamples.swap(kept);
  m_dKernelSpread = 0;
  // No group: the photo is not shaken, and stays as it is.
  if (m_rgSamples.empty()) return true;
  for (size_t k = 0; k < m_rgSamples.size(); ++k) {
    const SAMPLE_POINT& s = m_rgSamples[k];
    response(s, s.x + keptCentres[k].dx, s.y + keptCentres[k].dy);
    for (size_t i = 0; i < a.size(); ++i) a[i] += e[i];
  }
  for (double& v : a) v = std::max(v, 0.0);
  const double M = *std::max_element(a.begin(), a.end());
  // Without a positive response the scale below would divide zero by zero.
  if (!(M > 0)) return false;

  // The threshold that keeps KERNEL_VALUES values, by bisection, and never less than a share
  // of the peak: what is left of the texture stays out of the kernel.
  double low = 0, high = M, t = 0;
  for (int round = 0; round < 33; ++round) {
    t = (low + high) / 2;
    const auto above = std::count_if(a.begin(), a.end(), [t](double v) { return v > t; });
    if (above == KERNEL_VALUES) break;
    (above < KERNEL_VALUES ? high : low) = t;
  }
  t = std::max(t, MIN_KERNEL_SHARE * M);
  if (!m_KernelImage.Create(K, K)) return false;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = a[i] < t ? 0 : (a[i] - t) / (M - t);
    m_KernelImage.m_pBuffer[i] = uint8_t(a[i] * 255);
    sum += a[i];
  }
  for (double& v : a) v /= sum;
  // How far the kernel's weight lies from its centre: a point's own size, and the one pixel
  // by which the half-size refinement may miss it, when the photo is not shaken.
  double cx = 0, cy = 0;
  for (int j = 0; j < K; ++j)
    for (int i = 0; i < K; ++i) {
      cx += i * a[size_t(j * K + i)];
      cy += j * a[size_t(j * K + i)];
    }
  double spread = 0;
  for (int j = 0; j < K; ++j)
    for (int i = 0; i < K; ++i) spread += ((i - cx) * (i - cx) + (j - cy) * (j - cy)) * a[size_t(j * K + i)];
  // The kernel is made of the points' copies of the shake, so it spreads as they do; one much
  // wider gathered what lies round the points alike (a regular grid of specks, the blocks of a
  // pattern), not a shake.
  double widest = 0;
  for (const CENTRED& c : keptCentres) widest = std::max(widest, c.spread);
  const bool alike = std::sqrt(spread) <= widest * SAMPLE_SPREAD_RATIO + SAMPLE_SPREAD_SLACK;
  m_dKernelSpread = trusted && alike ? std::sqrt(spread) : 0;

  // The kernel's centre of weight goes to the panel's centre, so that undoing it moves nothing.
  const int offsetX = PANEL / 2 - int(std::lround(cx)), offsetY = PANEL / 2 - int(std::lround(cy));
  if (!m_Transform.Create(PANEL_ORDER)) return false;
  std::fill_n(m_Transform.m_pdData, PANEL * PANEL, 0.0);
  for (int j = 0; j < K; ++j)
    for (int i = 0; i < K; ++i) *m_Transform.GetResultBuf(offsetX + i, offsetY + j) = a[size_t(j * K + i)];
  Free();
  m_rgKernelSpectrum.resize(size_t(PANEL) * PANEL);
  m_Transform.FFT(m_rgKernelSpectrum);
  return true;
}

void CAntiShakeBlur::ProcessPanel(CTransform* pPanel) const {
  std::vector<std::complex<double>> g(size_t(PANEL) * PANEL);
  pPanel->FFT(g);
  // A Wiener filter of the kernel, phase included: the frequencies the shake turned over are
  // turned back, not sharpened the wrong way up, and those it erased stay as they are. The
  // kernel's centre in the panel's centre turns every other frequency over, which the sign
  // undoes; the factor keeps the brightness (the kernel sums to 1).
  for (size_t i = 0; i < g.size(); ++i) {
    const std::complex<double> k = m_rgKernelSpectrum[i];
    const double sign = ((i % PANEL + i / PANEL) & 1) ? -1.0 : 1.0;
    g[i] *= std::conj(k) * (sign * (1 + WIENER_NOISE) / (std::norm(k) + WIENER_NOISE));
  }
  pPanel->IFFT(g);
}

double CAntiShakeBlur::PanelWeight(int c, bool left, bool right) {
  // Linear ramps over the middle of the overlap, none in its outer quarters, where the panel's
  // wrapped-around edge shows: the weights of two neighbours add up to 1 on every column.
  constexpr int overlap = PANEL - PANEL_STRIDE, quarter = overlap / 4, ramp = overlap / 2;
  if (left && c < overlap) return std::clamp((c - quarter + 0.5) / ramp, 0.0, 1.0);
  if (right && c >= PANEL_STRIDE) return std::clamp((PANEL_STRIDE + quarter + ramp - c - 0.5) / ramp, 0.0, 1.0);
  return 1;
}

bool CAntiShakeBlur::DoProcess(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16* pSrc = pTask->pSrcImage;
  CTarnholtImage16* pDst = pTask->pDstImage;
  const int bw = int(pSrc->m_nWidth), bh = int(pSrc->m_nHeight);
  if (pDst != pSrc) std::copy_n(pSrc->m_pBuffer, size_t(bw) * size_t(bh), pDst->m_pBuffer);
  CTransform panel;
  if (!panel.Create(PANEL_ORDER)) return false;
  const int rows = std::min(PANEL, bh), panels = (bw + PANEL_STRIDE - 1) / PANEL_STRIDE;
  // The panels' results, blended where neighbours overlap.
  std::vector<double> luma(size_t(bw) * size_t(rows), 0.0);
  pDst->ToYUV();
  for (int i = 0; i < panels; ++i) {
    const int x0 = PANEL_STRIDE * i - BAND_OVERLAP;
    // A band lower than a panel (a short image, a short last band) is reflected below its end.
    for (int row = 0; row < PANEL; ++row) {
      const CPixel16* pRow = pDst->GetBuffer(0, uint32_t(MirrorIndex(row, bh)));
      for (int c = 0; c < PANEL; ++c) *panel.GetResultBuf(c, row) = g_sRGBTab[pRow[MirrorIndex(x0 + c, bw)].r];
    }
    ProcessPanel(&panel);
    for (int row = 0; row < rows; ++row)
      for (int x = std::max(x0, 0); x < std::min(x0 + PANEL, bw); ++x)
        luma[size_t(row) * size_t(bw) + size_t(x)] +=
            PanelWeight(x - x0, i > 0, i + 1 < panels) * *panel.GetResultBuf(x - x0, row);
  }
  for (int row = 0; row < rows; ++row) {
    CPixel16* pRow = pDst->GetBuffer(0, uint32_t(row));
    for (int x = 0; x < bw; ++x)
      pRow[x].r = g_sRGB[std::clamp(int(luma[size_t(row) * size_t(bw) + size_t(x)] + 0.5), 0, 255)];
  }
  pDst->ToRGB();
  return true;
}
