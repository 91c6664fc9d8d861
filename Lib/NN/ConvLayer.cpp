/*
 * Implements a convolution layer: it creates the filters, runs them over an input image, saves,
 * loads and copies them, and gives a few figures about their weights. The nodes hold the master
 * weights and biases, while Run reads packed copies that OnWeightsChanged builds from them. So the
 * order is CreateLayer, then filling the weights, then OnWeightsChanged, then Run; InitWeights,
 * ReadFilters and CopyFilters make the OnWeightsChanged call themselves. Weights lie by row, then
 * column, with the input channel innermost.
 */
#include "ConvLayer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "ParallelFor.h"
#include "TarnholtAssert.h"

static_assert(std::endian::native == std::endian::little, "the weight file is little-endian");

namespace {
// Below this many multiply-adds per thread, starting a thread costs more than it saves.
constexpr int64_t kMinWorkPerThread = 1 << 18;

// Fails on a short read and also on NaN or infinity. By then dst is already overwritten, so the
// caller has to discard it.
bool ReadFloats(CNNArchive* ar, float* dst, size_t n) {
  if (!ar->Read(dst, n * sizeof(float))) return false;
  return std::all_of(dst, dst + n, [](float v) { return std::isfinite(v); });
}
}  // namespace

// Nodes are appended, so a layer that already has filters must be freed first, as Serialize and
// DuplicateFrom do. The layer cannot run yet afterwards, because the packed weights are still to
// be built.
bool CConvLayer::CreateLayer(int nFilters, int nSize, int nDepth, int nStep, ACTIVATE_FUNC acf) {
  if (nFilters < 1 || nFilters > CNNImage::kMaxDepth || nSize < 1 || nDepth < 1 || nDepth > CNNImage::kMaxDepth ||
      !IsActivation(acf)) {
    return false;
  }
  // Packing, copying and the weight file all assume a filter of S x S x D weights.
  if (nStep != 1) return false;
  if (int64_t(nSize) * nSize * nDepth > kMaxFilterWeights) return false;
  for (int k = 0; k < nFilters; ++k) {
    auto* node = new CConvNode;
    if (!node->CreateRectFilter(nSize, nDepth, nStep, acf)) {
      delete node;
      // Drops the nodes made so far, so a failure leaves no half-built layer.
      Free();
      return false;
    }
    node->m_pLayer = this;
    m_rgpNode.push_back(node);
  }
  m_nFilterSize = nSize;
  m_nInputDepth = nDepth;
  m_nFilterNumber = nFilters;
  BalanceWeightsAverageMean();
  return true;
}

// The layer owns its nodes, but the last input belongs to the caller and is only forgotten.
void CConvLayer::Free() {
  for (CConvNode* node : m_rgpNode) {
    node->Free();
    delete node;
  }
  m_rgpNode.clear();
  m_output.Free();
  m_flatOutput.Free();
  m_sensmap.Free();
  m_packedWeight.Free();
  m_reverseWeight.Free();
  m_pLastInput = nullptr;
}

void CConvLayer::SetAcf(ACTIVATE_FUNC acf) {
  for (CConvNode* node : m_rgpNode) node->m_acf = acf;
}

void CConvLayer::BalanceWeightsAverageMean() {
  for (CConvNode* node : m_rgpNode) SubtractMean(&node->m_rgWeight);
}

