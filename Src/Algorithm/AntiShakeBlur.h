#pragma once
// Removes camera-shake blur. The blur kernel (the path the camera moved) is estimated from the
// photo itself: small isolated bright or dark points, which a shake smears into copies of the
// kernel, are found on a 1/6-size copy, refined on a 1/2-size copy, and their high-passed
// surroundings in the full image are summed into a 48 x 48 kernel: of the points, only the most
// compact group whose strong responses spread alike and have one shape, as copies of one shake
// do. No such group, a kernel no wider than a point or much wider than the points' own copies
// (or too few points to tell the shake from the texture) means no shake, and the photo is left
// as it is. Otherwise a Wiener filter of the kernel restores the luminance in 128 x 128 panels,
// 96 columns apart and blended across their overlap, in bands of 128 rows that overlap by 16; a
// lower band is reflected to a panel's height.
//
// The caller passes no record: the filter always uses its own. The bands keep their own layout,
// which the panels need, so a forced test band height does not apply; the result does not
// depend on the number of helper threads.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "Transform.h"

class CAntiShakeBlur : public CAlgorithm {
 public:
  static constexpr int KERNEL_SIZE = 48;
  static constexpr int KERNEL_VALUES = KERNEL_SIZE * KERNEL_SIZE / 30;  // values kept by the threshold
  static constexpr int PANEL_ORDER = 7;
  static constexpr int PANEL = 1 << PANEL_ORDER;
  static constexpr int PANEL_STRIDE = 96;
  static constexpr int BAND_OVERLAP = 16;
  // The Wiener filter's noise to signal power: frequencies the shake damped far below this are
  // kept as they are rather than raised with the noise.
  static constexpr double WIENER_NOISE = 0.03;
  // Kernel values below this share of the peak are the texture around the points, not the shake.
  static constexpr double MIN_KERNEL_SHARE = 0.25;
  // A kernel whose weight lies closer to its centre than this (in pixels, root mean square) is
  // one point: the photo is not shaken.
  static constexpr double MIN_SHAKE_SPREAD = 1.5;
  // Fewer points than this leave the texture around them in the kernel, unless they agree.
  static constexpr size_t MIN_SAMPLES = 8;
  // As few points as this make a group when every one of them overlaps the group's mean shape
  // at least this closely (the product of strong responses scaled to a length of 1).
  static constexpr size_t MIN_AGREEING_SAMPLES = 4;
  static constexpr double MIN_SHAPE_AGREEMENT = 0.9;
  // Points spread alike when the widest of a group spreads at most this many times the
  // narrowest, plus the slack (in pixels, root mean square of a point's strong responses).
  static constexpr double SAMPLE_SPREAD_RATIO = 1.3;
  static constexpr double SAMPLE_SPREAD_SLACK = 0.5;
  // A group spread wider than this is a shape of the scene: a straight shake across the whole
  // kernel window spreads about 14.
  static constexpr double MAX_SAMPLE_SPREAD = 12;
  // A refined point needs its kernel window and the distance-2 neighbours inside the image.
  static constexpr int BORDER = 26;

  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_bLumaOnly = 1;  // only the luminance is deblurred (nothing clears it)
    int32_t nReserved = 0;
  };

  struct SAMPLE_POINT {
    int32_t x, y;           // in full-size pixels
    uint8_t nOwnLevel;      // the grey of the point's side
    uint8_t nOtherLevel;    // and of the other side
    uint8_t rgPattern[9];   // the refined 3 x 3 window: 129 on the point's side of the mid level, else 127
    bool m_bBright;
  };

  // False when a shrink, a grey plane, the kernel or a band fails, when no isolated point is found
  // or none survives refinement, and on an abort.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // Candidates on the 1/6-size grey plane, in full-size pixels.
  void FindSamplePoints(const CChannel8* pGray);
  // Replaces every candidate by its refined point on the 1/2-size grey plane (or drops it).
  void RefineSamples(const CChannel8* pGray);
  // The kernel from the full-size grey plane, and its spectrum. False when the samples gather no
  // positive response or memory runs out.
  bool BuildMask(const CChannel8* pGray);
  // The inverse (Wiener) filter of one panel, in place.
  void ProcessPanel(CTransform* pPanel) const;
  // The share of a panel's result that column c (0..PANEL - 1) gives the band, with a
  // neighbour panel on the left and on the right or not.
  static double PanelWeight(int c, bool left, bool right);
  // What BuildMask found: a kernel wider than a point, from points that tell a shake from the
  // texture.
  bool IsShaken() const { return m_dKernelSpread >= MIN_SHAKE_SPREAD; }
  void Free() { std::vector<std::complex<double>>().swap(m_rgKernelSpectrum); }

  _PARAM_ m_Param;
  CChannel8 m_KernelImage;  // the thresholded kernel scaled to 0..255
  std::vector<SAMPLE_POINT> m_rgSamples;
  CTransform m_Transform;   // the kernel, centred in a 128 x 128 panel
  std::vector<std::complex<double>> m_rgKernelSpectrum;
  double m_dKernelSpread = 0;  // root-mean-square distance of the kernel's weight from its centre
};

static_assert(std::is_standard_layout_v<CAntiShakeBlur::_PARAM_> && sizeof(CAntiShakeBlur::_PARAM_) == 12);
