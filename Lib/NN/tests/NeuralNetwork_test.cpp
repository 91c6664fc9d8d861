/*
 * Checks whole networks: their weight files, layer scripts, forward runs, training steps and
 * copies. A network comes from bytes, from a script or from NewLayer calls, is given weights, and
 * is then run; training follows a forward run because it works back from the outputs the layers
 * kept. Small cases compare with numbers worked out by hand, larger ones with a second network
 * that must end up the same. Saved bytes often serve as the comparison, since they hold weights,
 * biases and leak rates exactly. Many tables also state how many layers remain after a refusal,
 * because layers finished before the failing one stay in the network.
 */
#include "NeuralNetwork.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "ConvLayer.h"
#include "DeconvLayer.h"
#include "FlatLayer.h"
#include "GradientCheck.h"
#include "LocalMaxLayer.h"
#include "PoolLayer.h"
#include "SafeFile.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian fields, written out by hand so the fixtures do not lean on the reader's structs.
struct Writer {
  // The methods append here and return the writer, so a record can be written as one chain in file
  // order.
  Bytes b;
  Writer& u8(unsigned v) { b.push_back(uint8_t(v)); return *this; }
  // The low byte goes first: 300 is 0x012C and becomes 2C 01. The cast in u8 keeps just the low
  // eight bits, so larger values have to come through u16 or u32.
  Writer& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Writer& f32(float v) {
    uint32_t u;
    // Copying the bits keeps the float exact, NaN patterns included, where a conversion to an
    // integer would round it.
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Writer& floats(std::initializer_list<float> v) {
    for (float f : v) f32(f);
    return *this;
  }
  // The 16-byte head of a convolution record.
  Writer& convHead(unsigned step, unsigned s, unsigned d, unsigned f, unsigned acf) {
    // The fields take 1 + 1 + 2 + 2 + 2 + 4 + 4 = 16 bytes. The last one is the byte size of the
    // weights alone: 2 filters of 1 x 1 x 2 give 16, although their record also holds two biases
    // and two leak rates.
    return u8(step).u8(s).u16(d).u16(f).u16(0).u32(acf).u32(4 * s * s * d * f);
  }
};

// Two convolution layers: 2 filters 1 x 1 over 2 channels (DIRECT), then 1 filter 2 x 2 over
// those 2 channels (RELU). depth1 is the second head's input depth, which the reader ignores.
Bytes Fixture(unsigned depth1 = 2) {
  // The result is 3 bytes of count and kinds, then 16 + 32 bytes for the first layer and 16 + 40
  // for the second, 107 in all. The cuts in DamagedFilesAreRefused rely on these sizes.
  Writer w;
  w.u8(2).u8(NN_LAYER_CONV).u8(NN_LAYER_CONV);
  w.convHead(1, 1, 2, 2, DIRECT);
  w.floats({1.0f, 0.5f, 0.25f, 0.05f});   // filter 0: weights, bias, leak rate
  w.floats({-1.0f, 2.0f, 0.0f, 0.1f});    // filter 1
  w.convHead(1, 2, depth1, 1, RELU);
  w.floats({0.5f, 0, 0, 0.25f, 1, 1, 0, -1, -0.5f, 0.05f});
  return w.b;
}

bool LoadBytes(CNeuralNetwork* net, const Bytes& bytes) {
  // Serialize works in both directions: an archive built over bytes makes it read, and a default
  // one makes it write. The archive is given a pointer and a size, so the bytes have to outlive
  // the call.
  CNNArchive ar(bytes.data(), bytes.size());
  return net->Serialize(&ar);
}

// Returns whatever was written even when Serialize fails, so a caller that cares about failure has
// to pass ok.
Bytes SaveBytes(CNeuralNetwork* net, bool* ok = nullptr) {
  CNNArchive ar;
  const bool r = net->Serialize(&ar);
  if (ok) *ok = r;
  return ar.Written();
}

// The cast is unchecked. The caller has to know that layer i is a convolution, and that i is below
// the layer count.
CConvLayer* NeuralNetworkConv(CNeuralNetwork& net, size_t i) { return static_cast<CConvLayer*>(net.m_rgpLayer[i]); }
CFlatLayer* Flat(CNeuralNetwork& net, size_t i) { return static_cast<CFlatLayer*>(net.m_rgpLayer[i]); }

TEST(WeightFile, FixtureIsReadFieldByField) {
  CNeuralNetwork net;
  ASSERT_TRUE(LoadBytes(&net, Fixture()));
  ASSERT_EQ(net.m_rgpLayer.size(), 2u);
  CConvLayer* first = NeuralNetworkConv(net, 0);
  CConvLayer* second = NeuralNetworkConv(net, 1);
  EXPECT_EQ(first->m_type, NN_LAYER_CONV);
  EXPECT_EQ(first->m_pNextLayer, second);
  EXPECT_EQ(first->m_nFilterSize, 1);
  EXPECT_EQ(first->m_nInputDepth, 2);
  ASSERT_EQ(first->m_rgpNode.size(), 2u);
  EXPECT_EQ(first->m_rgpNode[0]->m_rgWeight, (std::vector<float>{1.0f, 0.5f}));
  EXPECT_EQ(first->m_rgpNode[0]->m_fBias, 0.25f);
  EXPECT_EQ(first->m_rgpNode[1]->m_rgWeight, (std::vector<float>{-1.0f, 2.0f}));
  EXPECT_EQ(first->m_rgpNode[1]->m_fLeakRate, 0.1f);
  EXPECT_EQ(first->m_rgpNode[1]->m_acf, DIRECT);
  EXPECT_EQ(second->m_nFilterSize, 2);
  EXPECT_EQ(second->m_nInputDepth, 2);
  ASSERT_EQ(second->m_rgpNode.size(), 1u);
  EXPECT_EQ(second->m_rgpNode[0]->m_rgWeight, (std::vector<float>{0.5f, 0, 0, 0.25f, 1, 1, 0, -1}));
  EXPECT_EQ(second->m_rgpNode[0]->m_fBias, -0.5f);
  EXPECT_EQ(second->m_rgpNode[0]->m_acf, RELU);
  // A filter of size s takes s - 1 from the width: 0 for the first layer and 1 for the second.
  EXPECT_EQ(net.GetCNNImageShrink(), 1);

  // A 2 x 2 input of two channels (a, b) per pixel, by hand: the first layer gives
  // u = a + 0.5 b + 0.25 and v = 2 b - a per pixel; the second 0.5 u(0,0) + 0.25 v(1,0)
  // + u(0,1) + v(0,1) - v(1,1) - 0.5 over the 2 x 2 window, at (x, y).
  CNNImage in;
  // The pixels (a, b) are (1, 0) and (0, 1) in the top row, (2, 2) and (-1, 0.5) below. They give
  // u(0,0) = 1.25, v(1,0) = 2, u(0,1) = 3.25, v(0,1) = 2 and v(1,1) = 2.
  ASSERT_TRUE(in.Create(2, 2, 2));
  const float v[] = {1, 0, 0, 1, 2, 2, -1, 0.5f};
  std::copy(v, v + 8, in.m_pData);
  ASSERT_TRUE(net.RunImageInput(&in));
  ASSERT_EQ(second->m_output.m_nTotalPixel, 1);
  // The sum is 3.875. It is positive, so RELU passes it unchanged and the hand calculation can
  // leave the activation out.
  EXPECT_FLOAT_EQ(second->m_output.m_pData[0], 0.5f * 1.25f + 0.25f * 2 + 3.25f + 2 - 2 - 0.5f);
}

TEST(WeightFile, SaveLoadSaveIsByteIdentical) {
  CNeuralNetwork net;
  ASSERT_TRUE(LoadBytes(&net, Fixture()));
  bool ok = false;
  const Bytes saved = SaveBytes(&net, &ok);
  ASSERT_TRUE(ok);
  // Equal bytes mean that the reader dropped nothing the writer needs, the stored weight size and
  // leak rates included.
  EXPECT_EQ(saved, Fixture());
  CNeuralNetwork again;
  ASSERT_TRUE(LoadBytes(&again, saved));
  EXPECT_EQ(SaveBytes(&again), saved);

  // A later layer takes its depth from the layer before, whatever its head says.
  CNeuralNetwork other;
  ASSERT_TRUE(LoadBytes(&other, Fixture(9)));
  EXPECT_EQ(NeuralNetworkConv(other, 1)->m_nInputDepth, 2);
  // Saving writes the depth in use, 2, instead of the 9 that was read, so the result equals the
  // plain fixture.
  EXPECT_EQ(SaveBytes(&other), Fixture());
}

TEST(WeightFile, DamagedFilesAreRefused) {
  const Bytes good = Fixture();
  // Skips the layer count and two kind bytes, then takes the 16-byte head and 8 floats.
  const Bytes layer0(good.begin() + 3, good.begin() + 3 + 16 + 32);  // the first layer's record
  auto file = [&](std::initializer_list<uint8_t> frame, const Bytes& tail) {
    Bytes b(frame);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // The number of floats is given apart from the head, so a case can supply all the data its head
  // asks for and still be refused for the bad field itself. Filter size 90 needs 8100 weights plus
  // bias and leak rate, hence 8102.
  auto oneConv = [](unsigned step, unsigned s, unsigned d, unsigned f, size_t floats) {
    Writer w;
    w.u8(1).u8(NN_LAYER_CONV).convHead(step, s, d, f, RELU);
    for (size_t i = 0; i < floats; ++i) w.f32(0.01f);
    return w.b;
  };
  // A complete 1 x 1 record, in which the activation is the one field that varies.
  auto activation = [](unsigned acf) {
    Writer w;
    w.u8(1).u8(NN_LAYER_CONV).convHead(1, 1, 1, 1, acf).floats({0.5f, 0, 0.05f});
    return w.b;
  };
  Bytes nan = oneConv(1, 1, 1, 1, 3);
  const float bad = std::numeric_limits<float>::quiet_NaN();
  // Two bytes of count and kind and 16 of head come before the first weight, so this overwrites
  // weight 0 and leaves the length as it was.
  std::memcpy(&nan[2 + 16], &bad, 4);
  struct Case { const char* what; Bytes bytes; size_t layersLeft; } cases[] = {
      {"empty file", {}, 0},
      {"no layers", {0}, 0},
      {"unknown kind 7", file({1, 7}, {}), 0},
      {"kind 0", file({1, 0}, {}), 0},
      {"kind 7 after a good layer", file({2, NN_LAYER_CONV, 7}, layer0), 1},
      {"kinds cut short", {3, NN_LAYER_CONV}, 0},
      {"no filters", oneConv(1, 1, 1, 0, 0), 0},
      {"filter size 0", oneConv(1, 0, 1, 1, 2), 0},
      {"depth 0", oneConv(1, 1, 0, 1, 2), 0},
      {"depth 300", oneConv(1, 1, 300, 1, 302), 0},
      {"300 filters", oneConv(1, 1, 1, 300, 900), 0},
      {"8100 weights per filter", oneConv(1, 90, 1, 1, 8102), 0},
      {"tap step 0", oneConv(0, 1, 1, 1, 3), 0},
      {"tap step 2", oneConv(2, 3, 1, 1, 11), 0},
      {"filters beyond the end", oneConv(1, 5, 255, 255, 10), 0},
      {"NaN weight", nan, 0},
      {"activation 5", activation(5), 0},
      {"activation 2^31", activation(0x80000000u), 0},
  };
  for (const Case& c : cases) {
    CNeuralNetwork net;
    EXPECT_FALSE(LoadBytes(&net, c.bytes)) << c.what;
    // The layer being read when the error appears is taken out again. With a good layer followed
    // by kind 7, one layer is left.
    EXPECT_EQ(net.m_rgpLayer.size(), c.layersLeft) << c.what;
    if (!net.m_rgpLayer.empty()) {
      // The last remaining layer must not go on pointing at the layer that was taken out.
      EXPECT_EQ(net.m_rgpLayer.back()->m_pNextLayer, nullptr) << c.what;
    }
  }
  // Every cut of the good file fails; the layers read before the cut stay.
  for (size_t n = 0; n < good.size(); ++n) {
    CNeuralNetwork net;
    EXPECT_FALSE(LoadBytes(&net, Bytes(good.begin(), good.begin() + long(n)))) << n << " bytes";
    // The first layer is complete at 3 + 48 = 51 bytes. From there up to 106 bytes the cut falls
    // in the second record, so one layer stays; below 51 none does.
    EXPECT_EQ(net.m_rgpLayer.size(), n >= 3 + 48 ? 1u : 0u) << n << " bytes";
  }
  // The largest filter that is allowed loads.
  CNeuralNetwork big;
  // 20 x 20 x 20 makes 8000 weights; the other two floats are the bias and the leak rate.
  EXPECT_TRUE(LoadBytes(&big, oneConv(1, 20, 20, 1, 8002)));
}

TEST(WeightFile, EmptyAndFullyConnectedNetworks) {
  CNeuralNetwork empty;
  bool ok = false;
  const Bytes b = SaveBytes(&empty, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(b, Bytes{0});
  // The two directions differ on purpose here: an empty network saves as a single zero byte, but a
  // file with no layers does not load.
  EXPECT_FALSE(LoadBytes(&empty, b));

  // A fully connected layer stores no record, so it comes back without nodes; the
  // convolution after it then takes its depth from its own head.
  CNeuralNetwork net;
  ASSERT_TRUE(static_cast<CFlatLayer*>(net.NewLayer(NN_LAYER_FLAT))->CreateLayer(4, 3, nullptr, RELU));
  CConvLayer* conv = static_cast<CConvLayer*>(net.NewLayer(NN_LAYER_CONV));
  // Depth 5 differs from the 4 nodes in front of it, so the check after loading can tell whether
  // the depth came from the record or from the layer before.
  ASSERT_TRUE(conv->CreateLayer(1, 1, 5, 1, DIRECT));
  const Bytes saved = SaveBytes(&net, &ok);
  ASSERT_TRUE(ok);
  CNeuralNetwork back;
  ASSERT_TRUE(LoadBytes(&back, saved));
  ASSERT_EQ(back.m_rgpLayer.size(), 2u);
  EXPECT_TRUE(Flat(back, 0)->m_rgpNode.empty());
  EXPECT_EQ(NeuralNetworkConv(back, 1)->m_nInputDepth, 5);

  // A convolution layer without filters has no record to write.
  CNeuralNetwork unmade;
  unmade.NewLayer(NN_LAYER_CONV);
  SaveBytes(&unmade, &ok);
  EXPECT_FALSE(ok);
}

class WeightFileOnDisk : public testing::Test {
 protected:
  // The process id in the name keeps test programs running at the same time from writing to one
  // another's file.
  void SetUp() override { m_path = testing::TempDir() + "velmora_nnm_" + std::to_string(getpid()) + ".nnm"; }
  void TearDown() override {
    // The failure switch is static rather than tied to one writer. Resetting it here, even after a
    // failed assertion, keeps it from breaking later saves.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    unlink(m_path.c_str());
  }
  // A file that cannot be opened gives an empty vector, which differs from the fixture, so a
  // missing file fails the comparison.
  Bytes Read() const {
    std::ifstream in(m_path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::wstring Path() const { return Utf8ToWide(m_path); }
  std::string m_path;
};

TEST_F(WeightFileOnDisk, SaveAndLoadByPathAndAFailedSaveKeepsTheOldFile) {
  CNeuralNetwork net;
  ASSERT_TRUE(LoadBytes(&net, Fixture()));
  ASSERT_TRUE(net.Save(Path().c_str()));
  EXPECT_EQ(Read(), Fixture());
  CNeuralNetwork loaded;
  ASSERT_TRUE(loaded.Load(Path().c_str()));
  EXPECT_EQ(SaveBytes(&loaded), Fixture());

  CNeuralNetwork other;
  ASSERT_TRUE(other.CreateNetworkByScript(L"conv.3.3.1.RELU"));
  other.InitWeights(-1, 0.1f, 0);
  // The other network needs 2 + 16 + 3 * 11 * 4 = 150 bytes, so a limit of 10 stops the save
  // partway through. The path must then still hold the first network's bytes.
  CSafeFileWriter::FailAfterBytesForTest(10);
  EXPECT_FALSE(other.Save(Path().c_str()));
  EXPECT_EQ(Read(), Fixture());

  CNeuralNetwork none;
  EXPECT_FALSE(none.Load((Path() + L".missing").c_str()));
  EXPECT_FALSE(none.Load(Utf8ToWide(testing::TempDir()).c_str()));  // a folder
  EXPECT_TRUE(none.m_rgpLayer.empty());
}

TEST(NeuralNetwork, NewLayerMakesKnownKindsAndLinksThem) {
  CNeuralNetwork net;
  // An unknown kind gives null and adds nothing to the list, so callers have to test the result
  // before casting it.
  for (int kind : {0, 7, 200}) EXPECT_EQ(net.NewLayer(LAYER_TYPE(kind)), nullptr) << kind;
  EXPECT_TRUE(net.m_rgpLayer.empty());
  CLayer* a = net.NewLayer(NN_LAYER_CONV);
  CLayer* b = net.NewLayer(NN_LAYER_FLAT);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->m_type, NN_LAYER_CONV);
  EXPECT_EQ(b->m_type, NN_LAYER_FLAT);
  // NewLayer appends: the former last layer is linked to the new one, which ends the chain with
  // null.
  EXPECT_EQ(a->m_pNextLayer, b);
  EXPECT_EQ(b->m_pNextLayer, nullptr);
  EXPECT_EQ(a->m_pNetwork, &net);
  EXPECT_FLOAT_EQ(a->m_fLearningSpeed, 0.02f);
}

TEST(NeuralNetwork, GetPSNRUsesTheNaturalLogarithm) {
  // The result is 10 * ln(a / b), so e / 1 gives 10, and 16.4446 gives about 28 because its
  // logarithm is 2.8. A zero or negative argument gives 0, which avoids both the division and an
  // undefined logarithm.
  struct Case { float a, b, psnr; } cases[] = {{0, 1, 0}, {1, 0, 0}, {-1, 1, 0}, {float(M_E), 1, 10}, {16.4446f, 1, 28.0f}};
  for (const Case& c : cases) EXPECT_NEAR(GetPSNR(c.a, c.b), c.psnr, 1e-3) << c.a << "/" << c.b;
}

TEST(NeuralNetwork, EmptyNetworkRunsSucceed) {
  CNeuralNetwork net;
  CNNImage image;
  CNNVector vec;
  ASSERT_TRUE(image.Create(2, 2, 1));
  ASSERT_TRUE(vec.Create(3, 2));
  // With no layers there is nothing to do and nothing to fail, so these runs report success and
  // the queries give 0.
  EXPECT_TRUE(net.RunImageInput(&image));
  EXPECT_TRUE(net.RunVectorFwd(&vec));
  EXPECT_TRUE(net.RunVectorBwd(&vec, false));
  EXPECT_EQ(net.GetOutputDepth(nullptr), 0);
  EXPECT_EQ(net.GetCNNImageShrink(), 0);
}

TEST(NeuralNetwork, ShapeQueries) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.16.3.1.RELU|conv.4.5.DIRECT"));
  // In conv.16.3.1 the numbers are filters, size and input depth. A later convolution leaves the
  // depth out, so conv.4.5 means 4 filters of size 5.
  EXPECT_EQ(net.GetCNNImageShrink(), 2 + 4);
  auto* flat = static_cast<CFlatLayer*>(net.NewLayer(NN_LAYER_FLAT));
  ASSERT_TRUE(flat->CreateLayer(8, 9, nullptr, RELU));
  // A fully connected layer has no window that slides over the image and adds nothing to the
  // shrink.
  EXPECT_EQ(net.GetCNNImageShrink(), 6);
  // Weights per input pixel: 16 x 9 + 4 x 25 x 16 + 8 x 9.
  EXPECT_EQ(net.GetComplexLevel(), 144 + 1600 + 72);
  // The query gives the depth that reaches the named layer, in other words the filter count of the
  // layer in front. The first layer has none in front and gets 0; null asks for the depth after
  // the last layer.
  EXPECT_EQ(net.GetOutputDepth(net.m_rgpLayer[0]), 0);
  EXPECT_EQ(net.GetOutputDepth(net.m_rgpLayer[1]), 16);
  EXPECT_EQ(net.GetOutputDepth(net.m_rgpLayer[2]), 4);
  EXPECT_EQ(net.GetOutputDepth(nullptr), 8);
  CConvLayer stranger;
  EXPECT_EQ(net.GetOutputDepth(&stranger), 8);  // not in the list: after the last layer

  // After a pooling the widths count double, after an upsampling single again.
  CNeuralNetwork scaled;
  ASSERT_TRUE(scaled.CreateNetworkByScript(L"conv.2.3.1.RELU|pool.1|conv.2.3.RELU"));
  EXPECT_EQ(scaled.GetCNNImageShrink(), 2 + 2 * 2);
  EXPECT_EQ(scaled.GetOutputDepth(scaled.m_rgpLayer[2]), 0);  // the layer before is the pooling
  scaled.NewLayer(NN_LAYER_UPSAMPLING);
  // The upsampling brings the factor back from 2 to 1, so this size-3 filter adds 2 again and the
  // total is 8.
  ASSERT_TRUE(static_cast<CConvLayer*>(scaled.NewLayer(NN_LAYER_CONV))->CreateLayer(2, 3, 2, 1, RELU));
  EXPECT_EQ(scaled.GetCNNImageShrink(), 2 + 2 * 2 + 2 * 1);
}

TEST(LayerScript, ParsesDescriptorsAndTheirParameters) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.ParseLayerDesc(L"conv.16.3.1.RELU|pool.1|conv.8.3.RELU_LEAK"));
  ASSERT_EQ(net.m_rgLayerDesc.size(), 3u);
  EXPECT_EQ(net.m_rgLayerDesc[0].type, NN_LAYER_CONV);
  EXPECT_EQ(net.m_rgLayerDesc[0].nParamCount, 4);
  // An activation name is stored as its enum value in the parameter list, and counts as a
  // parameter like the numbers before it.
  EXPECT_EQ(net.m_rgLayerDesc[0].rgParam[3], RELU);
  EXPECT_EQ(net.m_rgLayerDesc[1].type, NN_LAYER_POOL);
  EXPECT_EQ(net.m_rgLayerDesc[1].rgParam[0], 1);
  EXPECT_EQ(net.m_rgLayerDesc[2].rgParam[2], RELU_LEAK);

  // Blanks and empty descriptors are skipped, runs of dots split once, a number is its leading
  // digits; parsing appends to what is there.
  ASSERT_TRUE(net.ParseLayerDesc(L"  | econv..7...12abc.PRELU|max.2| up"));
  ASSERT_EQ(net.m_rgLayerDesc.size(), 6u);
  const LAYER_DESC& e = net.m_rgLayerDesc[3];
  EXPECT_EQ(e.type, NN_LAYER_DECONV);
  // econv and dconv share one layer type. This flag marks the padded form, so code that looks at
  // the type alone cannot tell them apart.
  EXPECT_TRUE(e.bExtent);
  EXPECT_EQ(e.nParamCount, 3);
  // The three dots in a row leave no empty parameter between 7 and 12, and 12abc is read as 12.
  EXPECT_EQ(e.rgParam[1], 12);
  EXPECT_EQ(net.m_rgLayerDesc[4].type, NN_LAYER_LOCALMAX);
  EXPECT_EQ(net.m_rgLayerDesc[5].type, NN_LAYER_UPSAMPLING);
  EXPECT_EQ(net.m_rgLayerDesc[5].nParamCount, 0);

  // Descriptors parsed before the bad one stay in the list: conv.1.1 is kept when pool.x fails.
  // The last script has seventeen parameters, more than one descriptor takes.
  struct Case { const wchar_t* script; size_t appended; } bad[] = {
      {L"tanh.1", 0},
      {L"conv.16.3.1.TANH", 0},
      {L"conv.1.1|pool.x", 1},
      {L"conv.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17", 0},
  };
  for (const Case& c : bad) {
    CNeuralNetwork other;
    EXPECT_FALSE(other.ParseLayerDesc(c.script));
    EXPECT_EQ(other.m_rgLayerDesc.size(), c.appended);
  }
}

TEST(LayerScript, CreatesConvolutionStacks) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.16.3.1.RELU|conv.8.3.RELU_LEAK"));
  ASSERT_EQ(net.m_rgpLayer.size(), 2u);
  EXPECT_EQ(NeuralNetworkConv(net, 0)->m_rgpNode.size(), 16u);
  EXPECT_EQ(NeuralNetworkConv(net, 0)->m_nInputDepth, 1);
  EXPECT_EQ(NeuralNetworkConv(net, 0)->m_rgpNode[0]->m_acf, RELU);
  EXPECT_EQ(NeuralNetworkConv(net, 1)->m_nInputDepth, 16);
  EXPECT_EQ(NeuralNetworkConv(net, 1)->m_rgpNode[0]->m_acf, RELU_LEAK);
  // Once given start weights, the stack runs: 7 x 7 shrinks by 4.
  net.InitWeights(-1, 0.1f, 2);
  // The size goes 7 -> 5 -> 3, as each of the two size-3 filters takes 2 away.
  CNNImage in;
  ASSERT_TRUE(in.Create(7, 7, 1));
  in.Clear();
  ASSERT_TRUE(net.RunImageInput(&in));
  EXPECT_EQ(NeuralNetworkConv(net, 1)->m_output.m_nWidth, 3);

