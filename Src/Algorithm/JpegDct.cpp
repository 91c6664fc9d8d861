/*
 * Forward and inverse 8 x 8 DCT in integer arithmetic, with the coefficient order and a luminance
 * quantisation table for JPEG. Both directions split the block into eight row and eight column
 * passes over 64-bit scratch arrays, and the final shifts are chosen so that idct undoes CDct up
 * to rounding. Coefficients are held in zigzag order; neither direction quantises, level-shifts or
 * clamps samples.
 */
#include "JpegDct.h"

// Indexed by row-order position, giving the place in the zigzag sequence: entry 8 (row 1, column
// 0) is 2, so that coefficient is stored third.
const int32_t ZIGZAG[64] = {
    0,  1,  5,  6,  14, 15, 27, 28,  //
    2,  4,  7,  13, 16, 26, 29, 42,  //
    3,  8,  12, 17, 25, 30, 41, 43,  //
    9,  11, 18, 24, 31, 40, 44, 53,  //
    10, 19, 23, 32, 39, 45, 52, 54,  //
    20, 22, 33, 38, 46, 51, 55, 60,  //
    21, 34, 37, 47, 50, 56, 59, 61,  //
    35, 36, 48, 49, 57, 58, 62, 63,
};

// Kept in row order, unlike the coefficients: entry 8 belongs to pCoef[ZIGZAG[8]], which is
// pCoef[2].
const uint32_t std_luminance_quant_tbl[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99,
};

namespace {

// cos and sqrt(2) products in 13-bit fixed point.
constexpr int64_t FIX_0_298631336 = 2446;
// Each value is the factor in its name times 8192, rounded: 0.390180644 * 8192 is about 3196.4.
// The shifts of 13 and 16 below depend on this scale.
constexpr int64_t FIX_0_390180644 = 3196;
constexpr int64_t FIX_0_541196100 = 4433;
constexpr int64_t FIX_0_765366865 = 6270;
constexpr int64_t FIX_0_899976223 = 7373;
constexpr int64_t FIX_1_175875602 = 9633;
constexpr int64_t FIX_1_501321110 = 12299;
constexpr int64_t FIX_1_847759065 = 15137;
constexpr int64_t FIX_1_961570560 = 16069;
constexpr int64_t FIX_2_053119869 = 16819;
constexpr int64_t FIX_2_562915447 = 20995;
constexpr int64_t FIX_3_072711026 = 25172;

// Rounds to nearest by adding half before an arithmetic shift: Descale(5, 1) is 3 and Descale(-5,
// 1) is -2. n must be at least 1, which is why a plain shift of 0 bypasses it.
constexpr int64_t Descale(int64_t x, int n) { return (x + (int64_t(1) << (n - 1))) >> n; }

// One 8-point forward pass from in[0], in[step], ... to out[0], out[step], ...: the even terms
// without a multiplication shifted down by plainShift (none when 0), the multiplied ones by
// mulShift.
void ForwardPass(const int64_t* in, int64_t* out, int step, int plainShift, int mulShift) {
  const int64_t d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step];
  const int64_t d4 = in[4 * step], d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
  // Sums of mirrored inputs feed the even outputs, differences the odd ones.
  const int64_t tmp0 = d0 + d7, tmp7 = d0 - d7, tmp1 = d1 + d6, tmp6 = d1 - d6;
  const int64_t tmp2 = d2 + d5, tmp5 = d2 - d5, tmp3 = d3 + d4, tmp4 = d3 - d4;

  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  const auto plain = [plainShift](int64_t x) { return plainShift ? Descale(x, plainShift) : x; };
  // The first output is the plain sum, so eight inputs of 100 give 800. Multiplied outputs carry
  // 13 extra bits, so mulShift must be plainShift + 13 for all eight to share one scale.
  out[0] = plain(tmp10 + tmp11);
  out[4 * step] = plain(tmp10 - tmp11);
  // One shared product spares a multiplication: out[2] is tmp12 * 0.541 + tmp13 * 1.307, the
  // latter from 0.541 + 0.765.
  const int64_t z1 = (tmp12 + tmp13) * FIX_0_541196100;
  out[2 * step] = Descale(z1 + tmp13 * FIX_0_765366865, mulShift);
  out[6 * step] = Descale(z1 - tmp12 * FIX_1_847759065, mulShift);