// Rebuilds what is derived from the nodes and must follow every change of weights or biases.
// Filter k starts at k * n in the packed copy. Fails when there are no filters or one has the
// wrong number of weights.
bool CConvLayer::OnWeightsChanged() {
  const int s = m_nFilterSize, d = m_nInputDepth, f = int(m_rgpNode.size());
  const int n = s * s * d;
  if (f == 0) return false;
  for (const CConvNode* node : m_rgpNode) {
    if (int(node->m_rgWeight.size()) != n) return false;
  }
  if (!m_packedWeight.Create(n * f, 1) || !m_reverseWeight.Create(n * f, 1) || !m_bias.Create(f, 1)) return false;
  float* packed = m_packedWeight.GetData(0);
  for (int k = 0; k < f; ++k) {
    m_bias.m_pData[k] = m_rgpNode[k]->m_fBias;
    std::memcpy(packed + int64_t(k) * n, m_rgpNode[k]->m_rgWeight.data(), size_t(n) * sizeof(float));
  }
  // The second copy holds each filter turned by 180 degrees, ordered by channel, then position,
  // with the filters innermost. For s = 3 the first step (j = 0, i = 0) takes position 8, the last
  // one, then 7 and 6, and j = 1 goes on with 5.
  float* reverse = m_reverseWeight.GetData(0);
  for (int c = 0; c < d; ++c) {
    for (int j = 0; j < s; ++j) {
      for (int i = 0; i < s; ++i) {
        for (int k = 0; k < f; ++k) *reverse++ = m_rgpNode[k]->m_rgWeight[(s * (s - j) - i - 1) * d + c];
      }
    }
  }
  return true;
}

// The spread of the start weights shrinks as the weight counts of this layer and the next one
// grow. With nIn = 54, no next layer and fScale 1, range is sqrt(6 / 54) * 2 = 0.67.
bool CConvLayer::InitWeights(float fScale, int nKind) {
  const int nIn = GetInputNumber();
  int nOut = 0;
  if (m_pNextLayer && (m_pNextLayer->m_type == NN_LAYER_CONV || m_pNextLayer->m_type == NN_LAYER_DECONV)) {
    nOut = static_cast<const CConvLayer*>(m_pNextLayer)->GetInputNumber();
  }
  if (nIn + nOut <= 0) return false;
  const float range = float(std::sqrt(6.0 / (nIn + nOut)) * 2 * fScale);
  for (CConvNode* node : m_rgpNode) {
    for (float& w : node->m_rgWeight) w = RandomStartWeight(nKind, fScale, range);
  }
  BalanceWeightsAverageMean();
  return OnWeightsChanged();
}

// An index out of range is ignored. pWeights must hold as many values as the filter has, and Run
// does not see the change until OnWeightsChanged is called.
void CConvLayer::SetFilter(int nFilter, const float* pWeights, float fBias) {
  if (nFilter < 0 || nFilter >= int(m_rgpNode.size())) return;
  CConvNode* node = m_rgpNode[nFilter];
  std::copy(pWeights, pWeights + node->m_rgWeight.size(), node->m_rgWeight.begin());
  node->m_fBias = fBias;
}

// Counts the weights of all filters together, not the input channels: 8 filters of 3 x 3 x 4 give
// 288.
int CConvLayer::GetInputNumber() const {
  return m_rgpNode.empty() ? 0 : int(m_rgpNode[0]->m_rgWeight.size()) * int(m_rgpNode.size());
}

