#pragma once
// Opacity of a pixel judged from colours alone: between a stored foreground and background
// colour, against one colour, off the line between two colours, and for a whole selection
// against lists of keep and drop colours. Also works a foreground colour back from an observed
// colour and an opacity. Distances are PixelDistance's: about 3 is the same colour, 12 a
// clearly different one. Runs on the caller's thread; the object holds only its two colours.
#include "Channel.h"
#include "TarnholtImage.h"

class CPixelMatte {
 public:
  CPixelMatte() = default;

  // Stores both colours and their distance for EstimateAlpha(p, err) and CountReversePixel.
  void DesideType(CPixel16 fore, CPixel16 back);
  // 0..1 between the stored background (0) and foreground (1), stretched by 1.4 about the
  // middle; err receives the distance between the colours over p's distances to both. 0, with
  // err untouched, when the stored colours are the same.
  double EstimateAlpha(CPixel16 p, double& err) const;
  // 0..1 against one colour: as background, 0 within 3 of it, 1 from 12 on; as foreground the
  // other way round.
  static double EstimateAlpha(CPixel16 p, CPixel16 c, bool bBack);
  // 0..1: how far p lies off the line through c1 and c2 (0 within 3, 1 from 12 on); 0 when p
  // is within 1 of either colour.
  static double EstimateAlpha_2Clr(CPixel16 p, CPixel16 c1, CPixel16 c2);
  // distance(c1, c2) / (distance(p, c1) + distance(p, c2)): 1 when p lies between them.
  static double GetLinearError(CPixel16 p, CPixel16 c1, CPixel16 c2);
  // Index of the list colour closest to p when it is closer than 12 (the first of equals), or -1.
  static int GetCloseColor(CPixel16 p, const CPixel16* pList, int n);
  // p with its foreground colour worked back from the stored background at this opacity, and
  // the opacity as its alpha; p itself above 0.95, p with that alpha below 0.05 or where the
  // colours cannot tell a direction.
  CPixel16 CountReversePixel(CPixel16 p, double alpha) const;

  // Re-mattes the pixels pMask selects (its value weighs the new matte against pOld's alpha)
  // into pDst, from foreground and background colour estimates spread out of the pixels that
  // match one list only. False, with pDst untouched, unless all four images share pMask's size
  // and both lists hold a colour, for an empty selection, when memory runs out or when a known
  // colour cannot be spread.
  bool MatteSelect(CTarnholtImage16* pSrc, CChannel8* pMask, CPixel16* pFore, int nFore, CPixel16* pBack, int nBack,
                   CTarnholtImage16* pDst, CTarnholtImage16* pOld);
  // Alpha as a state: 0 outside, 128 unknown, 255 known. Passes of 7 x 7 windows give every
  // unknown pixel with at least 4 known neighbours their mean colour, until none is unknown;
  // false when a pass resolves nothing.
  static bool ExtendColor(CTarnholtImage8* pImage);
  // Every unknown pixel takes the list's mean colour in 8-bit sRGB.
  static void FillWithColor(CTarnholtImage8* pImage, const CPixel16* pList, int n);

  // States of MatteSelect's estimate pixels, in their alpha.
  static constexpr uint8_t OUTSIDE = 0, UNKNOWN = 128, FOUND = 254, KNOWN = 255;

  double m_dDistance = 0;
  CPixel16 m_clrFore = CPixel16(0, 0, 0, 0);
  CPixel16 m_clrBack = CPixel16(0, 0, 0, 0);
};
