// Hue, saturation and lightness (and per-channel scale and offset) through
// one colour matrix per call.
#pragma once

#include "colour/colour_matrix.h"
#include "core/pixel.h"

namespace zw {

// Identity, then offset (l, l, l), saturation, hue.
ColorMatrix HslMatrix(float hue, float saturation, float lightness);
// Identity, then scale, offset, saturation, hue.
ColorMatrix HslRgbMatrix(float hue, float saturation, const float offset[3], const float scale[3]);

// Every destination word becomes MatApplyToPixel of the source word picked
// through the mirror bits (colour bits only), after EFF_INVERTSRC and then
// EFF_GREYSRC; a source matching the key (masked-pixel form, tested as read)
// leaves the destination word.
void HslBuffer(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
               EffectFlags flags);
// The plain loop HslBuffer is defined by; HslBuffer runs its fastest twin.
void HslBufferReference(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                        EffectFlags flags);

}  // namespace zw
