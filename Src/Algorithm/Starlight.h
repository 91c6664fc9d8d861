#pragma once
// Star-shaped glints on the small bright highlights of a photo. The highlights are found on a
// copy whose long side is 1024 pixels; at each one a turned star shape, tinted with the source
// colour there, is stamped nine times (the point and its eight neighbours, the neighbours
// weaker) into a light layer at full size, which is then added to the source. Each found
// highlight gets a small random lift from the process-wide generator, which the filter never
// seeds: two runs may differ where highlights compete.
//
// The record is filled by the star-light dialog and used as it is; it is never stored.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CStarlight : public CAlgorithm {
 public:
  static constexpr uint32_t DETECTION_SIDE = 1024;  // the long side of the copy highlights are found on
  static constexpr int MIN_GREY = 40000;            // a star is brighter than this
  static constexpr int MIN_EXCESS = 10000;          // and stands this much above its blurred surroundings
  static constexpr double SURROUNDING_RADIUS = 4.0;

  struct _PARAM_ {
    int32_t m_nRadius = 32;     // a stamp spans 2 x this + 1 pixels of the full-size image
    int32_t m_nAmount = 50;     // strength of the added layer, in tenths
    int32_t m_nHighlight = 50;  // density: the detection copy's suppression radius is (100 - this) / 4 + 5
    uint32_t nPadding0 = 0;
    double m_dAngle = 0;        // of the star shape, in radians
    bool m_bColorful = false;   // rainbow rings instead of the shape's grey
    uint8_t nPadding1[7] = {};
    const CChannel8* m_pShape = nullptr;  // square grey plane, 255 brightest
  };

  struct CANDIDATE {
    uint16_t x, y;      // in full-size source pixels
    uint8_t nStrength;  // 1 to 255
  };

  // False without a source or a shape, when memory runs out or on an abort. A destination of
  // another size than the source first becomes a copy of it; only red, green and blue are written.
  bool DoAlgorithm() override;

  // m_rgCandidates from the detection copy.
  bool GetStars(const CTarnholtImage16* pSmall);
  // pLayer becomes the source-sized light layer with every candidate's stamps.
  bool GetBlendingLayer(CTarnholtImage16* pLayer);
  // Adds one stamp of strength v centred on (x, y), tinted with the source pixel there.
  void PutOneStar(CTarnholtImage16* pLayer, int x, int y, int v, const CTarnholtImage8* pStamp) const;
  void Blend(const CTarnholtImage16* pLayer);

  // The suppression radius on the detection copy.
  static int SuppressionRadius(int nHighlight) { return (100 - nHighlight) / 4 + 5; }

  _PARAM_ m_Param;
  std::vector<CANDIDATE> m_rgCandidates;
};

static_assert(std::is_standard_layout_v<CStarlight::_PARAM_> && std::is_trivially_copyable_v<CStarlight::_PARAM_>);
static_assert(sizeof(CStarlight::_PARAM_) == 40 && offsetof(CStarlight::_PARAM_, m_nAmount) == 4 &&
              offsetof(CStarlight::_PARAM_, m_nHighlight) == 8 && offsetof(CStarlight::_PARAM_, m_dAngle) == 16 &&
              offsetof(CStarlight::_PARAM_, m_bColorful) == 24 && offsetof(CStarlight::_PARAM_, m_pShape) == 32);
static_assert(sizeof(CStarlight::CANDIDATE) == 6);
