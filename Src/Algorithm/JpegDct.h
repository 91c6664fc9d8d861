#pragma once
// The 8 x 8 integer DCT pair the JPEG optimiser measures and shrinks luminance blocks with: the
// slow-integer Loeffler-Ligtenberg-Moschytz factorisation with 13-bit constants, without level
// shift, giving and taking JPEG-normalised coefficients (the DC term is the block sum / 8) in
// zigzag order. Both are pure functions of their arguments.
#include <cstdint>

// ZIGZAG[8 * v + u] is the zigzag index of vertical frequency v and horizontal frequency u.
extern const int32_t ZIGZAG[64];
// The JPEG standard luminance quantisation table (ITU-T T.81 Table K.1), row by row.
extern const uint32_t std_luminance_quant_tbl[64];

// 64 samples, nStride samples from one row to the next, into 64 rounded coefficients.
void CDct(const int* pSamples, int16_t* pCoef, int nStride);
// The inverse: 64 zigzag-ordered coefficients into samples written with the row stride,
// neither level-shifted nor clamped.
void idct(const int16_t* pCoef, int* pSamples, int nStride);
