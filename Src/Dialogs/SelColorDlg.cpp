#include "SelColorDlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Application.h"
#include "BVDoc.h"
#include "ColorAdjust.h"
#include "ColorHelpers.h"
#include "CPU.h"
#include "ColorSpace.h"
#include "DialogSprite.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"
#include "SCheckBox.h"
#include "RenderWindowHooks.h"
#include "RowBands.h"

namespace {

// Hue needs colour: below this distance from black or white there is too little to tell.
constexpr int kMinChroma = 32;
// Above this lightness the hue weight fades out towards white.
constexpr int kBrightFade = 60000;
constexpr int kCheckerCell = 8, kCheckerOdd = 160, kCheckerEven = 240;

struct HUE_PRESET {
  const wchar_t* key;
  int p0, p1, p2, p3, offset;
};
// Commands 1 to 7; skin also ticks the midtones.
constexpr HUE_PRESET kHuePresets[] = {
    {L"Red", 7712, 15904, 24096, 32288, 20000},     {L"Yellow", 8000, 15904, 24096, 26000, 8912},
    {L"Green", 7712, 15904, 24096, 32288, 63776},   {L"Cyan", 7712, 15904, 24096, 32288, 52768},
    {L"Blue", 7712, 15904, 24096, 32288, 42016},    {L"Magenta", 7712, 15904, 24096, 32288, 31008},
    {L"selSkin", 14563, 16803, 24925, 29966, 18204},
};

// The layer's part of the canvas.
Rect LayerOnCanvas(const CTarnholtImage16& layer, Point offset, uint32_t width, uint32_t height) {
  return Rect(offset.x, offset.y, int(layer.m_nWidth), int(layer.m_nHeight))
      .Intersection(Rect(0, 0, int(width), int(height)));
}

}  // namespace

TONE_THRESHOLDS ToneThresholds() { return {g_sRGB[64], g_sRGB[100], g_sRGB[160], g_sRGB[192]}; }

int GetBrightAlpha(int a, int b, int c, int d, int y) {
  if (y < a) return 0;
  if (y < b) return (y - a) * 255 / (b - a);
  if (y < c) return 255;
  if (y < d) return 255 - (y - c) * 255 / (d - c);
  return 0;
}

int HueValue(const unsigned char* map, CPixel16 pixel) {
  unsigned short lightness = 0;
  const unsigned short hue = GetHue(pixel, lightness);
  const int l = lightness;
  // room is 1 and up. The quotient of two ints in double truncates to the int quotient (it is
  // far from the next integer for the bits a double has), and costs less than an int division.
  const int room = 32769 - std::abs(l - 32768);
  const int spread = std::abs(pixel.r - l) + std::abs(pixel.g - l) + std::abs(pixel.b - l);
  const int ratio = int(double(spread * 256) / double(room));
  const int chroma = room >= kMinChroma ? std::min(256, ratio) : 0;
  const int bright = l < 256 ? l : l > kBrightFade ? (65536 - l) / 22 : 256;
  return map[hue] * chroma * bright / 65536;
}

