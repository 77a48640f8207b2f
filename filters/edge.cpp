#include "filters/edge.h"

#include "core/cpu.h"
#include "core/frame.h"

namespace zw {

void OutlineBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                            EffectFlags flags) {
  const int32_t w = src.width, h = src.height;
  if (w < 1 || h < 1 || dest.width != w + 2 || dest.height != h + 2) return;
  const bool keyOn = flags.ColourKey();
  const bool mx = flags.MirrorX(), my = flags.MirrorY();
  const auto keyed = [&](int32_t x, int32_t y) { return KeyWholeWord(src.At(x, y), key); };
  const auto paint = [&](int32_t c, int32_t r) {
    dest.At(mx ? w + 1 - c : c, my ? h + 1 - r : r) = colour;
  };
  for (int32_t r = 0; r <= h + 1; ++r) {
    const bool ringRow = r == 0 || r == h + 1;
    for (int32_t c = 0; c <= w + 1; ++c) {
      const bool ringCol = c == 0 || c == w + 1;
      bool on;
      if (ringRow && ringCol) on = !keyOn;
      else if (c == 0) on = !keyOn || !keyed(0, r - 1);
      else if (c == w + 1) on = !keyOn || !keyed(w - 1, r - 1);
      else if (r == 0) on = !keyOn || !keyed(c - 1, 0);
      else if (r == h + 1) on = !keyOn || !keyed(c - 1, h - 1);
      else if (!keyOn) on = false;
      else {
        const int32_t x = c - 1, y = r - 1;
        on = keyed(x, y) && ((x >= 1 && !keyed(x - 1, y)) || (x + 1 < w && !keyed(x + 1, y)) ||
                             (y >= 1 && !keyed(x, y - 1)) || (y + 1 < h && !keyed(x, y + 1)));
      }
      if (on) paint(c, r);
    }
  }
}

void ReliefBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  const int32_t w = src.width, h = src.height;
  if (w < 1 || h < 1 || dest.width != w || dest.height != h) return;
  const bool keyOn = flags.ColourKey();
  // +1 moves the positive sample up (row i + 1) and the negative one down;
  // -1 the reverse; 0 keeps both on the pixel's row.  Likewise for columns.
  const int32_t dy = flags.Has(EFF_RELIEF_BELOW_ABOVE) ? -1 : flags.Has(EFF_RELIEF_ABOVE_BELOW) ? 1 : 0;
  const int32_t dx = flags.Has(EFF_RELIEF_LEFT_RIGHT) ? -1 : flags.Has(EFF_RELIEF_RIGHT_LEFT) ? 1 : 0;
  const auto clampRow = [h](int32_t y, int32_t i) { return y < 0 || y >= h ? i : y; };
  const auto clampCol = [w](int32_t x, int32_t j) { return x < 0 || x >= w ? j : x; };
  for (int32_t i = 0; i < h; ++i) {
    const uint32_t *pos = src.Row(clampRow(i + dy, i));
    const uint32_t *neg = src.Row(clampRow(i - dy, i));
    const uint32_t *own = src.Row(i);
    uint32_t *out = dest.Row(i);
    for (int32_t j = 0; j < w; ++j) {
      if (keyOn && KeyMaskedPixel(own[j], key)) continue;
      out[j] = ReliefGrey(pos[clampCol(j + dx, j)], Invert(neg[clampCol(j - dx, j)]));
    }
  }
}

void BumpMapBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  if (dest.width != src.width || dest.height != src.height) return;
  const bool keyOn = flags.ColourKey();
  for (int32_t i = 0; i < dest.height; ++i) {
    const uint32_t *in = src.Row(i);
    uint32_t *out = dest.Row(i);
    for (int32_t j = 0; j < dest.width; ++j) {
      if (keyOn && KeyMaskedPixel(in[j], key)) continue;
      out[j] = ChannelScale(out[j], in[j]);
    }
  }
}

void OutlineBuffer(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                   EffectFlags flags) {
  using Fn = void (*)(PixelBuffer, PixelBuffer, uint32_t, uint32_t, EffectFlags);
  static const Fn fn = UseAvx2()   ? OutlineBufferAvx2
                       : UseSse2() ? OutlineBufferSse2
                                   : OutlineBufferReference;
  fn(dest, src, colour, key, flags);
}

void ReliefBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  using Fn = void (*)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);
  static const Fn fn = UseAvx2()   ? ReliefBufferAvx2
                       : UseSse2() ? ReliefBufferSse2
                                   : ReliefBufferReference;
  fn(dest, src, key, flags);
}

void BumpMapBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  using Fn = void (*)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);
  static const Fn fn = UseAvx2()   ? BumpMapBufferAvx2
                       : UseSse2() ? BumpMapBufferSse2
                                   : BumpMapBufferReference;
  fn(dest, src, key, flags);
}

}  // namespace zw

using namespace zw;

extern "C" {

// One-pixel contour around the rectangle or, with the colour key, around the
// non-keyed shape of the source.  Returns the rows read of the destination
// with its one-pixel margin (H + 2), or 0 when nothing was drawn.
int32_t ZELAPI ZelOutline(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                          HDC src, int32_t xSrc, int32_t ySrc, uint32_t colour, uint32_t key,
                          uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  const int64_t bigW = int64_t{width} + 2, bigH = int64_t{height} + 2;
  const int64_t x0 = int64_t{xDest} - 1, y0 = int64_t{yDest} - 1;
  if (BlockBytes(bigW, bigH, 4) == 0 || x0 < INT32_MIN || y0 < INT32_MIN) return 0;
  const auto w2 = static_cast<int32_t>(bigW), h2 = static_cast<int32_t>(bigH);
  const auto xd = static_cast<int32_t>(x0), yd = static_cast<int32_t>(y0);
  // In place where they can be (the source unless it overlaps a destination
  // drawn in place).
  EffectRect out, in;
  if (!out.Open(dest, dest, xd, yd, w2, h2) || !in.Open(src, dest, xSrc, ySrc, width, height, true, &out))
    return 0;
  // Buffers are not cleared: a capture either delivers every row or the
  // call draws nothing.  A capture that fails would paint the contour over
  // black or trace a shape that is not there.
  if (!out.Capture() || !in.Capture()) return 0;
  OutlineBuffer(out.view(), in.view(), colour, key, EffectFlags(flags));
  out.WriteBack();
  return h2;
}

// Grey relief of the source, centred on mid-grey.  `enable` must have a
// non-zero low byte.
int32_t ZELAPI ZelRelief(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                         HDC src, int32_t xSrc, int32_t ySrc, int32_t enable, uint32_t key,
                         uint32_t flags) {
  if ((static_cast<uint32_t>(enable) & 0xFFu) == 0 || width <= 0 || height <= 0) return 0;
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.inPlace = true});
  if (!frame.ok()) return 0;
  ReliefBuffer(frame.dest(), frame.source(), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

// The destination lit by the source: darker below 128, brighter above.
int32_t ZELAPI ZelBumpMap(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                          HDC src, int32_t xSrc, int32_t ySrc, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc,
                  {.dcReference = src, .bitmapReference = dest, .inPlace = true});
  if (!frame.ok()) return 0;
  BumpMapBuffer(frame.dest(), frame.source(), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

}  // extern "C"
