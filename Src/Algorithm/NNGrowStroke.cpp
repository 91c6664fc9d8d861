#include "NNGrowStroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <vector>

#include "Algorithm.h"
#include "ColorSpace.h"
#include "FlatLayer.h"
#include "GrowStroke.h"
#include "TarnholtRandom.h"

namespace {

// The reduced copy's longer side is at most this many cells, unless the factor reaches 8.
constexpr int MAX_CELLS = 300;
constexpr int MAX_SCALE = 8;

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

// The network's output for four pixels side by side, from their nine features. Every pixel's
// sums and activations take the operations of CFlatLayer::Forward in its order, so the bits
// are the same.
__m128 RunPixels(const std::vector<PixelNetLayer>& layers, const __m128* features) {
  __m128 values[2][16];
  const __m128* in = features;
  int side = 0;
  for (const PixelNetLayer& layer : layers) {
    __m128* out = values[side];
    const int n = layer.nInputs;
    for (int j = 0; j < layer.nNodes; ++j) {
      const float* w = layer.rgWeight.data() + size_t(j) * n;
      __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
      for (int i = 0; i < layer.nLanes; i += 4) {
        l0 = _mm_add_ps(l0, _mm_mul_ps(_mm_set1_ps(w[i]), in[i]));
        l1 = _mm_add_ps(l1, _mm_mul_ps(_mm_set1_ps(w[i + 1]), in[i + 1]));
        l2 = _mm_add_ps(l2, _mm_mul_ps(_mm_set1_ps(w[i + 2]), in[i + 2]));
        l3 = _mm_add_ps(l3, _mm_mul_ps(_mm_set1_ps(w[i + 3]), in[i + 3]));
      }
      __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(l0, l1), l2), l3);
      for (int i = layer.nLanes; i < n; ++i) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[i]), in[i]));
      const CConnectNode* node = layer.rgpNode[j];
      const __m128 x = _mm_add_ps(sum, _mm_set1_ps(node->m_fBias));
      const __m128 zero = _mm_setzero_ps();
      auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
      switch (node->m_acf) {
        case DIRECT: out[j] = x; break;
        case RELU: out[j] = _mm_max_ps(x, zero); break;
        case RELU_LEAK: {
          const __m128d leak = _mm_set1_pd(0.05);
          const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), leak));
          const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), leak));
          out[j] = select(_mm_cmpge_ps(x, zero), x, _mm_movelh_ps(low, high));
          break;
        }
        case PRELU: out[j] = select(_mm_cmpge_ps(x, zero), x, _mm_mul_ps(_mm_set1_ps(node->m_fLeakRate), x)); break;
        default: {
          alignas(16) float v[4];
          _mm_store_ps(v, x);
          for (float& f : v) f = node->ConvertValue(f);
          out[j] = _mm_load_ps(v);
        }
      }
    }
    in = out;
    side ^= 1;
  }
  return in[0];
}

// Runs the trained network over bands of inner photo rows on the helper pool. A band keeps
// the red, green and blue of three photo rows as floats, the row above, its own and the one
// below, and takes the features and the network four pixels at a time.
class CProbMapRows : public CAlgorithm {
 public:
  CProbMapRows(const std::vector<PixelNetLayer>* pLayers, const CTarnholtImage16* pImage, CChannel8* pProbMap)
      : m_pLayers(pLayers), m_pImage(pImage), m_pProbMap(pProbMap) {}

  bool Run() {
    m_pSrcImage = const_cast<CTarnholtImage16*>(m_pImage);  // rows are only read
    if (!SplitToTasks(0, 0)) return false;
    return ProcessAllTasks();
  }

  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16*) override {
    // The band reads the photo itself; the framework only needs a block to exist.
    pTask->pSrcImage = m_pSrcImage;
    return pSrcBlock->GetBuffer(0, 0) || pSrcBlock->Create(1, 1);
  }
  void PutBackBlock(CTarnholtImage16*, int, int, int) override {}

  bool DoProcess(ALGORITHM_TASK* pTask) override {
    const int w = int(m_pImage->m_nWidth), h = int(m_pImage->m_nHeight);
    const int y0 = std::max(1, pTask->nDstFrom), y1 = std::min(h - 1, pTask->nDstTo);
    if (y0 >= y1) return true;
    // Three rows of three planes, each with a column in front and room for a whole last block.
    const size_t stride = size_t(w) + 8;
    std::vector<float> planes(9 * stride, 0.0f);
    auto plane = [&](int y, int c) { return planes.data() + (size_t(y % 3) * 3 + c) * stride + 1; };
    auto load = [&](int y) {
      const CPixel16* px = m_pImage->GetBuffer(0, y);
      float *r = plane(y, 0), *g = plane(y, 1), *b = plane(y, 2);
      for (int x = 0; x < w; ++x) {
        r[x] = px[x].r;
        g[x] = px[x].g;
        b[x] = px[x].b;
      }
    };
    load(y0 - 1);
    load(y0);
    // Whole numbers below 2^24 are exact in float, so the sums do not depend on their order,
    // and a float division rounds as the double one rounded to float.
    const __m128 ninth = _mm_set1_ps(589824.0f), unit = _mm_set1_ps(1.0f / 65536), scale = _mm_set1_ps(255.0f);
    for (int y = y0; y < y1; ++y) {
      load(y + 1);
      uint8_t* out = m_pProbMap->GetBuffer(0, y);
      for (int x = 1; x < w - 1; x += 4) {
        __m128 f[9];
        for (int c = 0; c < 3; ++c) {
          const float *up = plane(y - 1, c) + x, *mid = plane(y, c) + x, *down = plane(y + 1, c) + x;
          auto column = [&](int d) { return _mm_add_ps(_mm_add_ps(_mm_loadu_ps(up + d), _mm_loadu_ps(mid + d)), _mm_loadu_ps(down + d)); };
          f[c] = _mm_div_ps(_mm_add_ps(_mm_add_ps(column(-1), column(0)), column(1)), ninth);
          const __m128 u = _mm_loadu_ps(up), m = _mm_loadu_ps(mid), d = _mm_loadu_ps(down);
          f[3 + c] = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(_mm_max_ps(u, m), d), _mm_min_ps(_mm_min_ps(u, m), d)), unit);
          const __m128 l = _mm_loadu_ps(mid - 1), r = _mm_loadu_ps(mid + 1);
          f[6 + c] = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(_mm_max_ps(l, m), r), _mm_min_ps(_mm_min_ps(l, m), r)), unit);
        }
        // Truncation, then saturation to 0..255 as the clamp of the whole number.
        const __m128i v = _mm_cvttps_epi32(_mm_mul_ps(RunPixels(*m_pLayers, f), scale));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
        alignas(16) uint8_t four[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(four), bytes);
        std::memcpy(out + x, four, size_t(std::min(4, w - 1 - x)));
      }
    }
    return true;
  }

 private:
  const std::vector<PixelNetLayer>* m_pLayers;
  const CTarnholtImage16* m_pImage;
  CChannel8* m_pProbMap;
};

