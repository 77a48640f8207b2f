// The integer screen of the HSL twins.
//
// Scaled by 2^f, each matrix element e becomes the integer Q = round(e 2^f),
// off by the residual r = Q - e 2^f (|r| <= 1/2, exact in double).  For the
// channel values c0, c1, c2 (0..255) of a pixel the twins form, in 32-bit
// integers and exactly (f keeps |S| below 2^31),
//
//   S = c0 Q0 + c1 Q1 + c2 Q2 + Q3 = n 2^f + t,  0 <= t < 2^f.
//
// In units of 2^-f, S - 2^f x (x the exact sum) is c0 r0 + c1 r1 + c2 r2 + R
// with R = Q3 - e3 2^f, so it lies in [R + a, R + b]: a sums 255 r over the
// negative residuals of the channel's column, b over the positive ones.  The
// reference's double sum x' lies within one unit of x: its products are
// exact and its three roundings stay below 3 x 2^-52 M (M = 255 (|e0| + |e1|
// + |e2|) + |e3|, 2^f M about 2^31 at most), about 2^-19 units, in any
// rounding mode; the rest of the unit covers elements read as zero under
// DAZ, results flushed to zero and the rounding of the few double operations
// below (under 2^-20 units).  Hence
//
//   S - R - b - 1 < 2^f x' < S - R - a + 1.
//
// Q3 = ceil(e3 2^f - a), so R >= -a and the right side is at most (n + 1)
// 2^f; where t >= L = ceil(R + b + 1) the left side is at least n 2^f.  Then
// n < x' < n + 1: the reference truncates x' to n when n >= 0 and gives 0
// otherwise, clamped to 255 above -- the saturating packs of n give the
// same.  A vector with some t < L (any pixel, any channel) takes the double
// path.  As -a and b are at most 3 x 127.5, R < 384 and L < 768.
//
// When every e 2^f is an integer (and no element is subnormal), S is exactly
// 2^f x, and so is 2^f x': its partial sums are multiples of 2^-f below 2^31
// 2^-f in magnitude, exact in double.  Then L = 0 and every pixel passes.
//
// Inverted sources fold into the matrix: with Q0..Q2 negated and Q3 + 255
// (Q0 + Q1 + Q2) as the constant, S of a colour is S of its inverse, in the
// same range, screened the same way.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/colour_matrix.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ZW_HSL_PREFETCH 1
#include <emmintrin.h>
#endif

