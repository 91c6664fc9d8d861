#include "NNGrowStroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "ColorSpace.h"
#include "FlatLayer.h"
#include "FlatTrainer.h"
#include "GrowStroke.h"
#include "RowBands.h"
#include "TarnholtRandom.h"

namespace {

// The reduced copy's longer side is at most this many cells, unless the factor reaches 8.
constexpr int MAX_CELLS = 300;
constexpr int MAX_SCALE = 8;
// Training batches whose inputs are gathered at once (about 1.2 MB of features), and per band
// of that gathering.
constexpr int BATCH_GROUP = 2048;
constexpr int GROUP_BAND = 128;

// The trained network's layers as the pixel run reads them: per node its weights, bias and
// activation, and how many of its inputs DotProduct sums in lanes of four.
struct PixelNetLayer {
  int nInputs, nNodes, nLanes;
  std::vector<float> rgWeight;  // nNodes x nInputs
  std::vector<const CConnectNode*> rgpNode;
};

// False when a layer is not fully connected or wider than the pixel run holds.
bool PackNetwork(const CNeuralNetwork& network, std::vector<PixelNetLayer>& layers) {
  constexpr int MAX_NODES = 16;
  layers.clear();
  const int width = network.m_cpu.m_nVectorWidth;
  int inputs = 9;
  for (const CLayer* layer : network.m_rgpLayer) {
    if (layer->m_type != NN_LAYER_FLAT) return false;
    const auto* flat = static_cast<const CFlatLayer*>(layer);
    if (flat->m_nInputSize != inputs || flat->m_nNodeCount < 1 || flat->m_nNodeCount > MAX_NODES) return false;
    PixelNetLayer packed{inputs, flat->m_nNodeCount, width == 4 ? 4 * ((inputs - 1) / 4) : 0, {}, {}};
    for (const CConnectNode* node : flat->m_rgpNode) {
      packed.rgWeight.insert(packed.rgWeight.end(), node->m_rgWeight.begin(), node->m_rgWeight.begin() + inputs);
      packed.rgpNode.push_back(node);
    }
    layers.push_back(std::move(packed));
    inputs = flat->m_nNodeCount;
  }
  return !layers.empty() && inputs == 1;
}

// The eight-lane helpers below are only ever inlined into the AVX row, so their by-value
// vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// N pixels side by side in one vector of floats, and their whole numbers.
template <int N>
struct Lanes {
  typedef float F __attribute__((vector_size(4 * N)));
  typedef int32_t I __attribute__((vector_size(4 * N)));
  static F Load(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static F Max(F a, F b) { return a > b ? a : b; }
  static F Min(F a, F b) { return a < b ? a : b; }
};

// The network's outputs for N pixels from their nine features. Every pixel's sums and
// activations take the operations of CFlatLayer::Forward in its order, so the bits are the same.
template <int N>
inline typename Lanes<N>::F RunPixels(const std::vector<PixelNetLayer>& layers, const typename Lanes<N>::F* features) {
  using F = typename Lanes<N>::F;
  F values[2][16];
  const F* in = features;
  int side = 0;
  for (const PixelNetLayer& layer : layers) {
    F* out = values[side];
    const int n = layer.nInputs;
    for (int j = 0; j < layer.nNodes; ++j) {
      const float* w = layer.rgWeight.data() + size_t(j) * n;
      F l0 = {}, l1 = {}, l2 = {}, l3 = {};
      for (int i = 0; i < layer.nLanes; i += 4) {
        l0 = l0 + w[i] * in[i];
        l1 = l1 + w[i + 1] * in[i + 1];
        l2 = l2 + w[i + 2] * in[i + 2];
        l3 = l3 + w[i + 3] * in[i + 3];
      }
      F sum = ((l0 + l1) + l2) + l3;
      for (int i = layer.nLanes; i < n; ++i) sum = sum + w[i] * in[i];
      const CConnectNode* node = layer.rgpNode[j];
      const F x = sum + node->m_fBias;
      switch (node->m_acf) {
        case DIRECT: out[j] = x; break;
        case RELU: out[j] = x > 0 ? x : F{}; break;
        // float(0.05 * double(x)) is x / 20 rounded once, for every float x (tried on all of
        // them): x / 20 never lies near enough to a midpoint between floats for the rounding
        // to double to show.
        case RELU_LEAK: out[j] = x >= 0 ? x : x / 20.0f; break;
        case PRELU: out[j] = x >= 0 ? x : node->m_fLeakRate * x; break;
        default:
          for (int k = 0; k < N; ++k) out[j][k] = node->ConvertValue(x[k]);
      }
    }
    in = out;
    side ^= 1;
  }
  return in[0];
}

// The probability bytes of the inner pixels of one photo row, N at a time, from the row's
// planes and those of the rows above and below (each readable one value in front and up to N
// behind the row).
template <int N>
inline void ProbRow(const std::vector<PixelNetLayer>& layers, const float* const* up, const float* const* mid,
                    const float* const* down, int w, uint8_t* out) {
  using L = Lanes<N>;
  using F = typename L::F;
  // Whole numbers below 2^24 are exact in float, so the sums do not depend on their order,
  // and a float division rounds as the double one rounded to float.
  for (int x = 1; x < w - 1; x += N) {
    F f[9];
    for (int c = 0; c < 3; ++c) {
      const float *u = up[c] + x, *m = mid[c] + x, *d = down[c] + x;
      auto column = [&](int k) { return (L::Load(u + k) + L::Load(m + k)) + L::Load(d + k); };
      f[c] = ((column(-1) + column(0)) + column(1)) / 589824.0f;
      const F a = L::Load(u), b = L::Load(m), e = L::Load(d);
      f[3 + c] = (L::Max(L::Max(a, b), e) - L::Min(L::Min(a, b), e)) * (1.0f / 65536);
      const F l = L::Load(m - 1), r = L::Load(m + 1);
      f[6 + c] = (L::Max(L::Max(l, b), r) - L::Min(L::Min(l, b), r)) * (1.0f / 65536);
    }
    const typename L::I v = __builtin_convertvector(RunPixels<N>(layers, f) * 255.0f, typename L::I);
    for (int k = 0; k < N && x + k < w - 1; ++k) out[x + k] = uint8_t(std::clamp(v[k], 0, 255));
  }
}

void ProbRowSSE2(const std::vector<PixelNetLayer>& layers, const float* const* up, const float* const* mid,
                 const float* const* down, int w, uint8_t* out) {
  ProbRow<4>(layers, up, mid, down, w, out);
}

// The same operations on eight pixels: AVX has no fused multiply-add, so the bits stay.
__attribute__((target("avx"), flatten)) void ProbRowAVX(const std::vector<PixelNetLayer>& layers,
                                                          const float* const* up, const float* const* mid,
                                                          const float* const* down, int w, uint8_t* out) {
  ProbRow<8>(layers, up, mid, down, w, out);
}

// The probability bytes of photo rows first .. last - 1, 0 on the outermost rows and columns.
// The band keeps the red, green and blue of three photo rows as floats: the row above, its own
// and the one below.
using ProbRowRun = void (*)(const std::vector<PixelNetLayer>&, const float* const*, const float* const*,
                           const float* const*, int, uint8_t*);

bool ProbRows(ProbRowRun run, const std::vector<PixelNetLayer>& layers, const CTarnholtImage16& image,
              CChannel8& probMap, int first, int last) {
  const int w = int(image.m_nWidth), h = int(image.m_nHeight);
  if (first == 0) std::memset(probMap.GetBuffer(0, 0), 0, size_t(w));
  if (last == h) std::memset(probMap.GetBuffer(0, h - 1), 0, size_t(w));
  const int y0 = std::max(1, first), y1 = std::min(h - 1, last);
  if (y0 >= y1) return true;
  // Three rows of three planes, each with a column in front and room for a whole last block.
  const size_t stride = size_t(w) + 10;
  std::vector<float> planes(9 * stride, 0.0f);
  auto plane = [&](int y, int c) { return planes.data() + (size_t(y % 3) * 3 + c) * stride + 1; };
  auto load = [&](int y) {
    const CPixel16* px = image.GetBuffer(0, y);
    float *r = plane(y, 0), *g = plane(y, 1), *b = plane(y, 2);
    for (int x = 0; x < w; ++x) {
      r[x] = px[x].r;
      g[x] = px[x].g;
      b[x] = px[x].b;
    }
  };
  load(y0 - 1);
  load(y0);
  for (int y = y0; y < y1; ++y) {
    load(y + 1);
    const float* up[3] = {plane(y - 1, 0), plane(y - 1, 1), plane(y - 1, 2)};
    const float* mid[3] = {plane(y, 0), plane(y, 1), plane(y, 2)};
    const float* down[3] = {plane(y + 1, 0), plane(y + 1, 1), plane(y + 1, 2)};
    uint8_t* out = probMap.GetBuffer(0, y);
    run(layers, up, mid, down, w, out);
    out[0] = out[w - 1] = 0;
  }
  return true;
}

// Swaps samples[a] and samples[b] for (a, b) = place(k, r), k = 0 .. count - 1 in order, r a
// random number of 62 bits from two draws of the process-wide generator. The draws go by blocks:
// a long stroke's shuffle takes millions. A block's places are worked out first, so each swap
// can ask for the memory of one a few swaps later: the places lie all over a large array.
template <class Place>
void RandomSwaps(std::vector<uint32_t>& samples, size_t count, Place place) {
  constexpr size_t BLOCK = size_t(1) << 15, AHEAD = 16;
  std::vector<int> draws(2 * std::min(count, BLOCK));
  std::vector<std::pair<uint32_t, uint32_t>> places(std::min(count, BLOCK));
  for (size_t first = 0; first < count; first += BLOCK) {
    const size_t m = std::min(BLOCK, count - first);
    TarnholtRandDraws(draws.data(), 2 * m);
    for (size_t k = 0; k < m; ++k)
      places[k] = place(first + k, (uint64_t(uint32_t(draws[2 * k])) << 31) | uint32_t(draws[2 * k + 1]));
    for (size_t k = 0; k < m; ++k) {
      if (k + AHEAD < m) __builtin_prefetch(&samples[places[k + AHEAD].second], 1);
      std::swap(samples[places[k].first], samples[places[k].second]);
    }
  }
}

}  // namespace

void CStrokeGrow2::GetPxVec(const CPixel16* p, int nRowLength, float* f) { GetPxVecs(p, nRowLength, 1, f); }

void CStrokeGrow2::GetPxVecs(const CPixel16* p, int nRowLength, int nCount, float* f) {
  const CPixel16* up = p - nRowLength;
  const CPixel16* down = p + nRowLength;
  // Column sums of the three rows, rolled along: whole numbers are exact, so the 3 x 3 sums
  // divide to the same floats in any order.
  auto column = [&](int x, uint32_t* c) {
    c[0] = uint32_t(up[x].r) + p[x].r + down[x].r;
    c[1] = uint32_t(up[x].g) + p[x].g + down[x].g;
    c[2] = uint32_t(up[x].b) + p[x].b + down[x].b;
  };
  uint32_t left[3], mid[3], right[3];
  column(-1, left);
  column(0, mid);
  // A whole number below 65536 over a power of two is exact in float as in double.
  auto range = [](int a, int b, int c) { return float(std::max({a, b, c}) - std::min({a, b, c})) * (1.0f / 65536); };
  for (int x = 0; x < nCount; ++x, f += 9) {
    column(x + 1, right);
    for (int i = 0; i < 3; ++i) f[i] = float((left[i] + mid[i] + right[i]) / 589824.0);
    f[3] = range(up[x].r, p[x].r, down[x].r);
    f[4] = range(up[x].g, p[x].g, down[x].g);
    f[5] = range(up[x].b, p[x].b, down[x].b);
    f[6] = range(p[x - 1].r, p[x].r, p[x + 1].r);
    f[7] = range(p[x - 1].g, p[x].g, p[x + 1].g);
    f[8] = range(p[x - 1].b, p[x].b, p[x + 1].b);
    std::copy(mid, mid + 3, left);
    std::copy(right, right + 3, mid);
  }
}

bool CStrokeGrow2::CreateNN() {
  m_Network.Free();
  const int nodes[4] = {8, 8, 8, 1};
  CFlatLayer* prev = nullptr;
  for (int i = 0; i < 4; ++i) {
    auto* layer = static_cast<CFlatLayer*>(m_Network.NewLayer(NN_LAYER_FLAT));
    if (!layer || !layer->CreateLayer(nodes[i], i == 0 ? 9 : 0, prev, i == 3 ? DIRECT : RELU_LEAK)) return false;
    layer->InitWeights(0.2f, 1);
    layer->SetLearningSpeed(i == 3 ? 0.02f : 0.1f);
    layer->SetUseOldDelta(0.9f);
    prev = layer;
  }
  return true;
}

float CStrokeGrow2::LastPSNR() const {
  return m_Network.m_rgpLayer.empty() ? 0 : m_Network.m_rgpLayer.back()->GetLastPSNR();
}

bool CStrokeGrow2::TrainNN() {
  if (!CreateNN()) return false;
  const int w = int(m_pImage->m_nWidth), h = int(m_pImage->m_nHeight);
  // The samples in row order, gathered by bands of rows: each the pixel's index, times two, plus
  // one for a keep stroke. Its features are worked out when it is presented: a long stroke's
  // samples would otherwise hold ten times the memory.
  const std::function<bool(int, int, std::vector<uint32_t>&)> collect = [&](int first, int last,
                                                                             std::vector<uint32_t>& list) {
    for (int y = std::max(1, first); y < std::min(h - 1, last); ++y) {
      const uint8_t* row = m_pStrokeMap->GetBuffer(0, y);
      for (int x = 1; x < w - 1; ++x) {
        // Most of the map holds no stroke: unstroked stretches go by eight bytes at a time.
        uint64_t eight;
        if (x + 8 <= w - 1 && (std::memcpy(&eight, row + x, 8), eight == 0)) {
          x += 7;
          continue;
        }
        const uint8_t s = row[x];
        if (s != CStrokeGrow::DROP && s != CStrokeGrow::KEEP) continue;
        list.push_back(uint32_t(size_t(y) * w + x) * 2 + (s == CStrokeGrow::KEEP));
      }
    }
    return true;
  };
  std::vector<uint32_t> samples;
  if (!GatherRowBands(uint32_t(w), uint32_t(h), collect, samples)) return false;
  const int n = int(samples.size());
  const int budget = std::max(n, TRAINING_SAMPLES);
  const int samplesToPresent = m_nTrainingLimit > 0 ? std::min(budget, m_nTrainingLimit) : budget;
  m_bTrainingCut = samplesToPresent < budget;
  if (samplesToPresent < n) {
    // Only the first places are presented: they alone are drawn, a uniform choice in a random
    // order.
    RandomSwaps(samples, size_t(samplesToPresent), [&](size_t i, uint64_t r) {
      return std::pair<uint32_t, uint32_t>(uint32_t(i), uint32_t(i + size_t(r % uint64_t(n - int(i)))));
    });
  } else if (n > 1) {
    RandomSwaps(samples, size_t(n) - 1, [&](size_t k, uint64_t r) {
      const size_t i = size_t(n) - k;
      return std::pair<uint32_t, uint32_t>(uint32_t(i - 1), uint32_t(r % i));
    });
  }
  if (n < MIN_SAMPLES) return false;

  // The batches go by groups whose inputs and targets the helpers work out: the samples lie all
  // over the photo, and each one's pixels are a wait on memory. While one helper trains on a
  // group, the others gather the next one into the other half of the buffers.
  const int batches = (samplesToPresent + BATCH - 1) / BATCH;
  const int group = std::min(batches, BATCH_GROUP);
  std::vector<float> inputs[2], targets[2];
  for (int half = 0; half < 2; ++half) {
    inputs[half].resize(size_t(group) * BATCH * 9);
    targets[half].resize(size_t(group) * BATCH);
  }
  // Batches from .. to - 1 of the group starting at batch `first`, into one half.
  const auto gather = [&](int first, int from, int to, int half) {
    for (int b = from; b < to; ++b) {
      int start = int((int64_t(first + b) * BATCH) % n);
      if (start + BATCH >= n) start = n - BATCH;
      for (int i = 0; i < BATCH; ++i) {
        const uint32_t sample = samples[size_t(start + i)];
        const size_t row = size_t(b) * BATCH + size_t(i);
        GetPxVec(m_pImage->m_pBuffer + sample / 2, w, inputs[half].data() + row * 9);
        targets[half][row] = sample % 2 ? 1.0f : 0.0f;
      }
    }
  };
  CFlatTrainer trainer;
  if (!trainer.Begin(&m_Network)) return false;
  const auto train = [&](int count, int half) {
    for (int b = 0; b < count; ++b)
      trainer.Step(inputs[half].data() + size_t(b) * BATCH * 9, targets[half].data() + size_t(b) * BATCH, BATCH);
    return true;
  };
  m_Network.m_nTrainCount = 0;
  const auto gatherFirst = [&](int from, int to) {
    gather(0, from, to, 0);
    return true;
  };
  if (!RunRowBands(uint32_t(BATCH), uint32_t(group), gatherFirst, GROUP_BAND)) return false;
  for (int first = 0, half = 0; first < batches; first += group, half ^= 1) {
    const int count = std::min(group, batches - first), next = std::min(group, std::max(0, batches - first - group));
    // The first band trains, the others gather the next group (the first band is handed out
    // first, so the training starts at once).
    const bool ok = RunRowBands(
        uint32_t(BATCH), uint32_t(GROUP_BAND + next),
        [&](int from, int to) {
          if (from == 0) return train(count, half);
          gather(first + group, from - GROUP_BAND, to - GROUP_BAND, half ^ 1);
          return true;
        },
        GROUP_BAND);
    if (!ok) return false;
  }
  if (!trainer.End()) return false;
  m_nStrokeMatting = LastPSNR() > GOOD_PSNR ? 1 : 0;
  return BuildProbMap();
}

bool CStrokeGrow2::BuildProbMap() {
  if (!m_ProbMap.Create(m_pImage->m_nWidth, m_pImage->m_nHeight)) return false;
  if (m_pImage->m_nWidth < 3 || m_pImage->m_nHeight < 3) {
    std::memset(m_ProbMap.m_pBuffer, 0, m_ProbMap.m_nBufferSize);
    return true;
  }
  std::vector<PixelNetLayer> layers;
  if (!PackNetwork(m_Network, layers)) return false;
  // The network's processor description decides, as it does for its own vector width; the
  // system must also keep the AVX registers.
  static const bool systemAVX = __builtin_cpu_supports("avx");
  const ProbRowRun run = m_Network.m_cpu.m_bAVX && systemAVX ? ProbRowAVX : ProbRowSSE2;
  return RunRowBands(m_pImage,
                     [&](int first, int last) { return ProbRows(run, layers, *m_pImage, m_ProbMap, first, last); });
}

bool CStrokeGrow2::CreateSmallSample() {
  const int w = int(m_pImage->m_nWidth), h = int(m_pImage->m_nHeight);
  const int m = std::max(w, h);
  m_nScale = 1;
  while (m / m_nScale > MAX_CELLS && m_nScale < MAX_SCALE) ++m_nScale;
  const int s = m_nScale;
  const int sw = (w + s - 1) / s, sh = (h + s - 1) / s;
  if (!m_SmallSample.Create(sw, sh) || !m_SmallTrimap.Create(sw, sh)) return false;
  // Bands of whole cell rows on the helper pool.
  return RunRowBands(
      m_pImage,
      [&](int first, int last) {
        struct Cell {
          uint64_t r, g, b, prob;
          int drops, keeps;
        };
        std::vector<Cell> cells(sw);
        for (int i = first / s; i < (last + s - 1) / s; ++i) {
          std::fill(cells.begin(), cells.end(), Cell{});
          const int y1 = std::min((i + 1) * s, h);
          for (int y = i * s; y < y1; ++y) {
            const CPixel16* px = m_pImage->GetBuffer(0, y);
            const uint8_t* prob = m_ProbMap.GetBuffer(0, y);
            const uint8_t* stroke = m_pStrokeMap->GetBuffer(0, y);
            for (int j = 0, x = 0; j < sw; ++j) {
              Cell& c = cells[j];
              for (const int x1 = std::min(x + s, w); x < x1; ++x) {
                c.r += px[x].r;
                c.g += px[x].g;
                c.b += px[x].b;
                c.prob += prob[x];
                c.drops += stroke[x] == CStrokeGrow::DROP;
                c.keeps += stroke[x] == CStrokeGrow::KEEP;
              }
            }
          }
          for (int j = 0; j < sw; ++j) {
            const Cell& c = cells[j];
            const int k = (y1 - i * s) * (std::min((j + 1) * s, w) - j * s);
            *m_SmallSample.GetBuffer(j, i) =
                CPixel8(g_sRGBTab[c.r / k], g_sRGBTab[c.g / k], g_sRGBTab[c.b / k], uint8_t(c.prob / k));
            uint8_t label = 0;
            if (c.drops > k / 2 && c.keeps == 0) label = CELL_DROP;
            if (c.keeps > k / 2 && c.drops == 0) label = CELL_KEEP;
            m_SmallTrimap.Set(j, i, label);
          }
        }
        return true;
      },
      0, s);
}

bool CStrokeGrow2::BuildDifMap() {
  return BuildNeighbourDistances(m_SmallSample, m_SmallDifMap, PixelDistance2);
}

bool CStrokeGrow2::GrowSmall() {
  const int w = int(m_SmallTrimap.m_nWidth), h = int(m_SmallTrimap.m_nHeight);
  uint8_t* label = m_SmallTrimap.m_pBuffer;
  const CPixel8* cell = m_SmallSample.m_pBuffer;
  const CPixel8* dif = m_SmallDifMap.m_pBuffer;
  if (LastPSNR() > GOOD_PSNR) {
    for (int i = 0; i < w * h; ++i) {
      if (cell[i].a > 253) label[i] = CELL_KEEP;
      else if (cell[i].a < 2) label[i] = CELL_DROP;
    }
  }
  std::vector<int> frontier;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int p = y * w + x;
      if (label[p] && (!label[p - 1] || !label[p + 1] || !label[p - w] || !label[p + w])) frontier.push_back(p);
    }
  int t = 4;
  while (!frontier.empty()) {
    const size_t n = frontier.size();
    bool grew = false;
    for (size_t e = 0; e < n; ++e) {
      const int p = frontier[e];
      const int x = p % w, y = p / w;
      const uint8_t l = label[p];
      const int lo = l == CELL_KEEP ? 220 : 0, hi = l == CELL_KEEP ? 256 : 32;
      const CPixel8 d = dif[p];
      struct Side {
        bool exists;
        int q;
        uint8_t dif;
      } const sides[4] = {{x > 0, p - 1, d.g}, {x < w - 1, p + 1, d.b}, {y > 0, p - w, d.a}, {y < h - 1, p + w, d.r}};
      bool blocked = false;
      for (const Side& s : sides) {
        if (!s.exists || label[s.q]) continue;
        if (s.dif <= t || (cell[s.q].a > lo && cell[s.q].a <= hi)) {
          label[s.q] = l;
          frontier.push_back(s.q);
          grew = true;
        } else {
          blocked = true;
        }
      }
      if (blocked) frontier.push_back(p);
    }
    frontier.erase(frontier.begin(), frontier.begin() + ptrdiff_t(n));
    if (!grew && (t += 4) > 260) break;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((x > 0 && y > 0 && x < w - 1 && y < h - 1) || label[y * w + x]) continue;
      for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1) && !label[y * w + x]; ++yy)
        for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
          if (label[yy * w + xx]) {
            label[y * w + x] = label[yy * w + xx];
            break;
          }
    }
  return true;
}

