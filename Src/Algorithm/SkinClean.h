#pragma once
// Skin smoothing for portraits. The skin is found by its closeness in hue, saturation and
// lightness to a sampled skin colour; inside it the picture can be brightened and shifted
// toward pink, is smoothed (a Gaussian blur that mixes skin only with skin, or the edge-guided
// noise reduction), blended back by an amount and can get a fine artificial texture. Outside
// the skin everything stays as it was. Runs as one job on the algorithm thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"
#include "TarnholtRandom.h"

class CSkinClean : public CAlgorithm {
 public:
  // Undo-history steps and scheme files store it byte for byte as step kind 37, so its layout
  // is a file format: 40 bytes, machine byte order.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nRadius = 4;       // standard deviation of the skin blur in pixels, 1..16
    int32_t m_nAmount = 50;      // smoothing in percent, 0..100
    int32_t m_nLight = 0;        // brightening in tenths of an EV, -3..7
    int32_t m_nPink = 0;         // shift toward pink, 0..100
    int32_t m_bNRMethod = 0;     // smooth with the edge-guided noise reduction
    int32_t m_bFakeTexture = 0;  // add a fine skin texture at the end
    uint8_t nPadding1[4] = {};
    CPixel16 m_SkinColor{0, 0, 0, 0};
  };
  static constexpr int STEP_KIND = 37;
  // The Gaussian's base: not quite e, and the weights come out as they always did.
  static constexpr double KERNEL_BASE = 2.7188282;
  static constexpr int KERNEL_CENTRE = 128;

  CSkinClean() = default;
  ~CSkinClean() override = default;

  // Reads a stored record of nBytes bytes: a shorter one keeps the defaults for its tail, a
  // longer one is cut; the values are held to the dialog's ranges and the flags to 0 or 1.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // Takes the record at m_pParam. False when memory runs out or on an abort.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK*) override { return true; }

  // The skin mask of the source into m_chSkin.
  bool BuildSkinMask();
  // m_imgTone: the source brightened and pinked inside the feathered mask.
  bool Curve();
  // The Gaussian weights of m_Param.m_nRadius into m_rgKernel and m_nKernelRadius.
  void BuildKernel();
  // The masked blur of m_imgTone into the destination.
  bool BlurNow();
  // One row (step 1) or column (step the image width) of the masked blur.
  void BlurLine(const CPixel16* in, CPixel16* out, const unsigned char* mask, int count, int step) const;
  // Blends the smoothed destination with m_imgTone by the mask and the amount.
  bool FinalBlending();
  bool AddFaketexture();

  // Fills the three 65536-entry tables of skin likeness for the skin colour sample.
  static void SkinTables(CPixel16 skin, uint8_t* hue, uint8_t* saturation, uint8_t* lightness);

  _PARAM_ m_Param;
  CChannel8 m_chSkin;  // 0 no skin .. 255
  int32_t m_rgKernel[256] = {};
  int32_t m_nKernelRadius = 0;
  CTarnholtImage16 m_imgTone;
  // The texture's seed; unset, every run takes the processor clock.
  std::optional<uint32_t> m_oTextureSeed;
  CTarnholtRandom m_random;
};

static_assert(std::is_standard_layout_v<CSkinClean::_PARAM_> && std::is_trivially_copyable_v<CSkinClean::_PARAM_>);
static_assert(sizeof(CSkinClean::_PARAM_) == 40);
static_assert(offsetof(CSkinClean::_PARAM_, m_nRadius) == 4 && offsetof(CSkinClean::_PARAM_, m_nAmount) == 8 &&
              offsetof(CSkinClean::_PARAM_, m_nLight) == 12 && offsetof(CSkinClean::_PARAM_, m_nPink) == 16 &&
              offsetof(CSkinClean::_PARAM_, m_bNRMethod) == 20 &&
              offsetof(CSkinClean::_PARAM_, m_bFakeTexture) == 24 &&
              offsetof(CSkinClean::_PARAM_, m_SkinColor) == 32);
