/*
 * Runs a list of stored edits in order, on one image or on a whole document. A table gives a step
 * kind its weight, its way of running, its factory and its decoder, and RunStep picks the path
 * from that row. On an image, DoAlgorithm keeps the running picture in the destination: a step
 * reads it there and writes m_work, then the two are swapped, while turns and mirrors work in
 * place and leave m_work empty. RunOnDocument gives turns, mirrors and resizes to the document's
 * operations and wraps any other step in a scheme of one.
 */
#include "AutomationScheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "AddSomething.h"
#include "AutoLevel.h"
#include "BVDoc.h"
#include "BarrelDistort.h"
#include "Chromakey.h"
#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "Curve.h"
#include "Defog.h"
#include "Descreen.h"
#include "DiffuseFilter.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GaussBlur.h"
#include "GradientFilter.h"
#include "ImageSize.h"
#include "NoiseReductionNLM.h"
#include "PurpleFringe.h"
#include "ResEnhance.h"
#include "Rotate.h"
#include "Sharpen.h"
#include "SimpleTransform.h"
#include "SketchSim.h"
#include "SkinClean.h"
#include "TarnholtNew.h"
#include "Threshold.h"
#include "ToneMaker.h"
#include "WhiteBalance.h"

namespace {
using STEP_RUN = CAutomationScheme::STEP_RUN;
using STEP_KIND = CAutomationScheme::STEP_KIND;

// Gives each algorithm class the same plain function signature, so a table row can hold it as a
// STEP_FACTORY.
template <class ALGORITHM>
std::unique_ptr<CAlgorithm> Make() {
  return std::make_unique<ALGORITHM>();
}

// A record read back, and held to its dialog's ranges, by its algorithm.
template <class ALGORITHM>
std::shared_ptr<void> StoredRecord(const uint8_t* pData, uint32_t nLength) {
  // Never null, so a kind decoded this way is not refused here. The shared_ptr<void> remembers the
  // real type and destroys the record as that type.
  return std::make_shared<typename ALGORITHM::_PARAM_>(ALGORITHM::ParamFromStored(pData, nLength));
}

// A record its algorithm reads back and may refuse (a value that is not a number).
template <class ALGORITHM>
std::shared_ptr<void> CheckedRecord(const uint8_t* pData, uint32_t nLength) {
  auto param = std::make_shared<typename ALGORITHM::_PARAM_>();
  if (!ALGORITHM::ParamFromStored(pData, nLength, *param)) return nullptr;
  return param;
}

// A step its algorithm decodes into a record and the tables the record points at; the
// parameter is the record, kept alive with its tables.
template <class ALGORITHM>
std::shared_ptr<void> StoredStep(const uint8_t* pData, uint32_t nLength) {
  auto step = std::make_shared<typename ALGORITHM::STORED_STEP>();
  if (!ALGORITHM::ParamFromStored(pData, nLength, *step)) return nullptr;
  // Shares ownership of the whole step but points at its param member. Copying the param out
  // instead would leave its table pointers dangling once the step is destroyed.
  return std::shared_ptr<void>(step, &step->param);
}

// The hue, saturation and lightness curves; the parameter is the tables themselves.
std::shared_ptr<void> HSBTables(const uint8_t* pData, uint32_t nLength) {
  auto tables = std::make_shared<CScratch<unsigned short>>();
  if (!CHSBCurve::ParamFromStored(pData, nLength, *tables)) return nullptr;
  // The same sharing as in StoredStep: the pointer is to the samples, the ownership is of the
  // buffer object that holds them.
  return std::shared_ptr<void>(tables, tables->get());
}

// The length goes unused because RunStep lets a DECODED step through only with at least the eight
// bytes of a double; bytes after those are ignored.
std::shared_ptr<void> EdgeShrinkStrength(const uint8_t* pData, uint32_t) {
  double d;
  if (!CResEnhance::RadiusFromStored(pData, sizeof d, d)) return nullptr;
  return std::make_shared<double>(d);
}

std::shared_ptr<void> BlurRadius(const uint8_t* pData, uint32_t) {
  double d;
  std::memcpy(&d, pData, sizeof d);
  // NaN and infinity are refused here, so the algorithm is never built for them.
  if (!std::isfinite(d)) return nullptr;
  return std::make_shared<double>(d);
}

// Pairs a kind number with its row so the list can have gaps. A number without an entry keeps the
// default STEP_KIND, whose NONE fails the step.
struct KIND_ROW {
  int nKind;
  STEP_KIND row;
};

// Every kind a scheme may hold. A kind whose algorithm lands gets its factory (and, where its
// stored form needs one, its decoder) here; until then its step fails.
const KIND_ROW KIND_ROWS[] = {
    {1, {8, STEP_RUN::GENERAL, Make<CAFilmAdjust>, StoredRecord<CAFilmAdjust>}},
    {2, {2, STEP_RUN::TRANSFORM}},  // rotate right
    {3, {2, STEP_RUN::TRANSFORM}},  // rotate left
    {4, {2, STEP_RUN::TRANSFORM}},  // flip horizontally
    {5, {2, STEP_RUN::TRANSFORM}},  // flip vertically
    {8, {15, STEP_RUN::GENERAL, Make<CRotate>, CheckedRecord<CRotate>}},
    {10, {15, STEP_RUN::GENERAL, Make<CBarrelDistort>, CheckedRecord<CBarrelDistort>}},
    {12, {15, STEP_RUN::RESIZE}},
    {13, {5, STEP_RUN::AUTO_LEVEL}},
    {14, {5, STEP_RUN::AUTO_CONTRAST}},
    {15, {15, STEP_RUN::WHITE_BALANCE, Make<CWhiteBalance>}},
    {18, {5, STEP_RUN::GENERAL, Make<CBrightnessContrast>, StoredRecord<CBrightnessContrast>}},
    {19, {8, STEP_RUN::GENERAL, Make<CColorMixer>, StoredRecord<CColorMixer>}},
    {20, {15, STEP_RUN::GENERAL, Make<CColorAdjust>, StoredRecord<CColorAdjust>}},
    {21, {15, STEP_RUN::GENERAL, Make<CToneMaker>, StoredRecord<CToneMaker>}},
    {22, {5, STEP_RUN::CURVE, Make<CCurve>, StoredStep<CCurve>}},
    {23, {5, STEP_RUN::HSB_CURVE, Make<CHSBCurve>, HSBTables}},
    {24, {25, STEP_RUN::GENERAL, Make<CThreshold>, StoredRecord<CThreshold>}},
    {25, {35, STEP_RUN::SHARPEN, Make<CSharpen>, StoredStep<CSharpen>}},
    {26, {35, STEP_RUN::DECODED, Make<CResEnhance>, EdgeShrinkStrength}},
    {27, {35, STEP_RUN::DECODED, Make<CGaussBlur>, BlurRadius}},
    {28, {40, STEP_RUN::GENERAL, Make<CDiffuseFilter>, StoredRecord<CDiffuseFilter>}},
    {29, {80, STEP_RUN::GENERAL, Make<CNoiseReductionNLM>, StoredRecord<CNoiseReductionNLM>}},
    {30, {40, STEP_RUN::GENERAL, Make<CDefog>, StoredRecord<CDefog>}},
    {31, {15, STEP_RUN::GENERAL, Make<CGradientFilter>, CheckedRecord<CGradientFilter>}},
    {32, {120, STEP_RUN::GENERAL, Make<CDescreen>, StoredRecord<CDescreen>}},
    {34, {25, STEP_RUN::GENERAL, Make<CPurpleFringe>, StoredRecord<CPurpleFringe>}},
    {35, {40, STEP_RUN::GENERAL, Make<CEnhanceDynamic>, CheckedRecord<CEnhanceDynamic>}},
    {CAutoSchemeSteps::KIND_NESTED, {0, STEP_RUN::NESTED}},
    {37, {40, STEP_RUN::GENERAL, Make<CSkinClean>, StoredRecord<CSkinClean>}},
    {38, {0, STEP_RUN::GENERAL, Make<CChromakey>}},
    {39, {0, STEP_RUN::GENERAL, Make<CAddSomething>, StoredRecord<CAddSomething>}},
    {40, {0, STEP_RUN::GENERAL, Make<CSketchSim>, StoredRecord<CSketchSim>}},
};

// The lookup table, indexed by kind and filled from KIND_ROWS on first use. It is shared by the
// whole process and writable, which ReplaceKindForTest relies on.
std::array<STEP_KIND, CAutomationScheme::MAX_KIND + 1>& Kinds() {
  static std::array<STEP_KIND, CAutomationScheme::MAX_KIND + 1> kinds = [] {
    std::array<STEP_KIND, CAutomationScheme::MAX_KIND + 1> table{};
    // The index is not checked, so a kind added above MAX_KIND must raise that constant too, or
    // this writes past the array.
    for (const KIND_ROW& r : KIND_ROWS) table[size_t(r.nKind)] = r.row;
    return table;
  }();
  return kinds;
}
}  // namespace