uint32_t RandomBelow(uint32_t n) {
  const uint64_t r = (uint64_t(uint32_t(TarnholtRand())) << 31) | uint32_t(TarnholtRand());
  return uint32_t(r % n);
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
  std::vector<_TRAIN_PAIR_> samples;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const uint8_t s = m_pStrokeMap->Get(x, y);
      if (s != CStrokeGrow::DROP && s != CStrokeGrow::KEEP) continue;
      _TRAIN_PAIR_ pair;
      GetPxVec(m_pImage->GetBuffer(x, y), w, pair.rgfFeature);
      pair.bKeep = s == CStrokeGrow::KEEP;
      samples.push_back(pair);
    }
  for (size_t i = samples.size(); i > 1; --i) std::swap(samples[i - 1], samples[RandomBelow(uint32_t(i))]);
  const int n = int(samples.size());
  if (n < MIN_SAMPLES) return false;

  CNNVector input, target;
  if (!input.Create(9, BATCH) || !target.Create(1, BATCH)) return false;
  m_Network.m_nTrainCount = 0;
  for (int d = 0; d < std::max(n, TRAINING_SAMPLES); d += BATCH) {
    int start = d % n;
    if (start + BATCH >= n) start = n - BATCH;
    for (int i = 0; i < BATCH; ++i) {
      input.SetStride(i, samples[start + i].rgfFeature);
      target.Set(i, 0, samples[start + i].bKeep ? 1.0f : 0.0f);
    }
    if (!m_Network.RunVectorFwd(&input) || !m_Network.RunVectorBwd(&target, false)) return false;
  }
  m_nStrokeMatting = LastPSNR() > GOOD_PSNR ? 1 : 0;
  return BuildProbMap();
}

bool CStrokeGrow2::BuildProbMap() {
  if (!m_ProbMap.Create(m_pImage->m_nWidth, m_pImage->m_nHeight)) return false;
  std::memset(m_ProbMap.m_pBuffer, 0, m_ProbMap.m_nBufferSize);
  if (m_pImage->m_nWidth < 3 || m_pImage->m_nHeight < 3) return true;
  std::vector<PixelNetLayer> layers;
  if (!PackNetwork(m_Network, layers)) return false;
  CProbMapRows rows(&layers, m_pImage, &m_ProbMap);
  return rows.Run();
}

bool CStrokeGrow2::CreateSmallSample() {
  const int w = int(m_pImage->m_nWidth), h = int(m_pImage->m_nHeight);
  const int m = std::max(w, h);
  m_nScale = 1;
  while (m / m_nScale > MAX_CELLS && m_nScale < MAX_SCALE) ++m_nScale;
  const int s = m_nScale;
  const int sw = (w + s - 1) / s, sh = (h + s - 1) / s;
  if (!m_SmallSample.Create(sw, sh) || !m_SmallTrimap.Create(sw, sh)) return false;
  struct Cell {
    uint64_t r, g, b, prob;
    int drops, keeps;
  };
  std::vector<Cell> cells(sw);
  for (int i = 0; i < sh; ++i) {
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
      *m_SmallSample.GetBuffer(j, i) = CPixel8(g_sRGBTab[c.r / k], g_sRGBTab[c.g / k], g_sRGBTab[c.b / k], uint8_t(c.prob / k));
      uint8_t label = 0;
      if (c.drops > k / 2 && c.keeps == 0) label = CELL_DROP;
      if (c.keeps > k / 2 && c.drops == 0) label = CELL_KEEP;
      m_SmallTrimap.Set(j, i, label);
    }
  }
  return true;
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
  // Each row of cells is spread over its first photo row, which the cell's other rows copy.
  const uint32_t s = uint32_t(m_nScale);
  for (uint32_t y = 0; y < h; ++y) {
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
}

bool CStrokeGrow2::GrowStrokeByDrop(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                                    wxSharedPtr<CChannel8> outerMask, const CChannel16* pLabels) {
  CStrokeGrow grow;
  return grow.GrowStrokeByDrop(strokes, keepMask, outerMask, pLabels);
}
