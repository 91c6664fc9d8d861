#pragma once
// The convolution layer: F filters of S x S taps over D input channels, valid (no padding),
// stride 1, each followed by a bias and the filter's activation. The inner loop reads packed
// copies of the weights, rebuilt by OnWeightsChanged after every change.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "NeuralNetwork.h"

// Head of the convolution record in the weight file, little-endian; the filters follow, each
// as its S x S x D weights (row, column, channel), its bias and its leak rate, 4-byte floats.
struct NN_CONV_RECORD {
  uint8_t nStep;          // tap step, always 1
  uint8_t nFilterSize;    // S
  uint16_t nInputDepth;   // D; a layer after a convolution takes its depth from that layer
  uint16_t nFilterCount;  // F
  uint16_t nReserved;     // 0
  uint32_t nActivation;   // ACTIVATE_FUNC of the first filter
  uint32_t nWeightBytes;  // 4 x S x S x D x F
};
static_assert(std::is_standard_layout_v<NN_CONV_RECORD>);
static_assert(sizeof(NN_CONV_RECORD) == 16);
static_assert(offsetof(NN_CONV_RECORD, nStep) == 0 && offsetof(NN_CONV_RECORD, nFilterSize) == 1);
static_assert(offsetof(NN_CONV_RECORD, nInputDepth) == 2 && offsetof(NN_CONV_RECORD, nFilterCount) == 4);
static_assert(offsetof(NN_CONV_RECORD, nReserved) == 6 && offsetof(NN_CONV_RECORD, nActivation) == 8);
static_assert(offsetof(NN_CONV_RECORD, nWeightBytes) == 12);

class CConvLayer : public CLayer {
 public:
  // S x S x D per filter; a larger filter is refused.
  static constexpr int kMaxFilterWeights = 8000;

  CConvLayer() { m_type = NN_LAYER_CONV; }
  ~CConvLayer() override { Free(); }

  // nFilters filters of nSize x nSize taps over nDepth channels (filter count and depth 1..255,
  // tap step 1), small random weights, each filter balanced to mean 0. The packed arrays are
  // not built: InitWeights or SetFilter + OnWeightsChanged must follow before a run.
  bool CreateLayer(int nFilters, int nSize, int nDepth, int nStep, ACTIVATE_FUNC acf);
  void Free() override;
  bool Serialize(CNNArchive* pArchive) override;
  bool DuplicateFrom(const CLayer* pSource) override;
  // The sensitivity map from a target, as the last layer of a network: (t - y) times the
  // activation's derivative. A larger target is read in its top-left part.
  virtual bool CalculateSensMapByCompare(const CNNImage* pTarget);
  // Rebuilds m_packedWeight, m_reverseWeight and m_bias from the filters.
  virtual bool OnWeightsChanged();
  // Writes the sensitivity of the last input into the interior of pSensmap, the previous
  // layer's map with a border of nExpand values; the border is left as it is. pSensmap's
  // interior must have the last input's size and depth.
  virtual bool ReverseRun(CNNImage* pSensmap, int nExpand);

  void SetAcf(ACTIVATE_FUNC acf);
  void BalanceWeightsAverageMean();
  // Random weights: kind 0 uniform in +-scale/2, 1 normal with deviation scale, 2 uniform in
  // +-scale x sqrt(6 / (inputs + outputs)); then balanced and packed.
  bool InitWeights(float fScale, int nKind);
  // Copies the filter's weights (as many as it has) and sets its bias.
  void SetFilter(int nFilter, const float* pWeights, float fBias);
  // Weights of filter 0 times the number of filters; 0 without filters.
  int GetInputNumber() const;

  // m_output = the valid convolution of the input, plus bias, activated.
  bool Run(CNNImage* pInput);
  // output(ox, oy)[c] = DotProduct of the K x K window at (ox * stride + x0, oy * stride + y0)
  // with kernel c (K = 0: the filter size). The output's shape decides the work and the
  // input must cover every window.
  // False when memory for the work runs out.
  bool _CoreConv(const CNNImage* pInput, CNNImage* pOutput, const float* pKernels, int x0, int y0, int nStride,
                 int nKernel) const;