  // A second script starts from a fresh descriptor list; the network keeps its layers.
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.2.1.3.DIRECT"));
  EXPECT_EQ(net.m_rgLayerDesc.size(), 1u);
  // The four-parameter form is judged by the place in the script, not in the network: this
  // convolution is the script's first and may name depth 3, although two layers are already there.
  EXPECT_EQ(net.m_rgpLayer.size(), 3u);

  struct Case { const wchar_t* script; size_t layers; } bad[] = {
      {L"conv.16.3.RELU", 0},                 // a first convolution needs four parameters
      {L"conv.16.3.1.RELU|conv.8.3.1.RELU", 1},  // a later one three
      {L"dconv.8.3.1.RELU", 0},
      {L"conv.16.90.1.RELU", 0},              // 8100 weights per filter
  };
  for (const Case& c : bad) {
    CNeuralNetwork other;
    EXPECT_FALSE(other.CreateNetworkByScript(c.script)) << WideToUtf8(c.script);
    EXPECT_EQ(other.m_rgpLayer.size(), c.layers) << WideToUtf8(c.script);
  }
}

TEST(NeuralNetwork, ImageRunFeedsAFullyConnectedLayerTheFlattenedOutput) {
  CNeuralNetwork net;
  auto* conv = static_cast<CConvLayer*>(net.NewLayer(NN_LAYER_CONV));
  ASSERT_TRUE(conv->CreateLayer(2, 1, 1, 1, DIRECT));
  const float one = 1, minus = -1;
  // Filter 0 passes a value x through and filter 1 gives 0.5 - x, so the inputs 3 and 5 become (3,
  // -2.5) and (5, -4.5).
  conv->SetFilter(0, &one, 0);
  conv->SetFilter(1, &minus, 0.5f);
  // SetFilter changed the weights by hand, so the layer has to be told before it runs.
  ASSERT_TRUE(conv->OnWeightsChanged());
  auto* flat = static_cast<CFlatLayer*>(net.NewLayer(NN_LAYER_FLAT));
  // One node with 4 inputs: 2 pixels times 2 channels. The weights 1 to 4 all differ, so a wrong
  // order of flattening would change the sum of -5.
  ASSERT_TRUE(flat->CreateLayer(1, 4, nullptr, DIRECT));
  flat->m_rgpNode[0]->m_rgWeight = {1, 2, 3, 4};
  CNNImage in;
  ASSERT_TRUE(in.Create(2, 1, 1));
  in.m_pData[0] = 3;
  in.m_pData[1] = 5;
  // NeuralNetworkConv output, pixel after pixel: (3, -2.5), (5, -4.5).
  ASSERT_TRUE(net.RunImageInput(&in));
  EXPECT_FLOAT_EQ(flat->m_output.m_pData[0], 3 - 5 + 15 - 18);

  CNNImage deep;
  ASSERT_TRUE(deep.Create(2, 1, 2));
  // The first layer's filters were made for one channel, so a two-channel image is refused.
  EXPECT_FALSE(net.RunImageInput(&deep));
  CNeuralNetwork flatFirst;
  // This layer takes 2 inputs and the image holds 2 values, so the refusal comes from the layer's
  // kind and not from a mismatch in size.
  ASSERT_TRUE(static_cast<CFlatLayer*>(flatFirst.NewLayer(NN_LAYER_FLAT))->CreateLayer(1, 2, nullptr, DIRECT));
  EXPECT_FALSE(flatFirst.RunImageInput(&in));
}

