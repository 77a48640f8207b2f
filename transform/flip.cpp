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
    for (int32_t y = 0; y < h; ++y) {
      uint32_t *o = StraightRow(out, y, w);
      const uint32_t *in = src.Row(SourceRow(y, h, flags));
      for (int32_t x = 0; x < w; ++x) FlipPut(o[x], in[SourceColumn(x, w, flags)], key, keyed, invert, grey);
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
  // The rectangles are seen in place where they can be: the output only
  // where its rows are the kernel's (a turn, or no change of shape), the
  // source unless it overlaps an output drawn in place.
  // Both buffers are filled by checked captures before any use.
  EffectRect out, in;
  const bool rowsKept = f.Has(EFF_FLIP_TURN) || (ow == width && oh == height);
  if (!out.Open(dest, dest, xDest, yDest, ow, oh, rowsKept) ||
      !in.Open(src, dest, xSrc, ySrc, width, height, true, &out))
    return 0;
  if (!in.Capture() || !out.Capture()) return 0;
  FlipBuffer(out.view(), in.view(), key, f);
  out.WriteBack();
  return 0;
}

}  // extern "C"
