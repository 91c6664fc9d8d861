// The ".nnm" weight-file reader on arbitrary bytes: it must fail cleanly or give a network that
// writes back, reads again to the same bytes and runs.
#include <cstddef>
#include <cstdint>

#include "ConvLayer.h"
#include "NeuralNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CNeuralNetwork net;
  net.DisableMultiCore();
  CNNArchive in(data, size);
  if (!net.Serialize(&in)) return 0;

  CNNArchive out;
  if (!net.Serialize(&out)) __builtin_trap();
  CNeuralNetwork again;
  CNNArchive reread(out.Written().data(), out.Written().size());
  if (!again.Serialize(&reread)) __builtin_trap();
  CNNArchive out2;
  if (!again.Serialize(&out2) || out2.Written() != out.Written()) __builtin_trap();

  // A forward run on the smallest input that survives the stack, when it is cheap enough.
  if (net.m_rgpLayer[0]->m_type != NN_LAYER_CONV) return 0;
  const int side = net.GetCNNImageShrink() + 2;
  if (side > 32 || int64_t(net.GetComplexLevel()) * side * side > 20000000) return 0;
  CNNImage input;
  if (!input.Create(side, side, static_cast<CConvLayer*>(net.m_rgpLayer[0])->m_nInputDepth)) return 0;
  for (int i = 0; i < input.m_nSize / 4; ++i) input.m_pData[i] = float(i % 17) / 17.0f;
  net.RunImageInput(&input);
  return 0;
}