namespace {

// How many pixels the vector path weighs at a time.
constexpr int kRun = 64;

#if defined(__GNUC__) && defined(__x86_64__)
#define VELMORA_AVX2 __attribute__((target("avx2")))

// The four pixels' components as 32-bit lanes: the component at bit 0, 16 or 32 of each pixel.
VELMORA_AVX2 inline __m128i Component(__m256i pixels, int shift) {
  const __m256i lanes = _mm256_and_si256(_mm256_srlv_epi64(pixels, _mm256_set1_epi64x(shift)), _mm256_set1_epi64x(0xFFFF));
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// For n pixels (a multiple of 4), the hue map's index and the colour weight, chroma times
// brightness, that HueValue multiplies the map's weight by: the same steps four pixels at a
// time, the quotients in double as there.
VELMORA_AVX2 void HueWeights(const CPixel16* src, int n, int32_t* hue, int32_t* weight) {
  const __m128i one = _mm_set1_epi32(1), half = _mm_set1_epi32(32768);
  for (int i = 0; i < n; i += 4) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m128i b = Component(pixels, 0), g = Component(pixels, 16), r = Component(pixels, 32);
    const __m128i mx = _mm_max_epi32(r, _mm_max_epi32(g, b)), mn = _mm_min_epi32(r, _mm_min_epi32(g, b));
    const __m128i l = _mm_srli_epi32(_mm_add_epi32(mx, mn), 1);
    const __m128i red = _mm_cmpeq_epi32(r, mx), green = _mm_andnot_si128(red, _mm_cmpeq_epi32(g, mx));
    const __m128i diff = _mm_blendv_epi8(_mm_blendv_epi8(_mm_sub_epi32(r, g), _mm_sub_epi32(b, r), green),
                                         _mm_sub_epi32(g, b), red);
    const __m128i start = _mm_blendv_epi8(_mm_blendv_epi8(_mm_set1_epi32(43520), _mm_set1_epi32(21760), green),
                                          _mm_setzero_si128(), red);
    const __m256d q = _mm256_add_pd(_mm256_div_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(diff, _mm_set1_epi32(10922))),
                                                  _mm256_cvtepi32_pd(_mm_max_epi32(_mm_sub_epi32(mx, mn), one))),
                                    _mm256_cvtepi32_pd(start));
    const __m128i h = _mm_andnot_si128(_mm_cmpeq_epi32(mx, mn), _mm_and_si128(_mm256_cvttpd_epi32(q), _mm_set1_epi32(0xFFFF)));
    const __m128i room = _mm_sub_epi32(_mm_set1_epi32(32769), _mm_abs_epi32(_mm_sub_epi32(l, half)));
    const __m128i spread = _mm_add_epi32(_mm_add_epi32(_mm_abs_epi32(_mm_sub_epi32(r, l)), _mm_abs_epi32(_mm_sub_epi32(g, l))),
                                         _mm_abs_epi32(_mm_sub_epi32(b, l)));
    const __m128i ratio = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_cvtepi32_pd(_mm_slli_epi32(spread, 8)), _mm256_cvtepi32_pd(room)));
    const __m128i chroma = _mm_and_si128(_mm_cmpgt_epi32(room, _mm_set1_epi32(kMinChroma - 1)),
                                         _mm_min_epi32(ratio, _mm_set1_epi32(256)));
    // (65536 - l) / 22 as a multiply and a shift, exact for every lightness.
    const __m128i fade = _mm_srli_epi32(_mm_mullo_epi32(_mm_sub_epi32(_mm_set1_epi32(65536), l), _mm_set1_epi32(47663)), 20);
    const __m128i bright = _mm_blendv_epi8(
        _mm_blendv_epi8(_mm_set1_epi32(256), fade, _mm_cmpgt_epi32(l, _mm_set1_epi32(kBrightFade))), l,
        _mm_cmplt_epi32(l, _mm_set1_epi32(256)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hue + i), h);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weight + i), _mm_mullo_epi32(chroma, bright));
  }
}
#endif

// One row of the channel from the tone weights of the grey levels and, unless null, the hue
// map. With AVX2 the hue weights of a run of pixels are worked out together first; the
// arguments are copies, which the stores of the bytes cannot alias.
void WeighRow(const CPixel16* src, int width, const int16_t* tone, const unsigned char* map, bool bEdgeOnly,
              uint8_t* dst) {
  static const bool bVector = CCPU().m_bAVX2;
  int32_t hue[kRun], weight[kRun];
  for (int x0 = 0; x0 < width; x0 += kRun) {
    const int n = std::min(kRun, width - x0);
    const int vector = bVector && map ? n / 4 * 4 : 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (vector) HueWeights(src + x0, vector, hue, weight);
#endif
    for (int i = 0; i < n; ++i) {
      const CPixel16 pixel = src[x0 + i];
      // -1 while no criterion has spoken.
      int value = tone[pixel.GetGray2()];
      if (map) {
        const int h = i < vector ? map[hue[i]] * weight[i] / 65536 : HueValue(map, pixel);
        value = value < 0 ? h : value * h / 255;
      }
      if (bEdgeOnly) value = 255;
      dst[x0 + i] = uint8_t(std::max(value, 0));
    }
  }
}