TEST(NeuralNetwork, VectorRunsSkipConvolutionsAndGatherOverBatches) {
  // Without momentum, three gathered batches move the weights by 3 x R times one immediate step.
  auto make = [](CNeuralNetwork* net) {
    // The same seed before both builds gives the two networks equal start weights; without it
    // their steps could not be compared.
    TarnholtSeed(4);
    auto* a = static_cast<CFlatLayer*>(net->NewLayer(NN_LAYER_FLAT));
    EXPECT_TRUE(a->CreateLayer(3, 2, nullptr, SIGMOND));
    auto* b = static_cast<CFlatLayer*>(net->NewLayer(NN_LAYER_FLAT));
    // With a layer passed in, the input count of 0 is filled in from that layer's nodes.
    EXPECT_TRUE(b->CreateLayer(1, 0, a, DIRECT));
    for (CFlatLayer* l : {a, b}) {
      l->InitWeights(0.5f, 0);
      l->SetLearningSpeed(0.1f);
    }
  };
  CNNVector in, target;
  ASSERT_TRUE(in.Create(2, 4));
  ASSERT_TRUE(target.Create(1, 4));
  for (int i = 0; i < 8; ++i) in.m_pData[i] = float(i) / 8;
  for (int i = 0; i < 4; ++i) target.m_pData[i] = float(i % 2);
  CNeuralNetwork once, gathered;
  make(&once);
  make(&gathered);
  const std::vector<float> start = Flat(once, 0)->m_rgpNode[1]->m_rgWeight;
  ASSERT_TRUE(once.RunVectorFwd(&in));
  ASSERT_TRUE(once.RunVectorBwd(&target, false));
  gathered.StartStopAcc(true);
  // The weights stand still while batches are gathered, so the three backward passes see the same
  // gradient and their sum is three times one of them.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(gathered.RunVectorFwd(&in));
    ASSERT_TRUE(gathered.RunVectorBwd(&target, true));
  }
  EXPECT_EQ(Flat(gathered, 0)->m_rgpNode[1]->m_rgWeight, start);
  gathered.StartStopAcc(false);
  for (size_t i = 0; i < start.size(); ++i) {
    const float step = Flat(once, 0)->m_rgpNode[1]->m_rgWeight[i] - start[i];
    // One immediate step is averaged over the batch's 4 rows, while the gathered sum is not, which
    // makes the factor 3 * 4 = 12.
    EXPECT_NEAR(Flat(gathered, 0)->m_rgpNode[1]->m_rgWeight[i] - start[i], 3 * 4 * step, 1e-6);
  }

  // A convolution layer is skipped forward; backward it has no sensitivity to give, because
  // the fully connected layer's batch was not its output.
  CNeuralNetwork mixed;
  ASSERT_TRUE(static_cast<CConvLayer*>(mixed.NewLayer(NN_LAYER_CONV))->CreateLayer(1, 1, 1, 1, DIRECT));
  ASSERT_TRUE(static_cast<CFlatLayer*>(mixed.NewLayer(NN_LAYER_FLAT))->CreateLayer(1, 2, nullptr, DIRECT));
  EXPECT_TRUE(mixed.RunVectorFwd(&in));
  // The skipped convolution leaves the batch as it was: 4 rows go in and 4 come out.
  EXPECT_EQ(Flat(mixed, 1)->m_output.m_nRows, 4);
  EXPECT_FALSE(mixed.RunVectorBwd(&target, false));
}

