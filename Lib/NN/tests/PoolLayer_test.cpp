#include "PoolLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "ConvLayer.h"
#include "GradientCheck.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {

using Values = std::vector<float>;

void Fill(CNNImage* t, int w, int h, int d, const Values& v) {
  ASSERT_TRUE(t->Create(w, h, d));
  ASSERT_EQ(v.size(), size_t(w * h * d));
  std::copy(v.begin(), v.end(), t->m_pData);
}

Values Of(const CNNImage& t) { return Values(t.m_pData, t.m_pData + t.m_nSize / 4); }

TEST(CNNPosMap, CreateKeepsOrRefuses) {
  CNNPosMap map;
  EXPECT_EQ(map.GetBuffer(), nullptr);
  ASSERT_TRUE(map.Create(3, 2, 2));
  EXPECT_EQ(map.m_nLineSize, 6);
  EXPECT_EQ(map.m_nSize, 12);
  map.GetBuffer(2, 1)[1] = 9;
  EXPECT_EQ(map.GetBuffer(2, 1), map.GetBuffer() + 1 * 6 + 2 * 2);
  for (auto [w, h, d] : {std::tuple{0, 2, 1}, {3, 0, 1}, {3, 2, 0}, {3, 2, 256}}) {
    EXPECT_FALSE(map.Create(w, h, d)) << w << " " << h << " " << d;
  }
  ASSERT_TRUE(map.Create(3, 2, 2));
  EXPECT_EQ(map.GetBuffer(2, 1)[1], 9);  // the same shape keeps the bytes
  EXPECT_EQ(map.GetBuffer(3, 0), nullptr);
  EXPECT_EQ(map.GetBuffer(0, -1), nullptr);
  map.Free();
  EXPECT_EQ(map.GetBuffer(0, 0), nullptr);
  EXPECT_EQ(map.m_nWidth, 0);
}

TEST(PoolLayer, ForwardPoolsBlocks) {
  // Channel 0 of a 4 x 4 x 2 input holds the blocks (1 5 / 5 2), (0 0 / 0 -1), (3 1 / 2 8) and
  // (4 4 / 4 4); channel 1 is channel 0 negated.
  const Values c0 = {1, 5, 0, 0, 5, 2, 0, -1, 3, 1, 4, 4, 2, 8, 4, 4};
  Values two;
  for (float v : c0) two.insert(two.end(), {v, -v});
  struct Case { const char* what; int type, ratio, w, h, d; Values in, out; std::vector<int> codes; } cases[] = {
      {"maximum of 2", 1, 2, 4, 4, 2, two, {5, -1, 0, 1, 8, -1, 4, -4}, {1, 0, 0, 3, 3, 1, 0, 0}},
      {"mean of 2", 2, 2, 4, 4, 2, two, {3.25f, -3.25f, -0.25f, 0.25f, 3.5f, -3.5f, 4, -4}, {}},
      {"maximum of 3", 1, 3, 4, 4, 2, two, {5, 0}, {1, 2}},
      {"mean of 3, the last row and column dropped", 2, 3, 4, 4, 1, c0, {float(21 / 9.0)}, {}},
  };
  for (const Case& c : cases) {
    CPoolLayer pool;
    ASSERT_TRUE(pool.Create(c.type));
    pool.m_nRatio = uint8_t(c.ratio);
    CNNImage in;
    Fill(&in, c.w, c.h, c.d, c.in);
    ASSERT_TRUE(pool.Forward(&in)) << c.what;
    EXPECT_EQ(pool.m_output.m_nWidth, c.w / c.ratio) << c.what;
    EXPECT_EQ(pool.m_output.m_nDepth, c.d) << c.what;
    EXPECT_EQ(Of(pool.m_output), c.out) << c.what;
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(pool.m_position.m_pData[i], c.codes[i]) << c.what << " " << i;
  }
  // A 6 x 6 and a 7 x 7 input give the same 2 x 2 means of nine.
  CPoolLayer mean;
  ASSERT_TRUE(mean.Create(CPoolLayer::kAveragePool));
  mean.m_nRatio = 3;
  CNNImage six, seven;
  ASSERT_TRUE(six.Create(6, 6, 1) && seven.Create(7, 7, 1));
  nntest::FillRandom(&seven, 4);
  for (int y = 0; y < 6; ++y) std::copy(seven.GetBuffer(0, y), seven.GetBuffer(6, y), six.GetBuffer(0, y));
  ASSERT_TRUE(mean.Forward(&six));
  const Values fromSix = Of(mean.m_output);
  ASSERT_TRUE(mean.Forward(&seven));
  EXPECT_EQ(Of(mean.m_output), fromSix);
  ASSERT_EQ(fromSix.size(), 4u);

  CNNImage tiny;
  ASSERT_TRUE(tiny.Create(1, 1, 1));
  EXPECT_FALSE(mean.Forward(&tiny));
  EXPECT_FALSE(mean.Create(0));
  EXPECT_FALSE(mean.Create(3));
}

