#pragma once
// Replays a scheme on one image as a single algorithm: each step's algorithm runs on the result
// of the step before, progress moves by a weight per step kind, and the result can be blended
// with the source by an opacity. Its parameter is the CAutoSchemeSteps to run, borrowed.
//
// What a step kind runs is one row of a table: its weight, how its bytes are prepared, the
// factory of its algorithm and, for kinds whose stored form is not the record itself, the
// decoder that turns the stored bytes into what the algorithm reads. A kind whose algorithm is
// not in the program fails its step.
#include <cstdint>
#include <memory>

#include "Algorithm.h"
#include "AutoSchemeSteps.h"
#include "CurveFactory.h"
#include "TarnholtImage.h"

class CBVDoc;

class CAutomationScheme : public CAlgorithm {
 public:
  // How the runner hands a step's bytes to its algorithm.
  enum class STEP_RUN : uint8_t {
    NONE,           // unknown kind: the step fails
    GENERAL,        // a size-prefixed record (empty: all defaults), through the decoder if any
    DECODED,        // the decoder's parameter, from at least 8 bytes (the raw doubles)
    TRANSFORM,      // rotation by 90 degrees or a mirror of a copy; no bytes
    RESIZE,         // ProcessImageSize
    AUTO_LEVEL,     // one byte: the linear variant or not
    AUTO_CONTRAST,  // likewise
    WHITE_BALANCE,  // an all-zero colour, automatic balance; the step's bytes are not used
    CURVE,          // ProcessCurve
    HSB_CURVE,      // ProcessHSBCurve
    SHARPEN,        // ProcessSharpen
    NESTED,         // a scheme file, by its path
  };
  using STEP_FACTORY = std::unique_ptr<CAlgorithm> (*)();
  // The parameter the algorithm reads, decoded from a step's bytes (clamped to the ranges its
  // dialog gives) and owning every table it points at; null refuses the step. Only called with
  // at least the bytes the kind requires.
  using STEP_DECODER = std::shared_ptr<void> (*)(const uint8_t* pData, uint32_t nLength);
  struct STEP_KIND {
    int nWeight = 0;
    STEP_RUN nRun = STEP_RUN::NONE;
    STEP_FACTORY pMake = nullptr;     // null: the algorithm is not built; the step fails
    STEP_DECODER pDecode = nullptr;
  };
  static constexpr int MAX_KIND = 40;
  // Schemes that run schemes stop this deep.
  static constexpr int MAX_NESTING = 4;
  // The sharpen step: a record of at most this size, followed by one compressed curve.
  static constexpr uint32_t SHARPEN_RECORD_SIZE = 40;
  static constexpr uint32_t COMPRESSED_CURVE_BYTES = COMPRESSED_CURVE_SAMPLES * sizeof(unsigned short);

  CAutomationScheme();
  ~CAutomationScheme() override;

  // The source is copied into the destination (a different image) and the steps behind
  // m_pParam run on it in order. True with the copy alone for a null or folder entry. False
  // when a step fails (the destination holds the steps before it) or the job is aborted
  // between steps (the steps done so far, no blend).
  bool DoAlgorithm() override;

  // A step kind's row; kinds without one get an empty row.
  static const STEP_KIND& KindRow(int nKind);
  static int GetStepRefProg(int nKind) { return KindRow(nKind).nWeight; }
  // Test hook: puts a row in place of a kind's and returns the one it replaced.
  static STEP_KIND ReplaceKindForTest(int nKind, const STEP_KIND& row);

  // Runs one step's algorithm from the result so far into out with data as its parameter (an
  // empty record, all defaults, when length is 0), in the current step's progress slice.
  bool ProcessGeneralAlgorithm(CAlgorithm* pAlgorithm, CTarnholtImage16* out, unsigned char* data,
                               unsigned short length);
  bool ProcessImageSize(CTarnholtImage16* out, const unsigned char* data, unsigned int length);
  bool ProcessCurve(CTarnholtImage16* out, const unsigned char* data, unsigned int length);
  bool ProcessHSBCurve(CTarnholtImage16* out, const unsigned char* data, unsigned int length);
  bool ProcessSharpen(CTarnholtImage16* out, const unsigned char* data, unsigned int length);

  // The target size of a resize step recorded at w0 x h0 in mode nSizeType (1 the width, 2 the
  // height, 3 the long side, 4 the pixel count) for a w x h image, each side at least 1; false
  // for any other mode, a recorded side it needs below 1 or a side beyond 2^31 - 1.
  static bool ResizeTarget(int nSizeType, int64_t w0, int64_t h0, int64_t w, int64_t h, int& nWidth,
                           int& nHeight);

  // Whether the scheme turns the picture by 90 degrees or changes its size: on a document such
  // a scheme changes the canvas, not one layer.
  static bool ChangesSize(const CAutoSchemeSteps& steps);
  // The scheme on a whole document, in its order: turns, mirrors and image-size steps change
  // the canvas with every layer and selection as the document transforms and the image size
  // do; every other step runs on the current layer. False when a step fails, with the document
  // part-way: run it on a copy.
  static bool RunOnDocument(const CAutoSchemeSteps& steps, CBVDoc* doc);

  const CAutoSchemeSteps* m_pSteps = nullptr;
  int m_nStepEnd = 0;    // the current step's end, on the runner's own 0..100
  int m_nOpacity = 100;  // percent of the result against the source
  bool m_bSkipResize = false;
  int m_nDepth = 0;  // schemes above this one: 0 for a scheme run by its caller

 private:
  // One step by its row; the result goes to m_work.
  bool RunStep(const AUTO_STEP& step);
  // Runs pAlgorithm from the result so far into out with pParam, in the step's slice.
  bool RunInSlice(CAlgorithm* pAlgorithm, CTarnholtImage16* out, void* pParam);
  bool RunDecoded(const STEP_KIND& row, CTarnholtImage16* out, const unsigned char* data, unsigned int length);
  bool RunGeneral(const STEP_KIND& row, CTarnholtImage16* out, const unsigned char* data, unsigned int length);
  bool RunNested(CTarnholtImage16* out, const unsigned char* data, unsigned int length);
  // Blends the source into the destination by (100 - opacity) percent, colours only.
  void BlendWithSource();

  int m_nStepStart = 0;  // the current step's start, on the runner's own 0..100
  CTarnholtImage16 m_work;
};
