#include "colour/point_filters.h"

#include <algorithm>

#include "colour/colour_twins.h"
#include "core/colour_kernels.h"
#include "core/frame.h"

namespace zw {

void InvertBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  ForEachSourcePixel(dest, src, key, flags, [](uint32_t s, uint32_t &out) { out = Invert(s); });
}

void GreyScaleBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  const uint32_t flip = flags.Has(EFF_INVERTSRC) ? kColourBits : 0;
  ForEachSourcePixel(dest, src, key, flags, [flip](uint32_t s, uint32_t &out) { out = GreyOf(s ^ flip); });
}

void MonochromeBufferReference(PixelBuffer buf, uint32_t threshold) {
  const uint32_t t = threshold & 0xFFu;
  RunsOf(buf, [t](uint32_t *p, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      const uint32_t w = p[k];
      uint32_t out = w & 0xFF000000u;
      if ((w & 0xFFu) < t) out |= 0xFFu;
      if (((w >> 8) & 0xFFu) < t) out |= 0xFF00u;
      if (((w >> 16) & 0xFFu) < t) out |= 0xFF0000u;
      p[k] = out;
    }
  });
}

void InvertBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  ColourKernels().invert(dest, src, key, flags);
}

void GreyScaleBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  ColourKernels().grey(dest, src, key, flags);
}

void MonochromeBuffer(PixelBuffer buf, uint32_t threshold) { ColourKernels().monochrome(buf, threshold); }

uint8_t BrightnessOf(uint32_t c, int32_t amount) {
  const int32_t a = std::clamp(amount, -255, 255);
  const uint32_t v = c & 0xFFu;
  if (a < 0) return static_cast<uint8_t>(v * static_cast<uint32_t>(a + 255) / 255u);
  if (a == 0) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(255u - (255u - v) * static_cast<uint32_t>(255 - a) / 255u);
}

void BrightnessBuffer24(PixelBuffer24 dest, PixelBuffer24 src, int32_t amount, uint32_t key,
                        EffectFlags flags) {
  uint8_t ramp[256];
  for (uint32_t c = 0; c < 256; ++c) ramp[c] = BrightnessOf(c, amount);
  const bool keyed = flags.ColourKey();
  const uint8_t flip = flags.Has(EFF_INVERTSRC) ? 0xFF : 0x00;
  const int32_t w = std::min(dest.width, src.width);
  const int32_t h = std::min(dest.height, src.height);
  // y and x count from the top-left corner as shown; buffers are bottom-up.
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = flags.MirrorY() ? src.height - 1 - y : y;
    uint8_t *out = dest.Row(dest.height - 1 - y);
    const uint8_t *in = src.Row(src.height - 1 - sy);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t *s = in + 3 * static_cast<size_t>(SourceColumn(x, src.width, flags));
      if (keyed && KeyColorRef24(s, key)) continue;
      uint8_t *d = out + 3 * static_cast<size_t>(x);
      d[0] = ramp[s[0] ^ flip];
      d[1] = ramp[s[1] ^ flip];
      d[2] = ramp[s[2] ^ flip];
    }
  }
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelInvert(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                         HDC src, int32_t xSrc, int32_t ySrc, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Unkeyed, every output word is written: the destination need not be read.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true, .anyRowOrder = true});
  if (!frame.ok()) return 0;
  InvertBuffer(frame.dest(), frame.source(), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

int32_t ZELAPI ZelGreyScale(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                            HDC src, int32_t xSrc, int32_t ySrc, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Unkeyed, every output word is written: the destination need not be read.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true, .anyRowOrder = true});
  if (!frame.ok()) return 0;
  GreyScaleBuffer(frame.dest(), frame.source(), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

// The source takes no part in the result, so only the destination rectangle
// is captured: a source DC that cannot be read changes nothing.
int32_t ZELAPI ZelMonochrome(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                             int32_t height, HDC, int32_t, int32_t, uint32_t threshold, uint32_t,
                             uint32_t) {
  if (width <= 0 || height <= 0) return 0;
  InPlaceRect rect;
  if (rect.Take(dest, dest, xDest, yDest, width, height)) {
    MonochromeBuffer(rect.view(), threshold);
    return 0;
  }
  ScratchSurface surface;
  if (!surface.Create(dest, dest, width, height)) return 0;
  // Not cleared: a capture that succeeds writes every word, and when it
  // fails nothing is drawn.
  PixelBlock buf;
  if (!buf.Allocate(width, height, false)) return 0;
  BITMAPINFO header = MakeHeader(width, height);
  if (!Capture(surface, dest, xDest, yDest, width, height, header, buf.data())) return 0;
  MonochromeBuffer(buf.view(), threshold);
  WriteBack(dest, xDest, yDest, width, height, header, buf.data());
  return 0;
}

// Reads the source bitmap and the destination bitmap as 24-bit rows, ramps
// the source into the destination's copy (keyed pixels keep the
// destination's own), and writes that copy back.
int32_t ZELAPI ZelBrightness(HDC destDC, HBITMAP destBitmap, HDC srcDC, HBITMAP srcBitmap,
                             int32_t amount, uint32_t key, uint32_t flags) {
  int32_t w = 0, h = 0;
  if (!QueryBitmapSize(srcDC, srcBitmap, w, h)) return -1;
  // 24-bit bitmaps are read and drawn where they lie; the source is copied
  // when it is the destination itself (a mirrored read would see drawn
  // pixels).
  InPlaceRect inRect, outRect;
  inRect.TakeBitmap(srcDC, srcBitmap, w, h, 24);
  PixelBlock24 in;
  if (!inRect.held() && !in.Allocate(w, h, true)) return 0;
  BITMAPINFO srcHeader = MakeHeader(w, h, 24);
  const int rows = inRect.held() ? h
                                 : GetDIBits(srcDC, srcBitmap, 0, static_cast<UINT>(h), in.data(), &srcHeader,
                                             DIB_RGB_COLORS);
  if (rows <= 0) return 0;

  // Without the destination's own pixels there is nothing sound to write.
  int32_t dw = 0, dh = 0;
  if (!QueryBitmapSize(destDC, destBitmap, dw, dh)) return rows;
  if (outRect.TakeBitmap(destDC, destBitmap, dw, dh, 24)) {
    if (!outRect.Overlaps(inRect)) {
      BrightnessBuffer24(outRect.view24(), inRect.held() ? inRect.view24() : in.view(), amount, key,
                         EffectFlags(flags));
      return rows;
    }
    // The destination in place, the source copied out of it first.
    inRect.Drop();
    if (!in.Allocate(w, h, true)) return 0;
    if (GetDIBits(srcDC, srcBitmap, 0, static_cast<UINT>(h), in.data(), &srcHeader, DIB_RGB_COLORS) != h)
      return 0;
    BrightnessBuffer24(outRect.view24(), in.view(), amount, key, EffectFlags(flags));
    return rows;
  }
  const PixelBuffer24 source = inRect.held() ? inRect.view24() : in.view();
  PixelBlock24 out;
  if (!out.Allocate(dw, dh, false)) return rows;
  BITMAPINFO destHeader = MakeHeader(dw, dh, 24);
  if (GetDIBits(destDC, destBitmap, 0, static_cast<UINT>(dh), out.data(), &destHeader,
                DIB_RGB_COLORS) != dh)
    return rows;
  BrightnessBuffer24(out.view(), source, amount, key, EffectFlags(flags));
  SetDIBits(destDC, destBitmap, 0, static_cast<UINT>(dh), out.data(), &destHeader, DIB_RGB_COLORS);
  return rows;
}

}  // extern "C"