// One row of the edge weighting, from the grey rows above, at and below it; the ends are 0.
#if defined(__GNUC__) && defined(__x86_64__)
// Sixteen bytes from p widened to 16-bit lanes.
VELMORA_AVX2 inline __m256i Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The edge weighting of WeighRowByEdge on columns 1 .. n, n a multiple of 16, sixteen at a time
// in 16-bit lanes: the sums stay within +-765 and the product within 65025, whose quotient by
// 255 a multiply and a shift give exactly.
VELMORA_AVX2 void WeighByEdge(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int n, uint8_t* dst) {
  for (int x = 1; x <= n; x += 16) {
    const __m256i upSum = _mm256_add_epi16(_mm256_add_epi16(Widen(up + x - 1), Widen(up + x)), Widen(up + x + 1));
    const __m256i downSum =
        _mm256_add_epi16(_mm256_add_epi16(Widen(down + x - 1), Widen(down + x)), Widen(down + x + 1));
    const __m256i leftSum =
        _mm256_add_epi16(_mm256_add_epi16(Widen(up + x - 1), Widen(mid + x - 1)), Widen(down + x - 1));
    const __m256i rightSum =
        _mm256_add_epi16(_mm256_add_epi16(Widen(up + x + 1), Widen(mid + x + 1)), Widen(down + x + 1));
    const __m256i edge = _mm256_min_epi16(_mm256_set1_epi16(255),
                                          _mm256_max_epi16(_mm256_abs_epi16(_mm256_sub_epi16(upSum, downSum)),
                                                           _mm256_abs_epi16(_mm256_sub_epi16(leftSum, rightSum))));
    const __m256i product = _mm256_mullo_epi16(Widen(dst + x), edge);
    const __m256i weighed = _mm256_srli_epi16(_mm256_mulhi_epu16(product, _mm256_set1_epi16(short(0x8081))), 7);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(weighed, weighed), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm256_castsi256_si128(bytes));
  }
}
#endif

void WeighRowByEdge(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int width, uint8_t* dst) {
  static const bool bVector = CCPU().m_bAVX2;
  dst[0] = 0;
  dst[width - 1] = 0;
  // Columns 1 .. vector in vectors: the last reads column vector + 1, at most width - 1.
  const int vector = bVector ? (width - 2) / 16 * 16 : 0;
#if defined(__GNUC__) && defined(__x86_64__)
  if (vector) WeighByEdge(up, mid, down, vector, dst);
#endif
  for (int x = vector + 1; x < width - 1; ++x) {
    const int vertical = (up[x - 1] + up[x] + up[x + 1]) - (down[x - 1] + down[x] + down[x + 1]);
    const int horizontal = (up[x - 1] + mid[x - 1] + down[x - 1]) - (up[x + 1] + mid[x + 1] + down[x + 1]);
    const int edge = std::min(255, std::max(std::abs(vertical), std::abs(horizontal)));
    dst[x] = uint8_t(dst[x] * edge / 255);
  }
}

}  // namespace

#undef VELMORA_AVX2