  const int64_t z5 = (tmp4 + tmp6 + tmp5 + tmp7) * FIX_1_175875602;
  const int64_t o1 = -(tmp4 + tmp7) * FIX_0_899976223;
  const int64_t o2 = -(tmp5 + tmp6) * FIX_2_562915447;
  const int64_t o3 = -(tmp4 + tmp6) * FIX_1_961570560 + z5;
  const int64_t o4 = -(tmp5 + tmp7) * FIX_0_390180644 + z5;
  out[7 * step] = Descale(tmp4 * FIX_0_298631336 + o1 + o3, mulShift);
  out[5 * step] = Descale(tmp5 * FIX_2_053119869 + o2 + o4, mulShift);
  out[3 * step] = Descale(tmp6 * FIX_3_072711026 + o2 + o3, mulShift);
  out[1 * step] = Descale(tmp7 * FIX_1_501321110 + o1 + o4, mulShift);
}

// One 8-point inverse pass, every output descaled by shift.
void InversePass(const int64_t* in, int64_t* out, int step, int shift) {
  const int64_t c0 = in[0], c1 = in[step], c2 = in[2 * step], c3 = in[3 * step];
  const int64_t c4 = in[4 * step], c5 = in[5 * step], c6 = in[6 * step], c7 = in[7 * step];

  const int64_t z1 = (c2 + c6) * FIX_0_541196100;
  const int64_t even2 = z1 - c6 * FIX_1_847759065;
  const int64_t even3 = z1 + c2 * FIX_0_765366865;
  // These terms have no cosine factor, so they are raised by 13 bits to match the multiplied ones.
  // Multiplying avoids left-shifting a negative number.
  const int64_t even0 = (c0 + c4) * (int64_t(1) << 13);
  const int64_t even1 = (c0 - c4) * (int64_t(1) << 13);
  const int64_t tmp10 = even0 + even3, tmp13 = even0 - even3, tmp11 = even1 + even2, tmp12 = even1 - even2;

  const int64_t z5 = (c7 + c5 + c3 + c1) * FIX_1_175875602;
  const int64_t o1 = -(c7 + c1) * FIX_0_899976223;
  const int64_t o2 = -(c5 + c3) * FIX_2_562915447;
  const int64_t o3 = -(c7 + c3) * FIX_1_961570560 + z5;
  const int64_t o4 = -(c5 + c1) * FIX_0_390180644 + z5;
  const int64_t odd0 = c7 * FIX_0_298631336 + o1 + o3;
  const int64_t odd1 = c5 * FIX_2_053119869 + o2 + o4;
  const int64_t odd2 = c3 * FIX_3_072711026 + o2 + o3;
  const int64_t odd3 = c1 * FIX_1_501321110 + o1 + o4;

  // Outputs k and 7 - k share an even part and differ only in the sign of the odd part.
  out[0] = Descale(tmp10 + odd3, shift);
  out[7 * step] = Descale(tmp10 - odd3, shift);
  out[1 * step] = Descale(tmp11 + odd2, shift);
  out[6 * step] = Descale(tmp11 - odd2, shift);
  out[2 * step] = Descale(tmp12 + odd1, shift);
  out[5 * step] = Descale(tmp12 - odd1, shift);
  out[3 * step] = Descale(tmp13 + odd0, shift);
  out[4 * step] = Descale(tmp13 - odd0, shift);
}

}  // namespace

void CDct(const int* pSamples, int16_t* pCoef, int nStride) {
  int64_t in[64], rows[64], out[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) in[8 * y + x] = pSamples[y * nStride + x];
  // Rows keep whole units; the columns then take the 1/8 that normalises the coefficients.
  for (int y = 0; y < 8; ++y) ForwardPass(in + 8 * y, rows + 8 * y, 1, 0, 13);
  // 16 is the 13 fraction bits plus the 3 of the division by 8. A flat block of 100 gives 800 per
  // row, 6400 down the column and 800 as the first coefficient.
  for (int x = 0; x < 8; ++x) ForwardPass(rows + x, out + x, 8, 3, 16);
  // Samples in -128..127 keep the first coefficient within -1024..1016, well inside 16 bits.
  for (int k = 0; k < 64; ++k) pCoef[ZIGZAG[k]] = int16_t(out[k]);
}

void idct(const int16_t* pCoef, int* pSamples, int nStride) {
  int64_t in[64], columns[64], out[64];
  for (int k = 0; k < 64; ++k) in[k] = pCoef[ZIGZAG[k]];
  for (int x = 0; x < 8; ++x) InversePass(in + x, columns + x, 8, 13);
  // The last 3 bits of the shift take out the factor of 8: a lone first coefficient of 800 stays
  // 800 after the columns and becomes 100 everywhere.
  for (int y = 0; y < 8; ++y) InversePass(columns + 8 * y, out + 8 * y, 1, 16);
  // Results can fall outside the original sample range and are written as they are.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pSamples[y * nStride + x] = int(out[8 * y + x]);
}