// After an image run, vector back-propagation carries the fully connected layer's sensitivity
// through the image layers in front of it, and their steps follow the loss's gradient.
TEST(NeuralNetwork, VectorBackPropagationReachesTheImageLayers) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.2.3.1.DIRECT|pool.1|conv.2.2.SIGMOND"));
  auto* flat = static_cast<CFlatLayer*>(net.NewLayer(NN_LAYER_FLAT));
  // An 8 x 8 image becomes 6 x 6, then 3 x 3 by pooling, then 2 x 2 with 2 filters, which makes
  // the 8 inputs named here.
  ASSERT_TRUE(flat->CreateLayer(2, 8, nullptr, DIRECT));
  TarnholtSeed(41);
  net.InitWeights(-1, 0.4f, 1);
  flat->InitWeights(0.5f, 1);
  CNeuralNetwork probe;
  // The copy is taken before the training step because it has to keep the old weights: the loss
  // gradient is measured there, and net's moved weights are compared with it.
  ASSERT_TRUE(probe.DuplicateFrom(&net));
  CNNImage in;
  ASSERT_TRUE(in.Create(8, 8, 1));
  nntest::FillRandom(&in, 42);
  CNNVector target;
  ASSERT_TRUE(target.Create(2, 1));
  target.m_pData[0] = 0.5f;
  target.m_pData[1] = -0.25f;
  // The speed set here has to match the 1.0 handed to ExpectWeightSteps below.
  for (CLayer* layer : net.m_rgpLayer) layer->SetLearningSpeed(1.0f);
  ASSERT_TRUE(net.RunImageInput(&in));
  ASSERT_TRUE(net.RunVectorBwd(&target, false));
  nntest::ExpectWeightSteps(probe, net, 1.0f, [&](CNeuralNetwork& n) {
    // NaN marks a failed run: it fails ordinary comparisons, where a number such as 0 could pass
    // for a real loss.
    if (!n.RunImageInput(&in)) return double(NAN);
    return nntest::HalfSquaredError(static_cast<CFlatLayer*>(n.m_rgpLayer.back())->m_output.m_pData, target.m_pData, 2);
  });
}

