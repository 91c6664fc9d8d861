/*
 * Allocates, fills and normalises the float arrays of the network engine. Both classes take their
 * memory from NewFloats and give it back through DeleteFloats, and their Create methods reuse an
 * array whose shape is unchanged. The picture sources pass through one template that differs only
 * in pixel type and scale. Rows lie back to back without padding, and the bulk copies, the
 * clearing and the loops over m_nTotalPixel depend on that. Uniform and GetVar leave per-channel
 * statistics behind, which UniformAs takes over from another tensor.
 */
#include "NNImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Channel.h"
#include "ColorSpace.h"
#include "TarnholtImage.h"
#include "TarnholtNew.h"

namespace {
// Just under 2 GiB, so that a byte count fits both the int m_nSize and the uint32_t passed to
// TarnholtNew.
constexpr int64_t kMaxBytes = 0x7FFFFFF0;

float* NewFloats(int64_t count) {
  if (count < 1 || count * 4 > kMaxBytes) return nullptr;
  return reinterpret_cast<float*>(TarnholtNew(uint32_t(count * 4)));
}

// Releases the array as bytes because NewFloats requests it as a byte count. A null pointer is
// fine, as delete[] ignores it.
void DeleteFloats(float* p) { delete[] reinterpret_cast<unsigned char*>(p); }

// Each coordinate is clamped on its own, which repeats the edge pixels outward: with rect.x = -2,
// output columns 0, 1 and 2 all read source column 0. The division by scale is done in double and
// narrowed to float once.
template <class IMAGE>
bool CreateFromImage(CNNImage* dst, const IMAGE* src, const Rect& rect, bool bGray, double scale) {
  if (!src || !src->m_pBuffer) return false;
  if (!dst->Create(rect.width, rect.height, bGray ? 1 : 3)) return false;
  const int w = int(src->m_nWidth), h = int(src->m_nHeight);
  for (int j = 0; j < rect.height; ++j) {
    const int sy = std::clamp(rect.y + j, 0, h - 1);
    float* out = dst->GetBuffer(0, j);
    for (int i = 0; i < rect.width; ++i) {
      const auto& p = *src->GetBuffer(uint32_t(std::clamp(rect.x + i, 0, w - 1)), uint32_t(sy));
      if (bGray) {
        *out++ = float(p.GetGray2() / scale);
      } else {
        *out++ = float(p.b / scale);
        *out++ = float(p.g / scale);
        *out++ = float(p.r / scale);
      }
    }
  }
  return true;
}
}  // namespace

bool CNNImage::Create(int w, int h, int d) {
  if (w < 1 || h < 1 || d < 1 || d > kMaxDepth) return false;
  if (m_pData && w == m_nWidth && h == m_nHeight && d == m_nDepth) return true;
  const int64_t count = int64_t(w) * h * d;
  if (count * 4 > kMaxBytes) return false;
  // The new array is obtained before the old one is freed, so a failed allocation leaves the
  // tensor as it was.
  float* data = NewFloats(count);
  if (!data) return false;
  Free();
  m_pData = data;
  m_nWidth = w;
  m_nHeight = h;
  m_nDepth = d;
  m_nLineSize = w * d;
  m_nSize = int(count * 4);
  m_nTotalPixel = w * h;
  return true;
}

void CNNImage::Free() {
  DeleteFloats(m_pData);
  m_pData = nullptr;
  m_nWidth = m_nHeight = m_nDepth = 0;
  m_nLineSize = m_nSize = m_nTotalPixel = 0;
}

void CNNImage::Clear() {
  if (m_pData) std::memset(m_pData, 0, size_t(m_nSize));
}

