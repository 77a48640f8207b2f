// Mirroring and quarter turns of a rectangle.  Pure kernel over pixel buffers.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Size of the rectangle that a w x h source fills: h x w when EFF_FLIP_TURN
// or EFF_FLIP_SWAPSIZE is set, else w x h.
inline void FlipOutputSize(int32_t w, int32_t h, EffectFlags flags, int32_t &ow, int32_t &oh) {
  const bool swap = flags.Has(EFF_FLIP_TURN) || flags.Has(EFF_FLIP_SWAPSIZE);
  ow = swap ? h : w;
  oh = swap ? w : h;
}

// Writes every source pixel once into `out` (sized by FlipOutputSize).
// Without EFF_FLIP_TURN the source words are laid out in their own order
// (row by row, so EFF_FLIP_SWAPSIZE only reshapes), read through the mirror
// bits.  With it, output (x, y) takes source column w - 1 - y', row x', where
// (x', y') is (x, y) under the mirror bits: a quarter turn clockwise on the
// screen, for any w x h.  A source word whose colour bits equal the key
// (masked-pixel form) leaves the output word; otherwise the colour bits,
// inverted and greyed as asked, are stored with a zero fourth byte.
void FlipBuffer(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags);

}  // namespace zw