CAutomationScheme::CAutomationScheme() = default;
CAutomationScheme::~CAutomationScheme() = default;

// The reference points into the shared table, or at one static empty row for a number outside 0 to
// MAX_KIND. Kind 41, for example, weighs 0 and fails when run.
const CAutomationScheme::STEP_KIND& CAutomationScheme::KindRow(int nKind) {
  static const STEP_KIND none;
  return nKind >= 0 && nKind <= MAX_KIND ? Kinds()[size_t(nKind)] : none;
}

// The change holds for every runner in the process and takes no lock, so no scheme may be running
// meanwhile. Pass the returned row back to restore the kind. A number out of range changes
// nothing.
CAutomationScheme::STEP_KIND CAutomationScheme::ReplaceKindForTest(int nKind, const STEP_KIND& row) {
  if (nKind < 0 || nKind > MAX_KIND) return {};
  return std::exchange(Kinds()[size_t(nKind)], row);
}

bool CAutomationScheme::DoAlgorithm() {
  // The cast is unchecked: m_pParam must be null or point at a CAutoSchemeSteps that outlives the
  // run.
  m_pSteps = static_cast<const CAutoSchemeSteps*>(m_pParam);
  // The two images must differ because the steps overwrite the destination, while BlendWithSource
  // still needs the untouched source at the end.
  if (!m_pSrcImage || !m_pDstImage || m_pSrcImage == m_pDstImage) return false;
  if (!m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  if (!m_pSteps || m_pSteps->m_bFolder) return true;
  // Each run reports from 0, whatever the last one reached.
  m_nProgress = 0;
  // Starting at 1 avoids a division by zero when the list is empty or all its weights are 0. It
  // also keeps the last step's end below 100.
  int total = 1;
  for (const AUTO_STEP_PTR& step : m_pSteps->m_rgSteps) total += step ? GetStepRefProg(step->m_nKind) : 0;
  int done = 0;
  m_nStepEnd = 0;
  for (const AUTO_STEP_PTR& step : m_pSteps->m_rgSteps) {
    // An empty m_work is how the loop later tells an in-place step from one that wrote a result.
    // After a swap it holds the older picture, and without this call the next turn or mirror would
    // be undone by swapping that back.
    m_work.Free();
    if (!step) return false;
    const int weight = GetStepRefProg(step->m_nKind);
    // The step's slice of the progress. Weights 5 and 15 make a total of 21, so the first step
    // runs from 0 to 23 and the second from 23 to 95.
    m_nStepStart = done * 100 / total;
    m_nStepEnd = (done + weight) * 100 / total;
    const bool ok = RunStep(*step);
    done += weight;
    SetProgress(done * 100 / total);
    if (!ok) return false;
    // The step's result becomes the destination by a swap: no copy, and nothing to fail.
    if (m_work.m_pBuffer) m_pDstImage->Swap(m_work);
    // Checked after the swap, so an aborted run keeps the step that has just finished.
    if (AssertAbort()) return false;
  }
  m_work.Free();
  BlendWithSource();
  return true;
}

namespace {
// These numbers must agree with KIND_ROWS and with the cases of the TRANSFORM switch in RunStep.
constexpr uint16_t kRotateRight = 2, kRotateLeft = 3, kFlipHorizon = 4, kFlipVertical = 5, kResize = 12;
}  // namespace

// Mirrors are left out because they keep width and height. Null entries are passed over here; it
// is the run itself that fails on them.
bool CAutomationScheme::ChangesSize(const CAutoSchemeSteps& steps) {
  return std::any_of(steps.m_rgSteps.begin(), steps.m_rgSteps.end(), [](const AUTO_STEP_PTR& step) {
    return step && (step->m_nKind == kRotateRight || step->m_nKind == kRotateLeft || step->m_nKind == kResize);
  });
}

bool CAutomationScheme::RunOnDocument(const CAutoSchemeSteps& steps, CBVDoc* doc) {
  if (!doc) return false;
  for (const AUTO_STEP_PTR& step : steps.m_rgSteps) {
    if (!step) return false;
    CSimpleTransform transform;
    bool ok = false;
    switch (step->m_nKind) {
      case kRotateRight: ok = transform.RotateRight(doc); break;
      case kRotateLeft: ok = transform.RotateLeft(doc); break;
      case kFlipHorizon: ok = transform.FlipHorizon(doc); break;
      case kFlipVertical: ok = transform.FlipVertical(doc); break;
      case kResize: {
        // One byte cannot hold the record's two-byte size field; an empty record is let through
        // and means the defaults.
        if (step->m_nLength == 1) return false;
        CImageSize::_PARAM_ param = CImageSize::ParamFromStored(step->Bytes(), step->m_nLength);
        const Size canvas = doc->m_sizeCavas;
        // The recorded sides go in by value and the target comes back through references to the
        // same two fields, so overwriting them cannot disturb the calculation.
        if (!ResizeTarget(param.nSizeType, param.nWidth, param.nHeight, canvas.width, canvas.height, param.nWidth,
                          param.nHeight))
          return false;
        param.pDoc = doc;
        CImageSize resize;
        // No images are passed: the document in the parameter is what gets resized.
        ok = resize.RunSynchronously(nullptr, nullptr, &param);
        break;
      }
      default: {
        CTarnholtImage16* image = doc->GetCurImage();
        // A scheme of one step takes the same path and checks as a run on an image. The new runner
        // has depth 0 and full opacity, so nothing is blended.
        CAutoSchemeSteps one;
        one.m_rgSteps.push_back(step);
        CAutomationScheme runner;
        CTarnholtImage16 result;
        ok = image && runner.RunSynchronously(image, &result, &one);
        if (ok) {
          // The lock covers only the exchange of pixels, not the step's long calculation. The old
          // pixels now lie in result and are released after the lock has ended.
          wxCriticalSectionLocker lock(doc->m_csDoc);
          image->Swap(result);
        }
        break;
      }
    }
    if (!ok) return false;
  }
  // Reached only when every step has worked; a failure returns earlier and leaves the flag alone.
  doc->SetContentChangedFlag();
  return true;
}

// Returns true with m_work filled, or with m_work empty when the step changed m_pDstImage in
// place. DoAlgorithm depends on that difference.
bool CAutomationScheme::RunStep(const AUTO_STEP& step) {
  const STEP_KIND& row = KindRow(step.m_nKind);
  const unsigned char* data = step.Bytes();
  const uint32_t n = step.m_nLength;
  CTarnholtImage16* out = &m_work;
  switch (row.nRun) {
    case STEP_RUN::NONE:
      return false;
    case STEP_RUN::GENERAL:
      return RunGeneral(row, out, data, n);
    case STEP_RUN::DECODED:
      // The raw doubles of the edge shrink and the blur.
      return n >= sizeof(double) && RunDecoded(row, out, data, n);
    case STEP_RUN::TRANSFORM: {
      // In place: a turn that fails leaves the picture as it was, and a mirror cannot fail, so
      // the copy into the work image would only cost time.
      CSimpleTransform transform;
      switch (step.m_nKind) {
        case 2:
          return transform.RotateRight(m_pDstImage);
        case 3:
          return transform.RotateLeft(m_pDstImage);
        case 4:
          return transform.FlipHorizon(m_pDstImage);
        case 5:
          return transform.FlipVertical(m_pDstImage);
      }
      return false;
    }
    case STEP_RUN::RESIZE:
      return ProcessImageSize(out, data, n);
    case STEP_RUN::AUTO_LEVEL:
    case STEP_RUN::AUTO_CONTRAST: {
      // Refuses an empty step, which has no byte to tell the linear variant from the other.
      if (n < sizeof(AUTO_LEVEL_STEP)) return false;
      AUTO_LEVEL_STEP stored;
      std::memcpy(&stored, data, sizeof stored);
      if (row.nRun == STEP_RUN::AUTO_LEVEL) {
        // Per mille of the pixels: in an image of a million, 2000 may clip at each end.
        return stored.bLinear ? CAutoLevel::AutoLevel16(m_pDstImage, out, 2.0)
                              : CAutoLevel::AutoLevel(m_pDstImage, out, 2.0);
      }
      return stored.bLinear ? CAutoLevel::AutoContrast16(m_pDstImage, out, 2)
                            : CAutoLevel::AutoContrast(m_pDstImage, out, 2);
    }
    case STEP_RUN::WHITE_BALANCE: {
      if (!row.pMake) return false;
      std::unique_ptr<CAlgorithm> algorithm = row.pMake();
      CPixel16 automatic{};
      // The length is not 0, so ProcessGeneralAlgorithm passes the zero colour itself and not its
      // empty record.
      return ProcessGeneralAlgorithm(algorithm.get(), out, reinterpret_cast<unsigned char*>(&automatic),
                                     sizeof automatic);
    }
    case STEP_RUN::CURVE:
      return ProcessCurve(out, data, n);
    case STEP_RUN::HSB_CURVE:
      return ProcessHSBCurve(out, data, n);
    case STEP_RUN::SHARPEN:
      return ProcessSharpen(out, data, n);
    case STEP_RUN::NESTED:
      return RunNested(out, data, n);
  }
  return false;
}

// Calls DoAlgorithm directly, so the step has ended when this returns and pParam need only live
// that long. The step's source is this runner's destination, which holds the result so far.
bool CAutomationScheme::RunInSlice(CAlgorithm* pAlgorithm, CTarnholtImage16* out, void* pParam) {
  if (!pAlgorithm) return false;
  pAlgorithm->m_pSrcImage = m_pDstImage;
  pAlgorithm->m_pDstImage = out;
  pAlgorithm->m_pParam = pParam;
  pAlgorithm->SetProgressInfo(this, m_nStepStart, m_nStepEnd);
  return pAlgorithm->DoAlgorithm();
}

bool CAutomationScheme::ProcessGeneralAlgorithm(CAlgorithm* pAlgorithm, CTarnholtImage16* out, unsigned char* data,
                                                unsigned short length) {
  // A size field of 0: the algorithm keeps every default.
  uint16_t empty = 0;
  // The length only chooses between the data and the empty record. It is not passed on, so a
  // record must carry its own size field.
  return RunInSlice(pAlgorithm, out, length ? static_cast<void*>(data) : &empty);
}

bool CAutomationScheme::RunGeneral(const STEP_KIND& row, CTarnholtImage16* out, const unsigned char* data,
                                   unsigned int length) {
  // A record is empty or holds at least its size field, which may claim no more than is there.
  if (!row.pMake || length == 1 || length > AUTO_STEP::MAX_LENGTH) return false;
  // An algorithm that reads its stored record back itself also clamps it to its dialog's ranges.
  if (row.pDecode) return RunDecoded(row, out, data, length);
  // A copy, because the size field may be rewritten and the stored step is const.
  std::vector<unsigned char> record(data, data + length);
  if (length) {
    uint16_t size;
    std::memcpy(&size, record.data(), sizeof size);
    // A record that claims 60 bytes in a step of 24 is cut to 24, so the algorithm does not read
    // past the copy. A smaller claim stands.
    size = uint16_t(std::min<unsigned int>(size, length));
    std::memcpy(record.data(), &size, sizeof size);
  }
  std::unique_ptr<CAlgorithm> algorithm = row.pMake();
  return ProcessGeneralAlgorithm(algorithm.get(), out, record.data(), uint16_t(length));
}

bool CAutomationScheme::RunDecoded(const STEP_KIND& row, CTarnholtImage16* out, const unsigned char* data,
                                   unsigned int length) {
  if (!row.pMake || !row.pDecode) return false;
  // Held until the algorithm has returned, since it owns the record and any tables the record
  // points at.
  const std::shared_ptr<void> param = row.pDecode(data, length);
  if (!param) return false;
  std::unique_ptr<CAlgorithm> algorithm = row.pMake();
  return RunInSlice(algorithm.get(), out, param.get());
}

bool CAutomationScheme::ResizeTarget(int nSizeType, int64_t w0, int64_t h0, int64_t w, int64_t h, int& nWidth,
                                     int& nHeight) {
  // Both sides are divisors below.
  if (w < 1 || h < 1) return false;
  int64_t tw = 0, th = 0;
  switch (nSizeType) {
    case 1:
      if (w0 < 1) return false;
      tw = w0;
      // Multiplied before dividing, in 64 bits, and rounded down: width 800 for a 4000 x 3000
      // image gives 800 * 3000 / 4000 = 600.
      th = w0 * h / w;
      break;
    case 2:
      if (h0 < 1) return false;
      th = h0;
      tw = h0 * w / h;
      break;
    case 3: {
      const int64_t L = std::max(w0, h0);
      if (L < 1) return false;
      // The longer side gets L. A square takes the other branch and becomes L x L.
      if (w > h) {
        tw = L;
        th = L * h / w;
      } else {
        th = L;
        tw = L * w / h;
      }
      break;
    }
    case 4: {
      // The recorded pixel count in the image's own proportions.
      if (w0 < 1 || h0 < 1) return false;
      // The scale that brings the image to the recorded area: 1000 x 1000 for a 4000 x 1000 image
      // gives the root of 1/4, so 0.5 and a target of 2000 x 500.
      const double s = std::sqrt(double(w0) * double(h0) / (double(w) * double(h)));
      tw = int64_t(std::floor(double(w) * s));
      th = int64_t(std::floor(double(h) * s));
      break;
    }
    default:
      // Not chosen, or a mode the stored record does not know (ParamFromStored makes those 0).
      return false;
  }
  // A thin strip keeps a row or a column rather than vanish.
  tw = std::max<int64_t>(tw, 1);
  th = std::max<int64_t>(th, 1);
  if (tw > std::numeric_limits<int32_t>::max() || th > std::numeric_limits<int32_t>::max()) return false;
  // Written only on success; after false the caller's values are unchanged.
  nWidth = int(tw);
  nHeight = int(th);
  return true;
}

bool CAutomationScheme::ProcessImageSize(CTarnholtImage16* out, const unsigned char* data, unsigned int length) {
  // The copy stands in for the resized picture. The step's bytes are not looked at, so even a
  // malformed resize step passes in this mode.
  if (m_bSkipResize) return out->DuplicateFrom(m_pDstImage);
  if (length == 1) return false;
  CImageSize::_PARAM_ param = CImageSize::ParamFromStored(data, length);
  if (!ResizeTarget(param.nSizeType, param.nWidth, param.nHeight, m_pDstImage->m_nWidth, m_pDstImage->m_nHeight,
                    param.nWidth, param.nHeight)) {
    return false;
  }
  CImageSize resize;
  return RunInSlice(&resize, out, &param);
}

bool CAutomationScheme::ProcessCurve(CTarnholtImage16* out, const unsigned char* data, unsigned int length) {
  if (length < 1) return false;
  // One curve for modes 0 and 4, three for 1 to 3; other modes carry none and copy.
  const uint8_t mode = data[0];
  // Mode 2, for example, needs its mode byte and three curves; mode 5 needs the mode byte alone.
  const unsigned int curves = mode == 0 || mode == 4 ? 1 : mode <= 3 ? 3 : 0;
  return length >= 1 + curves * COMPRESSED_CURVE_BYTES && RunDecoded(KindRow(22), out, data, length);
}

bool CAutomationScheme::ProcessHSBCurve(CTarnholtImage16* out, const unsigned char* data, unsigned int length) {
  // There is no mode byte here: the three curves start at the first byte.
  return length >= 3 * COMPRESSED_CURVE_BYTES && RunDecoded(KindRow(23), out, data, length);
}

bool CAutomationScheme::ProcessSharpen(CTarnholtImage16* out, const unsigned char* data, unsigned int length) {
  if (length < sizeof(uint16_t)) return false;
  // The curve starts where the record's own size says; both must lie inside the step.
  uint16_t size;
  std::memcpy(&size, data, sizeof size);
  // The size must cover its own two bytes and stay within the record's limit. A size of 40
  // therefore needs 40 bytes plus one whole curve in the step.
  if (size < sizeof(uint16_t) || size > SHARPEN_RECORD_SIZE || size + COMPRESSED_CURVE_BYTES > length) return false;
  return RunDecoded(KindRow(25), out, data, length);
}

bool CAutomationScheme::RunNested(CTarnholtImage16* out, const unsigned char* data, unsigned int length) {
  // The outermost scheme has depth 0, so runners exist at depths 0 to 4 and the last refuses to go
  // deeper. A scheme that names itself ends here, and the failure passes up through every level.
  if (m_nDepth >= MAX_NESTING) return false;
  // Whole characters, the last of the path its terminator.
  const size_t chars = length / sizeof(wchar_t);
  // The unit is this platform's wchar_t; a length that would split a character is refused.
  if (chars == 0 || length % sizeof(wchar_t)) return false;
  std::wstring path(chars, L'\0');
  std::memcpy(path.data(), data, chars * sizeof(wchar_t));
  const size_t end = path.find(L'\0');
  if (end == std::wstring::npos) return false;
  // Cuts the path at its first terminator and drops whatever follows.
  path.resize(end);
  CAutoSchemeSteps steps;
  if (!steps.Load(path.c_str())) return false;
  CAutomationScheme nested;
  // A nested scheme gives its full result; the opacity of the scheme above is applied once, at
  // that scheme's own end.
  nested.m_nOpacity = 100;
  nested.m_nDepth = m_nDepth + 1;
  return RunInSlice(&nested, out, &steps);
}

void CAutomationScheme::BlendWithSource() {
  const int opacity = std::clamp(m_nOpacity, 0, 100);
  const CTarnholtImage16& src = *m_pSrcImage;
  CTarnholtImage16& dst = *m_pDstImage;
  // With different sizes the pixels no longer pair up, so the opacity has no effect then.
  if (opacity >= 100 || src.m_nWidth != dst.m_nWidth || src.m_nHeight != dst.m_nHeight) return;
  const size_t count = size_t(dst.m_nWidth) * dst.m_nHeight;
  const CPixel16* s = src.m_pBuffer;
  CPixel16* d = dst.m_pBuffer;
  // The weights add up to 100, so the result stays within 16 bits. At opacity 25, a result of
  // 40000 over a source of 10000 gives (1000000 + 750000) / 100 = 17500.
  const auto mix = [opacity](int a, int b) { return uint16_t((a * opacity + b * (100 - opacity)) / 100); };
  for (size_t i = 0; i < count; ++i) {
    d[i].r = mix(d[i].r, s[i].r);
    d[i].g = mix(d[i].g, s[i].g);
    d[i].b = mix(d[i].b, s[i].b);
  }
}