float* CNNImage::GetBuffer(int x, int y) const {
  if (!m_pData || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return nullptr;
  return m_pData + int64_t(y) * m_nLineSize + int64_t(x) * m_nDepth;
}

bool CNNImage::CreateFrom(const CTarnholtImage16* src, const Rect& rect, bool bGray) {
  return CreateFromImage(this, src, rect, bGray, 65535.0);
}

bool CNNImage::CreateFrom(const CTarnholtImage8* src, const Rect& rect, bool bGray) {
  return CreateFromImage(this, src, rect, bGray, 255.0);
}

bool CNNImage::CreateFrom(const CChannel8* src, const Rect& rect, bool bLinear) {
  if (!src || !src->m_pBuffer) return false;
  if (!Create(rect.width, rect.height, 1)) return false;
  for (int j = 0; j < rect.height; ++j) {
    float* out = GetBuffer(0, j);
    for (int i = 0; i < rect.width; ++i) {
      const uint8_t v = src->SafeGet(rect.x + i, rect.y + j);
      // Table entries are divided by 65535 and plain bytes by 255, so a byte of 255 without
      // bLinear gives exactly 1.
      out[i] = bLinear ? float(g_sRGB[v] / 65535.0) : float(v / 255.0);
    }
  }
  return true;
}

bool CNNImage::CreateChannelFrom(const CNNImage* src, int c, int x, int y, int w, int h) {
  if (!src || !src->m_pData || c < 0 || c >= src->m_nDepth) return false;
  int width = src->m_nWidth, height = src->m_nHeight;
  if (w > 0 || h > 0) {
    width = std::min(w, src->m_nWidth);
    height = std::min(h, src->m_nHeight);
  }
  // The size has already been cut to the source's, so a request 20 wide on a source 16 wide passes
  // at x = 0 and fails at x = 1. The sum is taken in 64 bits because x + width could overflow an
  // int.
  if (x < 0 || y < 0 || int64_t(x) + width > src->m_nWidth || int64_t(y) + height > src->m_nHeight) return false;
  if (!Create(width, height, 1)) return false;
  for (int j = 0; j < height; ++j) {
    // Starts at channel c of the first pixel; steps of the source's depth then stay on that
    // channel.
    const float* in = src->GetBuffer(x, y + j) + c;
    float* out = GetBuffer(0, j);
    for (int i = 0; i < width; ++i) out[i] = in[int64_t(i) * src->m_nDepth];
  }
  return true;
}

// The statistics are zeroed even when the depth rules out any change. Values 1 and 3 have mean 2
// and deviation 1 and become -1 and 1. The floor of 0.001 lets a constant tensor become zeros
// instead of dividing by zero, and the floored deviation is the one stored.
void CNNImage::Uniform() {
  std::fill(std::begin(m_dMean), std::end(m_dMean), 0.0f);
  std::fill(std::begin(m_dStdDev), std::end(m_dStdDev), 0.0f);
  if (m_nDepth != 1 || !m_pData) return;
  const int n = m_nTotalPixel;
  float sum = 0;
  for (int i = 0; i < n; ++i) sum += m_pData[i];
  const float mean = sum / float(n);
  float sq = 0;
  for (int i = 0; i < n; ++i) sq += (m_pData[i] - mean) * (m_pData[i] - mean);
  const float dev = std::max(std::sqrt(sq / float(n)), 0.001f);
  for (int i = 0; i < n; ++i) m_pData[i] = (m_pData[i] - mean) / dev;
  m_dMean[0] = mean;
  m_dStdDev[0] = dev;
}

// The reference needs its statistics set beforehand by Uniform or GetVar; here they are only
// copied and applied, not computed.
void CNNImage::UniformAs(const CNNImage* ref) {
  if (!ref || ref->m_nDepth != m_nDepth || !m_pData) return;
  std::copy(std::begin(ref->m_dMean), std::end(ref->m_dMean), m_dMean);
  std::copy(std::begin(ref->m_dStdDev), std::end(ref->m_dStdDev), m_dStdDev);
  for (int i = 0; i < m_nTotalPixel; ++i) {
    float* p = m_pData + int64_t(i) * m_nDepth;
    for (int c = 0; c < m_nDepth; ++c) p[c] = (p[c] - m_dMean[c]) / m_dStdDev[c];
  }
}

// Sums in double, one channel at a time, and leaves the tensor's values alone. The depth limit of
// 255 keeps c inside the 256 entries of the statistics arrays.
float CNNImage::GetVar() {
  if (!m_pData) return 0;
  double total = 0;
  for (int c = 0; c < m_nDepth; ++c) {
    double sum = 0;
    for (int i = 0; i < m_nTotalPixel; ++i) sum += m_pData[int64_t(i) * m_nDepth + c];
    const double mean = sum / m_nTotalPixel;
    double sq = 0;
    for (int i = 0; i < m_nTotalPixel; ++i) {
      const double d = m_pData[int64_t(i) * m_nDepth + c] - mean;
      sq += d * d;
    }
    m_dMean[c] = float(mean);
    m_dStdDev[c] = float(std::sqrt(sq / m_nTotalPixel));
    total += m_dStdDev[c];
  }
  return float(total / m_nDepth);
}

void CNNImage::Rotate180() {
  if (!m_pData) return;
  // Reversing the pixel order is a half turn: in a 3 x 2 tensor pixel 0 at (0, 0) trades places
  // with pixel 5 at (2, 1). Whole pixels are swapped, so channels keep their order, and the middle
  // pixel of an odd count stays.
  for (int i = 0, j = m_nTotalPixel - 1; i < j; ++i, --j) {
    std::swap_ranges(m_pData + int64_t(i) * m_nDepth, m_pData + int64_t(i + 1) * m_nDepth,
                     m_pData + int64_t(j) * m_nDepth);
  }
}

bool CNNVector::Create(int stride, int rows) {
  if (stride < 1 || rows < 1) return false;
  // Borrowed memory has no m_pBuffer, so it is never taken for a reusable array, even in the same
  // shape.
  if (m_pBuffer && m_pData == m_pBuffer && stride == m_nStride && rows == m_nRows) return true;
  const int64_t count = int64_t(stride) * rows;
  float* data = NewFloats(count);
  if (!data) return false;
  Free();
  m_pBuffer = m_pData = data;
  m_nStride = stride;
  m_nRows = rows;
  m_nCount = int(count);
  return true;
}

// Free runs before data is stored, so data must not point into this vector's own array.
void CNNVector::CreateFrom(float* data, int stride, int rows) {
  Free();
  m_pData = data;
  m_nStride = stride;
  m_nRows = rows;
  m_nCount = stride * rows;
}

bool CNNVector::CreateFrom(const CNNImage* image) {
  if (!image || !image->m_pData || !Create(image->m_nDepth, image->m_nTotalPixel)) return false;
  std::memcpy(m_pData, image->m_pData, size_t(image->m_nSize));
  return true;
}

bool CNNVector::CreateFromAs1(const CNNImage* image) {
  if (!image || !image->m_pData || !Create(image->m_nSize / 4, 1)) return false;
  std::memcpy(m_pData, image->m_pData, size_t(image->m_nSize));
  return true;
}

// Only the owned array is deleted; borrowed memory is merely forgotten.
void CNNVector::Free() {
  DeleteFloats(m_pBuffer);
  m_pBuffer = m_pData = nullptr;
  m_nStride = m_nRows = m_nCount = 0;
}

// Zeroes borrowed memory as well, so the lender sees the change.
void CNNVector::Clear() {
  if (m_pData) std::memset(m_pData, 0, size_t(m_nCount) * 4);
}

// Needs an existing array, a row within m_nRows and m_nStride readable values; none of this is
// checked.
void CNNVector::SetStride(int i, const float* values) {
  std::memcpy(GetData(i), values, size_t(m_nStride) * 4);
}
