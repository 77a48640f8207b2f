// Filters whose output pixel depends on one input pixel: negative, weighted
// grey, per-channel threshold and the brightness ramp of 24-bit bitmaps.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Destination word = source word (through the mirror bits, colour bits only)
// XOR 0xFFFFFF; a source matching the key (masked-pixel form) leaves the
// destination word.  Source and destination are distinct buffers.
void InvertBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);

// Destination word = GreyOf of the source word, inverted first under
// EFF_INVERTSRC; key test as for InvertBuffer, on the source as read.
void GreyScaleBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);

// In place: each of bytes 0-2 becomes 0xFF below the threshold's low byte and
// 0x00 at or above it; byte 3 is kept.
void MonochromeBuffer(PixelBuffer buf, uint32_t threshold);

// The plain loops the three kernels above are defined by; the kernels run
// the fastest twin of each (colour/colour_twins.h).
void InvertBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);
void GreyScaleBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags);
void MonochromeBufferReference(PixelBuffer buf, uint32_t threshold);

// Channel value c under a brightness amount (clamped to -255..255): toward
// black by c (amount + 255) / 255, toward white by
// 255 - (255 - c)(255 - amount) / 255.
uint8_t BrightnessOf(uint32_t c, int32_t amount);

// The brightness ramp from src into dest, which may differ in size: only the
// overlap, aligned at the top-left corner as the bitmaps are shown, changes.
// Output pixel (x, y) reads source pixel (x, y) mirrored within the source by
// EFF_MIRRORX / EFF_MIRRORY and inverted under EFF_INVERTSRC.  A source pixel
// matching the key in COLORREF order (tested as read) leaves the destination
// pixel as it was.
void BrightnessBuffer24(PixelBuffer24 dest, PixelBuffer24 src, int32_t amount, uint32_t key,
                        EffectFlags flags);

}  // namespace zw
