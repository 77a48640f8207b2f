#include "filters/mosaic.h"

#include <algorithm>

#include "core/cpu.h"
#include "core/frame.h"

namespace zw {

void MosaicBufferReference(PixelBuffer dest, PixelBuffer src, int32_t block, uint32_t key,
                           EffectFlags flags) {
  const int32_t w = src.width, h = src.height;
  if (w < 1 || h < 1 || dest.width != w || dest.height != h) return;
  const int32_t b = block < 1 ? 1 : block;
  const bool keyOn = flags.ColourKey();
  const uint32_t invert = flags.Has(EFF_INVERTSRC) ? kColourBits : 0u;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t sr = SourceRow(i, h, flags);
    const uint32_t *in = src.Row(sr - sr % b);
    uint32_t *out = dest.Row(i);
    // Source columns s0 .. s1 - 1 form one block; under EFF_MIRRORX they land
    // on destination columns w - s1 .. w - s0 - 1.
    for (int32_t s0 = 0, s1; s0 < w; s0 = s1) {
      s1 = b < w - s0 ? s0 + b : w;
      const uint32_t v = (in[s0] & kColourBits) ^ invert;
      if (keyOn && v == key) continue;
      const int32_t d0 = flags.MirrorX() ? w - s1 : s0;
      std::fill(out + d0, out + d0 + (s1 - s0), v);
    }
  }
}

void MosaicBuffer(PixelBuffer dest, PixelBuffer src, int32_t block, uint32_t key,
                  EffectFlags flags) {
  using Fn = void (*)(PixelBuffer, PixelBuffer, int32_t, uint32_t, EffectFlags);
  static const Fn fn = UseAvx2()   ? MosaicBufferAvx2
                       : UseSse2() ? MosaicBufferSse2
                                   : MosaicBufferReference;
  fn(dest, src, block, key, flags);
}

}  // namespace zw

using namespace zw;

extern "C" {

// The source drawn as a mosaic of block x block squares anchored at its
// bottom-left corner.
int32_t ZELAPI ZelMosaic(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                         HDC src, int32_t xSrc, int32_t ySrc, int32_t block, uint32_t key,
                         uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Without the key every destination word is a block colour, so the
  // destination need not be read first.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc,
                  {.dcReference = src, .bitmapReference = dest, .overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true});
  if (!frame.ok()) return 0;
  MosaicBuffer(frame.dest(), frame.source(), block, key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

}  // extern "C"
