/*
 * Rotates images, converts them in place between RGB and YUV, writes and reads a raw pixel file,
 * and copies or releases large pixel blocks in parallel bands. The colour methods are thin calls
 * to two templates that overwrite the red, green and blue slots; nothing in the image records
 * which form it holds, so the caller must pair ToYUV with ToRGB. The rotations size the target
 * through Create, then pull each pixel from the source. SaveAsData and LoadFromData share one byte
 * layout and must change together.
 */
#include "TarnholtImage.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "CPU.h"
#include "Folders.h"
#include "ParallelFor.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {
// Bytes a band of a block copy: a block of fewer than two is copied on the calling thread, in
// about a millisecond.
constexpr uint64_t kCopyBandBytes = 4 << 20;

template <class PIXEL, int MID, int MAX>
void PixelsToYUV(PIXEL* p, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, ++p) {
    const int r = p->r, g = p->g, b = p->b;
    // The weights add up to 1024, so white stays at exactly MAX and y needs no clamp. A gray pixel
    // gives u = v = MID.
    const int y = (306 * r + 601 * g + 117 * b) >> 10;
    const int u = std::clamp(((b - y) * 579 >> 10) + MID, 0, MAX);
    const int v = std::clamp(((r - y) * 730 >> 10) + MID, 0, MAX);
    p->r = decltype(p->r)(y);
    p->g = decltype(p->g)(u);
    p->b = decltype(p->b)(v);
  }
}

// Undoes PixelsToYUV to within rounding, as the shifts round down. 8-bit red (255, 0, 0) becomes
// (76, 85, 255) and returns as (254, 1, 0).
template <class PIXEL, int MID, int MAX>
void PixelsToRGB(PIXEL* p, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, ++p) {
    const int y = p->r, u = p->g - MID, v = p->b - MID;
    const int r = y + (1437 * v >> 10);
    const int g = y - ((352 * u + 731 * v) >> 10);
    const int b = y + (1812 * u >> 10);
    // In that example blue comes out as -1; without the clamp the cast would wrap it to 255.
    p->r = decltype(p->r)(std::clamp(r, 0, MAX));
    p->g = decltype(p->g)(std::clamp(g, 0, MAX));
    p->b = decltype(p->b)(std::clamp(b, 0, MAX));
  }
}

