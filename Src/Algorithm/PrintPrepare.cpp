/*
 * Works through the tasks one by one: load the photo, fit it to the print's ratio, resize it, save
 * it. DoAlgorithm gives each task an equal share of the progress and stops at the first failure or
 * abort. The decoded photo, its edge profiles and its seam analysis are kept until the source ID
 * changes, so tasks of one photo belong next to each other in the list. The smart crop needs
 * PrepareEdge and the content-aware mode needs the analysis run on the same photo first;
 * PreparePhoto does either when a task calls for it.
 */
#include "PrintPrepare.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "Channel.h"
#include "ImageSize.h"

namespace {
constexpr int kSRGB = 1;
constexpr size_t PROFILE_SIZE = 65536;

// The profile's first and last entries lie on the edge plane's empty border: they take their
// neighbours' values, so that detail reaching the photo's edge pulls the crop flush to it.
void FillBorderEntries(std::vector<uint8_t>& profile, uint32_t n) {
  if (n < 3) return;
  profile[0] = profile[1];
  profile[n - 1] = profile[n - 2];
}

// The start of the n-long window over profile[0..total) with the strictly largest sum, the
// first on ties; 0 when no window has any detail.
int BestWindow(const std::vector<uint8_t>& profile, int total, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += profile[size_t(i)];
  int64_t best = sum;
  int bestStart = 0;
  // Each step adds the entry that comes in and subtracts the one that drops out. For 1, 5, 5, 1
  // and n = 2 the sums are 6, 10 and 6, so the start is 1. n must not exceed total.
  for (int start = 1; start <= total - n; ++start) {
    sum += int64_t(profile[size_t(start + n - 1)]) - profile[size_t(start - 1)];
    if (sum > best) {
      best = sum;
      bestStart = start;
    }
  }
  return bestStart;
}
}  // namespace

CPrintPrepare::CPrintPrepare() : m_byRowEdge(PROFILE_SIZE), m_byColEdge(PROFILE_SIZE) {}

bool CPrintPrepare::DoAlgorithm() {
  m_nErrorID = -1;
  m_nCachedSource = -1;
  m_nSourcesLoaded = 0;
  const unsigned n = unsigned(m_rgPrintTasks.size());
  bool ok = true;
  for (unsigned i = 0; i < n && ok; ++i) {
    // Three tasks get 0 to 33, 33 to 66 and 66 to 100. An empty list skips the loop, so nothing is
    // divided by 0 and the job succeeds.
    m_nTaskProgStart = int(i * 100 / n);
    m_nTaskProgEnd = int((i + 1) * 100 / n);
    if (!PreparePhoto(int(i))) {
      // A resize stopped by the user is no fault of the photo.
      if (!AssertAbort()) m_nErrorID = int(i);
      ok = false;
    } else {
      SetProgress(m_nTaskProgEnd);
      ok = !AssertAbort();
    }
  }
  // The decoded photo is the job's largest block; the dialog keeps this object until it closes.
  m_Source.Free();
  // The ID and the ready flags are reset together with the data they describe; a flag left true
  // would vouch for freed buffers.
  m_nCachedSource = -1;
  m_bEdgeReady = false;
  m_ContentAware.Free();
  m_bSeamsReady = false;
  return ok;
}

// The result points into m_rgPrintTasks and holds until that list changes. The fit mode plays no
// part in the match, so the first task with this photo and size wins.
const wchar_t* CPrintPrepare::FindFileInCache(const wchar_t* pszSource, int nWidth, int nHeight) const {
  if (!pszSource) return nullptr;
  for (const PRINT_TASK& task : m_rgPrintTasks) {
    const bool samePhoto =
        task.m_pszSource == pszSource || (task.m_pszSource && std::wcscmp(task.m_pszSource, pszSource) == 0);
    const bool sameSize = (task.m_nWidth == nWidth && task.m_nHeight == nHeight) ||
                          (task.m_nWidth == nHeight && task.m_nHeight == nWidth);
    if (samePhoto && sameSize) return task.m_szCacheFile;
  }
  return nullptr;
}

