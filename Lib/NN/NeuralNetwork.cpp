#include "NeuralNetwork.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ConvLayer.h"
#include "FlatLayer.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {
// Far above any network worth shipping; keeps a wrong path (a disk image, a device) from being
// read into memory whole.
constexpr int64_t kMaxWeightFileBytes = int64_t(256) << 20;
constexpr int kMaxLayers = 255;  // the layer count is one byte
constexpr size_t kMaxDescriptorChars = 255;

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
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// The leading decimal digits of a token, held at INT_MAX.
int LeadingNumber(const std::wstring& token) {
  int64_t v = 0;
  for (wchar_t c : token) {
    if (c < L'0' || c > L'9') break;
    v = std::min<int64_t>(v * 10 + (c - L'0'), INT_MAX);
  }
  return int(v);
}

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>* bytes) {
  if (!path) return false;
  FILE* f = std::fopen(WideToUtf8(path).c_str(), "rb");
  if (!f) return false;
  struct stat st;
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxWeightFileBytes;
  if (ok) {
    bytes->resize(size_t(st.st_size));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok;
}
}  // namespace

float GetPSNR(float a, float b) { return a > 0 && b > 0 ? float(10.0 * std::log(a / b)) : 0.0f; }

int CLayer::VectorWidth() const { return m_pNetwork ? m_pNetwork->m_cpu.m_nVectorWidth : 1; }

bool CLayer::MultiCore() const { return m_pNetwork && m_pNetwork->m_bMultiCore; }

CLayer* CNeuralNetwork::NewLayer(LAYER_TYPE type) {
  CLayer* layer = nullptr;
  switch (type) {
    case NN_LAYER_FLAT: layer = new CFlatLayer; break;
    case NN_LAYER_CONV: layer = new CConvLayer; break;
    default: return nullptr;
  }
  layer->m_pNetwork = this;
  layer->m_type = type;
  if (!m_rgpLayer.empty()) m_rgpLayer.back()->m_pNextLayer = layer;
  m_rgpLayer.push_back(layer);
  layer->m_pNextLayer = nullptr;
  return layer;
}

void CNeuralNetwork::RemoveLastLayer() {
  if (m_rgpLayer.empty()) return;
  CLayer* layer = m_rgpLayer.back();
  m_rgpLayer.pop_back();
  layer->Free();
  delete layer;
  if (!m_rgpLayer.empty()) m_rgpLayer.back()->m_pNextLayer = nullptr;
}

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
  if (!Serialize(&archive)) return false;
  CSafeFileWriter writer;
  const std::vector<uint8_t>& bytes = archive.Written();
  return writer.Open(WideToUtf8(path)) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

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
  if (!ar->Read(&count) || count == 0 || !ar->Read(kinds, count)) return false;
  for (int i = 0; i < count; ++i) {
    CLayer* layer = NewLayer(LAYER_TYPE(kinds[i]));
    if (!layer) return false;
    if (!layer->Serialize(ar)) {
      RemoveLastLayer();
      return false;
    }
  }
  return true;
}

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
      case NN_LAYER_FLAT: {
        auto* flat = static_cast<CFlatLayer*>(layer);
        if (!vector) {
          // The first fully connected layer reads the convolution output before it as one row.
          if (i == 0 || m_rgpLayer[i - 1]->m_type != NN_LAYER_CONV) return false;
          auto* conv = static_cast<CConvLayer*>(m_rgpLayer[i - 1]);
          if (!conv->m_flatOutput.CreateFromAs1(image)) return false;
          vector = &conv->m_flatOutput;
        }
        if (!flat->Forward(vector)) return false;
        vector = &flat->m_output;
        image = nullptr;
        break;
      }
      default: return false;
    }
  }
  return true;
}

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
    switch (layer->m_type) {
      case NN_LAYER_FLAT: {
        auto* flat = static_cast<CFlatLayer*>(layer);
        const bool ok = i == last ? flat->UpdateSensmap(pTarget, nullptr) : flat->UpdateSensmap(nullptr, layer->m_pNextLayer);
        if (!ok) return false;
        break;
      }
      // Convolution layers cannot take a sensitivity from a vector batch yet; refusing keeps
      // the layers after them from learning on a gradient that never reaches the input.
      case NN_LAYER_CONV: return false;
      default: break;
    }
  }
  for (int i = last; i >= 0; --i) {
    if (m_rgpLayer[i]->m_type != NN_LAYER_FLAT) continue;
    if (!static_cast<CFlatLayer*>(m_rgpLayer[i])->UpdateWeights(bAccumulate)) return false;
  }
  return true;
}

