#pragma once
// Two or three bracketed 8-bit exposures of one scene merged into a 16-bit image with more
// tonal range. Each output pixel is a weighted mean of the photos' linear colours, each photo
// read through its alignment to the reference; the weights follow a blurred grey map of one
// exposure, so that bright parts come mostly from the darkest photo and dark parts from the
// brightest. An automatic contrast stretch ends the merge.
//
// The source image gives the output size, the alpha and the colour where no photo reaches;
// the destination receives the merge.
#include <cstdint>

#include "Algorithm.h"
#include "Channel.h"
#include "ShakeMap.h"
#include "TarnholtImage.h"

class CHDRMerge : public CAlgorithm {
 public:
  // The dialog's record, copied whole by a run; never stored.
  struct _PARAM_ {
    int32_t m_nCount = 0;  // 2 or 3
    // Darkest first; two photos use slots 0 and 2 and leave slot 1 empty.
    CTarnholtImage8* m_rgpImages[3] = {};
    // The exposure whose grey steers the weights, in the source's coordinates.
    CTarnholtImage8* m_pGrayImage = nullptr;
    int32_t m_nEnhance = 0;  // how fast the weights move with the grey, 0..100
    // Shares at mid grey in 1/256: of the darkest photo, the middle one (the remainder is
    // used instead) and the brightest.
    int32_t m_nHigh = 0;
    int32_t m_nMid = 0;
    int32_t m_nShadow = 0;
    SHAKE_MAP m_rgMaps[3];  // each slot's alignment to the source's coordinates
    int32_t m_nRadius = 0;  // blur of the grey map in pixels; 0 none
  };

  // MergeExposures, then the contrast stretch; a failed stretch leaves the plain merge.
  bool DoAlgorithm() override;
  // The weighted mean into the destination, before any stretch. Fails when the record names
  // no photo for a slot it uses, the grey image is not the source's size, or memory runs out.
  bool MergeExposures();
  // m_GrayMap: the blurred grey of the grey image in 16-bit linear light.
  bool PrepareGrayMap();

  // The weight tables of the record: per 16-bit grey, the darkest photo's weight (low) and
  // low plus the middle photo's (high); the brightest photo has 256 - high.
  static void BuildWeightTables(const _PARAM_& param, uint8_t* pLow, uint8_t* pHigh);

  _PARAM_ m_Param;
  CChannel16 m_GrayMap;
};