TEST(NeuralNetwork, ImageTrainingSteps) {
  CNNImage image;
  ASSERT_TRUE(image.Create(3, 3, 1));
  image.Clear();
  // An empty network counts a step, but has no input sensitivity to give.
  CNeuralNetwork empty;
  EXPECT_TRUE(empty.RunImageTrainning(&image, nullptr));
  EXPECT_EQ(empty.m_nTrainCount, 1);
  EXPECT_FALSE(empty.RunImageTrainning(&image, &image));
  // The refused step is not counted, so the number stays at the one that succeeded.
  EXPECT_EQ(empty.m_nTrainCount, 1);
  EXPECT_FALSE(empty.BackwardSensmap(&image, &image));

  // Layers without weights are never last, and have no input sensitivity to give.
  for (const wchar_t* script : {L"conv.1.1.1.DIRECT|pool.1", L"conv.1.1.1.DIRECT|max.2"}) {
    CNeuralNetwork net;
    ASSERT_TRUE(net.CreateNetworkByScript(script));
    net.InitWeights(-1, 0.5f, 0);
    ASSERT_TRUE(net.RunImageInput(&image));
    EXPECT_FALSE(net.RunImageTrainning(&image, nullptr)) << WideToUtf8(script);
  }
  CNeuralNetwork poolFirst;
  poolFirst.NewLayer(NN_LAYER_POOL);
  ASSERT_TRUE(static_cast<CConvLayer*>(poolFirst.NewLayer(NN_LAYER_CONV))->CreateLayer(1, 1, 1, 1, DIRECT));
  poolFirst.InitWeights(-1, 0.5f, 0);
  CNNImage four, small;
  ASSERT_TRUE(four.Create(4, 4, 1) && small.Create(2, 2, 1));
  four.Clear();
  small.Clear();
  ASSERT_TRUE(poolFirst.RunImageInput(&four));
  // Pooling makes 2 x 2 out of the 4 x 4 input, so the target is 2 x 2. The step works as long as
  // the sensitivity at the input is not asked for; the next line asks and fails.
  EXPECT_TRUE(poolFirst.RunImageTrainning(&small, nullptr));
  EXPECT_FALSE(poolFirst.RunImageTrainning(&small, &four));

  // An input sensitivity of the wrong shape fails the step before any weight moves.
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.1.3.1.DIRECT"));
  net.InitWeights(-1, 0.5f, 0);
  nntest::FillRandom(&four, 3);
  ASSERT_TRUE(net.RunImageInput(&four));
  const std::vector<float> before = NeuralNetworkConv(net, 0)->m_rgpNode[0]->m_rgWeight;
  // The output is 2 x 2, so small fits as the target. As the input sensitivity it would have to be
  // 4 x 4, and that is the argument refused here.
  EXPECT_FALSE(net.RunImageTrainning(&small, &small));
  EXPECT_EQ(NeuralNetworkConv(net, 0)->m_rgpNode[0]->m_rgWeight, before);
  EXPECT_EQ(net.m_nTrainCount, 0);
}