bool BuildChannel(CBVDoc* pDoc, const SEL_COLOR_CRITERIA& criteria, CChannel8* pChannel) {
  if (!pDoc || !pChannel) return false;
  const wxSharedPtr<CBVLayer> layer = pDoc->GetCurLayer();
  const Size canvas = pDoc->m_sizeCavas;
  if (!layer || canvas.width <= 0 || canvas.height <= 0) return false;
  CChannel8 out;
  if (!out.Create(uint32_t(canvas.width), uint32_t(canvas.height))) return false;
  std::vector<unsigned char> map(65536);
  RangeToMap(criteria.nPoints, criteria.nOffset, map.data());
  // The tone criteria's joined weight of each grey level (-1 while none has spoken), looked up
  // per pixel instead of worked out.
  const TONE_THRESHOLDS t = ToneThresholds();
  std::vector<int16_t> tone(65536);
  for (int gray = 0; gray < 65536; ++gray) {
    int value = -1;
    const auto join = [&value](int weight) { value = value < 0 ? weight : AddAlpha(value, weight); };
    if (criteria.bHighlight) join(GetBrightAlpha(t.t160, t.t192, 65536, 65536, gray));
    if (criteria.bMidtone) join(GetBrightAlpha(t.t64, t.t100, t.t160, t.t192, gray));
    if (criteria.bShadow) join(GetBrightAlpha(0, 0, t.t64, t.t100, gray));
    tone[size_t(gray)] = int16_t(value);
  }
  const bool bEdgeOnly = criteria.bEdge && !criteria.bHueRange && !criteria.bHighlight && !criteria.bMidtone &&
                         !criteria.bShadow;

  wxCriticalSectionLocker lock(layer->m_csLayer);
  const CTarnholtImage16& image = layer->m_Bmp;
  if (!image.m_pBuffer) return false;
  const Point offset = layer->m_ptOffset;
  const Rect range = LayerOnCanvas(image, offset, out.m_nWidth, out.m_nHeight);
  // Every canvas pixel on its own, in bands of rows on the helper pool.
  const bool bDone = RunRowBands(out.m_nWidth, out.m_nHeight, [&](int first, int last) {
    std::memset(out.GetBuffer(0, uint32_t(first)), 0, size_t(last - first) * out.m_nWidth);
    for (int y = std::max(first, range.y); y < std::min(last, range.GetBottom()); ++y) {
      WeighRow(image.GetBuffer(uint32_t(range.x - offset.x), uint32_t(y - offset.y)), range.width, tone.data(),
               criteria.bHueRange ? map.data() : nullptr, bEdgeOnly, out.GetBuffer(uint32_t(range.x), uint32_t(y)));
    }
    return true;
  });
  if (!bDone || (criteria.bEdge && !BlendWithEdge(image, offset, &out))) return false;
  pChannel->Swap(out);
  return true;
}

bool BlendWithEdge(const CTarnholtImage16& layer, Point offset, CChannel8* pChannel) {
  if (!pChannel || !pChannel->m_pBuffer || !layer.m_pBuffer) return false;
  const Rect range = LayerOnCanvas(layer, offset, pChannel->m_nWidth, pChannel->m_nHeight);
  if (range.width < 3 || range.height < 3) return true;
  const int w = range.width, h = range.height;
  // In bands of rows on the helper pool. An edge row reads the grey of the rows around it: each
  // band makes the grey of its rows and of the one on either side itself, and writes its own
  // rows only.
  return RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    const int top = std::max(first - 1, 0), bottom = std::min(last + 1, h);
    CChannel8 gray;
    if (!gray.Create(uint32_t(w), uint32_t(bottom - top))) return false;
    for (int y = top; y < bottom; ++y) {
      const CPixel16* src = layer.GetBuffer(uint32_t(range.x - offset.x), uint32_t(range.y + y - offset.y));
      uint8_t* row = gray.GetBuffer(0, uint32_t(y - top));
      for (int x = 0; x < w; ++x) row[x] = g_sRGBTab[src[x].GetGray2()];
    }
    for (int y = first; y < last; ++y) {
      uint8_t* dst = pChannel->GetBuffer(uint32_t(range.x), uint32_t(range.y + y));
      if (y == 0 || y == h - 1) {
        std::memset(dst, 0, size_t(w));
        continue;
      }
      const uint8_t* up = gray.GetBuffer(0, uint32_t(y - 1 - top));
      WeighRowByEdge(up, up + w, up + 2 * w, w, dst);
    }
    return true;
  });
}