  // Training. A step runs, after a forward Run, UpdateSensmap (or UpdateSensmapDirectly) on
  // every layer from the last to the first, and only then AdjustWeights, so every sensitivity
  // is taken with the weights of before the step.
  //
  // m_sensmap from the target (pNext null) or from the next layer.
  bool UpdateSensmap(const CNNImage* pTarget, CLayer* pNext);
  // m_sensmap from a given sensitivity of the output (the output's shape).
  bool UpdateSensmapDirectly(const CNNImage* pGiven);
  // m_sensmap from a following convolution layer's map, convolved here instead of by that
  // layer's ReverseRun; m_sensmap must have been made by an earlier UpdateSensmap.
  bool CalculateSensMapByNextLayer(const CLayer* pNext);
  // Weight and bias steps from m_sensmap and the last input, with momentum; bAccumulate only
  // adds them to the filters' accumulators, which OnBeginAcc must have made.
  bool AdjustWeights(bool bAccumulate);
  void OnBeginAcc();
  // Applies the gathered steps with momentum and drops the accumulators.
  void OnEndAcc();
  // Scale of the output comparison of a transposed convolution from the decibel ratio of the
  // gathered target and error sums: 1 above fHigh, fTopScale below fLow, linear between.
  // Both sums decay by 0.9.
  void UpdateSensmapScale(float fTopScale, float fLow, float fHigh);
  // Every filter's turned weights for InvCalculate; false while there is no sensitivity map.
  bool InitReverseNodeWeight();
  // Input sensitivity of channel c from one S x S block of sensitivities per filter, the
  // blocks one after the other (filter 0 first).
  float InvCalculate(const float* pValues, int c) const;

  // Diagnostics of the filters' use.
  float GetFilterUsageStat(const CConvLayer* pNext) const;
  float GetFilteLocStat() const;
  float GetFilterParamStat() const;

  std::vector<CConvNode*> m_rgpNode;  // owned; filter k makes output channel k
  CNNVector m_packedWeight;           // filter after filter, S x S x D each
  CNNVector m_reverseWeight;          // turned by 180 degrees, grouped by input channel
  CNNVector m_bias;
  int m_nFilterSize = 0;
  int m_nInputDepth = 0;
  int m_nExpand = 0;  // border of the sensitivity map, S - 1
  int m_nFilterNumber = 0;
  CNNImage m_output;
  CNNVector m_flatOutput;  // m_output as one row, for a fully connected layer that follows
  CNNImage m_sensmap;                // sensitivity of the output, with a border of m_nExpand
  CNNImage* m_pLastInput = nullptr;  // not owned
  float m_fTargetPower = 0;
  float m_fMomentum = 0.9f;
  float m_fSensmapScale = 1.0f;  // set by UpdateSensmapScale, read by the transposed convolution
  int m_nStride = 0;  // the transposed convolution's stride

 protected:
  // The input depth of a record: that of the layer before, or the head's after a layer that
  // has none.
  int RecordDepth(int nHeadDepth) const;
  // Whether a record of nFilters filters of nSize x nSize x nDepth is within the layer's limits
  // and its filters fit in what is left of the archive.
  static bool RecordFits(int nSize, int nDepth, int nFilters, const CNNArchive* pArchive);
  // The filters' part of a record: per filter its weights, bias and leak rate. Reading frees
  // the layer when the bytes run out or a value is not finite.
  bool WriteFilters(CNNArchive* pArchive) const;
  bool ReadFilters(CNNArchive* pArchive);
  // Weights, biases and leak rates of a layer of the same shape.
  bool CopyFilters(const CConvLayer* pSource);
  // Turns every interior value s of m_sensmap into f'(y) x s, y being the output value.
  void ApplyDerivative();
  // m_sensmap made at the output's size plus the border S - 1 on every side, all 0.
  bool MakeSensmap();
  // The comparison with a target, each sensitivity times fScale.
  bool CompareWithTarget(const CNNImage* pTarget, float fScale);
  // Copies src into dst at (nBorder, nBorder); src must fit inside with dst's depth.
  static void CopyIntoInterior(const CNNImage& src, CNNImage* dst, int nBorder);
};
