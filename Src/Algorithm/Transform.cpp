/*
 * Fourier and cosine transforms of power-of-two lengths, on single lines and on the square plane
 * that CTransform owns. The plane's transforms run a line transform over rows and columns in turn.
 * Everything rests on FFT_1D: the inverse conjugates around it, and the cosine pair uses it at
 * double length. The sine and cosine tables are shared and built on first use. Create must succeed
 * before a plane can be transformed.
 */
#include "Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "TarnholtAssert.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;
constexpr int kMaxLength = 1 << CTransform::MAX_FOURIER_ORDER;

using Complex = std::complex<double>;

// The twiddles w[k] = exp(-2 pi i k / N) of every length, and the DCT's phases (cos, sin of
// k pi / 2N), made once: every transform of a length uses the same values.
struct TABLES {
  Complex twiddle[CTransform::MAX_FOURIER_ORDER + 1][kMaxLength / 2];
  Complex phase[CTransform::MAX_COSINE_ORDER + 1][1 << CTransform::MAX_COSINE_ORDER];
  // Sixteen bits hold an index only while MAX_FOURIER_ORDER is at most 16.
  uint16_t reversed[CTransform::MAX_FOURIER_ORDER + 1][kMaxLength];  // k with its order bits reversed
  TABLES() {
    for (int order = 0; order <= CTransform::MAX_FOURIER_ORDER; ++order) {
      const int N = 1 << order;
      for (int k = 0; k < N / 2; ++k) twiddle[order][k] = Complex(std::cos(-kTwoPi * k / N), std::sin(-kTwoPi * k / N));
      for (int k = 0; k < N; ++k) {
        unsigned r = 0;
        // The lowest bit of k is taken first and ends up highest: at order 3, 6 (110) becomes 3
        // (011).
        for (int b = 0, v = k; b < order; ++b, v >>= 1) r = (r << 1) | unsigned(v & 1);
        reversed[order][k] = uint16_t(r);
      }
    }
    for (int order = 0; order <= CTransform::MAX_COSINE_ORDER; ++order) {
      const int N = 1 << order;
      for (int k = 0; k < N; ++k) phase[order][k] = Complex(std::cos(k * kPi / (2 * N)), std::sin(k * kPi / (2 * N)));
    }
  }
};

const TABLES& Tables() {
  // A function-local static is initialised once even when several threads arrive together; the
  // first caller bears the cost, and the large arrays stay off the stack.
  static const TABLES tables;
  return tables;
}

// The plain product: std::complex's operator* also mends infinite and NaN operands, at many
// times the cost; the transforms only meet finite values.
inline Complex Multiply(Complex a, Complex b) {
  return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

}  // namespace

void FFT_1D(const Complex* in, Complex* out, int order) {
  TARNHOLT_ASSERT(order >= 0 && order <= CTransform::MAX_FOURIER_ORDER);
  if (order < 0 || order > CTransform::MAX_FOURIER_ORDER) return;
  const int N = 1 << order;
  const Complex* w = Tables().twiddle[order];
  Complex bufferA[kMaxLength], bufferB[kMaxLength];
  Complex* a = bufferA;
  Complex* b = bufferB;
  // The input is copied before out is written, so both may be the same array, as DCT and IDCT rely
  // on.
  for (int k = 0; k < N; ++k) a[k] = in[k];
  // Radix-2 decimation in frequency; the output comes out in bit-reversed order.
  for (int j = 0; j < order; ++j) {
    const int h = 1 << (order - j), half = h / 2, groups = 1 << j;
    for (int g = 0; g < groups; ++g)
      for (int i = 0; i < half; ++i) {
        const int l = g * h + i;
        b[l] = a[l] + a[l + half];
        // A stage of length h needs exp(-2 pi i i / h), which is every groups-th entry of the
        // full-length table. With N = 8 and h = 4, i = 1 takes w[2], which is -i.
        b[l + half] = Multiply(a[l] - a[l + half], w[i * groups]);
      }
    // After the swap a holds the newest stage whether order is odd or even; at order 0 it is still
    // the input.
    std::swap(a, b);
  }
  const uint16_t* reversed = Tables().reversed[order];
  for (int k = 0; k < N; ++k) out[k] = a[reversed[k]];
}

void IFFT_1D(const Complex* in, Complex* out, int order) {
  // A bad order is passed on so that FFT_1D asserts and returns, leaving out untouched.
  if (order < 0 || order > CTransform::MAX_FOURIER_ORDER) return FFT_1D(in, out, order);
  const int N = 1 << order;
  Complex conjugated[kMaxLength];
  for (int k = 0; k < N; ++k) conjugated[k] = std::conj(in[k]);
  FFT_1D(conjugated, out, order);
  // Conjugating before and after turns the forward transform into the inverse; the division by N
  // belongs here because FFT_1D does not scale.
  for (int k = 0; k < N; ++k) out[k] = std::conj(out[k]) / double(N);
}

void DCT(const double* src, double* dst, int order) {
  TARNHOLT_ASSERT(order >= 0 && order <= CTransform::MAX_COSINE_ORDER);
  if (order < 0 || order > CTransform::MAX_COSINE_ORDER) return;
  const int N = 1 << order;
  Complex x[kMaxLength];
  for (int n = 0; n < N; ++n) x[n] = Complex(src[n], 0);
  // The padding to 2N gives the frequency spacing the cosine needs, so MAX_COSINE_ORDER must stay
  // below MAX_FOURIER_ORDER for the buffer and the order + 1 call.
  std::fill(x + N, x + 2 * N, Complex());
  FFT_1D(x, x, order + 1);
  const Complex* phase = Tables().phase[order];
  const double scale = std::sqrt(2.0) / std::sqrt(double(N));
  dst[0] = x[0].real() / std::sqrt(double(N));
  // This is the real part of x[k] times the conjugate phase, scaled to be orthonormal. For the
  // input 3, 1 the results are about 2.83 and 1.41.
  for (int k = 1; k < N; ++k) dst[k] = (x[k].real() * phase[k].real() + x[k].imag() * phase[k].imag()) * scale;
}

