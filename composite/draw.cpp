/*
 * Copies a source rectangle to a destination of possibly different size, leaving out key-coloured
 * pixels on request, and draws previews fitted into a box. The keyed copy runs over the pixel
 * words of a frame, which is then written back. The preview path touches no pixels itself: it
 * computes a placement first and hands that to BitBlt or StretchBlt.
 */
#include "composite/draw.h"

#include "core/frame.h"
#include "core/pixel.h"

namespace zw {

void KeyedCopyWords(uint32_t *dest, const uint32_t *src, size_t count, uint32_t key, bool keyOn) {
  for (size_t k = 0; k < count; ++k) {
    const uint32_t s = src[k];
    // A skipped word is not written, so `dest` must already hold the pixels that are to show
    // through.
    if (keyOn && KeyMaskedPixel(s, key)) continue;
    dest[k] = s;
  }
}

PreviewPlacement PlacePreview(int32_t xBox, int32_t yBox, int32_t boxWidth, int32_t boxHeight,
                              int32_t srcWidth, int32_t srcHeight) {
  PreviewPlacement out;
  if (boxWidth <= 0 || boxHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return out;
  // Offsets are halved differences of non-negative values; positions are
  // summed in 64 bits so a box near the end of the range cannot overflow.
  int64_t x = xBox, y = yBox, w, h;
  // Both sides must fit. A 100 x 50 source in a 200 x 200 box at (0, 0) lands at (50, 75).
  if (srcWidth <= boxWidth && srcHeight <= boxHeight) {
    w = srcWidth;
    h = srcHeight;
    x += (int64_t{boxWidth} - w) / 2;
    y += (int64_t{boxHeight} - h) / 2;
  } else {
    out.stretch = true;
    const double rs = static_cast<double>(srcWidth) / static_cast<double>(srcHeight);
    const double rb = static_cast<double>(boxWidth) / static_cast<double>(boxHeight);
    w = boxWidth;
    h = boxHeight;
    // Comparing proportions tells which side limits the size. In a 200 x 200 box a 100 x 400
    // source has rs 0.25, so w is 50 and x moves by 75; a 400 x 100 one has rs 4, so h is 50 and y
    // moves by 75. Equal proportions fill the box.
    if (rs < rb) {
      // Relatively taller: full height, narrower.
      w = TruncToInt32(static_cast<double>(boxHeight) * rs);
      x += (int64_t{boxWidth} - w) / 2;
    } else if (rs > rb) {
      // Relatively wider: full width, lower.
      h = TruncToInt32(static_cast<double>(boxWidth) / rs);
      y += (int64_t{boxHeight} - h) / 2;
    }
  }
  // Offsets only add to the box position, so just the upper limit needs a test.
  if (x > INT32_MAX || y > INT32_MAX) return out;
  out.draw = true;
  out.x = static_cast<int32_t>(x);
  out.y = static_cast<int32_t>(y);
  out.width = static_cast<int32_t>(w);
  out.height = static_cast<int32_t>(h);
  return out;
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelDraw(HDC dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                       HDC src, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                       int32_t, int32_t, int32_t, uint32_t key, uint32_t flags) {
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  FrameOptions options;
  options.srcWidth = srcWidth;
  options.srcHeight = srcHeight;
  options.inPlace = true;
  // The copy handles each word on its own, so the order in which rows arrive does not affect the
  // result.
  options.anyRowOrder = true;
  RectFrame frame(dest, xDest, yDest, destWidth, destHeight, src, xSrc, ySrc, options);
  if (!frame.ok()) return 0;
  const bool keyOn = (flags & EFF_COLORKEY) != 0;
  RunsOf2(frame.dest(), frame.source(), [&](uint32_t *d, const uint32_t *s, size_t n) {
    KeyedCopyWords(d, s, n, key, keyOn);
  });
  frame.WriteBack();
  return 0;
}

int32_t ZELAPI ZelDrawPreview(HDC dest, int32_t xDest, int32_t yDest, int32_t boxWidth,
                              int32_t boxHeight, HDC src, int32_t xSrc, int32_t ySrc,
                              int32_t srcWidth, int32_t srcHeight, int32_t) {
  const PreviewPlacement p = PlacePreview(xDest, yDest, boxWidth, boxHeight, srcWidth, srcHeight);
  // Truncation can shrink a side to nothing while draw is true: a 1 x 1000 source in a 100 x 100
  // box gives width 0.
  if (!p.draw || p.width <= 0 || p.height <= 0) return 0;
  if (p.stretch) {
    if (srcWidth > kMaxStretchSource || srcHeight > kMaxStretchSource) return 0;
    StretchBlt(dest, p.x, p.y, p.width, p.height, src, xSrc, ySrc, srcWidth, srcHeight, SRCCOPY);
  } else {
    BitBlt(dest, p.x, p.y, p.width, p.height, src, xSrc, ySrc, SRCCOPY);
  }
  return 0;
}

}  // extern "C"
