// Row operations of the wave and the loop that applies them, shared by the
// reference and its SSE2 and AVX2 twins.  Internal to animate/.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// out[0..n) = in[0..n).
using WaveCopyRowFn = void (*)(uint32_t *out, const uint32_t *in, int32_t n);
// out[k] = in[k] for every k in 0..n with in[k] != key (all 32 bits).
using WaveKeyRowFn = void (*)(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key);

struct WaveRowOps {
  WaveCopyRowFn copy;
  WaveKeyRowFn keyed;
};

// The row loop of WaveBuffer with the given row operations.
void WaveBufferWith(const WaveRowOps &ops, PixelBuffer dest, PixelBuffer src, int32_t period,
                    int32_t amplitude, float phase, double angle, uint32_t key, EffectFlags flags);

// The twins' rows: whole vectors, then the tail word by word.
void WaveCopyRowSse2(uint32_t *out, const uint32_t *in, int32_t n);
void WaveKeyRowSse2(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key);
void WaveCopyRowAvx2(uint32_t *out, const uint32_t *in, int32_t n);
void WaveKeyRowAvx2(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key);

}  // namespace zw