bool CPrintPrepare::PreparePhoto(int i) {
  const PRINT_TASK task = m_rgPrintTasks[size_t(i)];
  if (task.m_nSourceID != m_nCachedSource) {
    // The ID is noted before loading, so a photo that failed is not decoded again by a later call
    // with the same ID; the buffer check below rejects it. A task's ID must not be -1, which
    // stands for nothing cached.
    m_nCachedSource = task.m_nSourceID;
    m_Source.Free();
    m_bEdgeReady = false;
    m_ContentAware.Free();
    m_bSeamsReady = false;
    CTarnholtImage8 file;
    if (!task.m_pszSource || !file.LoadFile(task.m_pszSource) || !m_Source.From8Bit(&file, kSRGB)) return false;
    ++m_nSourcesLoaded;
  }
  if (!m_Source.m_pBuffer) return false;  // an earlier task of this photo could not load it
  if (task.m_nFitMode == 2 && !m_bEdgeReady && !PrepareEdge(&m_Source)) return false;
  const int middle = (m_nTaskProgStart + m_nTaskProgEnd) / 2;
  if (task.m_nFitMode == 3 && !m_bSeamsReady) {
    // One analysis orders the seams for every print size of this photo.
    CContentAwareScale::_PARAM_ analyse;
    analyse.bAnalyse = 1;
    m_ContentAware.SetProgressInfo(this, m_nTaskProgStart, middle);
    if (!m_ContentAware.RunSynchronously(&m_Source, nullptr, &analyse)) return false;
    m_bSeamsReady = true;
  }
  SetProgress(middle);
  int W = task.m_nWidth, H = task.m_nHeight;
  const int w = int(m_Source.m_nWidth), h = int(m_Source.m_nHeight);
  // A 3000 x 2000 photo ordered at 1200 x 1800 is prepared at 1800 x 1200. With a square photo or
  // a square print nothing is swapped.
  if ((W > H && w < h) || (W < H && w > h)) std::swap(W, H);
  CTarnholtImage16 fit;
  if (W < 1 || H < 1 || !FitPhoto(&m_Source, W, H, task.m_nFitMode, &fit)) return false;

  CImageSize resizer;
  resizer.SetProgressInfo(this, (m_nTaskProgStart + m_nTaskProgEnd) / 2, m_nTaskProgEnd);
  resizer.m_nPartStart = 0;
  resizer.m_nPartEnd = 100;
  resizer.m_param.bClearEdge = 1;
  resizer.m_param.nDetail = 90;
  resizer.m_param.nSharpen = 100;
  CTarnholtImage16 sized;
  CTarnholtImage8 out;
  // The chain ends at the first step that fails, so a failed or aborted resize writes no cache
  // file.
  return resizer.AdvancedResize(&fit, &sized, W, H) && sized.To8Bit(&out, kSRGB) &&
         out.SaveAsData(task.m_szCacheFile);
}

bool CPrintPrepare::FitPhoto(const CTarnholtImage16* src, int W, int H, int nMode, CTarnholtImage16* pFit) {
  const int64_t w = src->m_nWidth, h = src->m_nHeight;
  // Cross-multiplying compares the ratios without rounding, and 64 bits keep the products from
  // overflowing. Equal ratios count as not wider and give a margin of 0 in modes 0 and 1.
  const bool wider = w * H > h * W;  // the photo is wider than the print
  switch (nMode) {
    case 0: {
      Rect rc(0, 0, int(w), int(h));
      if (wider) {
        // A 3000 x 2000 photo on a square print gives d = 1000, so 500 columns go from either
        // side.
        const int d = int(w - h * W / H);
        rc.Deflate(d / 2, 0);
      } else {
        const int d = int(h - w * H / W);
        rc.Deflate(0, d / 2);
      }
      return Crop(src, pFit, rc);
    }
    case 1: {
      Rect rc(0, 0, int(w), int(h));
      if (wider) {
        // The same photo on the same print needs a frame 3000 high, so rc grows by 500 rows above
        // and below and starts at y = -500.
        const int d = int(w * H / W - h);
        rc.Inflate(0, d / 2);
      } else {
        const int d = int(h * W / H - w);
        rc.Inflate(d / 2, 0);
      }
      return ExpandImage(src, pFit, rc);
    }
    case 2:
      // For an extreme ratio the division can reach 0; SmartCropRect then returns an empty
      // rectangle and Crop fails.
      return wider ? SmartCrop(src, pFit, int(h * W / H), int(h)) : SmartCrop(src, pFit, int(w), int(w * H / W));
    case 3: {
      // The seams go where mode 2 would cut: the photo narrowed or lowered to the print's ratio.
      CContentAwareScale::_PARAM_ scale;
      scale.nx = wider ? int(h * W / H) : int(w);
      scale.ny = wider ? int(h) : int(w * H / W);
      // Its progress would restart the task's share; the resize reports the rest.
      m_ContentAware.SetProgressInfo(this, 0, 0);
      return m_ContentAware.RunSynchronously(const_cast<CTarnholtImage16*>(src), pFit, &scale);
    }
    default:
      return false;
  }
}

