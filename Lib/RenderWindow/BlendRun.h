#pragma once
// The OVER blend of a run of sprite pixels onto the canvas, the compositor's inner loop. A
// sprite of opacity A weighs a pixel by a = (A x alpha + 127) / 255; each colour becomes
// (a x source + 127) / 255 + ((255 - a) x canvas + 127) / 255, the blend tables' sum. A pixel
// of weight 255 is copied whole, alpha too; every other keeps the canvas's alpha, and one of
// weight 0 leaves the canvas as it was. The vector paths give the tables' bytes with integer
// arithmetic only, copy runs of opaque pixels and skip transparent ones; each may be called
// only where the processor has its instructions.
#include "BlendTable.h"
#include "Pixel.h"

// One pixel through the tables, weight a already taken from the opacity and the pixel's alpha.
inline void BlendOverPixel(CPixel8* d, const CPixel8& c, unsigned a) {
  if (a == 0) return;
  if (a == 255) {
    *d = c;
    return;
  }
  const unsigned char* const fwd = g_pFwdBlendTab + a * 256;
  const unsigned char* const bk = g_pBkBlendTab + a * 256;
  d->b = static_cast<uint8_t>(fwd[c.b] + bk[d->b]);
  d->g = static_cast<uint8_t>(fwd[c.g] + bk[d->g]);
  d->r = static_cast<uint8_t>(fwd[c.r] + bk[d->r]);
}

// n pixels of src over dst at opacity A (0..255); the tables must be made.
void BlendRunScalar(CPixel8* dst, const CPixel8* src, int n, unsigned A);
void BlendRunSSE2(CPixel8* dst, const CPixel8* src, int n, unsigned A);
void BlendRunAVX2(CPixel8* dst, const CPixel8* src, int n, unsigned A);

using BlendRunFn = void (*)(CPixel8* dst, const CPixel8* src, int n, unsigned A);
// The widest of them this processor runs, chosen on the first call.
BlendRunFn ChosenBlendRun();
