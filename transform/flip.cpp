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
  InPlaceRect outRect, srcRect;
  if (f.Has(EFF_FLIP_TURN) || (ow == width && oh == height)) outRect.Take(dest, dest, xDest, yDest, ow, oh);
  if (srcRect.Take(src, dest, xSrc, ySrc, width, height) && srcRect.Overlaps(outRect)) srcRect.Drop();
  ScratchSurface outSurface, srcSurface;
  if (!outRect.held() && !outSurface.Create(dest, dest, ow, oh)) return 0;
  if (!srcRect.held() && !srcSurface.Create(dest, dest, width, height)) return 0;
  // Both buffers are filled by checked captures before any use.
  PixelBlock outBuf, srcBuf;
  if (!outRect.held() && !outBuf.Allocate(ow, oh, false)) return 0;
  if (!srcRect.held() && !srcBuf.Allocate(width, height, false)) return 0;
  BITMAPINFO header = MakeHeader(width, height);
  if (!srcRect.held() && !Capture(srcSurface, src, xSrc, ySrc, width, height, header, srcBuf.data())) return 0;
  header = MakeHeader(ow, oh);
  if (!outRect.held() && !Capture(outSurface, dest, xDest, yDest, ow, oh, header, outBuf.data())) return 0;
  FlipBuffer(outRect.held() ? outRect.view() : outBuf.view(), srcRect.held() ? srcRect.view() : srcBuf.view(),
             key, f);
  if (!outRect.held()) WriteBack(dest, xDest, yDest, ow, oh, header, outBuf.data());
  return 0;
}

}  // extern "C"
