/*
 * Checks the cosine and Fourier transforms on square panels and on single rows, against direct
 * sums and by going forward and back. A panel must be created with an order before it is filled;
 * the order is the power of two of its side. The cosine pair works inside the panel, while the
 * Fourier pair moves between the panel and a complex array that the caller sizes to N * N. The
 * transforms use a slightly shortened pi, which is why comparisons with exact sums allow more than
 * round trips do.
 */
#include "Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using Complex = std::complex<double>;

// Values 0..255 that look like image rows, different per row.
double Sample(int x, int y) { return double((x * 37 + y * 101 + (x * y) % 53) % 256); }

// Takes a plain function pointer, so only lambdas without captures fit. The panel must have been
// created, since its side sets the loop limits.
void FillPanel(CTransform& panel, double (*value)(int, int)) {
  for (int y = 0; y < panel.m_nSize; ++y)
    for (int x = 0; x < panel.m_nSize; ++x) *panel.GetResultBuf(x, y) = value(x, y);
}

TEST(Transform, CreateSizesThePanel) {
  CTransform panel;
  ASSERT_TRUE(panel.Create(8));
  EXPECT_EQ(panel.m_nSize, 256);
  EXPECT_EQ(panel.m_nOrder, 8);
  EXPECT_EQ(panel.GetResultBuf(255, 255), panel.m_pdData + 65535);
  // Rows lie one after the other: 2 * 256 + 3 = 515.
  EXPECT_EQ(panel.GetResultBuf(3, 2), panel.m_pdData + 515);
  // A refused order also gives up the panel held before, so the pointer is null afterwards. The
  // object can still be created anew, as the order 0 panel of a single value shows.
  EXPECT_FALSE(panel.Create(CTransform::MAX_FOURIER_ORDER + 1));
  EXPECT_EQ(panel.m_pdData, nullptr);
  ASSERT_TRUE(panel.Create(0));
  EXPECT_EQ(panel.m_nSize, 1);
}

TEST(Transform, CosinePairOfAConstantPanel) {
  for (int order : {3, 8}) {
    CTransform panel;
    ASSERT_TRUE(panel.Create(order));
    const int N = panel.m_nSize;
    FillPanel(panel, [](int, int) { return 117.0; });
    panel.Dct(true);
    // The scaling is 1 / sqrt(N) per direction, so N * N values of 117 sum to N * 117 in the first
    // coefficient: 936 for order 3.
    EXPECT_NEAR(*panel.GetResultBuf(0, 0), N * 117.0, 1e-6) << order;
    double largest = 0;
    // Starts at 1 to leave out the first coefficient, which holds the whole constant.
    for (int i = 1; i < N * N; ++i) largest = std::max(largest, std::abs(panel.m_pdData[i]));
    EXPECT_LT(largest, 1e-3) << order;  // the residue of the approximate pi
    panel.Dct(false);
    for (int i = 0; i < N * N; ++i) ASSERT_NEAR(panel.m_pdData[i], 117.0, 1e-4) << order << " " << i;
  }
}

TEST(Transform, CosinePairComesBack) {
  CTransform panel;
  ASSERT_TRUE(panel.Create(8));
  // The sample values are whole numbers from 0 to 255; an error below 0.001 lets each of them be
  // rounded back to itself.
  FillPanel(panel, Sample);
  panel.Dct(true);
  panel.Dct(false);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_NEAR(*panel.GetResultBuf(x, y), Sample(x, y), 0.001) << x << "," << y;
}

// The direct DCT-II sum with the exact pi: the approximate one leaves a small difference.
TEST(Transform, DctAgreesWithTheDirectSum) {
  for (int order : {1, 4, 8}) {
    const int N = 1 << order;
    std::vector<double> src(static_cast<size_t>(N)), dst(src.size()), back(src.size());
    // The order serves as the row number, so each length gets a different row.
    for (int n = 0; n < N; ++n) src[size_t(n)] = Sample(n, order);
    DCT(src.data(), dst.data(), order);
    for (int k = 0; k < N; ++k) {
      double sum = 0;
      for (int n = 0; n < N; ++n) sum += src[size_t(n)] * std::cos(M_PI * k * (2 * n + 1) / (2.0 * N));
      // The first coefficient is scaled by sqrt(1 / N), the others by sqrt(2 / N). For N = 2 these
      // are about 0.7071 and 1.
      const double expected = sum * std::sqrt((k == 0 ? 1.0 : 2.0) / N);
      ASSERT_NEAR(dst[size_t(k)], expected, 0.1) << order << " " << k;
    }
    // The round trip is held to 1e-4 although single coefficients may be off by 0.1: the inverse
    // undoes the forward transform as it is, with the same pi.
    IDCT(dst.data(), back.data(), order);
    for (int n = 0; n < N; ++n) ASSERT_NEAR(back[size_t(n)], src[size_t(n)], 1e-4) << order << " " << n;
    // In place gives the same.
    std::vector<double> inPlace = src;
    // Source and target are the same array, and the result has to match to the last bit, so no
    // input may be overwritten before its last use.
    DCT(inPlace.data(), inPlace.data(), order);
    EXPECT_EQ(inPlace, dst) << order;
  }
}