void BlendingWithCurMask(CChannel8* pResult, const CChannel8* pSelection) {
  if (!pResult || !pSelection || !pSelection->m_pBuffer || pResult->m_nWidth != pSelection->m_nWidth ||
      pResult->m_nHeight != pSelection->m_nHeight)
    return;
  for (uint32_t i = 0; i < pResult->m_nTotalPixel; ++i)
    pResult->m_pBuffer[i] = uint8_t(pResult->m_pBuffer[i] * pSelection->m_pBuffer[i] / 255);
}

// ---- The dialog

CSelColorDlg::CSelColorDlg() = default;

CSelColorDlg::~CSelColorDlg() = default;

bool CSelColorDlg::OnInitDialog() {
  IMainWindowServices* services = MainWindowServices();
  // There is nothing to select from without an edit document.
  m_pDoc = services ? services->GetCurEditingDoc() : nullptr;
  if (!m_pDoc || !CDialogSprite::OnInitDialog()) return false;
  m_nTickPeriod = kTickPeriod;
  m_bAll = true;
  m_nMode = MODE_REPLACE;
  m_nPreviewMode = PREVIEW_TRANSPARENT;
  m_bHueRange = 0;
  const _CTRL_INFO_* hue = GetCtrlInfo(kHueID);
  const _CTRL_INFO_* preview = GetCtrlInfo(kPreviewID);
  if (!hue || !preview || !preview->pSprite) return false;
  const Rect range(hue->rect.x + 10, hue->rect.y + hue->rect.height + 10, hue->rect.width - 20, 32);
  if (!m_HueRange.Create(this, nullptr, kRangeID, range, 2)) return false;
  m_rgpChild.push_back(&m_HueRange);
  const Rect button = preview->rect;
  const Rect view(button.x, 40, m_rectInParent.width - 15 - button.x, button.y - 80);
  if (!m_Preview.Create(this, nullptr, kViewID, view, 2)) return false;
  m_rgpChild.push_back(&m_Preview);
  if (!m_PresetMenu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  preview->pSprite->ShowSprite(false);
  AddUpdateDataPair(kHueID, &m_bHueRange, DATA_INT, 0, 0);
  AddUpdateDataPair(kHighlightID, &m_bHighlight, DATA_INT, 0, 0);
  AddUpdateDataPair(kMidtoneID, &m_bMidtone, DATA_INT, 0, 0);
  AddUpdateDataPair(kShadowID, &m_bShadow, DATA_INT, 0, 0);
  AddUpdateDataPair(kEdgeID, &m_bEdge, DATA_INT, 0, 0);
  UpdateData(false);
  UpdateInterface();
  return true;
}

bool CSelColorDlg::IsChecked(unsigned int id) const {
  const auto* box = dynamic_cast<const CSCheckBox*>(GetDlgItem(id));
  return box && box->IsCheck();
}

void CSelColorDlg::SetChecked(unsigned int id, bool bCheck) {
  if (auto* box = dynamic_cast<CSCheckBox*>(GetDlgItem(id))) box->SetCheck(bCheck);
}

void CSelColorDlg::UpdateInterface() {
  SetChecked(kAllID, m_bAll);
  SetChecked(kInsideID, !m_bAll);
  SetChecked(kReplaceID, m_nMode == MODE_REPLACE);
  SetChecked(kAddID, m_nMode == MODE_ADD);
  SetChecked(kSubtractID, m_nMode == MODE_SUBTRACT);
  SetChecked(kMaskViewID, m_nPreviewMode == PREVIEW_MASK);
  SetChecked(kTransparentViewID, m_nPreviewMode == PREVIEW_TRANSPARENT);
  const bool bHue = IsChecked(kHueID);
  if (m_HueRange.IsEnable() != bHue) m_HueRange.Enable(bHue);
}

SEL_COLOR_CRITERIA CSelColorDlg::Criteria() const {
  SEL_COLOR_CRITERIA criteria;
  criteria.bHueRange = m_bHueRange != 0;
  criteria.bHighlight = m_bHighlight != 0;
  criteria.bMidtone = m_bMidtone != 0;
  criteria.bShadow = m_bShadow != 0;
  criteria.bEdge = m_bEdge != 0;
  std::copy_n(m_HueRange.GetLocate(), 4, criteria.nPoints);
  criteria.nOffset = m_HueRange.GetOffset();
  return criteria;
}

bool CSelColorDlg::BuildResult(CChannel8* pResult) {
  if (!BuildChannel(m_pDoc, Criteria(), pResult)) return false;
  // Without a selection "the current selected area" is the whole layer.
  if (!m_bAll) BlendingWithCurMask(pResult, m_pDoc->GetCurSelection());
  return true;
}

void CSelColorDlg::OnPreview() {
  m_bDirty = false;
  if (!UpdateData(true) || !Criteria().Any()) return;
  CWaitCursor busy(m_pTopWnd);
  CChannel8 result;
  // A preview that cannot be made leaves the last one shown.
  if (BuildResult(&result)) PreaprePreviewBitmap(result);
}

bool CSelColorDlg::PreaprePreviewBitmap(const CChannel8& result) {
  const wxSharedPtr<CBVLayer> layer = m_pDoc ? m_pDoc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  const Size canvas = m_pDoc ? m_pDoc->m_sizeCavas : Size();
  if (!layer || int64_t(result.m_nWidth) != canvas.width || int64_t(result.m_nHeight) != canvas.height) return false;
  CTarnholtImage8 image;
  if (!image.Create(result.m_nWidth, result.m_nHeight)) return false;
  std::memset(static_cast<void*>(image.m_pBuffer), 0, size_t(image.m_nTotalPixel) * sizeof(CPixel8));
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    const CTarnholtImage16& bmp = layer->m_Bmp;
    if (!bmp.m_pBuffer) return false;
    const Point offset = layer->m_ptOffset;
    const Rect range = LayerOnCanvas(bmp, offset, image.m_nWidth, image.m_nHeight);
    for (int y = range.y; y < range.GetBottom(); ++y) {
      CColorSpace::PixelToSRGB8(bmp.GetBuffer(uint32_t(range.x - offset.x), uint32_t(y - offset.y)),
                                image.GetBuffer(uint32_t(range.x), uint32_t(y)), uint32_t(range.width));
    }
  }
  for (uint32_t y = 0; y < image.m_nHeight; ++y) {
    CPixel8* p = image.GetBuffer(0, y);
    const uint8_t* m = result.GetBuffer(0, y);
    for (uint32_t x = 0; x < image.m_nWidth; ++x, ++p, ++m) {
      if (m_nPreviewMode == PREVIEW_TRANSPARENT) {
        p->a = uint8_t(p->a * *m / 255);
      } else {
        p->b = p->g = p->r = *m;
      }
      if (p->a == 255) continue;
      const int checker = (x / kCheckerCell + y / kCheckerCell) % 2 ? kCheckerOdd : kCheckerEven;
      const int cover = 255 - p->a;
      p->b = uint8_t(p->b + (checker - p->b) * cover / 255);
      p->g = uint8_t(p->g + (checker - p->g) * cover / 255);
      p->r = uint8_t(p->r + (checker - p->r) * cover / 255);
      p->a = 255;
    }
  }
  {
    CSpriteLock lock(&m_Preview);
    m_PreviewImage.Swap(image);
  }
  if (!m_bPreviewShown) {
    m_Preview.SetBitmap(&m_PreviewImage, Str(L"dlgCRPreview"), true);
    m_bPreviewShown = true;
  } else {
    m_Preview.SetRedrawFlag();
  }
  return true;
}

