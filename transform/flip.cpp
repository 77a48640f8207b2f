#include "transform/flip.h"

#include "core/cpu.h"
#include "core/frame.h"
#include "transform/flip_pixel.h"

namespace zw {

namespace {

using FlipFn = void (*)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);

FlipFn PickFlip() {
  if (UseAvx2()) return FlipBufferAvx2;
  if (UseSse2()) return FlipBufferSse2;
  return FlipBufferReference;
}

}  // namespace

void FlipBuffer(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
  static const FlipFn fn = PickFlip();
  fn(out, src, key, flags);
}

void FlipBufferReference(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
  const bool keyed = flags.ColourKey();
  const bool invert = flags.Has(EFF_INVERTSRC), grey = flags.Has(EFF_GREYSRC);
  const int32_t w = src.width, h = src.height;
  if (!flags.Has(EFF_FLIP_TURN)) {
    // Output word y * w + x, whatever the output's shape.
    uint32_t *o = out.data;
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t *in = src.Row(SourceRow(y, h, flags));
      for (int32_t x = 0; x < w; ++x, ++o) FlipPut(*o, in[SourceColumn(x, w, flags)], key, keyed, invert, grey);
    }
    return;
  }
  // The output is h wide and w high; its column x' is source row x', its row
  // y' source column w - 1 - y'.
  const int32_t ow = h, oh = w;
  for (int32_t y = 0; y < oh; ++y) {
    uint32_t *o = out.Row(y);
    const int32_t column = w - 1 - SourceRow(y, oh, flags);
    for (int32_t x = 0; x < ow; ++x) {
      const int32_t row = SourceColumn(x, ow, flags);
      FlipPut(o[x], src.At(column, row), key, keyed, invert, grey);
    }
  }
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelFlip(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                       HDC src, int32_t xSrc, int32_t ySrc, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  const EffectFlags f(flags);
  int32_t ow = 0, oh = 0;
  FlipOutputSize(width, height, f, ow, oh);
  ScratchSurface outSurface, srcSurface;
  if (!outSurface.Create(dest, dest, ow, oh) || !srcSurface.Create(dest, dest, width, height)) return 0;
  // Both buffers are filled by checked captures before any use.
  PixelBlock outBuf, srcBuf;
  if (!outBuf.Allocate(ow, oh, false) || !srcBuf.Allocate(width, height, false)) return 0;
  BITMAPINFO header = MakeHeader(width, height);
  if (!Capture(srcSurface, src, xSrc, ySrc, width, height, header, srcBuf.data())) return 0;
  header = MakeHeader(ow, oh);
  if (!Capture(outSurface, dest, xDest, yDest, ow, oh, header, outBuf.data())) return 0;
  FlipBuffer(outBuf.view(), srcBuf.view(), key, f);
  WriteBack(dest, xDest, yDest, ow, oh, header, outBuf.data());
  return 0;
}

}  // extern "C"