// The backward rules into a map with a border of 1, over a 5 x 4 input whose last column
// filled no block: a mean's sensitivity goes unscaled to its whole block, a maximum's to the
// recorded place only, in every channel; the rest of the map keeps its zeros.
TEST(PoolLayer, BackwardRules) {
  struct Case { int type, ratio; } cases[] = {{1, 2}, {2, 2}, {1, 3}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.type << " ratio " << c.ratio);
    const int w = 2 * c.ratio + 1, h = 4 / c.ratio * c.ratio, d = 2;
    CPoolLayer pool;
    ASSERT_TRUE(pool.Create(c.type));
    pool.m_nRatio = uint8_t(c.ratio);
    CNNImage in, map;
    ASSERT_TRUE(in.Create(w, h, d));
    nntest::FillRandom(&in, 5);
    ASSERT_TRUE(pool.Forward(&in));
    const CNNImage& out = pool.m_output;
    ASSERT_TRUE(pool.m_sensmap.Create(out.m_nWidth, out.m_nHeight, d));
    for (int i = 0; i < pool.m_sensmap.m_nSize / 4; ++i) pool.m_sensmap.m_pData[i] = float(i + 1);
    ASSERT_TRUE(map.Create(w + 2, h + 2, d));
    map.Clear();
    ASSERT_TRUE(pool.ReverseRun(&map, 1));
    for (int y = 0; y < h + 2; ++y) {
      for (int x = 0; x < w + 2; ++x) {
        for (int k = 0; k < d; ++k) {
          const int ix = x - 1, iy = y - 1, bx = ix / c.ratio, by = iy / c.ratio;
          float expected = 0;
          if (ix >= 0 && iy >= 0 && bx < out.m_nWidth && by < out.m_nHeight) {
            const float s = pool.m_sensmap.GetBuffer(bx, by)[k];
            const int code = pool.m_position.GetBuffer(bx, by)[k];
            const bool atMax = code == (iy % c.ratio) * c.ratio + ix % c.ratio;
            expected = c.type == CPoolLayer::kAveragePool || atMax ? s : 0;
          }
          EXPECT_EQ(map.GetBuffer(x, y)[k], expected) << x << "," << y << "," << k;
        }
      }
    }
    // A map that is not the pooled input's size is refused.
    CNNImage wrong;
    ASSERT_TRUE(wrong.Create(w + 2 + c.ratio, h + 2, d));
    EXPECT_FALSE(pool.ReverseRun(&wrong, 1));
    ASSERT_TRUE(wrong.Create(w + 2, h + 2, d + 1));
    EXPECT_FALSE(pool.ReverseRun(&wrong, 1));
  }
}

// Maximum pooling (with inputs that leave a remainder) and max unpooling after it are exact
// gradients of the forward runs.
TEST(PoolLayer, MaximumGradientsMatchCentralDifferences) {
  struct Case { const wchar_t* script; int side; } cases[] = {
      {L"conv.2.3.1.DIRECT|pool.1|conv.1.3.DIRECT", 11},
      {L"conv.2.3.1.DIRECT|pool.1.3|conv.1.3.DIRECT", 12},
      {L"conv.2.3.1.DIRECT|pool.1|conv.2.3.SIGMOND|up|conv.1.3.DIRECT", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.script));
    CNeuralNetwork net;
    ASSERT_TRUE(net.CreateNetworkByScript(c.script));
    TarnholtSeed(41);
    net.InitWeights(-1, 0.4f, 1);
    nntest::CheckImageGradients(net, c.side, c.side, 1, 42);
  }
}