void CSelColorDlg::PopupPresetMenu() {
  CDialogControl* button = GetDlgItem(kPresetID);
  if (!button || !m_pTopWnd) return;
  m_PresetMenu.Free(false);
  for (unsigned int id = 1; id <= std::size(kHuePresets); ++id) {
    if (id == kSkinPreset) m_PresetMenu.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
    m_PresetMenu.AddMenuItem(nullptr, id, Str(kHuePresets[id - 1].key), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  const Rect frame = button->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_PresetMenu, button->ClientToTop(Point(frame.width, frame.height - 20)), true, true, this);
}

void CSelColorDlg::OnMenuPreset(unsigned int id) {
  if (id < 1 || id > std::size(kHuePresets)) return;
  const HUE_PRESET& preset = kHuePresets[id - 1];
  {
    CSpriteLock lock(&m_HueRange);
    m_HueRange.SetLocate(preset.p0, preset.p1, preset.p2, preset.p3, preset.offset);
  }
  m_HueRange.SetRedrawFlag();
  m_bHueRange = 1;
  m_bHighlight = m_bShadow = m_bEdge = 0;
  m_bMidtone = id == kSkinPreset;
  UpdateData(false);
  m_bDirty = true;
}

void CSelColorDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (!Criteria().Any()) {
    ShowOkBox(Str(L"atleastonesel"), MessageIcon::Notice);
    return;
  }
  CChannel8 result;
  {
    CWaitCursor busy(m_pTopWnd);
    if (!BuildChannel(m_pDoc, Criteria(), &result)) {
      ShowOkBox(Str(L"errselcolor"), MessageIcon::Notice);
      return;
    }
  }
  CChannel8* selection = m_pDoc->GetCurSelection();
  if (selection) {
    if (!m_bAll) BlendingWithCurMask(&result, selection);
    // The selection being replaced or changed stays at hand under a name of its own.
    if (IMainWindowServices* services = MainWindowServices())
      services->AddMaskWithName(Str(L"Lastarea"));
  }
  {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    switch (m_nMode) {
      case MODE_ADD:
        // Onto no selection the result becomes the selection.
        m_pDoc->m_Selection += &result;
        break;
      case MODE_SUBTRACT:
        // Taking something from no selection leaves none: the operator would make the result
        // the selection.
        if (selection) m_pDoc->m_Selection -= &result;
        break;
      default:
        m_pDoc->m_Selection.Swap(result);
        break;
    }
  }
  m_pDoc->SetContentChangedFlag();
  m_nResult = kIdOK;
}