// Writes to output (ox, oy) the dot product of each kernel with the window whose corner is at (x0
// + ox * nStride, y0 + oy * nStride). The output must already have its size, and the input must
// cover the last window. An nKernel above 0 replaces the layer's own filter size. Neither bias nor
// activation is applied here.
bool CConvLayer::_CoreConv(const CNNImage* pInput, CNNImage* pOutput, const float* pKernels, int x0, int y0,
                           int nStride, int nKernel) const {
  const int k = nKernel > 0 ? nKernel : m_nFilterSize;
  const int d = pInput->m_nDepth;
  const int n = k * k * d;
  const int outW = pOutput->m_nWidth, outH = pOutput->m_nHeight, outD = pOutput->m_nDepth;
  TARNHOLT_ASSERT(pInput->m_nWidth >= (outW - 1) * nStride + x0 + k);
  TARNHOLT_ASSERT(pInput->m_nHeight >= (outH - 1) * nStride + y0 + k);
  const int width = VectorWidth();
  const int bandRow = k * d;
  const int inH = pInput->m_nHeight;

  // Each chunk of output columns copies, per column, the k input columns of every row into a
  // band, so that every window is one contiguous run of n values in tap order.
  std::atomic<bool> ok{true};
  // Each chunk has its own band and writes only its own output columns, so the threads share
  // nothing but the ok flag. If a band cannot be made, its columns stay unwritten and the whole
  // call fails.
  auto columns = [&](int first, int last) {
    CNNVector band;
    if (!band.Create(bandRow, inH)) {
      ok = false;
      return;
    }
    // With k = 3 and d = 2 a band row has 6 floats and a window 18, so at stride 1 the next window
    // down starts just 6 floats further on. One copy per column thus serves all windows in it.
    for (int ox = first; ox < last; ++ox) {
      const int64_t x = int64_t(ox) * nStride + x0;
      for (int r = 0; r < inH; ++r) {
        std::memcpy(band.GetData(r), pInput->m_pData + int64_t(r) * pInput->m_nLineSize + x * d,
                    size_t(bandRow) * sizeof(float));
      }
      auto outAt = [&](int oy) { return pOutput->m_pData + int64_t(oy) * pOutput->m_nLineSize + int64_t(ox) * outD; };
      int oy = 0;
      // Works on two output rows and four filters at a time and finishes the rest singly: with 5
      // rows and 6 filters, rows 0 to 3 go in pairs and row 4 alone, and filters 4 and 5 go one by
      // one.
      for (; oy + 2 <= outH; oy += 2) {
        const float* w0 = band.GetData(y0 + oy * nStride);
        const float* w1 = band.GetData(y0 + (oy + 1) * nStride);
        float* out0 = outAt(oy);
        float* out1 = outAt(oy + 1);
        int c = 0;
        for (; c + 4 <= outD; c += 4) DotProduct4x2(w0, w1, pKernels + int64_t(c) * n, n, width, out0 + c, out1 + c);
        for (; c < outD; ++c) {
          out0[c] = DotProduct(w0, pKernels + int64_t(c) * n, n, width);
          out1[c] = DotProduct(w1, pKernels + int64_t(c) * n, n, width);
        }
      }
      for (; oy < outH; ++oy) {
        const float* window = band.GetData(y0 + oy * nStride);
        float* out = outAt(oy);
        int c = 0;
        for (; c + 4 <= outD; c += 4) DotProduct4(window, pKernels + int64_t(c) * n, n, width, out + c);
        for (; c < outD; ++c) out[c] = DotProduct(window, pKernels + int64_t(c) * n, n, width);
      }
    }
  };
  const int64_t workPerColumn = int64_t(outH) * outD * n;
  const int threads = MultiCore() ? ProcessorCount() : 1;
  // With 100 output rows, 8 filters and n = 27 a column costs 21600 multiply-adds, so a thread
  // gets at least 262144 / 21600 = 12 columns. The inner max avoids a division by zero, the outer
  // one keeps at least one column.
  const int minColumns = int(std::max<int64_t>(1, kMinWorkPerThread / std::max<int64_t>(workPerColumn, 1)));
  ParallelFor(0, outW, threads, minColumns, columns);
  return ok;
}

bool CConvLayer::Run(CNNImage* pInput) {
  const int s = m_nFilterSize, f = int(m_rgpNode.size());
  if (!pInput || !pInput->m_pData || f == 0 || pInput->m_nDepth != m_nInputDepth) return false;
  // Catches a layer whose packed weights were never built or have another shape; changed values of
  // the same shape go unnoticed.
  if (m_packedWeight.m_nCount != s * s * m_nInputDepth * f || m_bias.m_nCount != f) return false;
  // Only windows that lie fully inside the input count, so 28 columns under a filter of 5 give 24.
  const int outW = pInput->m_nWidth - s + 1, outH = pInput->m_nHeight - s + 1;
  if (outW < 1 || outH < 1 || !m_output.Create(outW, outH, f)) return false;
  // Only the pointer is kept, so the input must outlive any later use of it.
  m_pLastInput = pInput;
  if (!_CoreConv(pInput, &m_output, m_packedWeight.GetData(0), 0, 0, 1, 0)) return false;
  for (int p = 0; p < m_output.m_nTotalPixel; ++p) {
    float* v = m_output.m_pData + int64_t(p) * f;
    // Activation and leak rate come from the node itself, so changing them needs no repacking,
    // unlike the bias.
    for (int k = 0; k < f; ++k) v[k] = m_rgpNode[k]->ConvertValue(v[k] + m_bias.m_pData[k]);
  }
  return true;
}

