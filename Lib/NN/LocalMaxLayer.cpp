/*
 * Runs the layer forwards and then sends sensitivities back along the same routes. Forward fills
 * m_output and m_position, UpdateSensmap shapes m_sensmap like m_output and has the next layer
 * fill it, and ReverseRun reads m_sensmap and m_position side by side, so the three belong in that
 * order on one input. Create is the single range check for a window size that is set, loaded or
 * copied.
 */
#include "LocalMaxLayer.h"

bool CLocalMaxLayer::Create(int nSize) {
  if (nSize < 1 || nSize > kMaxWindow) return false;
  m_nWindowSize = nSize;
  return true;
}

bool CLocalMaxLayer::Serialize(CNNArchive* ar) {
  if (!ar->IsLoading()) {
    if (m_nWindowSize < 1 || m_nWindowSize > kMaxWindow) return false;
    return ar->Write(uint8_t(m_nWindowSize));
  }
  uint8_t n = 0;
  // Create tests the byte as well, so a stored 0 or 9 fails the load and leaves the old window
  // size in place.
  return ar->Read(&n) && Create(n);
}

bool CLocalMaxLayer::DuplicateFrom(const CLayer* pSource) {
  // The type tag is tested first because the static_cast below checks nothing itself. Only the
  // window size is copied, not the maps.
  if (!pSource || pSource->m_type != NN_LAYER_LOCALMAX) return false;
  return Create(static_cast<const CLocalMaxLayer*>(pSource)->m_nWindowSize);
}

bool CLocalMaxLayer::Forward(const CNNImage* pInput) {
  const int n = m_nWindowSize;
  if (!pInput || !pInput->m_pData || n < 1 || n > kMaxWindow) return false;
  const int d = pInput->m_nDepth, outW = pInput->m_nWidth - n + 1, outH = pInput->m_nHeight - n + 1;
  // An input smaller than the window makes outW or outH less than 1, which CNNImage::Create
  // refuses before a value is read.
  if (!m_output.Create(outW, outH, d) || !m_position.Create(outW, outH, d)) return false;
  const int64_t row = pInput->m_nLineSize;
  const float area = float(n * n);
  for (int y = 0; y < outH; ++y) {
    for (int x = 0; x < outW; ++x) {
      const float* window = pInput->GetBuffer(x, y);
      float* out = m_output.GetBuffer(x, y);
      uint8_t* pos = m_position.GetBuffer(x, y);
      float sum = 0;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) sum += window[j * row + i * d];
      }
      out[0] = sum / area;
      pos[0] = 0;
      for (int k = 1; k < d; ++k) {
        // Starting from the window's first value gives every window a place to route back to,
        // whatever its values.
        const float* v = window + k;
        float best = v[0];
        int code = 0;
        for (int j = 0; j < n; ++j) {
          for (int i = 0; i < n; ++i) {
            // The strict comparison lets the first of several equal maxima, in row order, win.
            // With n = 3 a maximum at row 1, column 2 gets code 5; the largest code, 63 for n = 8,
            // fits the byte.
            if (v[j * row + i * d] > best) {
              best = v[j * row + i * d];
              code = j * n + i;
            }
          }
        }
        out[k] = best;
        pos[k] = uint8_t(code);
      }
    }
  }
  return true;
}

bool CLocalMaxLayer::UpdateSensmap(CLayer* pNext) {
  if (!m_output.m_pData || !m_sensmap.Create(m_output.m_nWidth, m_output.m_nHeight, m_output.m_nDepth)) return false;
  return ReverseThroughNextLayer(pNext, &m_sensmap);
}

bool CLocalMaxLayer::ReverseRun(CNNImage* pSensmap, int nExpand) {
  const int n = m_nWindowSize, d = m_sensmap.m_nDepth;
  if (!m_sensmap.m_pData || !pSensmap || !pSensmap->m_pData || nExpand < 0 || n < 1 || n > kMaxWindow) return false;
  // Undoes Forward's shrinking: an output 8 wide with n = 3 needs an interior 10 wide, so with
  // nExpand = 1 pSensmap must be 12 wide.
  if (pSensmap->m_nWidth - 2 * nExpand != m_sensmap.m_nWidth + n - 1 ||
      pSensmap->m_nHeight - 2 * nExpand != m_sensmap.m_nHeight + n - 1 || pSensmap->m_nDepth != d ||
      m_position.m_nWidth != m_sensmap.m_nWidth || m_position.m_nHeight != m_sensmap.m_nHeight ||
      m_position.m_nDepth != d) {
    return false;
  }
  if (!m_hitmap.Create(pSensmap->m_nWidth, pSensmap->m_nHeight, d)) return false;
  m_hitmap.Clear();
  const int64_t row = pSensmap->m_nLineSize;
  int64_t offset[kMaxWindow * kMaxWindow];
  // Turns a recorded code back into a float offset from the window's first value: with n = 3, code
  // 5 becomes 2 * d + row.
  for (int i = 0; i < n * n; ++i) offset[i] = (i % n) * d + (i / n) * row;
  for (int y = 0; y < m_sensmap.m_nHeight; ++y) {
    for (int x = 0; x < m_sensmap.m_nWidth; ++x) {
      const float* s = m_sensmap.GetBuffer(x, y);
      const uint8_t* pos = m_position.GetBuffer(x, y);
      float* p = pSensmap->GetBuffer(nExpand + x, nExpand + y);
      uint8_t* hits = m_hitmap.GetBuffer(nExpand + x, nExpand + y);
      for (int i = 0; i < n * n; ++i) {
        p[offset[i]] += s[0];
        ++hits[offset[i]];
      }
      for (int k = 1; k < d; ++k) {
        if (pos[k] >= n * n) return false;  // a map of another window size
        p[offset[pos[k]] + k] += s[k];
        ++hits[offset[pos[k]] + k];
      }
    }
  }
  // Overlapping windows have added into the same values. Three windows that sent 1, 2 and 6 left a
  // sum of 9 and 3 hits, which becomes 3. Values without hits are skipped, which also avoids
  // dividing by zero.
  for (int y = nExpand; y < pSensmap->m_nHeight - nExpand; ++y) {
    float* p = pSensmap->GetBuffer(nExpand, y);
    const uint8_t* hits = m_hitmap.GetBuffer(nExpand, y);
    for (int i = 0; i < m_sensmap.m_nWidth + n - 1; ++i) {
      for (int k = 0; k < d; ++k) {
        if (hits[i * d + k] > 0) p[i * d + k] /= float(hits[i * d + k]);
      }
    }
  }
  return true;
}
