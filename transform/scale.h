// Bilinear resampling of a source rectangle to another size, blending into
// the destination where neighbours are missing or keyed.  Pure kernels.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Per channel k: ((a_k (1 - fx)) (1 - fy)) + ((b_k (1 - fx)) fy)
// + ((c_k fx) (1 - fy)) + ((d_k fx) fy) in doubles, added left to right,
// truncated, low 8 bits kept; bits 24-31 of the result are 0.  a is the
// lower column and lower row, b lower column upper row, c upper column lower
// row, d upper column upper row.
uint32_t BilinearBlend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double fx, double fy);

// Resamples `src` into `dest` in place.  Output (j, i) samples at
// (j kx - 0.5, i ky - 0.5), kx = wS / wD and ky = hS / hD, with no offset on
// the destination side.  A neighbour outside the source or equal to the key
// in all 32 bits is replaced by the destination word (j, i) as it was.
void ScaleBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key);

}  // namespace zw
