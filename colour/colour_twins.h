// The optimised twins of the colour kernels and the table that picks one of
// each once per process.  Every twin gives exactly the bits of its reference
// (the ...Reference functions beside the public kernels); where a build has
// no SSE2 or AVX2 the twin runs the reference.
#pragma once

#include <cstdint>

#include "colour/colour_matrix.h"
#include "core/pixel.h"

namespace zw {

void InvertBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);
void InvertBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);
void GreyScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);
void GreyScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);
void MonochromeBufferSse2(PixelBuffer buf, uint32_t threshold);
void MonochromeBufferAvx2(PixelBuffer buf, uint32_t threshold);
void HslBufferSse2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags);
void HslBufferAvx2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags);
void ChromeBufferSse2(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                      EffectFlags flags);
void ChromeBufferAvx2(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                      EffectFlags flags);

struct ColourKernelTable {
  void (*invert)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);
  void (*grey)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);
  void (*monochrome)(PixelBuffer, uint32_t);
  void (*hsl)(PixelBuffer, PixelBuffer, const ColorMatrix &, uint32_t, EffectFlags);
  void (*chrome)(PixelBuffer, PixelBuffer, const uint8_t *, uint32_t, EffectFlags);
};

// AVX2 twins where the CPU has AVX2, else SSE2 ones where it has SSE2, else
// the references; ZELWERK3_SIMD limits the choice (core/cpu.h).
const ColourKernelTable &ColourKernels();

}  // namespace zw
