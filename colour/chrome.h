// Chrome: the weighted grey of each source pixel sent through a 256-entry
// transfer table that swings between dark and bright several times.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// The transfer table of a level (low byte only; below 2 counts as 2), with
// d = level - 1 half-waves: a raised cosine 127 - 127 cos(i / 255 pi d),
// truncated, or with `triangle` the triangle wave of (i d) mod 512.
void BuildChromeTable(uint32_t level, bool triangle, uint8_t table[256]);

// Destination word = table[grey of source] in all three channels (bits
// 24-31 zero), inverted afterwards under EFF_INVERTSRC; a source matching the
// key (masked-pixel form) leaves the destination word.
void ChromeBuffer(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                  EffectFlags flags);
// The plain loop ChromeBuffer is defined by; ChromeBuffer runs its fastest
// twin.
void ChromeBufferReference(PixelBuffer dest, PixelBuffer src, const uint8_t table[256],
                           uint32_t key, EffectFlags flags);

}  // namespace zw
