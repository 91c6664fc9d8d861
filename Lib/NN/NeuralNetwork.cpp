/*
 * Builds, runs, trains, copies and stores an ordered stack of neural network layers. The weight
 * file, the script and the copy all add layers through NewLayer, which links a layer to the one
 * before it; a layer that then fails to fill itself is taken off again. A forward run hands one
 * layer's output to the next and leaves the tensors in the layers. Training needs that run first:
 * it works out sensitivities from the last layer to the first and moves weights only afterwards.
 */
#include "NeuralNetwork.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ConvLayer.h"
#include "DeconvLayer.h"
#include "FlatLayer.h"
#include "LocalMaxLayer.h"
#include "PoolLayer.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {
// Far above any network worth shipping; keeps a wrong path (a disk image, a device) from being
// read into memory whole.
constexpr int64_t kMaxWeightFileBytes = int64_t(256) << 20;
constexpr int kMaxLayers = 255;  // the layer count is one byte
constexpr size_t kMaxDescriptorChars = 255;

// bExtent separates the two words that share NN_LAYER_DECONV: "dconv" leads to CreateLayer and
// "econv" to CreateExtentLayer. No word stands for NN_LAYER_FLAT, so a script cannot make a fully
// connected layer.
struct KindWord {
  const wchar_t* word;
  LAYER_TYPE type;
  bool bExtent;
};
constexpr KindWord kKindWords[] = {
    {L"conv", NN_LAYER_CONV, false}, {L"dconv", NN_LAYER_DECONV, false}, {L"pool", NN_LAYER_POOL, false},
    {L"up", NN_LAYER_UPSAMPLING, false}, {L"econv", NN_LAYER_DECONV, true}, {L"max", NN_LAYER_LOCALMAX, false},
};

struct ActivationWord {
  const wchar_t* word;
  ACTIVATE_FUNC acf;
};
constexpr ActivationWord kActivationWords[] = {
    {L"SIGMOND", SIGMOND}, {L"RELU", RELU}, {L"RELU_LEAK", RELU_LEAK}, {L"PRELU", PRELU}, {L"DIRECT", DIRECT},
};

