// Square-block mosaic.  Pure kernel over pixel buffers.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Every destination word takes the colour (low 24 bits) of the lowest-column,
// lowest-row source pixel of its block x block square, the grid anchored at
// source position (0, 0); `block` below 1 counts as 1.  The source is picked
// through the mirror bits, so they mirror the finished mosaic.
// EFF_INVERTSRC inverts that colour; with EFF_COLORKEY a block whose
// (inverted) colour equals the key leaves the destination as it was.
void MosaicBuffer(PixelBuffer dest, PixelBuffer src, int32_t block, uint32_t key,
                  EffectFlags flags);

}  // namespace zw
