/*
 * Scales one rectangle of pixels onto another with bilinear weights, where the destination's old
 * pixels also act as input. The exported call checks the sizes, opens and captures both
 * rectangles, runs a kernel on their views and writes the result back. The kernel is picked by CPU
 * support; the scalar one here maps each output pixel to a source position, splits it into a
 * neighbour and a fraction, and blends four words.
 */
#include "transform/scale.h"

#include "core/cpu.h"
#include "core/frame.h"

namespace zw {

uint32_t BilinearBlend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double fx, double fy) {
  const double gx = 1.0 - fx, gy = 1.0 - fy;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ak = static_cast<double>((a >> shift) & 0xFF), bk = static_cast<double>((b >> shift) & 0xFF);
    const double ck = static_cast<double>((c >> shift) & 0xFF), dk = static_cast<double>((d >> shift) & 0xFF);
    // Keep this order of products and additions: the vector code repeats it, and a different
    // rounding just below a whole number would change the truncated byte.
    const double sum = ak * gx * gy + bk * gx * fy + ck * fx * gy + dk * fx * fy;
    out |= (static_cast<uint32_t>(TruncToInt32(sum)) & 0xFFu) << shift;
  }
  return out;
}

namespace {

// Lower neighbour trunc(f + 2) - 2 and its fraction; 64 bits so that no
// position can overflow.
inline void Split(double f, int64_t &lower, double &fraction) {
  // Positions start at -0.5, so adding 2 keeps the value positive and truncation rounds down: -0.5
  // gives 1.5, t = 1, lower -1, fraction 0.5.
  const double shifted = f + 2.0;
  const int32_t t = TruncToInt32(shifted);
  lower = int64_t{t} - 2;
  fraction = shifted - static_cast<double>(t);
}

using ScaleFn = void (*)(PixelBuffer, PixelBuffer, uint32_t);

ScaleFn PickScale() {
  if (UseAvx2()) return ScaleBufferAvx2;
  if (UseSse2()) return ScaleBufferSse2;
  return ScaleBufferReference;
}

}  // namespace

void ScaleBuffer(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  // Chosen on the first call and kept for the life of the process.
  static const ScaleFn fn = PickScale();
  fn(dest, src, key);
}

void ScaleBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  const auto pick = [&](int64_t x, int64_t y, uint32_t own) {
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return own;
    const uint32_t p = src.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
    return KeyWholeWord(p, key) ? own : p;
  };
  for (int32_t i = 0; i < dest.height; ++i) {
    int64_t y0;
    double fracY;
    Split(static_cast<double>(i) * ky - 0.5, y0, fracY);
    uint32_t *out = dest.Row(i);
    for (int32_t j = 0; j < dest.width; ++j) {
      int64_t x0;
      double fracX;
      Split(static_cast<double>(j) * kx - 0.5, x0, fracX);
      // Read before the write, since all four neighbours may fall back to it.
      const uint32_t own = out[j];
      out[j] = BilinearBlend(pick(x0, y0, own), pick(x0, y0 + 1, own), pick(x0 + 1, y0, own),
                             pick(x0 + 1, y0 + 1, own), fracX, fracY);
    }
  }
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelScale(HDC dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                        HDC src, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                        uint32_t key, uint32_t /*flags*/) {
  // Also keeps the kernels' width and height ratios from dividing by zero.
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  // In place where they can be (the source unless it overlaps a destination
  // drawn in place).
  EffectRect out, in;
  if (!out.Open(dest, dest, xDest, yDest, destWidth, destHeight) ||
      !in.Open(src, dest, xSrc, ySrc, srcWidth, srcHeight, true, &out))
    return 0;
  // A source that cannot be read would leave its buffer uninitialised: draw
  // nothing and report the 0 rows.
  if (!out.Capture() || !in.Capture()) return 0;
  ScaleBuffer(out.view(), in.view(), key);
  out.WriteBack();
  // Success returns the source height, not the count of rows drawn.
  return srcHeight;
}

}  // extern "C"