bool CConvLayer::Serialize(CNNArchive* ar) {
  if (!ar->IsLoading()) {
    if (m_rgpNode.empty()) return false;
    NN_CONV_RECORD head{};
    head.nStep = 1;
    head.nFilterSize = uint8_t(m_nFilterSize);
    head.nInputDepth = uint16_t(m_nInputDepth);
    head.nFilterCount = uint16_t(m_rgpNode.size());
    // One activation is stored for the whole layer, taken from the first filter; CreateLayer and
    // SetAcf give all filters the same one.
    head.nActivation = uint32_t(m_rgpNode[0]->m_acf);
    head.nWeightBytes = uint32_t(4 * m_nFilterSize * m_nFilterSize * m_nInputDepth * int(m_rgpNode.size()));
    return ar->Write(head) && WriteFilters(ar);
  }

  // The old filters go before anything is read, so a failed load leaves the layer empty. The
  // activation number from the file is checked by CreateLayer.
  Free();
  NN_CONV_RECORD head;
  if (!ar->Read(&head)) return false;
  const int depth = RecordDepth(head.nInputDepth);
  if (head.nStep != 1 || !RecordFits(head.nFilterSize, depth, head.nFilterCount, ar)) return false;
  if (!CreateLayer(head.nFilterCount, head.nFilterSize, depth, 1, ACTIVATE_FUNC(int(head.nActivation)))) return false;
  return ReadFilters(ar);
}

// The depth that the network reports for this layer's input wins over the one in the record, which
// counts only when there is no network or it reports 0.
int CConvLayer::RecordDepth(int nHeadDepth) const {
  const int depth = m_pNetwork ? m_pNetwork->GetOutputDepth(this) : 0;
  return depth != 0 ? depth : nHeadDepth;
}

bool CConvLayer::RecordFits(int nSize, int nDepth, int nFilters, const CNNArchive* ar) {
  // Every size is checked before anything is allocated, and the filters must fit in what is
  // left of the file, so a hostile head cannot make the reader allocate much.
  if (nSize < 1 || nFilters < 1 || nFilters > CNNImage::kMaxDepth || nDepth < 1 || nDepth > CNNImage::kMaxDepth) {
    return false;
  }
  const int64_t n = int64_t(nSize) * nSize * nDepth;
  // The 2 stands for the bias and the leak rate stored after the weights, and the 4 for the bytes
  // of a float: 8 filters of 3 x 3 x 3 need 8 * 29 * 4 = 928 bytes.
  return n <= kMaxFilterWeights && uint64_t(nFilters) * uint64_t(n + 2) * 4 <= ar->BytesLeft();
}

// The order of weights, bias and leak rate for each filter must stay the same as in ReadFilters.
bool CConvLayer::WriteFilters(CNNArchive* ar) const {
  const size_t n = size_t(m_nFilterSize) * m_nFilterSize * m_nInputDepth;
  for (const CConvNode* node : m_rgpNode) {
    if (node->m_rgWeight.size() != n) return false;
    ar->Write(node->m_rgWeight.data(), n * sizeof(float));
    ar->Write(node->m_fBias);
    ar->Write(node->m_fLeakRate);
  }
  return true;
}

bool CConvLayer::ReadFilters(CNNArchive* ar) {
  for (CConvNode* node : m_rgpNode) {
    if (!ReadFloats(ar, node->m_rgWeight.data(), node->m_rgWeight.size()) || !ReadFloats(ar, &node->m_fBias, 1) ||
        !ReadFloats(ar, &node->m_fLeakRate, 1)) {
      // One bad value discards the whole layer, so no partly loaded filters can run.
      Free();
      return false;
    }
  }
  return OnWeightsChanged();
}