TEST(Transform, FourierPairOfAnImpulse) {
  for (int order : {1, 7, 9}) {
    CTransform panel;
    ASSERT_TRUE(panel.Create(order));
    const int N = panel.m_nSize;
    FillPanel(panel, [](int x, int y) { return x == 0 && y == 0 ? 1.0 : 0.0; });
    std::vector<Complex> spectrum(size_t(N) * size_t(N));
    panel.FFT(spectrum);
    // The impulse sits at (0, 0), where the phase is 0 for every frequency, so each coefficient is
    // 1 + 0i.
    for (const Complex& c : spectrum) {
      ASSERT_NEAR(c.real(), 1.0, 1e-12) << order;
      ASSERT_NEAR(c.imag(), 0.0, 1e-12) << order;
    }
    // Overwrites the panel with 5, so the check below can pass only on values that the inverse has
    // written.
    FillPanel(panel, [](int, int) { return 5.0; });
    // At (0, 0) the inverse adds up N * N ones and must divide by N * N to come back to 1; for
    // order 1 that is 4 / 4.
    panel.IFFT(spectrum);
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) ASSERT_NEAR(*panel.GetResultBuf(x, y), x == 0 && y == 0 ? 1.0 : 0.0, 1e-12);
  }
}

TEST(Transform, FourierPairComesBackAndMatchesTheDirectSum) {
  CTransform panel;
  ASSERT_TRUE(panel.Create(4));
  FillPanel(panel, Sample);
  std::vector<Complex> spectrum(256);
  panel.FFT(spectrum);
  // out[v N + u] = sum p(x, y) exp(-2 pi i (u x + v y) / N), with the transforms' own pi on
  // phases within one turn, as their twiddle tables have them.
  for (const auto& [u, v] : {std::pair{0, 0}, {1, 0}, {0, 3}, {5, 9}, {15, 15}}) {
    // Phases are reduced to one turn before they are multiplied by the shortened pi, since its
    // error would grow with each full turn. For u, v = 5, 9 at x, y = 15, 15 the phase is 75 + 135
    // = 210, and 210 % 16 = 2.
    Complex sum;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) sum += Sample(x, y) * std::polar(1.0, -6.2831852 * ((u * x + v * y) % 16) / 16);
    // Frequencies are stored row by row like the pixels: u, v = 5, 9 is entry 9 * 16 + 5 = 149.
    EXPECT_NEAR(spectrum[size_t(v * 16 + u)].real(), sum.real(), 1e-3) << u << "," << v;
    EXPECT_NEAR(spectrum[size_t(v * 16 + u)].imag(), sum.imag(), 1e-3) << u << "," << v;
  }
  panel.IFFT(spectrum);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_NEAR(*panel.GetResultBuf(x, y), Sample(x, y), 1e-9);
}

TEST(Transform, OneDimensionalTransformsInPlace) {
  for (int order : {0, 3, 9}) {
    const int N = 1 << order;
    std::vector<Complex> in(static_cast<size_t>(N)), out(in.size());
    // The imaginary part is shifted to -128..127, so both signs occur and the input is not purely
    // real.
    for (int k = 0; k < N; ++k) in[size_t(k)] = Complex(Sample(k, 1), Sample(k, 2) - 128);
    for (auto* transform : {FFT_1D, IFFT_1D}) {
      // A new copy for each direction, because the call in place destroys its input.
      std::vector<Complex> inPlace = in;
      transform(in.data(), out.data(), order);
      transform(inPlace.data(), inPlace.data(), order);
      EXPECT_EQ(inPlace, out) << order;
    }
    std::vector<Complex> back(in.size());
    FFT_1D(in.data(), out.data(), order);
    // The inverse includes the division by N, so the values come back without further scaling.
    IFFT_1D(out.data(), back.data(), order);
    for (int k = 0; k < N; ++k) ASSERT_NEAR(std::abs(back[size_t(k)] - in[size_t(k)]), 0, 1e-9) << order;
  }
  // sqrt(9 + 16) = 5; the negative part also shows that the sign does not matter.
  EXPECT_DOUBLE_EQ(AbsComplex(Complex(3, -4)), 5);
}

}  // namespace
