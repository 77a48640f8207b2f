/*
 * Cuts a source rectangle into a mask image, a data image or both, and draws such a pair onto a
 * device context. The three public image functions share one row loop, which skips whichever
 * output is absent. The exported creators wrap that loop in device access: straight on the bitmaps
 * when possible, otherwise through a buffered frame that is written back. Drawing needs the same
 * EFF_REVERSEMASK setting as cutting, since it decides both the stored words and the raster
 * operations.
 */
#include "composite/colour_key_mask.h"

#include "core/colour_kernels.h"
#include "core/frame.h"

namespace zw {
namespace {

// One row of either image or both; a null output row is not written.
void KeyedRow(uint32_t *mask, uint32_t *data, const uint32_t *in, int32_t width, uint32_t key,
              EffectFlags flags) {
  const bool keyed = flags.ColourKey();
  const bool inv = flags.Has(EFF_INVERTSRC), grey = flags.Has(EFF_GREYSRC);
  const KeyedWords words = KeyedWordsFor(flags);
  for (int32_t j = 0; j < width; ++j) {
    // Only colour bits take part in the key test, so a key with other bits set matches no pixel.
    // The test comes before inversion and greying, so the key names the source's own colour.
    uint32_t s = in[SourceColumn(j, width, flags)] & kColourBits;
    if (keyed && s == key) {
      if (mask != nullptr) mask[j] = words.maskKey;
      if (data != nullptr) data[j] = words.dataKey;
      continue;
    }
    if (mask != nullptr) mask[j] = words.maskOpaque;
    if (data != nullptr) {
      if (inv) s = Invert(s);
      if (grey) s = GreyOf(s);
      data[j] = s;
    }
  }
}

// An output whose data pointer is null is left out. The loop runs over the size of `src`, so each
// output present must be at least that large.
void KeyedImages(PixelBuffer mask, PixelBuffer data, PixelBuffer src, uint32_t key,
                 EffectFlags flags) {
  for (int32_t i = 0; i < src.height; ++i)
    KeyedRow(mask.data != nullptr ? mask.Row(i) : nullptr, data.data != nullptr ? data.Row(i) : nullptr,
             src.Row(SourceRow(i, src.height, flags)), src.width, key, flags);
}

}  // namespace

void FastMaskImage(PixelBuffer mask, PixelBuffer src, uint32_t key, EffectFlags flags) {
  KeyedImages(mask, PixelBuffer{}, src, key, flags);
}

void FastDataImage(PixelBuffer data, PixelBuffer src, uint32_t key, EffectFlags flags) {
  KeyedImages(PixelBuffer{}, data, src, key, flags);
}

void FastMaskPair(PixelBuffer mask, PixelBuffer data, PixelBuffer src, uint32_t key,
                  EffectFlags flags) {
  KeyedImages(mask, data, src, key, flags);
}

}  // namespace zw

using namespace zw;

namespace {

// The source-only frame around one of the two image kernels.
template <typename Kernel>
int32_t MakeKeyedImage(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height, HDC src,
                       int32_t xSrc, int32_t ySrc, uint32_t key, uint32_t flags, Kernel kernel) {
  if (width <= 0 || height <= 0) return 0;
  // Both rectangles in place where they can be and do not overlap.
  InPlaceRect outRect, srcRect;
  // Overlapping rectangles are refused here because the kernel writes output while it is still
  // reading the source, and mirroring could make it read words already overwritten.
  if (outRect.Take(dest, dest, xDest, yDest, width, height) &&
      srcRect.Take(src, dest, xSrc, ySrc, width, height) && !srcRect.Overlaps(outRect)) {
    kernel(outRect.view(), srcRect.view(), key, EffectFlags(flags));
    return 0;
  }
  // Either Take may have succeeded before the condition failed, so both are dropped before the
  // buffered path starts.
  outRect.Drop();
  srcRect.Drop();
  SourceFrame frame(dest, width, height, src, xSrc, ySrc, width, height, true);
  if (!frame.ok()) return 0;
  kernel(frame.output(), frame.source(), key, EffectFlags(flags));
  frame.WriteBack(dest, xDest, yDest);
  return 0;
}

}  // namespace

extern "C" {

int32_t ZELAPI ZelCreateFastMask(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                 int32_t height, HDC src, int32_t xSrc, int32_t ySrc, uint32_t key,
                                 uint32_t flags) {
  return MakeKeyedImage(dest, xDest, yDest, width, height, src, xSrc, ySrc, key, flags, FastMaskImage);
}

int32_t ZELAPI ZelCreateFastData(HDC dest, int32_t xDest, int32_t yDest, int32_t width,
                                 int32_t height, HDC src, int32_t xSrc, int32_t ySrc, uint32_t key,
                                 uint32_t flags) {
  return MakeKeyedImage(dest, xDest, yDest, width, height, src, xSrc, ySrc, key, flags, FastDataImage);
}

int32_t ZELAPI ZelFastMask(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC data,
                           int32_t xData, int32_t yData, HDC mask, int32_t xMask, int32_t yMask,
                           uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // The order matters. Normally a key pixel gives (dest OR 0) AND white = dest, and any other
  // gives (dest OR white) AND colour = colour. Reversed, a key pixel gives (dest AND white) OR 0 =
  // dest, and any other (dest AND 0) OR colour = colour.
  if (flags & EFF_REVERSEMASK) {
    BitBlt(dest, x, y, width, height, mask, xMask, yMask, SRCAND);
    BitBlt(dest, x, y, width, height, data, xData, yData, SRCPAINT);
  } else {
    BitBlt(dest, x, y, width, height, mask, xMask, yMask, SRCPAINT);
    BitBlt(dest, x, y, width, height, data, xData, yData, SRCAND);
  }
  return 0;
}

}  // extern "C"
