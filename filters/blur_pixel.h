// The per-pixel rule of the 24-bit blur, shared by the reference and the
// pixels the optimised twins leave to it (row ends, short rows).  The
// functions are static so that a file compiled for AVX2 keeps its own copies
// instead of offering them to every caller at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/colour_kernels.h"
#include "core/pixel.h"

namespace zw {

// The three bytes of a pixel as one word (byte k in bits 8k..8k+7), so that
// HalfBlend forms the three channel half-sums at once.
static inline uint32_t BlurLoad3(const uint8_t *p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

static inline void BlurStore3(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// S(r) at column j of a row of `width` pixels: h(h(L, R), C), with a missing
// side dropping out.
static inline uint32_t BlurRowSum(const uint8_t *row, int32_t j, int32_t width) {
  const uint32_t c = BlurLoad3(row + 3 * static_cast<size_t>(j));
  const bool hasL = j > 0, hasR = j + 1 < width;
  if (hasL && hasR)
    return HalfBlend(HalfBlend(BlurLoad3(row + 3 * static_cast<size_t>(j - 1)),
                               BlurLoad3(row + 3 * static_cast<size_t>(j + 1))),
                     c);
  if (hasL) return HalfBlend(BlurLoad3(row + 3 * static_cast<size_t>(j - 1)), c);
  if (hasR) return HalfBlend(BlurLoad3(row + 3 * static_cast<size_t>(j + 1)), c);
  return c;
}

// Output pixel j by the full rule; `below` / `above` null where that row does
// not exist.  A keyed pixel is copied unchanged.
static inline void BlurPixel(const uint8_t *below, const uint8_t *row, const uint8_t *above, uint8_t *out,
                             int32_t j, int32_t width, uint32_t key, bool keyOn) {
  uint8_t *o = out + 3 * static_cast<size_t>(j);
  const uint8_t *c = row + 3 * static_cast<size_t>(j);
  if (keyOn && KeyColorRef24(c, key)) {
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    return;
  }
  uint32_t v = BlurRowSum(row, j, width);
  if (below != nullptr && above != nullptr)
    v = HalfBlend(v, HalfBlend(BlurRowSum(below, j, width), BlurRowSum(above, j, width)));
  else if (below != nullptr)
    v = HalfBlend(v, BlurRowSum(below, j, width));
  else if (above != nullptr)
    v = HalfBlend(v, BlurRowSum(above, j, width));
  BlurStore3(o, v);
}

}  // namespace zw
