#pragma once
// Keep/drop matting, the main extraction: from a photo, a keep mask and an outer-line mask, a
// soft alpha for every pixel and, where a pixel is only partly covered, a foreground colour
// with the background's tint removed. Stages: a trimap, colour-distance probabilities and
// colour estimates for the unknown pixels, a coarse matte from those estimates, and a final
// Laplacian relaxation of the pixels the coarse matte is unsure of. The stages spread their rows
// (the colour hubs their colour words) over the helper pool; the two distance maps and the hubs,
// and the two estimates' last fill, run side by side. The matte is the one a single thread makes.
#include <cstddef>
#include <cstdint>

#include <wx/sharedptr.h>

#include "Algorithm.h"
#include "Channel.h"
#include "Rect.h"

// Status values of the trimap.
constexpr uint8_t MATTE_KEEP = 128;
constexpr uint8_t MATTE_DROP = 64;
constexpr uint8_t MATTE_UNKNOWN = 0;

// Rows per band of the matting's stages: about 32 bands (GatherBandRows), so that every helper
// has several to take whatever the photo, or the height a test forces on every band split.
int MatteBandRows(uint32_t nHeight);

// Grows a colour-cost distance map from the pixels of status nTarget through unknown pixels.
// 0 marks a seed, 65535 a pixel never reached. False when the map cannot be created or the
// algorithm thread's job was aborted.
bool CalculateDistance(CTarnholtImage16* pImage, CChannel8* pStatus, unsigned char nTarget, CChannel16* pDistance);
// The foreground probability (255 surely keep, 0 surely drop) from the keep and drop maps.
bool CalculateDistancePosibilities(CTarnholtImage16* pImage, CChannel8* pStatus, CChannel8* pProb);
double PixelDistance_DP(CPixel16 a, CPixel16 b);
double PixelDistance8_Lab(CPixel8 a, CPixel8 b);
// The foreground colour that, laid over `back` at `alpha`, shows `color`; kept near the
// observed colour where the two colours cannot tell it.
CPixel16 ReverseCountColor(CPixel16 back, CPixel16 color, double alpha);
CPixel16 ReverseCountColor(CPixel8 back, CPixel16 color, double alpha);

// 15-bit colour words (5 bits of 8-bit sRGB per channel, straight through g_sRGBTab).
class CWordColor {
 public:
  static uint16_t PixelToWord(CPixel16 pixel);
};

// One grid cell: which colour words occur among its keep pixels (0x80) and drop pixels (0x40).
class CColorHub {
 public:
  static constexpr uint8_t KEEP = 0x80;
  static constexpr uint8_t DROP = 0x40;

  CColorHub() = default;
  ~CColorHub() { Free(); }
  CColorHub(const CColorHub&) = delete;
  CColorHub& operator=(const CColorHub&) = delete;

  // A 65536-entry flag table, contents undefined; false when memory runs out.
  bool Create();
  void Free();

  Rect m_rect;
  uint8_t* m_pFlags = nullptr;
};

class CInOutMatting : public CAlgorithm {
 public:
  // Lives in memory only: the shared pointers share the caller's masks.
  struct _PARAM_ {
    uint16_t m_nSize = sizeof(_PARAM_);
    uint8_t m_nMode = 0;  // the caller's kind of run; matting does not read it
    uint8_t reserved0[5] = {};
    wxSharedPtr<CChannel8> m_pInMask;   // above 128: keep (when also inside the outer line)
    wxSharedPtr<CChannel8> m_pOutMask;  // 128 or more: inside the outer line; below: drop
    int32_t m_nBorderRadius = 2;  // not read by matting
    int32_t m_nRefinePasses = 2;  // passes of the final relaxation
    bool m_bSkipRefine = false;   // end after the coarse matte, with the foreground colour for that case
    uint8_t reserved1[7] = {};

    // Takes the fields that lie within the caller's byte size; the rest keep their defaults.
    // The masks are shared, never copied as bytes.
    void CopyFrom(const _PARAM_& caller);
  };

  static constexpr int HUB_GRID = 33;

  CInOutMatting() = default;
  ~CInOutMatting() override = default;

  // The destination must have the source's size; both masks too. On success the alpha holds
  // the matte, keep pixels the source pixel whole and unknown pixels the cleaned foreground
  // colour; drop pixels keep their colour. False when a mask is missing or of another size,
  // memory runs out, no pixel is unknown, or a stage fails.
  bool DoAlgorithm() override;

  // The trimap and the known pixels' colour estimates; false when nothing is unknown.
  bool InitStatus();
  // Probabilities, colour hubs and the spreading of estimates to every unknown pixel.
  bool ExpandColor();
  bool BuildHubs();
  // SpreadByHubs then SettleEstimates; false only when the conflict mark plane cannot be created.
  bool ExpandByHubs();
  // Unknown pixels whose colour the hubs around them know take it as their estimate. Needs the
  // hubs only, not the probability.
  bool SpreadByHubs();
  // The probability's vetoes and supplies, then the clearing of estimates near conflicts.
  bool SettleEstimates();
  // Fills the empty estimates of unknown pixels from their surroundings; false when the
  // algorithm thread's job was aborted.
  bool ExpandRest(CTarnholtImage8* pImage);
  // The coarse alpha, the confidence plane and the foreground colour.
  bool CoarseMatte();
  bool CaculateForeColor();

  CChannel8 m_Status;
  CChannel8 m_Confidence;  // 255: fixed for the relaxation
  CTarnholtImage8 m_ForeColor;  // 8-bit sRGB keep estimate; alpha 255 where there is one
  CTarnholtImage8 m_BackColor;  // the same for drop
  CChannel8 m_ForeProb;
  CColorHub m_Hubs[HUB_GRID][HUB_GRID];
  int m_nHubSize = 0;
  _PARAM_ m_Param;

 private:
  // The (up to four) hubs around a pixel: rows r0, r1 and columns c0, c1.
  void HubsAround(int x, int y, int& r0, int& r1, int& c0, int& c1) const;
  void FreeHubs();
};

static_assert(sizeof(wxSharedPtr<CChannel8>) == 8);
static_assert(std::is_standard_layout_v<CInOutMatting::_PARAM_>);
static_assert(sizeof(CInOutMatting::_PARAM_) == 40);
static_assert(offsetof(CInOutMatting::_PARAM_, m_nMode) == 2);
static_assert(offsetof(CInOutMatting::_PARAM_, m_pInMask) == 8);
static_assert(offsetof(CInOutMatting::_PARAM_, m_pOutMask) == 16);
static_assert(offsetof(CInOutMatting::_PARAM_, m_nBorderRadius) == 24);
static_assert(offsetof(CInOutMatting::_PARAM_, m_nRefinePasses) == 28);
static_assert(offsetof(CInOutMatting::_PARAM_, m_bSkipRefine) == 32);
