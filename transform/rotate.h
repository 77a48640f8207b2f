// Rotation by any angle about the image centre into a square that holds the
// image at every angle.  Pure kernel over 24-bit buffers.
#pragma once

#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Side of the square for a w x h source: trunc(sqrt(w * w + h * h)) + 2.
// 0 (refused) for a negative size or when w * w + h * h leaves int32.
int32_t RotationSide(int32_t w, int32_t h);

// Rewrites the pixels of `square` (S x S) that the turned source reaches.
// Inverse mapping about the centres: square pixel (j, i), rows bottom-up,
// samples source (cw + u c - v s, ch + u s + v c) with u = j - S/2,
// v = i - S/2, c and s the cosine and sine of the angle (degrees, positive
// clockwise on the screen), cw = w/2, ch = h/2.
//   nearest (default): source pixel (trunc(sx + 0.5), trunc(sy + 0.5)) when
//     inside the source and not keyed; else the square pixel stays.
//   EFF_ROTATE_SMOOTH: the 2 x 2 neighbourhood at (trunc(sx + 2) - 2,
//     trunc(sy + 2) - 2) weighted bilinearly; neighbours outside the source
//     or keyed give way to the square pixel's own value.  Only squares whose
//     neighbourhood overlaps the source are touched.
// The key is a COLORREF (red in bits 0-7) compared on the stored bytes;
// EFF_INVERTSRC inverts source bytes; EFF_MIRRORX / EFF_MIRRORY mirror the
// result inside the square (the sample computed for (j, i) goes to, and
// blends with, the mirrored square pixel).  `src` may be empty (w or h 0).
// Runs the fastest version the CPU allows (chosen once).
void RotateBuffer(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key,
                  EffectFlags flags);

// A window of a square of `side`: the view's pixel (j, i) is the square's
// (x + j, y + i), rows counted bottom-up as in the square.
struct SquareWindow {
  int32_t side = 0, x = 0, y = 0;
};
// The window that is the whole square.
template <class Square>
SquareWindow WholeSquare(const Square &square) {
  return SquareWindow{square.width, 0, 0};
}

// The same on a window of a 32-bit square, drawn as a trip through 24-bit
// pixels would draw it: every word ends with the colour RotateBuffer gives
// its pixel of the square and the fourth byte 0, reached by the source or
// not.  The window's pixels depend on nothing outside it, so a square partly
// off a bitmap can be drawn on the part that is on it.  A window not within
// its square is not drawn.
void RotateBuffer32(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                    EffectFlags flags);

// The scalar versions, the oracles of the others.
void RotateBufferReference(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key,
                           EffectFlags flags);
void RotateBuffer32Reference(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                             EffectFlags flags);
// SSE2 and AVX2 versions, bit for bit the reference's output; callable only
// where the CPU has the feature (elsewhere they run the reference).
void RotateBufferSse2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags);
void RotateBufferAvx2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags);
void RotateBuffer32Sse2(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                        EffectFlags flags);
void RotateBuffer32Avx2(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                        EffectFlags flags);

}  // namespace zw
