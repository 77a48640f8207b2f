#include "transform/rotate.h"

#include <cmath>

#include "core/cpu.h"
#include "core/frame.h"
#include "core/lifecycle.h"
#include "transform/rotate_pixel.h"

namespace zw {

int32_t RotationSide(int32_t w, int32_t h) {
  if (w < 0 || h < 0) return 0;
  const int64_t sum = int64_t{w} * w + int64_t{h} * h;
  if (sum > INT32_MAX) return 0;
  return static_cast<int32_t>(std::sqrt(static_cast<double>(sum))) + 2;
}

namespace {

template <class Fn>
Fn PickRotate(Fn avx2, Fn sse2, Fn reference) {
  if (UseAvx2()) return avx2;
  if (UseSse2()) return sse2;
  return reference;
}

// The reference on a window of either kind of square: 24-bit rows, or
// 32-bit words whose fourth bytes are cleared row by row before the row is
// drawn.
template <class Square>
void TurnReference(Square window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                   EffectFlags flags) {
  constexpr int kBpp = kSquareBpp<Square>;
  if (!WindowFits(window, at)) return;
  const int32_t side = at.side;
  const double radians = angle * DegToRad;
  const double c = std::cos(radians), s = std::sin(radians);
  const int32_t half = side / 2, cw = src.width / 2, ch = src.height / 2;
  const RotateSampler sampler{src, key, flags.ColourKey(),
                              static_cast<uint8_t>(flags.Has(EFF_INVERTSRC) ? 0xFF : 0)};
  const bool smooth = flags.Has(EFF_ROTATE_SMOOTH);
  int32_t lo, hi;
  WindowColumns(at, window.width, flags.MirrorX(), lo, hi);
  for (int32_t r = 0; r < window.height; ++r) {
    auto *words = window.Row(r);
    if constexpr (kBpp == 4) ClearFourthBytes(words, window.width);
    uint8_t *row = reinterpret_cast<uint8_t *>(words);
    const double v = static_cast<double>(SourceRow(at.y + r, side, flags) - half);
    RotatePixels<kBpp>(sampler, row, at.x, lo, hi, side, half, cw, ch, c, s, v, smooth, flags);
  }
}

}  // namespace

void RotateBuffer(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  using Fn = void (*)(PixelBuffer24, PixelBuffer24, double, uint32_t, EffectFlags);
  static const Fn fn = PickRotate<Fn>(RotateBufferAvx2, RotateBufferSse2, RotateBufferReference);
  fn(square, src, angle, key, flags);
}

void RotateBuffer32(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                    EffectFlags flags) {
  using Fn = void (*)(PixelBuffer, SquareWindow, PixelBuffer24, double, uint32_t, EffectFlags);
  static const Fn fn = PickRotate<Fn>(RotateBuffer32Avx2, RotateBuffer32Sse2, RotateBuffer32Reference);
  fn(window, at, src, angle, key, flags);
}

void RotateBufferReference(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key,
                           EffectFlags flags) {
  TurnReference(square, WholeSquare(square), src, angle, key, flags);
}

void RotateBuffer32Reference(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                             EffectFlags flags) {
  TurnReference(window, at, src, angle, key, flags);
}

}  // namespace zw

using namespace zw;

namespace {

// Turns `src` into the square of `side` centred at (xC, yC) on `dest`: the
// square is captured as 24-bit pixels through a surface compatible with
// `reference`, turned and written back.  On a 32-bit bitmap, where the
// surface would be 32-bit too, the part of the square on the bitmap is drawn
// in place instead, by the kernel that leaves the words that trip would
// leave (the write-back drops the rest, and no pixel depends on another).
void TurnInto(HDC dest, int32_t xC, int32_t yC, int32_t side, HDC reference, PixelBuffer24 src, double angle,
              uint32_t key, EffectFlags f) {
  // A centre within half a side of the int32 edge puts the square wholly off
  // any surface; it is refused rather than wrapped.
  const int64_t x64 = int64_t{xC} - side / 2, y64 = int64_t{yC} - side / 2;
  if (x64 < INT32_MIN || y64 < INT32_MIN) return;
  const int32_t x = static_cast<int32_t>(x64), y = static_cast<int32_t>(y64);
  InPlaceRect direct;
  if (direct.TakeVisible(dest, reference, x, y, side, side)) {
    // Square rows count bottom-up from device row y + side - 1.
    const int64_t firstRow = int64_t{y} + side - (int64_t{direct.y()} + direct.height());
    const SquareWindow at{side, static_cast<int32_t>(int64_t{direct.x()} - x), static_cast<int32_t>(firstRow)};
    RotateBuffer32(direct.view(), at, src, angle, key, f);
    return;
  }
  ScratchSurface surface;
  PixelBlock24 buf;
  if (!surface.Create(reference, reference, side, side) || !buf.Allocate(side, side, false)) return;
  BITMAPINFO header = MakeHeader(side, side, 24);
  if (!Capture(surface, dest, x, y, side, side, header, buf.data())) return;
  RotateBuffer(buf.view(), src, angle, key, f);
  WriteBack(dest, x, y, side, side, header, buf.data());
}

}  // namespace

extern "C" {

int32_t ZELAPI ZelRotate(HDC dest, int32_t xC, int32_t yC, int32_t width, int32_t height, HDC src,
                         int32_t xSrc, int32_t ySrc, double angle, uint32_t key, uint32_t flags) {
  const int32_t side = RotationSide(width, height);
  if (side == 0) return 0;
  ScratchSurface srcSurface;
  PixelBlock24 srcBuf;
  // A source without pixels is not captured: nothing can be sampled from it.
  if (width > 0 && height > 0) {
    if (!srcSurface.Create(dest, dest, width, height) || !srcBuf.Allocate(width, height, false)) return 0;
    BITMAPINFO header = MakeHeader(width, height, 24);
    if (!Capture(srcSurface, src, xSrc, ySrc, width, height, header, srcBuf.data())) return 0;
  }
  const uint32_t used = EFF_COLORKEY | EFF_ROTATE_SMOOTH | EFF_INVERTSRC | EFF_MIRRORX | EFF_MIRRORY;
  PixelBuffer24 source = srcBuf.view();
  source.width = width;
  source.height = height;
  TurnInto(dest, xC, yC, side, dest, source, angle, key, EffectFlags(flags & used));
  return 0;
}

int32_t ZELAPI ZelRotate2(HDC dest, int32_t xC, int32_t yC, HDC src, HBITMAP bitmap, double angle,
                          uint32_t key, uint32_t flags) {
  int32_t width = 0, height = 0;
  if (!QueryBitmapSize(src, bitmap, width, height)) return -1;
  const int32_t side = RotationSide(width, height);
  if (side == 0 || width < 1 || height < 1) return 0;
  PixelBlock24 srcBuf;
  if (!srcBuf.Allocate(width, height, false)) return 0;
  // Rows bottom-up whatever orientation the bitmap itself has.
  BITMAPINFO header = MakeHeader(width, height, 24);
  if (GetDIBits(src, bitmap, 0, static_cast<UINT>(height), srcBuf.data(), &header, DIB_RGB_COLORS) != height)
    return 0;
  TurnInto(dest, xC, yC, side, src, srcBuf.view(), angle, key,
           EffectFlags(flags & (EFF_COLORKEY | EFF_ROTATE_SMOOTH)));
  return 0;
}

}  // extern "C"
