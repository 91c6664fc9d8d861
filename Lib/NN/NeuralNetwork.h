#pragma once
// The network engine's container: an ordered list of layers that runs float tensors or
// batches of vectors forward, back-propagates vector batches, copies itself, builds itself
// from a layer script and reads and writes the ".nnm" weight file.
//
// A network and its layers are used by one thread at a time: every run writes the layers'
// tensors. Parallel work gives each thread its own copy (DuplicateFrom), made from a source
// that is only read while copying.
#include <mutex>
#include <string>
#include <vector>

#include "CPU.h"
#include "NNArchive.h"
#include "NNImage.h"
#include "NNode.h"

class CNeuralNetwork;

// The kind of a layer, one byte per layer in the weight file.
enum LAYER_TYPE : int {
  NN_LAYER_FLAT = 1,
  NN_LAYER_CONV = 2,
  NN_LAYER_POOL = 3,
  NN_LAYER_DECONV = 4,
  NN_LAYER_UPSAMPLING = 5,
  NN_LAYER_LOCALMAX = 6,
};

// 10 x ln(a / b) for positive a and b, else 0.
float GetPSNR(float a, float b);

class CLayer {
 public:
  virtual ~CLayer() = default;
  CLayer() = default;
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  // Releases the filters or nodes the layer made.
  virtual void Free() {}
  // Reads or writes the layer's record of the weight file; the base's record is empty.
  virtual bool Serialize(CNNArchive* /*pArchive*/) { return true; }
  // Turns this freshly made layer into a copy of a layer of the same kind.
  virtual bool DuplicateFrom(const CLayer* /*pSource*/) { return false; }

  void SetLearningSpeed(float f) { m_fLearningSpeed = f; }
  float GetLastPSNR() const { return GetPSNR(m_fSignalPower, m_fErrorPower); }
  // The owning network's dot-product width (1 without one).
  int VectorWidth() const;
  // Whether the owning network may spread work over threads.
  bool MultiCore() const;

  CNeuralNetwork* m_pNetwork = nullptr;  // owner, not owned
  CLayer* m_pNextLayer = nullptr;        // null for the last layer
  LAYER_TYPE m_type = LAYER_TYPE(0);
  float m_fLearningSpeed = 0.02f;
  // Running sums of squared targets and squared errors of the output comparisons in training.
  float m_fSignalPower = 0;
  float m_fErrorPower = 0;
};

// One parsed descriptor of a layer script.
struct LAYER_DESC {
  static constexpr int kMaxParams = 16;
  LAYER_TYPE type = LAYER_TYPE(0);
  bool bExtent = false;
  int rgParam[kMaxParams] = {};
  int nParamCount = 0;
};

class CNeuralNetwork {
 public:
  CNeuralNetwork() = default;
  ~CNeuralNetwork() { Free(); }
  CNeuralNetwork(const CNeuralNetwork&) = delete;
  CNeuralNetwork& operator=(const CNeuralNetwork&) = delete;

  // Appends a new, empty layer of the kind; null (and nothing added) for a kind the engine
  // does not make.
  CLayer* NewLayer(LAYER_TYPE type);
  void Free();

  // The ".nnm" weight file. Load appends the file's layers; on failure the layers read before
  // the failing one stay and the failing one is removed. Save replaces the file only when the
  // whole network was written.
  bool Load(const wchar_t* path);
  bool Save(const wchar_t* path);
  bool Serialize(CNNArchive* pArchive);

  // Forward run of a tensor; the result is the last layer's output.
  bool RunImageInput(CNNImage* pInput);
  // Forward run of a batch through the fully connected layers.
  bool RunVectorFwd(CNNVector* pInput);
  // Back-propagates a target batch, then adjusts the weights (bAccumulate: only gathers).
  // Layers before the first fully connected one take their sensitivities from the image run
  // that fed it.
  bool RunVectorBwd(CNNVector* pTarget, bool bAccumulate);

  // Image training, after a forward run; the last layer is a convolution or transposed
  // convolution, and fully connected layers take no part. One step towards a target tensor;
  // pInputSens, when given, receives the sensitivity of the network's input (the first layer
  // must then be a convolution or transposed convolution).
  bool RunImageTrainning(const CNNImage* pTarget, CNNImage* pInputSens);
  // One step driven by a teacher network that was run forward on this network's output: the
  // teacher's input sensitivity towards its target becomes this network's output sensitivity.
  bool RunImageTrainning(CNeuralNetwork* pTeacher, const CNNImage* pTeacherTarget);
  // Back-propagation towards a target without weight change; pInputSens receives the
  // sensitivity of the network's input.
  bool BackwardSensmap(const CNNImage* pTarget, CNNImage* pInputSens);
  // One step from a given sensitivity of the last layer's output.
  bool RunImageTrainningByLastSensmap(const CNNImage* pSensmap);

  // Begins (true) or ends (false) gathering weight changes over several batches.
  void StartStopAcc(bool bStart);
  // Random start weights for the convolution layers: layer nIndex, or all when negative.
  void InitWeights(int nIndex, float fScale, int nKind);
  void AdjustLearningSpeed(float fFactor);

  // Width lost by the layer stack, in input pixels over both sides.
  int GetCNNImageShrink() const;
  // Weights per input pixel.
  int GetComplexLevel() const;
  // The output depth of the layer before pLayer (of the last layer for null).
  int GetOutputDepth(const CLayer* pLayer) const;

  // Appends copies of the source's layers and takes its flags and train count.
  bool DuplicateFrom(const CNeuralNetwork* pSource);
  void DisableMultiCore() { m_bMultiCore = false; }

  // Appends one LAYER_DESC per descriptor of the script to m_rgLayerDesc.
  bool ParseLayerDesc(const wchar_t* script);
  // Parses the script afresh and appends its layers.
  bool CreateNetworkByScript(const wchar_t* script);

  std::vector<CLayer*> m_rgpLayer;  // owned, in order
  CCPU m_cpu;
  // Convolutions spread their columns over threads while set; the result is the same.
  bool m_bMultiCore = true;
  int m_nTrainCount = 0;
  std::recursive_mutex m_lock;  // guards the learning speeds in AdjustLearningSpeed
  std::vector<LAYER_DESC> m_rgLayerDesc;

 private:
  void RemoveLastLayer();
  // The sensitivity updates of an image step, from the last layer to the first: the last layer
  // compares with pTarget, or takes pLastSensmap as its output's sensitivity when that is given.
  bool UpdateSensmaps(const CNNImage* pTarget, const CNNImage* pLastSensmap);
  // The first layer's pass of its sensitivity into pInputSens.
  bool ReverseIntoInput(CNNImage* pInputSens);
  // The weight steps of an image step, from the last layer to the first.
  bool AdjustImageWeights();
};
