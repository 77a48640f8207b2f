// 3 x 3 smoothing of a whole 24-bit bitmap built from truncating half-sums.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Blurs `in` into `out` (same width and height, separate memory).  Each
// channel of the output is, with h(x, y) = (x >> 1) + (y >> 1) and, for any
// row r, S(r) = h(h(r[j - 1], r[j + 1]), r[j]):
//
//   h(S(this row), h(S(row below), S(row above)))
//
// which is the binomial 1-2-1 x 1-2-1 kernel inside.  A neighbour that does
// not exist drops out of its half-sum, h(missing, x) = x, so its weight goes
// to the side that is there: at the borders this gives the corner and edge
// rules, and a 1-pixel-wide or 1-row-high bitmap uses only the pixels it has
// (a 1 x 1 bitmap is copied).  With keyOn, a pixel whose bytes match `key`
// (COLORREF order: bits 0-7 against byte 2) is copied unchanged but still
// feeds its neighbours.  Row padding of `out` is never written.
void BlurBuffer24(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn);

}  // namespace zw
