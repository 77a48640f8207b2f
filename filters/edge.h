// Effects that look at a source pixel with its neighbours or with the
// destination under it: a one-pixel contour, a grey relief and bump lighting.
// Pure kernels over pixel buffers.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Grey of the six channels of x and y: g = (x0 + x1 + x2 + y0 + y1 + y2) / 6
// in all three channels, bits 24-31 zero (those of the arguments ignored).
constexpr uint32_t ReliefGrey(uint32_t x, uint32_t y) {
  const uint32_t sum = (x & 0xFF) + ((x >> 8) & 0xFF) + ((x >> 16) & 0xFF) + (y & 0xFF) +
                       ((y >> 8) & 0xFF) + ((y >> 16) & 0xFF);
  return (sum / 6) * 0x010101u;
}

// Each channel of p scaled by the same channel of f, 128 being neutral:
// below it p * f / 128, above it 255 - (255 - p) * (255 - f) / 128.  Bits
// 24-31 of the result are zero.
constexpr uint32_t ChannelScale(uint32_t p, uint32_t f) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t pk = (p >> shift) & 0xFF, fk = (f >> shift) & 0xFF;
    uint32_t rk;
    if (fk < 128) rk = pk * fk / 128;
    else if (fk == 128) rk = pk;
    else rk = 255 - (255 - pk) * (255 - fk) / 128;
    out |= rk << shift;
  }
  return out;
}

// Contour in `colour` over `dest`, a (W + 2) x (H + 2) buffer whose position
// (c, r) lies over source pixel (c - 1, r - 1) and whose outer ring frames
// the W x H source.  Without EFF_COLORKEY the whole ring is painted.  With it
// (key compared with whole words) every keyed source pixel with a non-keyed
// edge neighbour is painted, and each ring position beside a non-keyed
// source pixel; the ring corners are left alone.  EFF_MIRRORX / EFF_MIRRORY
// paint the position mirrored within `dest`.  Nothing happens when the sizes
// do not fit together.
void OutlineBuffer(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                   EffectFlags flags);

// Grey relief: each destination word becomes ReliefGrey(P, N ^ 0xFFFFFF) of
// a positive and a negative source sample on either side of the pixel,
// chosen by EFF_RELIEF_BELOW_ABOVE (wins over EFF_RELIEF_ABOVE_BELOW) and
// EFF_RELIEF_LEFT_RIGHT (wins over EFF_RELIEF_RIGHT_LEFT); a sample that
// would leave the buffer stays on the pixel's own row or column.  Source
// pixels matching the key (masked-pixel form) leave the destination word.
void ReliefBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);

// Bump lighting: each destination word becomes ChannelScale(dest, source),
// except where the source matches the key (masked-pixel form).
void BumpMapBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);

}  // namespace zw
