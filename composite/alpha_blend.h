// Blending a source over a destination: one alpha for every pixel, a whole
// bitmap, or a per-pixel alpha from a mask.  Pure kernels over pixel buffers;
// each runs the fastest twin the CPU allows (blend_simd.h), and its
// ...Reference form is the scalar oracle the twins match bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pixel.h"

namespace zw {

// One alpha: every destination word becomes BlendColor(d, s, alpha) with the
// source picked through the mirror bits.  Both lose their fourth byte first;
// a source matching the key (masked-pixel form) leaves the destination word;
// then inversion and grey of source and destination.
void AlphaBlendBuffer(PixelBuffer dest, PixelBuffer src, uint32_t alpha, uint32_t key,
                      EffectFlags flags);
void AlphaBlendBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t alpha, uint32_t key,
                               EffectFlags flags);

// A whole bitmap in one flat run, no mirroring: words matching the key
// (when keyOn) are skipped, alpha 0 changes nothing, and the words are kept
// whole (fourth byte included) for BlendColor.
void BlendInBuffer(uint32_t *dest, const uint32_t *src, size_t count, uint32_t alpha, uint32_t key,
                   bool keyOn);
void BlendInBufferReference(uint32_t *dest, const uint32_t *src, size_t count, uint32_t alpha,
                            uint32_t key, bool keyOn);

// Per-pixel alpha: the mask word's bits 0-7 at the source index are the
// alpha.  Key test in the masked-key form; words kept whole.
void AlphaMaskBuffer(PixelBuffer dest, PixelBuffer src, PixelBuffer mask, uint32_t key,
                     EffectFlags flags);
void AlphaMaskBufferReference(PixelBuffer dest, PixelBuffer src, PixelBuffer mask, uint32_t key,
                              EffectFlags flags);

}  // namespace zw
