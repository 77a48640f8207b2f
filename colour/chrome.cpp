/*
 * Maps each source pixel to a grey read from a 256-entry table. ZelChrome opens a frame, builds
 * the table once for the given level and shape, and hands it with the frame's buffers to
 * ChromeBuffer, which calls the kernel that ColourKernels() supplies; WriteBack then finishes the
 * drawing. ChromeBufferReference does the same mapping as a plain loop.
 */
#include "colour/chrome.h"

#include <cmath>

#include "colour/colour_twins.h"
#include "core/colour_kernels.h"
#include "core/frame.h"

namespace zw {

void BuildChromeTable(uint32_t level, bool triangle, uint8_t table[256]) {
  uint32_t n = level & 0xFFu;
  // Keeps d at 1 or more: with d = 0 both shapes would give a table of zeros.
  if (n < 2) n = 2;
  const uint32_t d = n - 1;
  for (uint32_t i = 0; i < 256; ++i) {
    if (triangle) {
      const uint32_t v = (i * d) % 512u;
      // Folds 256..511 back down: at level 3, d is 2 and i = 200 gives v = 400, stored as 111.
      table[i] = static_cast<uint8_t>(v <= 255 ? v : 511 - v);
    } else {
      const double x = (static_cast<double>(i) / 255.0) * 3.141592653589793 * static_cast<double>(d);
      // 127 - 127 cos x lies in 0..254, so the truncation is in range.
      table[i] = static_cast<uint8_t>(127.0 - 127.0 * std::cos(x));
    }
  }
}

void ChromeBufferReference(PixelBuffer dest, PixelBuffer src, const uint8_t table[256],
                           uint32_t key, EffectFlags flags) {
  const uint32_t flip = flags.Has(EFF_INVERTSRC) ? kColourBits : 0;
  ForEachSourcePixel(dest, src, key, flags, [table, flip](uint32_t s, uint32_t &out) {
    // The multiplication copies one table byte into three channels: 0x40 becomes 0x404040, or
    // 0xBFBFBF when flip is set.
    out = (table[GreyOf(s) & 0xFFu] * 0x010101u) ^ flip;
  });
}

void ChromeBuffer(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                  EffectFlags flags) {
  ColourKernels().chrome(dest, src, table, key, flags);
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelChrome(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                         HDC src, int32_t xSrc, int32_t ySrc, int32_t level, uint32_t key,
                         uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Unkeyed, every output word is written: the destination need not be read.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true, .anyRowOrder = true});
  if (!frame.ok()) return 0;
  uint8_t table[256];
  BuildChromeTable(static_cast<uint32_t>(level), (flags & EFF_CHROME_TRIANGLE) != 0, table);
  ChromeBuffer(frame.dest(), frame.source(), table, key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

}  // extern "C"
