/*
 * Recolours a rectangle between device contexts by folding hue, saturation, lightness, scale and
 * offset into one matrix applied to the source pixels. The exported functions turn away empty
 * sizes, build the matrix and pass it to RunHsl, which wraps both contexts in a RectFrame, runs
 * HslBuffer on its buffers and writes back. HslBuffer only dispatches through the kernel table;
 * HslBufferReference is the loop whose output the twins must match bit for bit.
 */
#include "colour/hsl.h"

#include "colour/colour_twins.h"
#include "core/colour_kernels.h"
#include "core/frame.h"

namespace zw {

ColorMatrix HslMatrix(float hue, float saturation, float lightness) {
  ColorMatrix m;
  MatIdentity(m);
  MatOffsetChannels(m, lightness, lightness, lightness);
  MatSaturate(m, saturation);
  MatRotateHue(m, hue);
  return m;
}

ColorMatrix HslRgbMatrix(float hue, float saturation, const float offset[3], const float scale[3]) {
  ColorMatrix m;
  MatIdentity(m);
  // Scaling comes first, so the offset is not scaled: channel 100 with scale 2 and offset 10
  // enters the saturation step as 210, not 220.
  MatScaleChannels(m, scale[0], scale[1], scale[2]);
  MatOffsetChannels(m, offset[0], offset[1], offset[2]);
  MatSaturate(m, saturation);
  MatRotateHue(m, hue);
  return m;
}

void HslBufferReference(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                        EffectFlags flags) {
  const uint32_t flip = flags.Has(EFF_INVERTSRC) ? kColourBits : 0;
  const bool grey = flags.Has(EFF_GREYSRC);
  const PixelMap map(m);
  // The key is tested on the word as read, before the lambda inverts it, so it is given in the
  // source's own colours.
  ForEachSourcePixel(dest, src, key, flags, [&](uint32_t s, uint32_t &out) {
    s ^= flip;
    out = map.Apply(grey ? GreyOf(s) : s);
  });
}

void HslBuffer(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
               EffectFlags flags) {
  ColourKernels().hsl(dest, src, m, key, flags);
}

}  // namespace zw

using namespace zw;

namespace {

void RunHsl(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height, HDC src,
            int32_t xSrc, int32_t ySrc, const ColorMatrix &m, uint32_t key, uint32_t flags) {
  // Unkeyed, every output word is written: the destination need not be read.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true, .anyRowOrder = true});
  // Without a usable frame nothing is drawn or written back, and the exported functions still
  // return 0.
  if (!frame.ok()) return;
  HslBuffer(frame.dest(), frame.source(), m, key, EffectFlags(flags));
  frame.WriteBack();
}

}  // namespace

extern "C" {

int32_t ZELAPI ZelHSL(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                      HDC src, int32_t xSrc, int32_t ySrc, float hue, float saturation,
                      float lightness, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Sizes the matrix path could not buffer are refused on the copy path too.
  if (BlockBytes(width, height, 4) == 0) return 0;
  // Neutral parameters without flags copy the source as it is (-0.0 compares
  // equal to 0.0); the matrix path would round white down to 254.
  if (flags == 0 && hue == 0.0f && saturation == 1.0f && lightness == 0.0f) {
    BitBlt(dest, xDest, yDest, width, height, src, xSrc, ySrc, SRCCOPY);
    return 0;
  }
  // Neutral values with a flag set also come here, since the plain copy cannot invert, grey or
  // key.
  RunHsl(dest, xDest, yDest, width, height, src, xSrc, ySrc, HslMatrix(hue, saturation, lightness),
         key, flags);
  return 0;
}

int32_t ZELAPI ZelHSLRGB(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                         HDC src, int32_t xSrc, int32_t ySrc, float hue, float saturation,
                         float offset0, float offset1, float offset2, float scale0, float scale1,
                         float scale2, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  const float offset[3] = {offset0, offset1, offset2};
  const float scale[3] = {scale0, scale1, scale2};
  // There is no copy shortcut here: neutral values still run through the matrix and its
  // truncation.
  RunHsl(dest, xDest, yDest, width, height, src, xSrc, ySrc,
         HslRgbMatrix(hue, saturation, offset, scale), key, flags);
  return 0;
}

}  // extern "C"
