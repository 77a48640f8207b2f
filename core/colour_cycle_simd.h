// Pieces shared by the colour-cycle reference and its SSE2 and AVX2 twins,
// which the chrome twin uses too (chrome is the grey shift through its own
// table).
#pragma once

#include <cstdint>

#include "core/colour_cycle.h"

namespace zw {

// The whole loop of shift (offsets kNone) and psycho (kLinear, kQuadratic)
// through `table`, bit for bit as the reference.  A twin may only be called
// where the CPU has its feature.
void CycleBufferSse2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                     uint32_t key, EffectFlags flags);
void CycleBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                     uint32_t key, EffectFlags flags);

// j*j/100 mod 256 repeats with period 12800 in j: (j + 12800)^2 - j^2 is
// 25600 j + 12800^2, a multiple of 100 * 256.  SquareOffsets() is one period
// of it as byte 2 of each word, built once per process (thread-safe static);
// a row reads the same leading part, so it stays in the first-level cache.
constexpr int32_t kSquarePeriod = 12800;
static_assert(kSquarePeriod % 16 == 0);
const uint32_t *SquareOffsets();

// How the SSE2 twin reads the table: one word table per channel, or blue and
// green together through a 64K-entry table built for the call (falling back
// to the first when its 128 KiB cannot be had).  CycleBufferSse2 pairs from
// kPairedLookupPixels destination pixels on, where the build has paid for
// itself; the tests call both forms on every size.
enum class CycleLookups { kSingle, kPaired };
constexpr int64_t kPairedLookupPixels = 32768;
void CycleBufferSse2With(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                         uint32_t key, EffectFlags flags, CycleLookups lookups);

// GreyOf in integers.  Its weights, 0.3086f, 0.6094f and 0.0820f as doubles,
// are 2^-26 times the integers below, so every product and sum of the
// double form is exact and trunc(y) = floor((b*V0 + g*V1 + r*V2) / 2^26).
// That sum needs 34 bits; splitting each V into A * 2^11 + B (A < 2^15,
// B < 2^11) gives floor((X + floor(Y / 2^11)) / 2^15) with X = sum of c*A and
// Y = sum of c*B, both well inside 31 bits, so 16-bit multiply-adds form it.
constexpr uint32_t kGreyV0 = 20709796, kGreyV1 = 40896140, kGreyV2 = 5502927;
constexpr uint32_t kGreyA0 = kGreyV0 >> 11, kGreyB0 = kGreyV0 & 0x7FF;
constexpr uint32_t kGreyA1 = kGreyV1 >> 11, kGreyB1 = kGreyV1 & 0x7FF;
constexpr uint32_t kGreyA2 = kGreyV2 >> 11, kGreyB2 = kGreyV2 & 0x7FF;
static_assert(static_cast<double>(0.3086f) * 67108864.0 == kGreyV0 &&
              static_cast<double>(0.6094f) * 67108864.0 == kGreyV1 &&
              static_cast<double>(0.0820f) * 67108864.0 == kGreyV2);
static_assert(kGreyA0 < 0x8000 && kGreyA1 < 0x8000 && kGreyA2 < 0x8000);

// The grey level of p (bits 0-23) by the split sum: GreyOf(p) & 0xFF.
constexpr uint32_t GreyLevelSplit(uint32_t p) {
  const uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
  const uint32_t x = b * kGreyA0 + g * kGreyA1 + r * kGreyA2;
  const uint32_t y = b * kGreyB0 + g * kGreyB1 + r * kGreyB2;
  return (x + (y >> 11)) >> 15;
}

}  // namespace zw
