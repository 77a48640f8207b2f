// Chrome over the vector traits of colour/simd_pixels.h (the SSE2 twin; the
// AVX2 twin runs the colour cycle's loop, colour/chrome_avx2.cpp): the
// grey levels in vectors, the table as whole output words looked up and
// stored one by one.
#pragma once

#include "colour/simd_pixels.h"

namespace zw::colour_simd {
namespace {

// Output word of every grey level: the table entry in all three channels,
// inverted under EFF_INVERTSRC.
struct ChromeWords {
  alignas(64) uint32_t word[256];
  ChromeWords(const uint8_t table[256], EffectFlags flags) {
    const uint32_t flip = (flags.bits & EFF_INVERTSRC) != 0 ? kColourBits : 0u;
    for (int i = 0; i < 256; ++i) word[i] = (table[i] * 0x010101u) ^ flip;
  }
};

template <class Isa>
void ChromeT(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key, EffectFlags flags) {
  const ChromeWords words(table, flags);
  PointRowsLookUp<Isa>(dest, src, key, flags, [](typename Isa::V s) { return Isa::GreyLevels(s); }, words.word);
}

}  // namespace
}  // namespace zw::colour_simd