bool CSelColorDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CHECK_TOGGLED:
        switch (pMes->wParam) {
          case kAllID: m_bAll = true; m_bDirty = true; break;
          case kInsideID: m_bAll = false; m_bDirty = true; break;
          case kReplaceID: m_nMode = MODE_REPLACE; break;
          case kAddID: m_nMode = MODE_ADD; break;
          case kSubtractID: m_nMode = MODE_SUBTRACT; break;
          case kEdgeID:
            for (unsigned int id : {kHueID, kHighlightID, kMidtoneID, kShadowID}) SetChecked(id, false);
            m_bDirty = true;
            break;
          case kMaskViewID: m_nPreviewMode = PREVIEW_MASK; OnPreview(); break;
          case kTransparentViewID: m_nPreviewMode = PREVIEW_TRANSPARENT; OnPreview(); break;
          default: m_bDirty = true; break;
        }
        UpdateInterface();
        break;
      case SPM_RANGE_CHANGED: m_bDirty = true; break;
      case SPM_DIALOG_TICK:
        if (m_bDirty) OnPreview();
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kPreviewID) {
          if (UpdateData(true) && Criteria().Any()) {
            OnPreview();
          } else {
            ShowOkBox(Str(L"atleastonesel"), MessageIcon::Notice);
          }
        } else if (pMes->wParam == kPresetID) {
          PopupPresetMenu();
        }
        break;
      case SPM_MENU_COMMAND:
        if (pMes->pSender == &m_PresetMenu) OnMenuPreset(unsigned(pMes->wParam));
        UpdateInterface();
        break;
      default: break;
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}
