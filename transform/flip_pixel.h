// The per-pixel step of the flip, shared by the reference and the tails of
// the optimised versions.
#pragma once
// The functions are static so that a file compiled for AVX2 keeps its own
// copies instead of offering them to every caller at link time.

#include <cstdint>

#include "core/colour_kernels.h"
#include "core/pixel.h"

namespace zw {

// Stores source word `s` into `out`: its colour bits, inverted and greyed as
// asked, with a zero fourth byte; a keyed source leaves `out` alone.
static inline void FlipPut(uint32_t &out, uint32_t s, uint32_t key, bool keyed, bool invert, bool grey) {
  uint32_t p = s & kColourBits;
  if (keyed && p == key) return;
  if (invert) p = Invert(p);
  if (grey) p = GreyOf(p);
  out = p;
}

// Output row y of the flip without a turn.  The source words go out in
// their own order whatever the output's shape: with the source's width that
// is the output's row y (which may be a view of a bitmap's rows); a swapped
// shape is only ever a buffer of its own, whose words run on unbroken.
static inline uint32_t *StraightRow(PixelBuffer out, int32_t y, int32_t w) {
  return out.width == w ? out.Row(y) : out.data + static_cast<size_t>(y) * static_cast<size_t>(w);
}

// The part of a quarter turn its tiles leave, one pixel at a time: source
// columns outside [c0, c1) of source rows [0, tiledRows) (output columns), and
// every column of the rows past them.  Output column x is source row x under
// the mirror bits, source column c lands on output row w - 1 - c (c with
// EFF_MIRRORY).
template <class P>
static void TurnRemainder(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px, int32_t c0,
                          int32_t c1, int32_t tiledRows) {
  const int32_t w = src.width, ow = out.width;
  const bool mirrorY = flags.MirrorY();
  for (int32_t x = 0; x < ow; ++x) {
    const uint32_t *in = src.Row(SourceColumn(x, ow, flags));
    for (int32_t c = 0; c < w; ++c) {
      if (c == c0 && x < tiledRows) c = c1;
      if (c == w) break;
      px.PutOne(out.Row(mirrorY ? c : w - 1 - c)[x], in[c]);
    }
  }
}

// GreyOf in integers: its three weights are exact multiples of 2^-27
// (41419592, 81792280 and 11005854 of them), so the double sum is the exact
// integer sum S over 2^27 and its truncation is S >> 27.  S needs 35 bits;
// the SIMD versions split each weight as hi * 2^15 + lo so that every partial
// sum fits 32 bits: S >> 27 == (H + (L >> 15)) >> 12.
constexpr int32_t kGreyW0 = 41419592, kGreyW1 = 81792280, kGreyW2 = 11005854;
constexpr int16_t kGreyHi0 = kGreyW0 >> 15, kGreyLo0 = kGreyW0 & 0x7FFF;
constexpr int16_t kGreyHi1 = kGreyW1 >> 15, kGreyLo1 = kGreyW1 & 0x7FFF;
constexpr int16_t kGreyHi2 = kGreyW2 >> 15, kGreyLo2 = kGreyW2 & 0x7FFF;

}  // namespace zw