bool CPrintPrepare::Crop(const CTarnholtImage16* src, CTarnholtImage16* dst, const Rect& rc) {
  // The rectangle is checked before Create, so a bad one leaves dst unchanged; the unchecked row
  // copies depend on this test.
  if (!src->m_pBuffer || rc.IsEmpty() || rc.x < 0 || rc.y < 0 || rc.GetRight() > int(src->m_nWidth) ||
      rc.GetBottom() > int(src->m_nHeight) || !dst->Create(uint32_t(rc.width), uint32_t(rc.height)))
    return false;
  for (int y = 0; y < rc.height; ++y)
    std::copy_n(src->GetBuffer(uint32_t(rc.x), uint32_t(rc.y + y)), rc.width, dst->GetBuffer(0, uint32_t(y)));
  return true;
}

bool CPrintPrepare::ExpandImage(const CTarnholtImage16* src, CTarnholtImage16* dst, const Rect& rc) {
  if (!src->m_pBuffer || rc.IsEmpty() || !dst->Create(uint32_t(rc.width), uint32_t(rc.height))) return false;
  // White goes down first and the overlap is copied over it, shifted by rc's origin: with rc.y =
  // -500, source row 0 lands in row 500.
  std::fill_n(dst->m_pBuffer, dst->m_nTotalPixel, CPixel16(65535, 65535, 65535, 65535));
  Rect inside = rc;
  inside.Intersect(Rect(0, 0, int(src->m_nWidth), int(src->m_nHeight)));
  for (int y = inside.y; y < inside.GetBottom(); ++y)
    std::copy_n(src->GetBuffer(uint32_t(inside.x), uint32_t(y)), inside.width,
                dst->GetBuffer(uint32_t(inside.x - rc.x), uint32_t(y - rc.y)));
  return true;
}

bool CPrintPrepare::PrepareEdge(const CTarnholtImage16* src) {
  std::fill(m_byRowEdge.begin(), m_byRowEdge.end(), 0);
  std::fill(m_byColEdge.begin(), m_byColEdge.end(), 0);
  CChannel8 gray;
  if (!src->BuildGrayChannel(&gray)) return false;
  const uint32_t w = gray.m_nWidth, h = gray.m_nHeight;
  // The profiles have a fixed length, and a longer side would be written past their end.
  if (w > PROFILE_SIZE || h > PROFILE_SIZE) return false;
  std::vector<uint64_t> rows(h, 0), cols(w, 0);
  // The edge plane is summed as it is made: its one-pixel border is zero.
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* above = gray.GetBuffer(0, y - 1);
    const uint8_t* here = gray.GetBuffer(0, y);
    const uint8_t* below = gray.GetBuffer(0, y + 1);
    // Testing x + 1 < w rather than x < w - 1 keeps an unsigned width of 0 from wrapping round.
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int gy = std::abs(above[x - 1] + above[x] + above[x + 1] - below[x - 1] - below[x] - below[x + 1]);
      const int gx = std::abs(above[x - 1] + here[x - 1] + below[x - 1] - above[x + 1] - here[x + 1] - below[x + 1]);
      // The differences reach 765, so the stronger direction is capped at 255, which also keeps
      // the row and column means within uint8_t.
      const int e = std::min(255, std::max(gx, gy));
      rows[y] += uint64_t(e);
      cols[x] += uint64_t(e);
    }
  }
  for (uint32_t y = 0; y < h; ++y) m_byRowEdge[y] = uint8_t(rows[y] / w);
  for (uint32_t x = 0; x < w; ++x) m_byColEdge[x] = uint8_t(cols[x] / h);
  FillBorderEntries(m_byRowEdge, h);
  FillBorderEntries(m_byColEdge, w);
  m_bEdgeReady = true;
  return true;
}

bool CPrintPrepare::SmartCrop(const CTarnholtImage16* src, CTarnholtImage16* dst, int cw, int ch) const {
  const int w = int(src->m_nWidth), h = int(src->m_nHeight);
  // SmartCropRect answers a full-size window with an empty rectangle, so this case has to be
  // handled first.
  if (cw == w && ch == h) return dst->DuplicateFrom(src);
  return Crop(src, dst, SmartCropRect(w, h, cw, ch));
}

Rect CPrintPrepare::SmartCropRect(int w, int h, int cw, int ch) const {
  if (cw < 1 || ch < 1 || w > int(PROFILE_SIZE) || h > int(PROFILE_SIZE)) return Rect();
  // Cutting columns is judged by the column profile and cutting rows by the row profile. Both must
  // come from the picture whose size is passed in.
  if (cw < w && ch == h) return Rect(BestWindow(m_byColEdge, w, cw), 0, cw, h);
  if (cw == w && ch < h) return Rect(0, BestWindow(m_byRowEdge, h, ch), w, ch);
  return Rect();
}