void CNeuralNetwork::StartStopAcc(bool bStart) {
  for (CLayer* layer : m_rgpLayer) {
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
    if (nIndex >= 0 && i != nIndex) continue;
    if (m_rgpLayer[i]->m_type == NN_LAYER_CONV) static_cast<CConvLayer*>(m_rgpLayer[i])->InitWeights(fScale, nKind);
  }
}

void CNeuralNetwork::AdjustLearningSpeed(float fFactor) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (CLayer* layer : m_rgpLayer) layer->m_fLearningSpeed *= fFactor;
}

int CNeuralNetwork::GetCNNImageShrink() const {
  int scale = 1, sum = 0;
  for (const CLayer* layer : m_rgpLayer) {
    if (layer->m_type == NN_LAYER_CONV) sum += (static_cast<const CConvLayer*>(layer)->m_nFilterSize - 1) * scale;
  }
  return sum;
}

int CNeuralNetwork::GetComplexLevel() const {
  const double x = 16.0;
  unsigned total = 0;
  for (const CLayer* layer : m_rgpLayer) {
    if (layer->m_type == NN_LAYER_FLAT) {
      const auto* flat = static_cast<const CFlatLayer*>(layer);
      total += unsigned(int(flat->m_nNodeCount * (flat->m_nInputSize * x)));
    } else if (layer->m_type == NN_LAYER_CONV) {
      total += unsigned(int(static_cast<const CConvLayer*>(layer)->GetInputNumber() * x));
    }
  }
  return int(total >> 4);
}

int CNeuralNetwork::GetOutputDepth(const CLayer* pLayer) const {
  if (m_rgpLayer.empty()) return 0;
  size_t examined = m_rgpLayer.size() - 1;
  if (pLayer) {
    for (size_t i = 0; i < m_rgpLayer.size(); ++i) {
      if (m_rgpLayer[i] != pLayer) continue;
      if (i == 0) return 0;
      examined = i - 1;
      break;
    }
  }
  const CLayer* layer = m_rgpLayer[examined];
  switch (layer->m_type) {
    case NN_LAYER_FLAT: return static_cast<const CFlatLayer*>(layer)->m_nNodeCount;
    case NN_LAYER_CONV: return int(static_cast<const CConvLayer*>(layer)->m_rgpNode.size());
    default: return 0;
  }
}

bool CNeuralNetwork::DuplicateFrom(const CNeuralNetwork* pSource) {
  if (!pSource) return false;
  m_bMultiCore = pSource->m_bMultiCore;
  m_nTrainCount = pSource->m_nTrainCount;
  for (const CLayer* from : pSource->m_rgpLayer) {
    CLayer* layer = NewLayer(from->m_type);
    if (!layer) return false;
    if (!layer->DuplicateFrom(from)) {
      RemoveLastLayer();
      return false;
    }
  }
  return true;
}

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
    pos = end;

    LAYER_DESC desc;
    const KindWord* kind = nullptr;
    for (const KindWord& k : kKindWords) {
      if (!tokens.empty() && tokens[0] == k.word) kind = &k;
    }
    if (!kind) return false;
    desc.type = kind->type;
    desc.bExtent = kind->bExtent;
    for (size_t t = 1; t < tokens.size(); ++t) {
      if (desc.nParamCount == LAYER_DESC::kMaxParams) return false;
      int value = 0;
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
        if (i == 0) {
          ok = d.nParamCount == 4 && conv->CreateLayer(p[0], p[1], p[2], 1, ACTIVATE_FUNC(p[3]));
        } else {
          ok = d.nParamCount == 3 && conv->CreateLayer(p[0], p[1], depth, 1, ACTIVATE_FUNC(p[2]));
        }
        depth = p[0];
        break;
      }
      default: break;
    }
    if (!ok) {
      RemoveLastLayer();
      return false;
    }
  }
  return true;
}
