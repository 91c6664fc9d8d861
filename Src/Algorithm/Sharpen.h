#pragma once
// Unsharp masking through a response curve: the difference between a pixel and its Gaussian
// blur passes through a 65,536-entry table, is scaled by the amount (50 adds the response
// once) and added back, at half strength on the dark side of an edge.
//
// History steps and scheme files store a sharpen step (kind 25) as the 40-byte record with a
// zero table pointer, followed by the response as one compressed curve at the offset the
// record's size field gives (40 + 264 bytes).
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "BlurBands.h"

class CSharpen : public CAlgorithm {
 public:
  struct _PARAM_ {
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint8_t nPadding0[6] = {};
    double m_dRadius = 0;  // of the blur, in pixels
    int32_t m_nAmount = 0;
    uint32_t nPadding1 = 0;
    const unsigned short* m_pwResponse = nullptr;  // 65,536 entries, borrowed
    uint64_t nReserved = 0;
  };
  // A sharpen step read back: the record points at the response table the step owns.
  struct STORED_STEP {
    _PARAM_ param;
    CScratch<unsigned short> response;
  };
  // The stored form; empty without a response table.
  static std::vector<uint8_t> StoredBytes(const _PARAM_& param);
  // Amount held to 0..100 and radius to 0.1..4000. False (with a record without a table)
  // when the curve does not fit in the bytes at the offset the size field gives, the radius is
  // not a finite number or the table cannot be had.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, STORED_STEP& step);

  CSharpen() { m_bBandsWriteAlpha = true; }

  // False without a response table.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock) override;

  // pDst (a different image) becomes pSrc sharpened; false without a table or on memory failure.
  bool Sharpen(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, const _PARAM_* pParam);
  // One sharpened channel value.
  static unsigned short GetSharpValue(unsigned short blurred, unsigned short value, const unsigned short* response,
                                      int amount);

  _PARAM_ m_Param;

 private:
  // What a difference (value - blurred) adds, held to the sample range, which changes no result.
  static int64_t Change(int diff, const unsigned short* response, int amount);
  // The change of every difference -65535..65535, at index difference + 65535.
  static bool BuildChanges(const _PARAM_& param, CScratch<int32_t>& changes);
  bool SharpenWith(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dRadius, const int32_t* pChanges);

  CBlurBands m_bands;
  CScratch<int32_t> m_changes;  // the run's, read by every band
};

static_assert(std::is_standard_layout_v<CSharpen::_PARAM_> && std::is_trivially_copyable_v<CSharpen::_PARAM_>);
static_assert(sizeof(CSharpen::_PARAM_) == 40 && offsetof(CSharpen::_PARAM_, m_dRadius) == 8 &&
              offsetof(CSharpen::_PARAM_, m_nAmount) == 16 && offsetof(CSharpen::_PARAM_, m_pwResponse) == 24 &&
              offsetof(CSharpen::_PARAM_, nReserved) == 32);