void IDCT(const double* src, double* dst, int order) {
  TARNHOLT_ASSERT(order >= 0 && order <= CTransform::MAX_COSINE_ORDER);
  if (order < 0 || order > CTransform::MAX_COSINE_ORDER) return;
  const int N = 1 << order;
  const Complex* phase = Tables().phase[order];
  Complex z[kMaxLength];
  for (int k = 0; k < N; ++k) z[k] = Complex(src[k] * phase[k].real(), src[k] * phase[k].imag());
  std::fill(z + N, z + 2 * N, Complex());
  IFFT_1D(z, z, order + 1);
  // The sum below weights every term by c, but the constant term needs sqrt(1 / N); dc corrects
  // that. It is read from src before dst is written, so the two may coincide.
  const double c = std::sqrt(2.0 / N), dc = (std::sqrt(1.0 / N) - c) * src[0];
  // 2 * N cancels the division in IFFT_1D. The coefficients 2.83 and 1.41 come back as 3 and 1.
  for (int n = 0; n < N; ++n) dst[n] = dc + 2 * N * z[n].real() * c;
}

bool CTransform::Create(int order) {
  // The old plane goes first, so any failure leaves m_pdData null, which the transforms test. A
  // new plane's values are uninitialised.
  Free();
  if (order < 0 || order > MAX_FOURIER_ORDER) return false;
  const int N = 1 << order;
  m_pdData = new (std::nothrow) double[size_t(N) * size_t(N)];
  if (!m_pdData) return false;
  m_nSize = N;
  m_nOrder = order;
  return true;
}

void CTransform::Free() {
  delete[] m_pdData;
  // Size and order keep their old values, so only the pointer tells whether a plane exists.
  m_pdData = nullptr;
}

void CTransform::Dct(bool bForward) {
  TARNHOLT_ASSERT(m_pdData && m_nOrder <= MAX_COSINE_ORDER);
  // Create accepts orders up to MAX_FOURIER_ORDER; a plane above the cosine limit is left
  // unchanged here.
  if (!m_pdData || m_nOrder > MAX_COSINE_ORDER) return;
  const int N = m_nSize;
  double row[2 * (1 << MAX_COSINE_ORDER)], column[2 * (1 << MAX_COSINE_ORDER)];
  const auto rows = [&](void (*transform)(const double*, double*, int)) {
    for (int y = 0; y < N; ++y) {
      double* p = GetResultBuf(0, y);
      transform(p, row, m_nOrder);
      std::copy(row, row + N, p);
    }
  };
  const auto columns = [&](void (*transform)(const double*, double*, int)) {
    for (int x = 0; x < N; ++x) {
      for (int y = 0; y < N; ++y) column[y] = *GetResultBuf(x, y);
      transform(column, row, m_nOrder);
      for (int y = 0; y < N; ++y) *GetResultBuf(x, y) = row[y];
    }
  };
  if (bForward) {
    rows(DCT);
    columns(DCT);
  } else {
    // The inverse undoes the passes in reverse order; both passes are orthonormal, so no further
    // scaling is needed.
    columns(IDCT);
    rows(IDCT);
  }
}

void CTransform::FFT(std::vector<Complex>& out) const {
  TARNHOLT_ASSERT(m_pdData);
  if (!m_pdData) return;
  const int N = m_nSize;
  out.resize(size_t(N) * size_t(N));
  std::vector<Complex> temp(size_t(N) * size_t(N));
  Complex line[kMaxLength], result[kMaxLength];
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) line[x] = Complex(*GetResultBuf(x, y), 0);
    FFT_1D(line, &temp[size_t(y) * size_t(N)], m_nOrder);
  }
  // The column pass reads the row results from temp and stores the spectrum row by row, frequency
  // (x, y) at y * N + x, the layout IFFT expects.
  for (int x = 0; x < N; ++x) {
    for (int y = 0; y < N; ++y) line[y] = temp[size_t(y) * size_t(N) + size_t(x)];
    FFT_1D(line, result, m_nOrder);
    for (int y = 0; y < N; ++y) out[size_t(y) * size_t(N) + size_t(x)] = result[y];
  }
}

void CTransform::IFFT(const std::vector<Complex>& in) {
  TARNHOLT_ASSERT(m_pdData && in.size() >= size_t(m_nSize) * size_t(m_nSize));
  if (!m_pdData || in.size() < size_t(m_nSize) * size_t(m_nSize)) return;
  const int N = m_nSize;
  std::vector<Complex> temp(size_t(N) * size_t(N));
  Complex line[kMaxLength], result[kMaxLength];
  for (int x = 0; x < N; ++x) {
    for (int y = 0; y < N; ++y) line[y] = in[size_t(y) * size_t(N) + size_t(x)];
    IFFT_1D(line, result, m_nOrder);
    for (int y = 0; y < N; ++y) temp[size_t(y) * size_t(N) + size_t(x)] = result[y];
  }
  for (int y = 0; y < N; ++y) {
    IFFT_1D(&temp[size_t(y) * size_t(N)], result, m_nOrder);
    // Only the real part is kept, so a spectrum edited without conjugate symmetry loses its
    // imaginary part here. The two passes have together divided by N * N.
    for (int x = 0; x < N; ++x) *GetResultBuf(x, y) = result[x].real();
  }
}
