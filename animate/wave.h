// A sine wave of whole rows: each destination row copies one source row
// chosen by a sine of its own index.  Pure kernel over pixel buffers.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Source row for destination row i (buffer rows, counted from the bottom):
// trunc(sin((i + phase) / period) * strength + i), or -1 when that falls
// outside 0 .. height - 1 or cannot be formed.  A period of 0 gives -1 for
// every row, so the rows stay as captured.  strength is amplitude * sin(angle).
int32_t WaveSourceRow(int32_t i, int32_t height, int32_t period, double phase, double strength);

// Displaces the rows of src into dest (same size).  A row without a source
// row keeps dest's words; with EFF_COLORKEY a source word equal to the key in
// all 32 bits keeps the destination word.  No other flag is honoured.
void WaveBuffer(PixelBuffer dest, PixelBuffer src, int32_t period, int32_t amplitude, float phase,
                double angle, uint32_t key, EffectFlags flags);

}  // namespace zw