void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
uint32_t GetLE32(const unsigned char* p) {
  // Widened before the shift: a top byte of 128 or more shifted by 24 would not fit an int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

bool CTarnholtImage8::RotateCW90From(const CTarnholtImage8* source) {
  if (!source || !source->m_pBuffer || source == this) return false;
  if (!Create(source->m_nHeight, source->m_nWidth)) return false;
  const uint32_t sh = source->m_nHeight;
  for (uint32_t y = 0; y < m_nHeight; ++y) {
    CPixel8* dst = GetBuffer(0, y);
    // For a source 3 wide and 2 high, the target's (0, 0) takes the source's bottom-left pixel (0,
    // 1).
    for (uint32_t x = 0; x < m_nWidth; ++x) dst[x] = source->GetPixel(y, sh - 1 - x);
  }
  return true;
}

bool CTarnholtImage8::RotateCCW90From(const CTarnholtImage8* source) {
  if (!source || !source->m_pBuffer || source == this) return false;
  if (!Create(source->m_nHeight, source->m_nWidth)) return false;
  const uint32_t sw = source->m_nWidth;
  for (uint32_t y = 0; y < m_nHeight; ++y) {
    CPixel8* dst = GetBuffer(0, y);
    // For a source 3 wide, the target's (0, 0) takes the top-right pixel (2, 0).
    for (uint32_t x = 0; x < m_nWidth; ++x) dst[x] = source->GetPixel(sw - 1 - y, x);
  }
  return true;
}

void CopyPixelBlock(void* to, const void* from, uint64_t bytes) {
  const uint64_t bands = bytes / kCopyBandBytes;
  if (bands < 2) {
    std::memcpy(to, from, bytes);
    return;
  }
  ParallelFor(0, int(bands), ProcessorCount(), 1, [&](int first, int last) {
    // Multiplying before dividing makes neighbouring bands meet and the last end at bytes: 10 MB
    // gives two bands of 5 MB.
    const uint64_t begin = bytes * uint64_t(first) / bands, end = bytes * uint64_t(last) / bands;
    std::memcpy(static_cast<unsigned char*>(to) + begin, static_cast<const unsigned char*>(from) + begin, end - begin);
  });
}

// Hands the pages back to the kernel in bands before delete[]; afterwards the range may belong to
// another owner. mem must come from new[].
void FreePixelBlock(unsigned char* mem, uint64_t bytes) {
  const uint64_t bands = bytes / kCopyBandBytes;
  if (bands >= 2) {
    // Whole pages inside the block only: the allocator's own words around it stay as they are.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(mem) + page - 1) & ~(page - 1), last = (uintptr_t(mem) + bytes) & ~(page - 1);
    ParallelFor(0, int(bands), ProcessorCount(), 1, [&](int from, int to) {
      // Both ends round down to a page by the same formula, so one band's end is the next one's
      // begin and no page is split.
      const uintptr_t begin = (first + (last - first) * uint64_t(from) / bands) & ~(page - 1);
      const uintptr_t end = to == int(bands) ? last : (first + (last - first) * uint64_t(to) / bands) & ~(page - 1);
      if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    });
  }
  delete[] mem;
}

void CTarnholtImage8::ToYUV() { PixelsToYUV<CPixel8, 128, 255>(m_pBuffer, m_nTotalPixel); }
void CTarnholtImage8::ToRGB() { PixelsToRGB<CPixel8, 128, 255>(m_pBuffer, m_nTotalPixel); }
// Rows have no padding, so the band is one run of pixels. The range is not checked.
void CTarnholtImage8::ToYUV(uint32_t top, uint32_t rows) { PixelsToYUV<CPixel8, 128, 255>(GetBuffer(0, top), rows * m_nWidth); }
void CTarnholtImage8::ToRGB(uint32_t top, uint32_t rows) { PixelsToRGB<CPixel8, 128, 255>(GetBuffer(0, top), rows * m_nWidth); }

bool CTarnholtImage16::IsOpaque() const {
  return !m_pBuffer ||
         std::all_of(m_pBuffer, m_pBuffer + m_nTotalPixel, [](const CPixel16& p) { return p.a == 65535; });
}

void CTarnholtImage16::ToYUV() { PixelsToYUV<CPixel16, 32768, 65535>(m_pBuffer, m_nTotalPixel); }
void CTarnholtImage16::ToRGB() { PixelsToRGB<CPixel16, 32768, 65535>(m_pBuffer, m_nTotalPixel); }

void CTarnholtImage8::BuildGrayChannel() {
  if (!m_pBuffer) return;
  for (uint32_t i = 0; i < m_nTotalPixel; ++i) m_pBuffer[i].a = uint8_t(m_pBuffer[i].GetGray2());
}

bool CTarnholtImage8::SaveAsData(const wchar_t* path) const {
  CSafeFileWriter out;
  if (!m_pBuffer || !path || !out.Open(WideToUtf8(path))) return false;
  unsigned char head[8];
  PutLE32(head, m_nWidth);
  PutLE32(head + 4, m_nHeight);
  out.Write(head, 8);
  std::vector<unsigned char> row(size_t(m_nWidth) * 3);
  // A failed write only ends the loop; Commit's result is what the caller gets.
  for (uint32_t y = 0; y < m_nHeight && !out.Failed(); ++y) {
    const CPixel8* p = GetBuffer(0, y);
    for (uint32_t x = 0; x < m_nWidth; ++x) {
      row[x * 3] = p[x].b;
      row[x * 3 + 1] = p[x].g;
      row[x * 3 + 2] = p[x].r;
    }
    out.Write(row.data(), row.size());
  }
  return out.Commit();
}

bool CTarnholtImage8::LoadFromData(const wchar_t* path) {
  if (!path) return false;
  const FilePtr file = OpenRegularFile(WideToUtf8(path));
  FILE* const f = file.get();
  if (!f) return false;
  unsigned char head[8];
  bool ok = std::fread(head, 1, 8, f) == 8;
  const uint32_t w = ok ? GetLE32(head) : 0, h = ok ? GetLE32(head + 4) : 0;
  // The file must hold every row before the picture is made: a damaged header may not cost
  // the memory of a picture that is not there.
  struct stat st;
  // The side limits come before the size product, which needs 64 bits, and Create comes last, so a
  // rejected header leaves the present picture alone. A 2 by 1 picture needs 14 bytes; extra bytes
  // are accepted.
  ok = ok && w > 0 && h > 0 && w <= 65535 && h <= 65535 && fstat(fileno(f), &st) == 0 &&
       uint64_t(st.st_size) >= 8 + uint64_t(w) * h * 3 && Create(w, h);
  std::vector<unsigned char> row(ok ? size_t(w) * 3 : 0);
  for (uint32_t y = 0; ok && y < h; ++y) {
    // A read that fails here returns false with the image already resized and only partly filled.
    ok = std::fread(row.data(), 1, row.size(), f) == row.size();
    if (!ok) break;
    CPixel8* p = GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) p[x] = CPixel8(row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255);
  }
  return ok;
}