// Both layers must have the same filter count and sizes; DuplicateFrom ensures this by creating
// the layer from the source's shape first.
bool CConvLayer::CopyFilters(const CConvLayer* pSource) {
  if (pSource->m_rgpNode.size() != m_rgpNode.size()) return false;
  for (size_t k = 0; k < m_rgpNode.size(); ++k) {
    if (pSource->m_rgpNode[k]->m_rgWeight.size() != m_rgpNode[k]->m_rgWeight.size()) return false;
    m_rgpNode[k]->m_rgWeight = pSource->m_rgpNode[k]->m_rgWeight;
    m_rgpNode[k]->m_fBias = pSource->m_rgpNode[k]->m_fBias;
    m_rgpNode[k]->m_fLeakRate = pSource->m_rgpNode[k]->m_fLeakRate;
  }
  return OnWeightsChanged();
}

bool CConvLayer::DuplicateFrom(const CLayer* pSource) {
  if (!pSource || pSource->m_type != m_type) return false;
  const auto* src = static_cast<const CConvLayer*>(pSource);
  if (src->m_rgpNode.empty()) return false;
  Free();
  if (!CreateLayer(int(src->m_rgpNode.size()), src->m_nFilterSize, src->m_nInputDepth, 1, src->m_rgpNode[0]->m_acf)) {
    return false;
  }
  return CopyFilters(src);
}

// Gives the share of this layer's filters on which the next layer leans more than the root mean
// square. Usages of 1, 1, 1 and 5 have an rms of 2.65, so one in four is above it and the result
// is 0.25.
float CConvLayer::GetFilterUsageStat(const CConvLayer* pNext) const {
  if (!pNext) return 1.0f;
  const int f = int(m_rgpNode.size());
  if (f == 0) return 0;
  std::vector<float> usage(size_t(f), 0.0f);
  for (const CConvNode* node : pNext->m_rgpNode) {
    // The channel is innermost in the weights, so the remainder by f is the input channel, which
    // is this layer's filter number. This needs pNext to have a depth of f.
    for (size_t c = 0; c < node->m_rgWeight.size(); ++c) usage[c % size_t(f)] += std::fabs(node->m_rgWeight[c]);
  }
  double sq = 0;
  for (float u : usage) sq += double(u) * u;
  const double rms = std::sqrt(sq / f);
  return float(std::count_if(usage.begin(), usage.end(), [&](float u) { return u > rms; })) / float(f);
}

// Compares the energy at the rim of the filters with that at their centre. For s = 3 the rim is
// the eight outer positions, so equal weights give sqrt(8) / 3 = 0.94, and small values mean
// filters concentrated in the middle.
float CConvLayer::GetFilteLocStat() const {
  const int s = m_nFilterSize, d = m_nInputDepth;
  if (s == 1) return 1.0f;
  const int c = (s - 1) / 2;
  double centre = 0, ring = 0;
  for (const CConvNode* node : m_rgpNode) {
    for (int y = 0; y < s; ++y) {
      for (int x = 0; x < s; ++x) {
        for (int ch = 0; ch < d; ++ch) {
          const double w = node->m_rgWeight[size_t((y * s + x) * d + ch)];
          if (x == c && y == c) centre += w * w;
          if (std::abs(x - c) == c || std::abs(y - c) == c) ring += w * w;
        }
      }
    }
  }
  // Avoids dividing by zero when all centre weights are 0 or there are no filters.
  if (centre <= 0) return 0;
  return float(std::sqrt(ring / centre) / s);
}

// Gives the share of filters whose sum of absolute weights exceeds the root mean square of these
// sums. Sums of 3, 3, 3 and 9 have an rms of 5.2, so the result is 0.25.
float CConvLayer::GetFilterParamStat() const {
  const int f = int(m_rgpNode.size());
  if (f == 0) return 0;
  std::vector<double> norms;
  double sq = 0;
  for (const CConvNode* node : m_rgpNode) {
    double l1 = 0;
    for (float w : node->m_rgWeight) l1 += std::fabs(w);
    norms.push_back(l1);
    sq += l1 * l1;
  }
  const double rms = std::sqrt(sq / f);
  return float(std::count_if(norms.begin(), norms.end(), [&](double v) { return v > rms; })) / float(f);
}