// Training through an identity teacher is training towards the teacher's target; training from
// a given output sensitivity with the teacher's answer is the same step again.
TEST(NeuralNetwork, TrainingThroughATeacher) {
  auto student = [](CNeuralNetwork* net) {
    ASSERT_TRUE(net->CreateNetworkByScript(L"conv.2.3.1.SIGMOND|conv.1.3.DIRECT"));
    // Seeding inside the helper gives the three students the same start weights, so a difference
    // at the end can come only from how they were trained.
    TarnholtSeed(17);
    net->InitWeights(-1, 0.5f, 1);
  };
  CNeuralNetwork direct, taught, given, teacher;
  student(&direct);
  student(&taught);
  student(&given);
  auto* identity = static_cast<CConvLayer*>(teacher.NewLayer(NN_LAYER_CONV));
  ASSERT_TRUE(identity->CreateLayer(1, 1, 1, 1, DIRECT));
  const float one = 1;
  identity->SetFilter(0, &one, 0);
  ASSERT_TRUE(identity->OnWeightsChanged());
  CNNImage in, target, sens;
  // Two size-3 filters turn 7 x 7 into 3 x 3, which fixes the shape of the target and of the
  // sensitivity.
  ASSERT_TRUE(in.Create(7, 7, 1) && target.Create(3, 3, 1) && sens.Create(3, 3, 1));
  nntest::FillRandom(&in, 18);
  nntest::FillRandom(&target, 19);
  for (CNeuralNetwork* net : {&direct, &taught, &given}) ASSERT_TRUE(net->RunImageInput(&in));
  ASSERT_TRUE(direct.RunImageTrainning(&target, nullptr));
  // The teacher has to run on the student's output first, since training then goes back through
  // the teacher from that run.
  ASSERT_TRUE(teacher.RunImageInput(&NeuralNetworkConv(taught, 1)->m_output));
  ASSERT_TRUE(taught.RunImageTrainning(&teacher, &target));
  // The teacher last ran on taught's output. Student given had the same start weights and input,
  // and so the same output, which is why this sensitivity fits it as well.
  ASSERT_TRUE(teacher.BackwardSensmap(&target, &sens));
  ASSERT_TRUE(given.RunImageTrainningByLastSensmap(&sens));
  for (CNeuralNetwork* net : {&taught, &given}) {
    EXPECT_EQ(net->m_nTrainCount, 1);
    // The saved bytes compare the whole networks to the last bit, so the three ways have to do the
    // same arithmetic in the same order.
    EXPECT_EQ(SaveBytes(net), SaveBytes(&direct));
  }
  // A network cannot be its own teacher, and the call is refused.
  EXPECT_FALSE(taught.RunImageTrainning(&taught, &target));
  EXPECT_FALSE(given.RunImageTrainningByLastSensmap(&in));  // not the output's shape
  EXPECT_EQ(given.m_nTrainCount, 1);
}

TEST(NeuralNetwork, LearningSpeedAndStartWeightsByLayer) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.2.3.1.RELU|conv.2.3.RELU"));
  net.AdjustLearningSpeed(0.5f);
  // Layers start at a speed of 0.02, and the call multiplies it: 0.02 * 0.5 = 0.01.
  EXPECT_FLOAT_EQ(net.m_rgpLayer[1]->m_fLearningSpeed, 0.01f);
  // The first argument picks the layer by index; elsewhere -1 is passed to start the whole
  // network.
  net.InitWeights(1, 1.0f, 0);
  EXPECT_EQ(NeuralNetworkConv(net, 0)->m_packedWeight.m_nCount, 0);  // untouched
  // 2 filters of 3 x 3 over 2 channels hold 36 weights. The untouched layer still has no packed
  // weights.
  EXPECT_EQ(NeuralNetworkConv(net, 1)->m_packedWeight.m_nCount, 36);
}

TEST(NeuralNetwork, DuplicateCopiesLayersFlagsAndCount) {
  CNeuralNetwork net;
  ASSERT_TRUE(LoadBytes(&net, Fixture()));
  net.DisableMultiCore();
  net.m_nTrainCount = 7;
  CNeuralNetwork copy;
  ASSERT_TRUE(copy.DuplicateFrom(&net));
  EXPECT_FALSE(copy.m_bMultiCore);
  EXPECT_EQ(copy.m_nTrainCount, 7);
  EXPECT_EQ(SaveBytes(&copy), Fixture());
  // A copied layer has to point at its new network; the old pointer would tie it to the source's
  // settings and lifetime.
  EXPECT_EQ(NeuralNetworkConv(copy, 0)->m_pNetwork, &copy);

  CNeuralNetwork unmade, target;
  unmade.NewLayer(NN_LAYER_CONV);
  EXPECT_FALSE(target.DuplicateFrom(&unmade));
  // A failed copy leaves no half-built layers behind in the target.
  EXPECT_TRUE(target.m_rgpLayer.empty());
}

