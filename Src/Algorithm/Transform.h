#pragma once
// A square panel of N x N real samples (N a power of two) with the frequency transforms of the
// panel filters: a separable 2-D cosine transform pair (orthonormal DCT-II and its inverse) and
// a 2-D Fourier transform pair. The filters copy pixels in and out through GetResultBuf. The
// 1-D transforms work in fixed stack buffers: N is at most 512 for the Fourier pair and 256 for
// the cosine pair, which runs one Fourier transform of length 2N. Pi is taken as 3.1415926
// throughout, so results differ from exact transforms in the seventh digit.
//
// Separate panels may be transformed at the same time on different threads.
#include <algorithm>
#include <complex>
#include <cstdlib>
#include <vector>

class CTransform {
 public:
  static constexpr int MAX_FOURIER_ORDER = 9;
  static constexpr int MAX_COSINE_ORDER = 8;

  CTransform() = default;
  ~CTransform() { Free(); }
  CTransform(const CTransform&) = delete;
  CTransform& operator=(const CTransform&) = delete;

  // N = 1 << order samples a side, contents undefined. False (and an empty panel) when memory
  // runs out or the order is outside 0..MAX_FOURIER_ORDER.
  bool Create(int order);
  void Free();
  double* GetResultBuf(int x, int y) const { return m_pdData + x + y * m_nSize; }

  // In place: forward (rows, then columns) or inverse (columns, then rows) 2-D cosine transform.
  void Dct(bool bForward);
  // The 2-D DFT of the panel into out, which must hold N x N values (row-major, v x N + u).
  void FFT(std::vector<std::complex<double>>& out) const;
  // The real part of the inverse 2-D DFT of in (N x N values, scaled by 1 / N^2) into the panel.
  void IFFT(const std::vector<std::complex<double>>& in);

  double* m_pdData = nullptr;
  int m_nSize = 0;
  int m_nOrder = 0;
};

// Orthonormal DCT-II of length 1 << order (order at most 8); src and dst may be one array.
void DCT(const double* src, double* dst, int order);
// Its inverse, the orthonormal DCT-III.
void IDCT(const double* src, double* dst, int order);
// Unscaled forward DFT of length 2^order (order at most 9); in may equal out.
void FFT_1D(const std::complex<double>* in, std::complex<double>* out, int order);
// Inverse DFT scaled by 1 / N; in may equal out.
void IFFT_1D(const std::complex<double>* in, std::complex<double>* out, int order);
inline double AbsComplex(std::complex<double> z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }

// The image column (or row) 0..n - 1 that panel position c reads when a panel reaches past an
// image edge: mirrored about the first and the last.
inline int MirrorIndex(int c, int n) {
  c = std::abs(c);
  return c > n - 1 ? std::max(0, 2 * n - c - 2) : c;
}