namespace zw::colour_simd {
namespace {

struct IntScreen {
  int32_t q[4][3];  // Q by matrix row (row 3 the constant) and output channel
  int32_t shift;    // f
  int32_t limit;    // L, the same for the three channels (the largest)
};

// What the screens need to know of m before fitting it: the largest bound
// 255 (|m0k| + |m1k| + |m2k|) + |m3k| of an output channel's sum, and
// whether an element is subnormal (which DAZ may read as zero, ruling out
// the exact case).  False for a non-finite element or a bound above 2^16.
inline bool MatrixBounds(const ColorMatrix &m, double &most, bool &subnormal) {
  constexpr double kMaxFloat = 3.4028234663852886e38;
  subnormal = false;
  most = 0.0;
  for (int k = 0; k < 3; ++k) {
    double bound = 0.0;
    for (int y = 0; y < 4; ++y) {
      uint32_t bits;
      std::memcpy(&bits, &m.m[y][k], sizeof bits);
      subnormal = subnormal || ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0);
      const double e = std::fabs(static_cast<double>(m.m[y][k]));
      if (!(e <= kMaxFloat)) return false;  // also NaN
      bound += y < 3 ? 255.0 * e : e;
    }
    if (!(bound <= 65536.0)) return false;
    most = bound > most ? bound : most;
  }
  return true;
}

// The screen of m (of its inverted-source form with `invert`), or false when
// it cannot pay: a non-finite element, sums that may exceed 2^16, or a band
// t < L wider than 1/64 of the values.
inline bool IntScreenFor(const ColorMatrix &m, bool invert, IntScreen &s) {
  constexpr int64_t kRange = int64_t{1} << 31;
  bool subnormal = false;
  double most = 0.0;
  if (!MatrixBounds(m, most, subnormal)) return false;
  // The finest scale whose sums can fit (the span test below decides).
  int finest = 30;
  while (finest > 12 && std::ldexp(most, finest) >= 2147483648.0) --finest;
  for (int f = finest; f >= 12; --f) {
    const double unit = std::ldexp(1.0, f);
    bool exact = !subnormal, fits = true;
    int64_t q[4][3];
    double top[3];  // R + b
    for (int k = 0; k < 3 && fits; ++k) {
      double a = 0.0, b = 0.0;
      int64_t span = 0;
      for (int y = 0; y < 3; ++y) {
        const double v = static_cast<double>(m.m[y][k]) * unit;  // exact
        q[y][k] = std::llround(v);
        const double r = static_cast<double>(q[y][k]) - v;  // exact
        exact = exact && r == 0.0;
        (r < 0.0 ? a : b) += 255.0 * r;
        span += 255 * (q[y][k] < 0 ? -q[y][k] : q[y][k]);
      }
      const double v3 = static_cast<double>(m.m[3][k]) * unit;
      q[3][k] = static_cast<int64_t>(std::ceil(v3 - a));
      span += q[3][k] < 0 ? -q[3][k] : q[3][k];
      fits = span < kRange;
      const double r3 = static_cast<double>(q[3][k]) - v3;  // exact
      exact = exact && r3 == 0.0;
      top[k] = r3 + b;
    }
    if (!fits) continue;
    int64_t limit = 0;
    if (!exact)
      for (int k = 0; k < 3; ++k) {
        const int64_t l = static_cast<int64_t>(std::ceil(top[k] + 1.0));
        limit = l > limit ? l : limit;
      }
    if (limit > (int64_t{1} << (f - 6))) return false;
    for (int k = 0; k < 3; ++k) {
      int64_t sum = 0;
      for (int y = 0; y < 3; ++y) {
        sum += q[y][k];
        s.q[y][k] = static_cast<int32_t>(invert ? -q[y][k] : q[y][k]);
      }
      s.q[3][k] = static_cast<int32_t>(invert ? q[3][k] + 255 * sum : q[3][k]);
    }
    s.shift = f;
    s.limit = static_cast<int32_t>(limit);
    return true;
  }
  return false;
}

// Grey sources: one level g (0..255) in all three channels, so each output
// channel is a function of g alone, given exactly by the table `words` of
// the 256 output words.  Its integer form n = (g A + B) >> f (then clamped
// to 0..255) is exact for a level with output n (0 < n < 255) when
// n 2^f <= g A + B < (n + 1) 2^f; with output 0 when g A + B < 2^f, with 255
// when g A + B >= 255 2^f.  For an A near 2^f (e0 + e1 + e2) those bounds on
// B over all levels leave an interval; any B in it serves every level.
// Finding the form costs about as much as the lookup loses on this many
// pixels; smaller buffers look their words up.
constexpr int64_t kGreyFormPixels = 16384;

struct GreyForm {
  int32_t a[3], b[3];
  int32_t shift;
};

// B's interval for the levels' outputs in channel k under A = a: lo > hi
// when none serves.  Sums stay in int32: g A + B is extreme at g = 0, 255.
inline void GreyInterval(const uint32_t words[256], int k, int64_t a, int64_t unit, int64_t &lo, int64_t &hi) {
  constexpr int64_t kRange = int64_t{1} << 31;
  lo = -kRange - (a < 0 ? 255 * a : 0);
  hi = kRange - 1 - (a > 0 ? 255 * a : 0);
  for (int64_t g = 0; g < 256; ++g) {
    const int64_t n = (words[g] >> (8 * k)) & 0xFF, ga = g * a;
    // Without branches: the outputs are data.
    const int64_t low = n > 0 ? n * unit - ga : lo, high = n < 255 ? (n + 1) * unit - 1 - ga : hi;
    lo = low > lo ? low : lo;
    hi = high < hi ? high : hi;
  }
}

inline bool GreyFormFor(const ColorMatrix &m, const uint32_t words[256], GreyForm &form) {
  double most = 0.0;
  double slope[3];
  for (int k = 0; k < 3; ++k) {
    slope[k] = static_cast<double>(m.m[0][k]) + static_cast<double>(m.m[1][k]) + static_cast<double>(m.m[2][k]);
    const double bound = 255.0 * std::fabs(slope[k]) + std::fabs(static_cast<double>(m.m[3][k]));
    if (!(bound <= 65536.0)) return false;  // also NaN
    most = bound > most ? bound : most;
  }
  // The finest scale whose sums stay well inside the int32 range.
  int f = 24;
  while (f > 8 && std::ldexp(most + 2.0, f) >= 1073741824.0) --f;
  const int64_t unit = int64_t{1} << f;
  for (int k = 0; k < 3; ++k) {
    const int64_t guess = std::llround(std::ldexp(slope[k], f));
    constexpr int64_t kNudges[] = {0, 1, -1, 2, -2};
    bool found = false;
    for (int64_t d : kNudges) {
      int64_t lo, hi;
      GreyInterval(words, k, guess + d, unit, lo, hi);
      if (lo <= hi) {
        form.a[k] = static_cast<int32_t>(guess + d);
        form.b[k] = static_cast<int32_t>(lo + (hi - lo) / 2);
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  form.shift = f;
  return true;
}

// Prefetches the source word kAhead words on in reading order from column j
// of a row of dw output words (in the next row, `next`, near the row's end;
// none past the last row): the hardware prefetch follows mirrored reading
// (downwards within a row, rows from the bottom) less well.  sw is the
// source row's width.
#if defined(ZW_HSL_PREFETCH)
template <bool kMirror>
inline void PrefetchAhead(const uint32_t *in, const uint32_t *next, ptrdiff_t j, ptrdiff_t dw, ptrdiff_t sw) {
  constexpr ptrdiff_t kAhead = 512;
  const ptrdiff_t p = j + kAhead;
  const uint32_t *row = p < dw ? in : next;
  const ptrdiff_t q = p < dw ? p : p - dw;
  if (row != nullptr && q < dw) _mm_prefetch(reinterpret_cast<const char *>(row + (kMirror ? sw - 1 - q : q)), _MM_HINT_T0);
}
#endif

}  // namespace
}  // namespace zw::colour_simd