// Copies made from one loaded network by two threads at once, each running its own inputs
// (one spreading its columns over threads of its own), match the source's results.
TEST(NeuralNetwork, TwoCopiesRunAtOnce) {
  CNeuralNetwork source;
  ASSERT_TRUE(source.CreateNetworkByScript(L"conv.8.3.3.RELU_LEAK|conv.8.3.PRELU|conv.1.3.DIRECT"));
  TarnholtSeed(30);
  source.InitWeights(-1, 0.3f, 1);
  CNeuralNetwork flatSource;
  auto* h = static_cast<CFlatLayer*>(flatSource.NewLayer(NN_LAYER_FLAT));
  ASSERT_TRUE(h->CreateLayer(8, 9, nullptr, RELU_LEAK));
  h->InitWeights(0.2f, 1);
  auto* o = static_cast<CFlatLayer*>(flatSource.NewLayer(NN_LAYER_FLAT));
  ASSERT_TRUE(o->CreateLayer(1, 0, h, DIRECT));
  o->InitWeights(0.2f, 1);

  CNNImage inputs[2];
  CNNVector batches[2];
  std::vector<float> expected[2], expectedFlat[2];
  for (int t = 0; t < 2; ++t) {
    ASSERT_TRUE(inputs[t].Create(200 + 40 * t, 40, 3));  // wide enough to spread over threads
    // The shift by t gives the two threads different inputs, so a mix-up between their buffers
    // would show in the results.
    for (int i = 0; i < inputs[t].m_nSize / 4; ++i) inputs[t].m_pData[i] = float((i * 7 + t) % 11) / 11.0f;
    ASSERT_TRUE(batches[t].Create(9, 64));
    for (int i = 0; i < batches[t].m_nCount; ++i) batches[t].m_pData[i] = float((i * 5 + t) % 13) / 13.0f;
    ASSERT_TRUE(source.RunImageInput(&inputs[t]));
    const CNNImage& out = NeuralNetworkConv(source, 2)->m_output;
    // The output belongs to the source and is overwritten by its next run, so the values are
    // copied out. This is done before the threads start, which then have the source to copy from
    // and do not run it.
    expected[t].assign(out.m_pData, out.m_pData + out.m_nSize / 4);
    ASSERT_TRUE(flatSource.RunVectorFwd(&batches[t]));
    const CNNVector& fo = o->m_output;
    expectedFlat[t].assign(fo.m_pData, fo.m_pData + fo.m_nCount);
  }
  // Each thread writes just its own element, and the main thread reads them after both joins, so
  // no lock is needed. They start as false, so an early return counts as a failure.
  bool same[2] = {false, false};
  auto work = [&](int t) {
    CNeuralNetwork copy, flatCopy;
    if (!copy.DuplicateFrom(&source) || !flatCopy.DuplicateFrom(&flatSource)) return;
    // Thread 0 keeps its image run on one core while thread 1 may spread its own, so both modes
    // are at work at once.
    copy.m_bMultiCore = t == 1;
    bool ok = true;
    // Later rounds run on a copy whose outputs are already filled, so values left over from the
    // round before would show.
    for (int round = 0; round < 3 && ok; ++round) {
      ok = copy.RunImageInput(&inputs[t]) && flatCopy.RunVectorFwd(&batches[t]);
      const CNNImage& out = NeuralNetworkConv(copy, 2)->m_output;
      const CNNVector& fo = Flat(flatCopy, 1)->m_output;
      ok = ok && std::vector<float>(out.m_pData, out.m_pData + out.m_nSize / 4) == expected[t] &&
           std::vector<float>(fo.m_pData, fo.m_pData + fo.m_nCount) == expectedFlat[t];
    }
    same[t] = ok;
  };
  std::thread first(work, 0), second(work, 1);
  // The lambda holds references to locals of this test, so both threads have to end before it
  // returns.
  first.join();
  second.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

// Every kind in one stack: the script makes it, the weight file stores it byte for byte, and a
// copy runs alike with its own pairing.
TEST(NeuralNetwork, EveryLayerKindIsMadeStoredAndCopied) {
  const wchar_t* script =
      L"conv.4.3.1.RELU_LEAK|pool.1|conv.4.3.RELU_LEAK|up|econv.3.3.1.RELU_LEAK|pool.2.3|dconv.3.3.3.RELU_LEAK|"
      L"max.2|conv.1.1.DIRECT";
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(script));
  ASSERT_EQ(net.m_rgpLayer.size(), 9u);
  auto* pool = static_cast<CPoolLayer*>(net.m_rgpLayer[1]);
  auto* up = static_cast<CUpsamplingLayer*>(net.m_rgpLayer[3]);
  auto* padded = static_cast<CDeconvLayer*>(net.m_rgpLayer[4]);
  auto* mean = static_cast<CPoolLayer*>(net.m_rgpLayer[5]);
  auto* strided = static_cast<CDeconvLayer*>(net.m_rgpLayer[6]);
  auto* localMax = static_cast<CLocalMaxLayer*>(net.m_rgpLayer[7]);
  // The upsampling layer is tied to the pooling before it, even though a convolution lies between
  // them.
  EXPECT_EQ(up->m_pLinkLayer, pool);
  EXPECT_EQ(pool->m_nPoolType, CPoolLayer::kMaxPool);
  EXPECT_EQ(padded->m_nInputDepth, 4);
  // A padded filter of size 3 needs (3 - 1) / 2 = 1 row and column in front to keep the image
  // size.
  EXPECT_EQ(padded->m_nPadBefore, 1);
  EXPECT_EQ(mean->m_nPoolType, CPoolLayer::kAveragePool);
  // pool.2.3 gives the kind first and then the ratio; pool.1 above leaves the ratio out and halves
  // the image.
  EXPECT_EQ(mean->m_nRatio, 3);
  EXPECT_EQ(strided->m_nInputDepth, 3);
  EXPECT_EQ(strided->m_nStride, 3);
  EXPECT_EQ(localMax->m_nWindowSize, 2);
  EXPECT_EQ(NeuralNetworkConv(net, 8)->m_nInputDepth, 3);
  // 2, then 2 x 2 after the first pooling, nothing for the padded and the strided layer, and
  // the window's 1 x 2 after the second pooling.
  EXPECT_EQ(net.GetCNNImageShrink(), 2 + 4 + 0 + 0 + 2);
  EXPECT_EQ(net.GetOutputDepth(pool), 4);
  EXPECT_EQ(net.GetOutputDepth(padded), 0);  // after the upsampling layer
  EXPECT_EQ(net.GetOutputDepth(localMax), 3);
  EXPECT_EQ(net.GetOutputDepth(nullptr), 1);
  // 16 x the weights (36, 144, 108, 81, 3), a quarter of that after each pooling, four times
  // after the upsampling, in sixteenths.
  EXPECT_EQ(net.GetComplexLevel(), (36 * 16 + 144 * 4 + 108 * 16 + 81 * 4 + 3 * 4) / 16);

  TarnholtSeed(23);
  net.InitWeights(-1, 0.5f, 1);
  CNNImage in;
  ASSERT_TRUE(in.Create(16, 16, 1));
  nntest::FillRandom(&in, 24);
  ASSERT_TRUE(net.RunImageInput(&in));
  // 16 -> 14 -> 7 -> 5 -> 10 -> 10 -> 3 -> 9 -> 8 -> 8.
  const CNNImage& out = NeuralNetworkConv(net, 8)->m_output;
  // Pooling 10 by 3 gives 3 and drops the remainder, the stride of 3 makes 9 of it, and the window
  // of 2 leaves 8.
  EXPECT_EQ(out.m_nWidth, 8);
  const std::vector<float> result(out.m_pData, out.m_pData + out.m_nSize / 4);

  const Bytes saved = SaveBytes(&net);
  CNeuralNetwork loaded;
  ASSERT_TRUE(LoadBytes(&loaded, saved));
  EXPECT_EQ(SaveBytes(&loaded), saved);
  CNeuralNetwork copy;
  ASSERT_TRUE(copy.DuplicateFrom(&net));
  // The link must lead to the copy's own pooling layer. A pointer into the source would make the
  // copy depend on runs of another network.
  EXPECT_EQ(static_cast<CUpsamplingLayer*>(copy.m_rgpLayer[3])->m_pLinkLayer, copy.m_rgpLayer[1]);
  for (CNeuralNetwork* other : {&loaded, &copy}) {
    ASSERT_TRUE(other->RunImageInput(&in));
    const CNNImage& o = static_cast<CConvLayer*>(other->m_rgpLayer.back())->m_output;
    // The floats are compared exactly, since the loaded network and the copy hold the same weights
    // and do the same steps.
    EXPECT_EQ(std::vector<float>(o.m_pData, o.m_pData + o.m_nSize / 4), result);
  }
  // The whole stack trains, each kind passing its sensitivity on.
  CNNImage target, sens;
  // The target has the output's shape and the sensitivity the input's, which is why their sizes
  // differ.
  ASSERT_TRUE(target.Create(8, 8, 1) && sens.Create(16, 16, 1));
  target.Clear();
  EXPECT_TRUE(net.RunImageTrainning(&target, &sens));
}

