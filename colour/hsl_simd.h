// The single-precision screen of the HSL twins.
//
// The twins first form each matrix sum in floats, eight (AVX2) or four
// (SSE2) at a time.  The channel values and the matrix elements are floats
// exactly, and each term meets at most four roundings of at most 2^-23
// relative (in any rounding mode), so the float sum s lies within 4.001 x
// 2^-23 x M of the exact sum, M = 255 (|m0| + |m1| + |m2|) + |m3|; the
// reference's double sum lies within 3.001 x 2^-52 x M of it.  An absolute
// 2^-110 covers underflow, flushed results and subnormal elements read as
// zero.  Truncation is constant between integers, so when s lies farther
// than that margin from every integer, trunc(s) is the truncation of the
// reference's sum (and out-of-range values clamp alike).  The distance is
// computed exactly, from s - round(s) or s - trunc(s).  A pixel of a vector
// closer than the margin to an integer sends the whole vector down the
// double path, which repeats the reference's arithmetic.
#pragma once

#include "colour/colour_matrix.h"

namespace zw::colour_simd {
namespace {

// The margin (the largest over the three output channels), or false when the
// screen cannot settle enough pixels to pay: a non-finite element, or sums
// that may exceed 2^16.
inline bool ScreenMargin(const ColorMatrix &m, float &margin) {
  constexpr double kMaxFloat = 3.4028234663852886e38;
  double most = 0.0;
  for (int k = 0; k < 3; ++k) {
    double bound = 0.0;
    for (int y = 0; y < 4; ++y) {
      const double e = static_cast<double>(m.m[y][k]);
      const double a = e < 0.0 ? -e : e;
      if (!(a <= kMaxFloat)) return false;  // also NaN
      bound += y < 3 ? 255.0 * a : a;
    }
    if (!(bound <= 65536.0)) return false;
    most = bound > most ? bound : most;
  }
  // 8.5 x 2^-24 > 4.001 x 2^-23 + 3.001 x 2^-52 with room for the rounding of
  // the bound; the factor before the conversion keeps the float above it.
  const double e = (8.5 * 5.9604644775390625e-08 * most + 7.703719777548943e-34) * (1.0 + 1.0 / 1048576.0);
  margin = static_cast<float>(e);
  return true;
}

}  // namespace
}  // namespace zw::colour_simd
