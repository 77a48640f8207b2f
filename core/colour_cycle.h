// Colour cycling through a 256-entry cosine table: every channel mapped by
// its own value (shift), or first offset by the pixel's position (psycho).
// Pure kernels over pixel buffers.
#pragma once

#include <array>
#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Entry v is trunc(127 - 127 cos(x)) with e = (v + c) mod 256 and
// x = ((e / 255) * pi * F) * 2 in double, in that order: F cosine cycles over
// the 255 steps of e, rotated by c.  F is the frequency's low byte with 0
// taken as 1, c the phase's low byte.  Entries lie in 0 .. 254.
using CycleTable = std::array<uint8_t, 256>;
CycleTable BuildCycleTable(int32_t frequency, int32_t phase);

// Position offsets of psycho.
enum class CyclePattern {
  kNone,       // channels copied unmapped
  kLinear,     // s0 + i, s1 - (j + 1), s2 + j
  kQuadratic,  // s0 + i*i/83, s1 - i*j/114, s2 + j*j/100
};
// Pattern argument's low byte: 0 linear, 1 quadratic, anything else none.
CyclePattern CyclePatternOf(int32_t pattern);

// Both kernels, for output (column j, row i): the source word at the mirrored
// position loses its fourth byte; with EFF_COLORKEY a match of the key leaves
// the destination word; EFF_GREYSRC greys it; the channels are mapped; with
// EFF_INVERTSRC the finished word is inverted.  Other flags are ignored.
void ShiftBuffer(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                 EffectFlags flags);
// i and j are the destination's row and column whatever the mirror bits.
// The position products are formed in 64 bits, so they keep their meaning on
// rectangles of any size.
void PsychoBuffer(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern pattern,
                  uint32_t key, EffectFlags flags);

// The scalar loops (the reference) and the SSE2 and AVX2 twins of both
// kernels.  ShiftBuffer and PsychoBuffer pick one once per process
// (core/cpu.h); a twin may only be called where the CPU has its feature.
void ShiftBufferReference(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                          EffectFlags flags);
void ShiftBufferSse2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                     EffectFlags flags);
void ShiftBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                     EffectFlags flags);
void PsychoBufferReference(PixelBuffer dest, PixelBuffer src, const CycleTable &table,
                           CyclePattern pattern, uint32_t key, EffectFlags flags);
void PsychoBufferSse2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern pattern,
                      uint32_t key, EffectFlags flags);
void PsychoBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern pattern,
                      uint32_t key, EffectFlags flags);

}  // namespace zw
