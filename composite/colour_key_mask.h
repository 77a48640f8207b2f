// Colour-key masks: a source cut into a black-and-white mask image and a data
// image whose key-coloured pixels are neutral, so that a keyed sprite can be
// drawn with two raster operations (OR then AND, or AND then OR).
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// The two conventions.  Normal: mask black at the key and white elsewhere,
// data white at the key; the sprite is drawn by ORing the mask and ANDing the
// data.  Reversed (EFF_REVERSEMASK): mask white at the key and black
// elsewhere, data black at the key; AND the mask, then OR the data.
struct KeyedWords {
  uint32_t maskKey, maskOpaque, dataKey;
};
constexpr KeyedWords KeyedWordsFor(EffectFlags flags) {
  return flags.Has(EFF_REVERSEMASK) ? KeyedWords{kColourBits, 0, 0}
                                    : KeyedWords{0, kColourBits, kColourBits};
}

// Mask image of `src` into `mask` (same size), the source picked through the
// mirror bits; key test in the masked-pixel form when EFF_COLORKEY is set.
void FastMaskImage(PixelBuffer mask, PixelBuffer src, uint32_t key, EffectFlags flags);

// Data image: key pixels neutral, every other pixel the source colour after
// EFF_INVERTSRC and then EFF_GREYSRC.
void FastDataImage(PixelBuffer data, PixelBuffer src, uint32_t key, EffectFlags flags);

// Both images in one pass over the source.
void FastMaskPair(PixelBuffer mask, PixelBuffer data, PixelBuffer src, uint32_t key,
                  EffectFlags flags);

}  // namespace zw