TEST(LayerScript, NewKindsFollowTheirRules) {
  struct Case { const wchar_t* script; bool ok; size_t layers; } cases[] = {
      {L"conv.16.3.1.RELU|pool.1|conv.8.3.RELU_LEAK", true, 3},
      {L"econv.2.3.1.1.DIRECT", true, 1},   // a first padded layer names its depth
      {L"econv.2.3.1.DIRECT", false, 0},    // ... else it has none
      {L"pool.1|up", true, 2},
      {L"pool.0", false, 0},
      {L"pool.3", false, 0},
      {L"pool", false, 0},
      {L"pool.1.4", false, 0},
      {L"pool.2.3|up", false, 1},           // a doubling cannot mirror a pooling by 3
      {L"up", false, 0},
      {L"conv.1.3.1.RELU|up", false, 1},    // no partner
      {L"max.8", true, 1},
      {L"max.9", false, 0},
      {L"max.0", false, 0},
      {L"max", false, 0},
      {L"conv.1.3.1.RELU|dconv.1.3.2.RELU", true, 2},
      {L"conv.1.3.1.RELU|dconv.1.3.0.RELU", false, 1},
      {L"conv.1.3.1.RELU|dconv.1.4.2.RELU", false, 1},
      {L"conv.1.3.1.RELU|dconv.1.3.2", false, 1},
  };
  for (const Case& c : cases) {
    CNeuralNetwork net;
    EXPECT_EQ(net.CreateNetworkByScript(c.script), c.ok) << WideToUtf8(c.script);
    // A refused layer is removed and the ones before it stay. With pool.2.3|up the pooling is kept
    // and the count is 1.
    EXPECT_EQ(net.m_rgpLayer.size(), c.layers) << WideToUtf8(c.script);
  }
}

TEST(WeightFile, RecordsOfTheOtherKindsAreChecked) {
  Writer conv;
  conv.convHead(1, 1, 1, 1, DIRECT).floats({1, 0, 0.05f});
  const Bytes c = conv.b;
  // Puts the number of kinds in front, then the kinds, then the records in the same order. A kind
  // that stores no record, such as the upsampling, gets an empty one.
  auto file = [](std::initializer_list<uint8_t> kinds, std::initializer_list<Bytes> records) {
    Bytes b(kinds);
    b.insert(b.begin(), uint8_t(kinds.size()));
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
  };
  const uint8_t P = NN_LAYER_POOL, U = NN_LAYER_UPSAMPLING, M = NN_LAYER_LOCALMAX, C = NN_LAYER_CONV;
  Writer deconv;
  // The head is 16 bytes again, and 36 is the byte size of 3 x 3 weights. The 11 floats that
  // follow are these 9, the bias and the leak rate.
  deconv.u8(2).u8(3).u16(1).u8(0).u8(0).u16(1).u32(DIRECT).u32(36);
  for (int i = 0; i < 11; ++i) deconv.f32(0.1f);
  const Bytes d = deconv.b;
  Bytes evenDeconv = d;
  // Byte 1 is the filter size, which drops from 3 to 2. More data than needed remains, so the
  // refusal comes from the even size and not from a short record.
  evenDeconv[1] = 2;
  Bytes unknownActivation = d;
  // Byte 8 is the low byte of the activation, which follows the eight bytes of smaller fields.
  unknownActivation[8] = 9;
  // A pooling record is one byte, with the ratio in the high half and the kind in the low half:
  // 0x21 is ratio 2 of kind 1, and 0x41 fails for its ratio of 4.
  struct Case { const char* what; Bytes bytes; bool ok; size_t layers; } cases[] = {
      {"pool, conv, up, conv", file({P, C, U, C}, {{0x21}, c, {}, c}), true, 4},
      {"a conv after a pool takes the head's depth", file({C, P, C}, {c, {0x32}, c}), true, 3},
      {"local maximum", file({C, M, C}, {c, {8}, c}), true, 3},
      {"strided transposed convolution", file({C, NN_LAYER_DECONV}, {c, d}), true, 2},
      {"pool ratio 4", file({C, P}, {c, {0x41}}), false, 1},
      {"pool ratio 1", file({C, P}, {c, {0x11}}), false, 1},
      {"pool kind 0", file({C, P}, {c, {0x20}}), false, 1},
      {"pool record missing", file({C, P}, {c}), false, 1},
      {"up without a partner", file({C, U}, {c, {}}), false, 1},
      {"up after a pooling by 3", file({P, C, U}, {{0x31}, c, {}}), false, 2},
      {"window 0", file({C, M}, {c, {0}}), false, 1},
      {"window 9", file({C, M}, {c, {9}}), false, 1},
      {"even strided transposed convolution", file({C, NN_LAYER_DECONV}, {c, evenDeconv}), false, 1},
      {"transposed convolution with activation 9", file({C, NN_LAYER_DECONV}, {c, unknownActivation}), false, 1},
      {"transposed convolution cut short", file({C, NN_LAYER_DECONV}, {c, Bytes(d.begin(), d.end() - 1)}), false, 1},
  };
  for (const Case& k : cases) {
    CNeuralNetwork net;
    EXPECT_EQ(LoadBytes(&net, k.bytes), k.ok) << k.what;
    EXPECT_EQ(net.m_rgpLayer.size(), k.layers) << k.what;
    if (k.ok) {
      // What was accepted has to be written back unchanged, so reader and writer agree on the
      // layout of these records too.
      EXPECT_EQ(SaveBytes(&net), k.bytes) << k.what;
    }
    // A refused upsampling layer leaves its would-be partner free.
    for (CLayer* layer : net.m_rgpLayer) {
      // Accepted files are left out because a pooling there may rightly have a partner. Among the
      // refused ones a pooling remains in the case with ratio 3, where the upsampling was turned
      // down.
      if (layer->m_type == NN_LAYER_POOL && !k.ok) {
        EXPECT_EQ(static_cast<CPoolLayer*>(layer)->m_pLinkLayer, nullptr) << k.what;
      }
    }
  }
}

}  // namespace