bool CStrokeGrow2::GenerateSmallTrimap() {
  const int w = int(m_SmallTrimap.m_nWidth), h = int(m_SmallTrimap.m_nHeight);
  const int R = std::max(w, h) / 40;
  CChannel8 copy;
  if (!copy.DuplicateFrom(&m_SmallTrimap)) return false;
  const uint8_t* label = copy.m_pBuffer;
  for (int i = 1; i < h - 1; ++i)
    for (int j = 1; j < w - 1; ++j) {
      const int p = i * w + j;
      const uint8_t l = label[p];
      if (l == label[p - 1] && l == label[p + 1] && l == label[p - w] && l == label[p + w]) continue;
      int64_t keepSum = 0, dropSum = 0;
      int keeps = 0, drops = 0;
      for (int y = std::max(0, i - 4); y < std::min(h, i + 5); ++y)
        for (int x = std::max(0, j - 4); x < std::min(w, j + 5); ++x) {
          const int alpha = m_SmallSample.GetBuffer(x, y)->a;
          if (label[y * w + x] == CELL_KEEP) {
            keepSum += alpha;
            ++keeps;
          } else {
            dropSum += alpha;
            ++drops;
          }
        }
      if (keeps <= 1 || drops <= 1) continue;
      const double D = std::clamp(double(keepSum) / keeps - double(dropSum) / drops, 0.0, 192.0);
      const int E = int(std::pow((192 - D) / 192, 0.3) * R) + 1;
      for (int y = std::max(0, i - E); y < std::min(h, i + E); ++y) {
        const int x0 = std::max(0, j - E), x1 = std::min(w, j + E);
        std::memset(m_SmallTrimap.GetBuffer(x0, y), 0, size_t(x1 - x0));
      }
    }
  return true;
}