// Unpooling after a partner whose map is larger than the input by a cut border of 1 on each
// side: the 2 x 2 input sits at (1, 1) of the partner's 4 x 4 map.
TEST(UpsamplingLayer, MirrorsItsPartner) {
  const Values in = {1, 2, 3, 4};
  struct Case { const char* what; int type; Values out, back; } cases[] = {
      {"after a mean", 2,
       {1, 1, 2, 2,
        1, 1, 2, 2,
        3, 3, 4, 4,
        3, 3, 4, 4},
       // the mean of each 2 x 2 block of the sensitivity 0..15
       {2.5f, 4.5f, 10.5f, 12.5f}},
      // codes at the partner's (1, 1), (2, 1), (1, 2), (2, 2): 3, 0, 1, 2
      {"after a maximum", 1,
       {0, 0, 2, 0,
        0, 1, 0, 0,
        0, 3, 0, 0,
        0, 0, 4, 0},
       {5, 2, 9, 14}},
  };
  for (const Case& c : cases) {
    CNeuralNetwork net;
    auto* pool = static_cast<CPoolLayer*>(net.NewLayer(NN_LAYER_POOL));
    ASSERT_TRUE(pool->Create(c.type));
    auto* up = static_cast<CUpsamplingLayer*>(net.NewLayer(NN_LAYER_UPSAMPLING));
    ASSERT_EQ(up->m_pLinkLayer, pool);
    ASSERT_TRUE(pool->m_position.Create(4, 4, 1));
    pool->m_position.Clear();
    const int codes[] = {3, 0, 1, 2};
    for (int i = 0; i < 4; ++i) pool->m_position.GetBuffer(1 + i % 2, 1 + i / 2)[0] = uint8_t(codes[i]);
    CNNImage small;
    Fill(&small, 2, 2, 1, in);
    ASSERT_TRUE(up->Forward(&small)) << c.what;
    EXPECT_EQ(Of(up->m_output), c.out) << c.what;

    ASSERT_TRUE(up->m_sensmap.Create(4, 4, 1));
    for (int i = 0; i < 16; ++i) up->m_sensmap.m_pData[i] = float(i);
    CNNImage map;
    ASSERT_TRUE(map.Create(2 + 4, 2 + 4, 1));
    for (int i = 0; i < 36; ++i) map.m_pData[i] = -7;
    ASSERT_TRUE(up->ReverseRun(&map, 2)) << c.what;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 2 && x < 4 && y >= 2 && y < 4;
        EXPECT_EQ(*map.GetBuffer(x, y), inside ? c.back[size_t((y - 2) * 2 + x - 2)] : -7) << c.what << " " << x << "," << y;
      }
    }
  }
}

TEST(UpsamplingLayer, AutoLinkPairsInMirroredOrder) {
  CNeuralNetwork net;
  auto* a = static_cast<CPoolLayer*>(net.NewLayer(NN_LAYER_POOL));
  auto* b = static_cast<CPoolLayer*>(net.NewLayer(NN_LAYER_POOL));
  auto* first = static_cast<CUpsamplingLayer*>(net.NewLayer(NN_LAYER_UPSAMPLING));
  auto* second = static_cast<CUpsamplingLayer*>(net.NewLayer(NN_LAYER_UPSAMPLING));
  auto* third = static_cast<CUpsamplingLayer*>(net.NewLayer(NN_LAYER_UPSAMPLING));
  EXPECT_EQ(first->m_pLinkLayer, b);
  EXPECT_EQ(b->m_pLinkLayer, first);
  EXPECT_EQ(second->m_pLinkLayer, a);
  EXPECT_EQ(a->m_pLinkLayer, second);
  EXPECT_EQ(third->m_pLinkLayer, nullptr);

  // Without a partner, or after one that pools by 3, there is nothing a doubling can mirror.
  CNNImage in;
  ASSERT_TRUE(in.Create(2, 2, 1));
  in.Clear();
  EXPECT_FALSE(third->Forward(&in));
  CNNArchive ar;
  EXPECT_FALSE(third->Serialize(&ar));
  a->m_nRatio = 3;
  EXPECT_FALSE(second->HasPartner());
  EXPECT_FALSE(second->Forward(&in));

  // A partner's position map that the input cannot sit in evenly is refused.
  ASSERT_TRUE(b->m_position.Create(3, 3, 1));
  b->m_position.Clear();
  EXPECT_FALSE(first->Forward(&in));
  ASSERT_TRUE(b->m_position.Create(4, 4, 1));
  b->m_position.Clear();
  EXPECT_TRUE(first->Forward(&in));
}

TEST(PoolLayer, RecordsAndCopies) {
  struct Case { uint8_t byte; bool ok; int type, ratio; } cases[] = {
      {0x21, true, 1, 2}, {0x01, true, 1, 2}, {0x32, true, 2, 3}, {0x22, true, 2, 2},
      {0x41, false, 0, 0}, {0x11, false, 0, 0}, {0xF2, false, 0, 0}, {0x23, false, 0, 0}, {0x20, false, 0, 0},
  };
  for (const Case& c : cases) {
    CPoolLayer pool;
    CNNArchive in(&c.byte, 1);
    EXPECT_EQ(pool.Serialize(&in), c.ok) << int(c.byte);
    if (!c.ok) continue;
    EXPECT_EQ(pool.m_nPoolType, c.type) << int(c.byte);
    EXPECT_EQ(pool.m_nRatio, c.ratio) << int(c.byte);
    CPoolLayer copy;
    ASSERT_TRUE(copy.DuplicateFrom(&pool));
    CNNArchive out;
    ASSERT_TRUE(copy.Serialize(&out));
    EXPECT_EQ(out.Written(), (std::vector<uint8_t>{uint8_t(c.ratio << 4 | c.type)})) << int(c.byte);
  }
  CPoolLayer fresh;
  CNNArchive out;
  ASSERT_TRUE(fresh.Serialize(&out));
  EXPECT_EQ(out.Written(), std::vector<uint8_t>{0x21});
  CNNArchive empty(nullptr, 0);
  EXPECT_FALSE(fresh.Serialize(&empty));
}

}  // namespace