// The descriptor's tokens, split at runs of ".".
std::vector<std::wstring> SplitTokens(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == L'.') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != L'.') ++i;
    // Empty pieces are dropped: "conv.32..5" gives "conv", "32" and "5". ParseLayerDesc relies on
    // this when it looks at a token's first character without checking its length.
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// The leading decimal digits of a token, held at INT_MAX.
int LeadingNumber(const std::wstring& token) {
  int64_t v = 0;
  for (wchar_t c : token) {
    if (c < L'0' || c > L'9') break;
    // The cap is applied at every digit, so v is at most INT_MAX before the multiplication and the
    // product fits in 64 bits. "12x" gives 12, "3000000000" gives 2147483647, and a token without
    // a leading digit gives 0.
    v = std::min<int64_t>(v * 10 + (c - L'0'), INT_MAX);
  }
  return int(v);
}

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>* bytes) {
  if (!path) return false;
  FILE* f = std::fopen(WideToUtf8(path).c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // Asking the open handle rather than the path makes the checks apply to the very file that is
  // read. A directory or device fails S_ISREG before its size could be used to allocate memory.
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxWeightFileBytes;
  if (ok) {
    bytes->resize(size_t(st.st_size));
    // A short read is a failure, and bytes is already resized by then, so its content counts only
    // after a true result.
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok;
}

// Convolution and transposed convolution: the kinds with filters.
bool HasFilters(const CLayer* layer) { return layer->m_type == NN_LAYER_CONV || layer->m_type == NN_LAYER_DECONV; }

// One image layer's sensitivity update: from the next layer, or, for the last layer (pNext
// null), from the target or a given output sensitivity. Layers without weights are never last:
// without a next layer they fail.
bool UpdateImageSensmap(CLayer* layer, CLayer* pNext, const CNNImage* pTarget, const CNNImage* pLastSensmap) {
  switch (layer->m_type) {
    case NN_LAYER_CONV:
    case NN_LAYER_DECONV: {
      auto* conv = static_cast<CConvLayer*>(layer);
      if (pNext) return conv->UpdateSensmap(nullptr, pNext);
      // The branch on pNext comes first, so the target and the given sensitivity matter only for
      // the last layer. When both are passed, the given sensitivity wins.
      return pLastSensmap ? conv->UpdateSensmapDirectly(pLastSensmap) : conv->UpdateSensmap(pTarget, nullptr);
    }
    case NN_LAYER_POOL: return static_cast<CPoolLayer*>(layer)->UpdateSensmap(pNext);
    case NN_LAYER_UPSAMPLING: return static_cast<CUpsamplingLayer*>(layer)->UpdateSensmap(pNext);
    case NN_LAYER_LOCALMAX: return static_cast<CLocalMaxLayer*>(layer)->UpdateSensmap(pNext);
    default: return true;
  }
}
}  // namespace

// Testing both arguments first keeps the division and the logarithm defined. GetPSNR(100, 1) is 10
// x ln(100), about 46.05.
float GetPSNR(float a, float b) { return a > 0 && b > 0 ? float(10.0 * std::log(a / b)) : 0.0f; }

// The body has to stand outside the header's class: CNeuralNetwork is only declared, not yet
// defined, at the point where CLayer is.
int CLayer::VectorWidth() const { return m_pNetwork ? m_pNetwork->m_cpu.m_nVectorWidth : 1; }

bool CLayer::MultiCore() const { return m_pNetwork && m_pNetwork->m_bMultiCore; }

CLayer* CNeuralNetwork::NewLayer(LAYER_TYPE type) {
  CLayer* layer = nullptr;
  switch (type) {
    case NN_LAYER_FLAT: layer = new CFlatLayer; break;
    case NN_LAYER_CONV: layer = new CConvLayer; break;
    case NN_LAYER_POOL: layer = new CPoolLayer; break;
    case NN_LAYER_DECONV: layer = new CDeconvLayer; break;
    case NN_LAYER_UPSAMPLING: {
      auto* up = new CUpsamplingLayer;
      // Pairing happens before the layer joins m_rgpLayer, so AutoLink searches only the layers in
      // front of it.
      up->AutoLink(this);
      layer = up;
      break;
    }
    case NN_LAYER_LOCALMAX: layer = new CLocalMaxLayer; break;
    default: return nullptr;
  }
  layer->m_pNetwork = this;
  layer->m_type = type;
  // This has to run before push_back, while back() is still the predecessor.
  if (!m_rgpLayer.empty()) m_rgpLayer.back()->m_pNextLayer = layer;
  m_rgpLayer.push_back(layer);
  layer->m_pNextLayer = nullptr;
  return layer;
}

// Undoes NewLayer. Deleting an upsampling layer also clears the link in its pooling partner, which
// can then be paired again, and the new last layer must drop its pointer to the deleted one
// because the training passes take a null m_pNextLayer as the end of the stack.
void CNeuralNetwork::RemoveLastLayer() {
  if (m_rgpLayer.empty()) return;
  CLayer* layer = m_rgpLayer.back();
  m_rgpLayer.pop_back();
  layer->Free();
  delete layer;
  if (!m_rgpLayer.empty()) m_rgpLayer.back()->m_pNextLayer = nullptr;
}

// Layers are deleted front to back. A pooling layer therefore goes before its upsampling partner
// and clears the partner's link in its destructor; otherwise the partner's own destructor would
// write into freed memory.
void CNeuralNetwork::Free() {
  for (CLayer* layer : m_rgpLayer) {
    layer->Free();
    delete layer;
  }
  m_rgpLayer.clear();
}

bool CNeuralNetwork::Load(const wchar_t* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  CNNArchive archive(bytes.data(), bytes.size());
  return Serialize(&archive);
}

bool CNeuralNetwork::Save(const wchar_t* path) {
  if (!path) return false;
  CNNArchive archive;
  // The network is written to memory in full before the target file is opened, so a layer that
  // refuses to serialize leaves the file on disk as it was.
  if (!Serialize(&archive)) return false;
  CSafeFileWriter writer;
  const std::vector<uint8_t>& bytes = archive.Written();
  return writer.Open(WideToUtf8(path)) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

// The record is one count byte, then one kind byte per layer, then the layers' own records in the
// same order. A stack of convolution, pooling and convolution starts with the bytes 3, 2, 3, 2.
bool CNeuralNetwork::Serialize(CNNArchive* ar) {
  if (!ar->IsLoading()) {
    if (m_rgpLayer.size() > size_t(kMaxLayers)) return false;
    ar->Write(uint8_t(m_rgpLayer.size()));
    for (const CLayer* layer : m_rgpLayer) ar->Write(uint8_t(layer->m_type));
    for (CLayer* layer : m_rgpLayer) {
      if (!layer->Serialize(ar)) return false;
    }
    return true;
  }
  uint8_t count = 0;
  uint8_t kinds[kMaxLayers];
  // A one-byte count cannot exceed the 255 entries of kinds, so no further bounds check is needed.
  // A count of 0 is refused.
  if (!ar->Read(&count) || count == 0 || !ar->Read(kinds, count)) return false;
  for (int i = 0; i < count; ++i) {
    // Each layer is made right before its own record is read, so the records of earlier layers are
    // complete by then. An upsampling layer depends on this, as its Serialize checks the ratio its
    // pooling partner has just loaded.
    CLayer* layer = NewLayer(LAYER_TYPE(kinds[i]));
    if (!layer) return false;
    if (!layer->Serialize(ar)) {
      RemoveLastLayer();
      return false;
    }
  }
  return true;
}

// Walks the layers with a pointer to the current data. After a layer has run, the pointer moves to
// that layer's own output, so results stay in the layers, where the backward pass finds them. On
// failure the layers before the failing one hold new outputs and those behind it still hold the
// old ones.
bool CNeuralNetwork::RunImageInput(CNNImage* pInput) {
  CNNImage* image = pInput;   // the current tensor, while image layers run
  CNNVector* vector = nullptr;  // the current batch, once fully connected layers run
  for (size_t i = 0; i < m_rgpLayer.size(); ++i) {
    CLayer* layer = m_rgpLayer[i];
    switch (layer->m_type) {
      case NN_LAYER_CONV: {
        auto* conv = static_cast<CConvLayer*>(layer);
        if (!image || !conv->Run(image)) return false;
        image = &conv->m_output;
        break;
      }
      case NN_LAYER_DECONV: {
        auto* deconv = static_cast<CDeconvLayer*>(layer);
        if (!image || !deconv->Run(image)) return false;
        image = &deconv->m_output;
        break;
      }
      case NN_LAYER_POOL: {
        auto* pool = static_cast<CPoolLayer*>(layer);
        if (!image || !pool->Forward(image)) return false;
        image = &pool->m_output;
        break;
      }
      case NN_LAYER_UPSAMPLING: {
        auto* up = static_cast<CUpsamplingLayer*>(layer);
        if (!image || !up->Forward(image)) return false;
        image = &up->m_output;
        break;
      }
      case NN_LAYER_LOCALMAX: {
        auto* localMax = static_cast<CLocalMaxLayer*>(layer);
        if (!image || !localMax->Forward(image)) return false;
        image = &localMax->m_output;
        break;
      }
      case NN_LAYER_FLAT: {
        auto* flat = static_cast<CFlatLayer*>(layer);
        if (!vector) {
          // The first fully connected layer reads the output of the filter layer before it as
          // one row.
          if (i == 0 || !HasFilters(m_rgpLayer[i - 1])) return false;
          // The row is stored in the filter layer rather than in a local, because vector goes on
          // pointing at it. At this point image is that same layer's m_output.
          auto* conv = static_cast<CConvLayer*>(m_rgpLayer[i - 1]);
          if (!conv->m_flatOutput.CreateFromAs1(image)) return false;
          vector = &conv->m_flatOutput;
        }
        if (!flat->Forward(vector)) return false;
        vector = &flat->m_output;
        // From here on only fully connected layers can follow: an image layer finds image null and
        // fails the run.
        image = nullptr;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Skips whatever is not fully connected, so pInput stands in for the flattened output of the image
// layers. Without a fully connected layer nothing runs and the result is true.
bool CNeuralNetwork::RunVectorFwd(CNNVector* pInput) {
  CNNVector* current = pInput;
  for (CLayer* layer : m_rgpLayer) {
    if (layer->m_type != NN_LAYER_FLAT) continue;
    auto* flat = static_cast<CFlatLayer*>(layer);
    if (!flat->Forward(current)) return false;
    current = &flat->m_output;
  }
  return true;
}

bool CNeuralNetwork::RunVectorBwd(CNNVector* pTarget, bool bAccumulate) {
  const int last = int(m_rgpLayer.size()) - 1;
  for (int i = last; i >= 0; --i) {
    CLayer* layer = m_rgpLayer[i];
    CLayer* next = layer->m_pNextLayer;
    bool ok = true;
    switch (layer->m_type) {
      case NN_LAYER_FLAT: {
        auto* flat = static_cast<CFlatLayer*>(layer);
        // Only the last layer compares with the target. The others derive their sensitivity from
        // the next layer, whose own was finished one turn earlier; this is why the loop runs
        // backwards.
        ok = i == last ? flat->UpdateSensmap(pTarget, nullptr) : flat->UpdateSensmap(nullptr, next);
        break;
      }
      // The image layers in front of the fully connected ones pass the sensitivity on towards
      // the input as in image training; only then do the weights of every layer move.
      default: ok = UpdateImageSensmap(layer, next, nullptr, nullptr); break;
    }
    if (!ok) return false;
  }
  for (int i = last; i >= 0; --i) {
    CLayer* layer = m_rgpLayer[i];
    bool ok = true;
    // Pooling, upsampling and local maximum layers match neither branch and leave ok true, since
    // they have no weights to move.
    if (layer->m_type == NN_LAYER_FLAT) {
      ok = static_cast<CFlatLayer*>(layer)->UpdateWeights(bAccumulate);
    } else if (HasFilters(layer)) {
      ok = static_cast<CConvLayer*>(layer)->AdjustWeights(bAccumulate);
    }
    if (!ok) return false;
  }
  return true;
}

// Writes sensitivities only and leaves weights and train count alone, which lets BackwardSensmap
// run it on a teacher network that must not learn.
bool CNeuralNetwork::UpdateSensmaps(const CNNImage* pTarget, const CNNImage* pLastSensmap) {
  const int last = int(m_rgpLayer.size()) - 1;
  for (int i = last; i >= 0; --i) {
    CLayer* layer = m_rgpLayer[i];
    // Fully connected layers take no part in image training.
    if (layer->m_type == NN_LAYER_FLAT) continue;
    if (!UpdateImageSensmap(layer, i == last ? nullptr : layer->m_pNextLayer, pTarget, pLastSensmap)) return false;
  }
  return true;
}

// Reads the sensitivity of the first layer, so UpdateSensmaps has to come before it. Only a filter
// layer can make this last step to the input; a network that starts with another kind is refused.
bool CNeuralNetwork::ReverseIntoInput(CNNImage* pInputSens) {
  if (!pInputSens || m_rgpLayer.empty() || !HasFilters(m_rgpLayer[0])) return false;
  return static_cast<CConvLayer*>(m_rgpLayer[0])->ReverseRun(pInputSens, 0);
}

bool CNeuralNetwork::AdjustImageWeights() {
  for (int i = int(m_rgpLayer.size()) - 1; i >= 0; --i) {
    if (HasFilters(m_rgpLayer[i]) && !static_cast<CConvLayer*>(m_rgpLayer[i])->AdjustWeights(false)) return false;
  }
  return true;
}

bool CNeuralNetwork::RunImageTrainning(const CNNImage* pTarget, CNNImage* pInputSens) {
  // The input sensitivity is written before any weight moves, so it belongs to the same
  // weights as every other sensitivity of the step, and a failed write changes nothing.
  if (!UpdateSensmaps(pTarget, nullptr) || (pInputSens && !ReverseIntoInput(pInputSens)) || !AdjustImageWeights()) {
    return false;
  }
  ++m_nTrainCount;
  return true;
}

// Before this call, this network must have run forward, and then the teacher on its output. The
// teacher's input is this network's output, so given takes the output's dimensions. The teacher's
// sensitivities are overwritten, but its weights and train count are not touched.
bool CNeuralNetwork::RunImageTrainning(CNeuralNetwork* pTeacher, const CNNImage* pTeacherTarget) {
  if (!pTeacher || pTeacher == this || m_rgpLayer.empty() || !HasFilters(m_rgpLayer.back())) return false;
  const CNNImage& out = static_cast<const CConvLayer*>(m_rgpLayer.back())->m_output;
  CNNImage given;
  if (!given.Create(out.m_nWidth, out.m_nHeight, out.m_nDepth)) return false;
  if (!pTeacher->BackwardSensmap(pTeacherTarget, &given)) return false;
  return RunImageTrainningByLastSensmap(&given);
}

// The second call reads what the first has just computed. Here pInputSens is required; a null
// makes the call fail, while in RunImageTrainning it is optional.
bool CNeuralNetwork::BackwardSensmap(const CNNImage* pTarget, CNNImage* pInputSens) {
  return UpdateSensmaps(pTarget, nullptr) && ReverseIntoInput(pInputSens);
}

bool CNeuralNetwork::RunImageTrainningByLastSensmap(const CNNImage* pSensmap) {
  if (!pSensmap || m_rgpLayer.empty() || !HasFilters(m_rgpLayer.back())) return false;
  if (!UpdateSensmaps(nullptr, pSensmap) || !AdjustImageWeights()) return false;
  ++m_nTrainCount;
  return true;
}

// Meant to bracket a group of batches: call it with true, run RunVectorBwd with bAccumulate set
// for each batch, then call it with false. Layers without weights are passed over.
void CNeuralNetwork::StartStopAcc(bool bStart) {
  for (CLayer* layer : m_rgpLayer) {
    if (HasFilters(layer)) {
      auto* conv = static_cast<CConvLayer*>(layer);
      if (bStart) {
        conv->OnBeginAcc();
      } else {
        conv->OnEndAcc();
      }
      continue;
    }
    if (layer->m_type != NN_LAYER_FLAT) continue;
    auto* flat = static_cast<CFlatLayer*>(layer);
    if (bStart) {
      flat->OnBeginAcc();
    } else {
      flat->OnEndAcc();
    }
  }
}

void CNeuralNetwork::InitWeights(int nIndex, float fScale, int nKind) {
  for (int i = 0; i < int(m_rgpLayer.size()); ++i) {
    // nIndex counts layers of all kinds, not just convolutions. In a stack of convolution, pooling
    // and convolution, 2 selects the second convolution and 1 changes nothing.
    if (nIndex >= 0 && i != nIndex) continue;
    if (HasFilters(m_rgpLayer[i])) static_cast<CConvLayer*>(m_rgpLayer[i])->InitWeights(fScale, nKind);
  }
}

void CNeuralNetwork::AdjustLearningSpeed(float fFactor) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The factor multiplies the present speed, so repeated calls compound: starting at 0.02, two
  // calls with 0.5 leave 0.005.
  for (CLayer* layer : m_rgpLayer) layer->m_fLearningSpeed *= fFactor;
}

int CNeuralNetwork::GetCNNImageShrink() const {
  // scale is how many input pixels one pixel of the current layer spans. A 5-wide convolution, a
  // pooling by 2 and a 3-wide convolution lose (5 - 1) x 1 + (3 - 1) x 2 = 8 input pixels.
  int scale = 1, sum = 0;
  for (const CLayer* layer : m_rgpLayer) {
    switch (layer->m_type) {
      case NN_LAYER_CONV: sum += (static_cast<const CConvLayer*>(layer)->m_nFilterSize - 1) * scale; break;
      case NN_LAYER_POOL: scale *= 2; break;
      case NN_LAYER_DECONV: sum += static_cast<const CDeconvLayer*>(layer)->m_nShrink * scale; break;
      case NN_LAYER_UPSAMPLING: scale /= 2; break;
      case NN_LAYER_LOCALMAX: sum += (static_cast<const CLocalMaxLayer*>(layer)->m_nWindowSize - 1) * scale; break;
      default: break;
    }
  }
  return sum;
}

int CNeuralNetwork::GetComplexLevel() const {
  // x is the number of runs of a layer per input pixel, held 16-fold so that fractions after
  // pooling survive the conversion to int. Two convolutions with an input number of 100 and a
  // pooling between them give 1600 + 400 = 2000, and the final shift by 4 returns 125.
  double x = 16.0;
  unsigned total = 0;
  for (const CLayer* layer : m_rgpLayer) {
    if (layer->m_type == NN_LAYER_FLAT) {
      const auto* flat = static_cast<const CFlatLayer*>(layer);
      total += unsigned(int(flat->m_nNodeCount * (flat->m_nInputSize * x)));
    } else if (HasFilters(layer)) {
      total += unsigned(int(static_cast<const CConvLayer*>(layer)->GetInputNumber() * x));
    } else if (layer->m_type == NN_LAYER_POOL) {
      x *= 0.25;
    } else if (layer->m_type == NN_LAYER_UPSAMPLING) {
      x *= 4;
    }
  }
  return int(total >> 4);
}

int CNeuralNetwork::GetOutputDepth(const CLayer* pLayer) const {
  if (m_rgpLayer.empty()) return 0;
  // The last layer is the default, used for null and also for a layer that is not in this network.
  size_t examined = m_rgpLayer.size() - 1;
  if (pLayer) {
    for (size_t i = 0; i < m_rgpLayer.size(); ++i) {
      if (m_rgpLayer[i] != pLayer) continue;
      // Nothing stands before the first layer, so its answer is 0. The result is also 0 when the
      // layer before is a pooling, upsampling or local maximum layer; the search does not go back
      // further to a layer with filters.
      if (i == 0) return 0;
      examined = i - 1;
      break;
    }
  }
  const CLayer* layer = m_rgpLayer[examined];
  switch (layer->m_type) {
    case NN_LAYER_FLAT: return static_cast<const CFlatLayer*>(layer)->m_nNodeCount;
    case NN_LAYER_CONV:
    case NN_LAYER_DECONV: return int(static_cast<const CConvLayer*>(layer)->m_rgpNode.size());
    default: return 0;
  }
}

bool CNeuralNetwork::DuplicateFrom(const CNeuralNetwork* pSource) {
  if (!pSource) return false;
  m_bMultiCore = pSource->m_bMultiCore;
  m_nTrainCount = pSource->m_nTrainCount;
  for (const CLayer* from : pSource->m_rgpLayer) {
    // NewLayer pairs upsampling layers inside this network as it goes. Copying in the source's
    // order into an empty network therefore rebuilds the same pairs without copying a pointer into
    // the source.
    CLayer* layer = NewLayer(from->m_type);
    if (!layer) return false;
    if (!layer->DuplicateFrom(from)) {
      RemoveLastLayer();
      return false;
    }
  }
  return true;
}

// An empty script is valid and adds no descriptor, while null fails. After a failure the
// descriptors parsed so far stay in m_rgLayerDesc.
bool CNeuralNetwork::ParseLayerDesc(const wchar_t* script) {
  if (!script) return false;
  const std::wstring text(script);
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t' || text[pos] == L'|')) ++pos;
    if (pos >= text.size()) return true;
    size_t end = text.find(L'|', pos);
    if (end == std::wstring::npos) end = text.size();
    end = std::min(end, pos + kMaxDescriptorChars);
    const std::vector<std::wstring> tokens = SplitTokens(text.substr(pos, end - pos));
    // The "|" itself is left for the skipping loop at the top. Each turn consumes at least one
    // character, so the outer loop ends.
    pos = end;

    LAYER_DESC desc;
    const KindWord* kind = nullptr;
    for (const KindWord& k : kKindWords) {
      if (!tokens.empty() && tokens[0] == k.word) kind = &k;
    }
    // Reached for an unknown word and also for a piece made only of dots, which has no tokens.
    if (!kind) return false;
    desc.type = kind->type;
    desc.bExtent = kind->bExtent;
    for (size_t t = 1; t < tokens.size(); ++t) {
      // A seventeenth parameter is refused here, before it could be written past the end of
      // rgParam.
      if (desc.nParamCount == LAYER_DESC::kMaxParams) return false;
      int value = 0;
      // A token that starts with a digit is a number, so "3x" counts as 3. Anything else must
      // equal an activation word exactly, case included; "-1" is therefore refused.
      if (tokens[t][0] >= L'0' && tokens[t][0] <= L'9') {
        value = LeadingNumber(tokens[t]);
      } else {
        const ActivationWord* word = nullptr;
        for (const ActivationWord& a : kActivationWords) {
          if (tokens[t] == a.word) word = &a;
        }
        if (!word) return false;
        value = word->acf;
      }
      desc.rgParam[desc.nParamCount++] = value;
    }
    m_rgLayerDesc.push_back(desc);
  }
}

// Handles one descriptor at a time, giving NewLayer's empty layer its parameters. On failure the
// failing layer is removed and those made before it stay in the network.
bool CNeuralNetwork::CreateNetworkByScript(const wchar_t* script) {
  m_rgLayerDesc.clear();
  if (!ParseLayerDesc(script)) return false;
  int depth = 0;  // output depth of the layer before
  for (size_t i = 0; i < m_rgLayerDesc.size(); ++i) {
    const LAYER_DESC& d = m_rgLayerDesc[i];
    const int* p = d.rgParam;
    CLayer* layer = NewLayer(d.type);
    if (!layer) return false;
    bool ok = false;
    switch (d.type) {
      case NN_LAYER_CONV: {
        auto* conv = static_cast<CConvLayer*>(layer);
        // Only the first descriptor states its input depth; later ones inherit it. In
        // "conv.32.5.3.RELU|conv.16.3.RELU" the first convolution gets input depth 3 from the
        // script and the second gets 32 from the first.
        if (i == 0) {
          ok = d.nParamCount == 4 && conv->CreateLayer(p[0], p[1], p[2], 1, ACTIVATE_FUNC(p[3]));
        } else {
          ok = d.nParamCount == 3 && conv->CreateLayer(p[0], p[1], depth, 1, ACTIVATE_FUNC(p[2]));
        }
        depth = p[0];
        break;
      }
      case NN_LAYER_DECONV: {
        auto* deconv = static_cast<CDeconvLayer*>(layer);
        if (!d.bExtent) {
          ok = i > 0 && d.nParamCount >= 4 && deconv->CreateLayer(p[0], p[1], depth, p[2], ACTIVATE_FUNC(p[3]));
        } else if (d.nParamCount == 4) {
          ok = deconv->CreateExtentLayer(p[0], p[1], depth, p[2], ACTIVATE_FUNC(p[3]));
        } else if (d.nParamCount > 4) {
          // A fifth parameter names the input depth, which a first layer has no other source for.
          ok = deconv->CreateExtentLayer(p[0], p[1], p[3], p[2], ACTIVATE_FUNC(p[4]));
        }
        // Pooling, upsampling and local maximum descriptors do not touch depth, so the value
        // passes through them to the next filter layer.
        depth = p[0];
        break;
      }
      case NN_LAYER_POOL: {
        auto* pool = static_cast<CPoolLayer*>(layer);
        ok = d.nParamCount >= 1 && pool->Create(p[0]);
        if (ok && d.nParamCount >= 2) {
          // As in the weight file, only blocks of 2 and 3 can be pooled.
          const int ratio = p[1] & 0xFF;
          ok = ratio == 2 || ratio == 3;
          pool->m_nRatio = uint8_t(ratio);
        }
        break;
      }
      // NewLayer has already tried to pair the layer, and the partner's ratio was set when its own
      // descriptor was handled, so the check is final here.
      case NN_LAYER_UPSAMPLING: ok = i > 0 && static_cast<CUpsamplingLayer*>(layer)->HasPartner(); break;
      case NN_LAYER_LOCALMAX: ok = d.nParamCount >= 1 && static_cast<CLocalMaxLayer*>(layer)->Create(p[0]); break;
      default: break;
    }
    if (!ok) {
      RemoveLastLayer();
      return false;
    }
  }
  return true;
}