bool CStrokeGrow2::GrowStroke(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                              wxSharedPtr<CChannel8> outerMask, const CTarnholtImage16* pImage) {
  m_nStrokeMatting = -1;
  if (!strokes || !keepMask || !outerMask || !pImage || !pImage->m_pBuffer || !strokes->m_pBuffer) return false;
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  if (strokes->m_nWidth != w || strokes->m_nHeight != h) return false;
  m_pImage = pImage;
  m_pStrokeMap = strokes;
  bool ok;
  if (!TrainNN()) {
    CStrokeGrow fallback;
    ok = fallback.GrowStroke(strokes, keepMask, outerMask, pImage);
  } else {
    ok = CreateSmallSample() && BuildDifMap() && GrowSmall() && GenerateSmallTrimap();
    m_Network.Free();
    ok = ok && SpreadSmallTrimap(*keepMask, *outerMask, w, h);
  }
  m_pImage = nullptr;
  m_pStrokeMap = wxSharedPtr<CChannel8>();
  return ok;
}

bool CStrokeGrow2::SpreadSmallTrimap(CChannel8& keepMask, CChannel8& outerMask, uint32_t w, uint32_t h) const {
  if (!keepMask.Create(w, h) || !outerMask.Create(w, h)) return false;
  // Each row of cells is spread over its first photo row, which the cell's other rows copy; the
  // bands start on whole cell rows.
  const uint32_t s = uint32_t(m_nScale);
  return RunRowBands(
      w, h,
      [&](int first, int last) {
        for (uint32_t y = uint32_t(first); y < uint32_t(last); ++y) {
          uint8_t* keep = keepMask.GetBuffer(0, y);
          uint8_t* outer = outerMask.GetBuffer(0, y);
          if (y % s) {
            std::memcpy(keep, keepMask.GetBuffer(0, y - 1), w);
            std::memcpy(outer, outerMask.GetBuffer(0, y - 1), w);
            continue;
          }
          const uint8_t* cells = m_SmallTrimap.GetBuffer(0, y / s);
          for (uint32_t x = 0; x < w; x += s) {
            const uint8_t c = cells[x / s];
            const uint32_t n = std::min(s, w - x);
            std::memset(keep + x, c == CELL_KEEP ? 255 : 0, n);
            std::memset(outer + x, c == CELL_DROP ? 0 : 255, n);
          }
        }
        return true;
      },
      0, int(s));
}

bool CStrokeGrow2::GrowStrokeByDrop(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                                    wxSharedPtr<CChannel8> outerMask, const CChannel16* pLabels) {
  CStrokeGrow grow;
  return grow.GrowStrokeByDrop(strokes, keepMask, outerMask, pLabels);
}

bool CStrokeProposal::DoAlgorithm() {
  CStrokeGrow2 grower;
  grower.m_nTrainingLimit = m_nTrainingLimit;
  const bool grown = m_bDropOnly ? grower.GrowStrokeByDrop(m_pStrokes, m_pKeep, m_pOuter, m_pLabels)
                                 : grower.GrowStroke(m_pStrokes, m_pKeep, m_pOuter, m_pImage);
  m_nSuitable = grower.IsSuitableForStrokeMatting();
  m_bCoarse = !m_bDropOnly && grower.m_bTrainingCut;
  return grown;
}
