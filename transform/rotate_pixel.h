// The per-pixel steps of the rotation, shared by the reference and the
// pixels the optimised versions leave to it.
#pragma once
// The functions are static so that a file compiled for AVX2 keeps its own
// copies instead of offering them to every caller at link time.

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/pixel.h"
#include "transform/rotate.h"

namespace zw {

struct RotateSampler {
  PixelBuffer24 src;
  uint32_t key;
  bool keyed;
  uint8_t invert;  // 0xFF when source bytes are inverted

  // The source pixel (x, y) when it exists and is not keyed, else null.
  const uint8_t *Usable(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return nullptr;
    const uint8_t *p = src.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
    if (keyed && KeyColorRef24(p, key)) return nullptr;
    return p;
  }
};

static inline void RotateNearest(const RotateSampler &s, double sx, double sy, uint8_t *out) {
  const uint8_t *p = s.Usable(TruncToInt32(sx + 0.5), TruncToInt32(sy + 0.5));
  if (p == nullptr) return;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(p[k] ^ s.invert);
}

static inline void RotateSmooth(const RotateSampler &s, double sx, double sy, uint8_t *out) {
  // trunc(x + 2) - 2 is floor(x) from -2 up; 64 bits keep the far-off
  // (INT32_MIN for NaN or huge) positions from overflowing.
  const int64_t x0 = int64_t{TruncToInt32(sx + 2.0)} - 2, y0 = int64_t{TruncToInt32(sy + 2.0)} - 2;
  const int64_t x1 = x0 + 1, y1 = y0 + 1;
  if (x0 < -1 || x1 > s.src.width || y0 < -1 || y1 > s.src.height) return;
  const double wx0 = static_cast<double>(x1 + 2) - (sx + 2.0), wx1 = 1.0 - wx0;
  const double wy0 = static_cast<double>(y1 + 2) - (sy + 2.0), wy1 = 1.0 - wy0;
  const uint8_t *n[4] = {s.Usable(x0, y0), s.Usable(x1, y0), s.Usable(x0, y1), s.Usable(x1, y1)};
  const double wa[4] = {wx0, wx1, wx0, wx1}, wb[4] = {wy0, wy0, wy1, wy1};
  uint8_t result[3];
  for (int k = 0; k < 3; ++k) {
    double sum = 0.0;
    for (int q = 0; q < 4; ++q) {
      const double v = n[q] != nullptr ? static_cast<double>(n[q][k] ^ s.invert) : static_cast<double>(out[k]);
      sum += v * wa[q] * wb[q];
    }
    result[k] = static_cast<uint8_t>(TruncToInt32(sum));
  }
  for (int k = 0; k < 3; ++k) out[k] = result[k];
}

// Output pixels j0 .. j1 - 1 of one row of the square, one at a time: the
// source position of pixel j is (cw + u c - v s, ch + u s + v c), u = j - half,
// written where the mirror flags put column j, `row` holding the square's
// columns from x0 on.  Bpp is the square's bytes per pixel (3, or 4 for
// 32-bit words, whose fourth byte is left alone).
template <int Bpp = 3>
static inline void RotatePixels(const RotateSampler &sampler, uint8_t *row, int32_t x0, int32_t j0, int32_t j1,
                                int32_t side, int32_t half, int32_t cw, int32_t ch, double c,
                                double s, double v, bool smooth, EffectFlags flags) {
  for (int32_t j = j0; j < j1; ++j) {
    const double u = static_cast<double>(j - half);
    const double sx = cw + u * c - v * s;
    const double sy = ch + u * s + v * c;
    uint8_t *out = row + Bpp * static_cast<size_t>(SourceColumn(j, side, flags) - x0);
    if (smooth)
      RotateSmooth(sampler, sx, sy, out);
    else
      RotateNearest(sampler, sx, sy, out);
  }
}

// The square row drawn k-th: rows are independent of one another, so the
// twins draw them in memory order (forwards through a square whose rows
// run downwards in memory too, as an in-place view of a top-down bitmap).
template <class Square>
static inline int32_t RowInMemoryOrder(const Square &square, int32_t k) {
  return square.Step() < 0 ? square.height - 1 - k : k;
}

// Whether `window` (a view of `at`'s square) lies within the square.
template <class Square>
static inline bool WindowFits(const Square &window, SquareWindow at) {
  return at.side >= 0 && at.x >= 0 && at.y >= 0 && window.width >= 0 && window.height >= 0 &&
         int64_t{at.x} + window.width <= at.side && int64_t{at.y} + window.height <= at.side;
}

// The sample columns [lo, hi) of a row whose pixels land in the window's
// columns (the mirror in x sends sample j to column side - 1 - j).
static inline void WindowColumns(SquareWindow at, int32_t width, bool mirrored, int32_t &lo, int32_t &hi) {
  lo = mirrored ? at.side - at.x - width : at.x;
  hi = lo + width;
}

// The pixels of a row the twins draw: the sample columns that can reach
// the source, [reach0, reach1), within the window's [lo, hi); whole groups
// of four [groupBegin, groupEnd) from the first, the last few
// [groupEnd, end) one at a time.
static inline void RowGroups(int32_t reach0, int32_t reach1, int32_t lo, int32_t hi, int32_t &groupBegin,
                             int32_t &groupEnd, int32_t &end) {
  groupBegin = reach0 > lo ? reach0 : lo;
  end = reach1 < hi ? reach1 : hi;
  if (end < groupBegin) end = groupBegin;
  groupEnd = groupBegin + ((end - groupBegin) & ~3);
}

// Bytes per pixel of a square: 4 for 32-bit words (PixelBuffer), 3 for
// 24-bit rows (PixelBuffer24).
template <class Square>
constexpr int kSquareBpp = sizeof(*Square{}.data) == 4 ? 4 : 3;

// Clears the fourth byte of `n` words: a 32-bit square row made what a
// trip through 24-bit pixels would leave of it.
static inline void ClearFourthBytes(uint32_t *row, int32_t n) {
  for (int32_t k = 0; k < n; ++k) row[k] &= 0xFFFFFFu;
}

// Square columns [j0, j1) of the row at v outside which no pixel can reach
// the source, for either step (a superset: the steps still decide).  A
// pixel is written only where sx lies in [-1.5, w] and sy in [-1.5, h];
// the range below solves cw - v s + u c in [-3, w + 2] (and the same for
// sy) exactly, so rounding, far below the margin, cannot lose a pixel; two
// more columns each side for good measure.
static inline void RotateReach(double c, double s, double v, int32_t cw, int32_t ch, int32_t w, int32_t h, int32_t side,
                        int32_t &j0, int32_t &j1) {
  j0 = 0;
  j1 = side;
  if (!std::isfinite(c) || !std::isfinite(s) || !std::isfinite(v)) return;
  const int32_t half = side / 2;
  double lo = -1e300, hi = 1e300;  // u
  bool none = false;
  const auto clip = [&](double k, double slope, double a, double b) {
    if (std::fabs(slope) * side < 0.5) {
      // Nearly constant along the row: moves by less than half a pixel.
      if (k < a - 1 || k > b + 1) none = true;
      return;
    }
    double u1 = (a - k) / slope, u2 = (b - k) / slope;
    if (u1 > u2) std::swap(u1, u2);
    lo = std::fmax(lo, u1);
    hi = std::fmin(hi, u2);
  };
  clip(cw - v * s, c, -3.0, w + 2.0);
  clip(ch + v * c, s, -3.0, h + 2.0);
  if (none || !(lo <= hi)) {
    j1 = 0;
    return;
  }
  const double first = std::floor(lo) + half - 2, last = std::ceil(hi) + half + 3;
  j0 = first <= 0 ? 0 : first >= side ? side : static_cast<int32_t>(first);
  j1 = last <= 0 ? 0 : last >= side ? side : static_cast<int32_t>(last);
  if (j1 < j0) j1 = j0;
}

}  // namespace zw
