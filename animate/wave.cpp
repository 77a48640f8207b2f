/*
 * Bends a picture into a sine wave by moving whole rows, and exports the effect as ZelWave. The
 * export captures both rectangles in a RectFrame, runs WaveBuffer on the frame's buffers and
 * writes the result back. For each destination row, WaveBufferWith asks WaveSourceRow for a source
 * row and passes the pair to a copy or keyed row operation. The reference, SSE2 and AVX2 variants
 * differ only in the row functions they hand to that loop.
 */
#include "animate/wave.h"

#include <algorithm>
#include <cmath>

#include "animate/wave_simd.h"
#include "core/cpu.h"
#include "core/frame.h"

namespace zw {

int32_t WaveSourceRow(int32_t i, int32_t height, int32_t period, double phase, double strength) {
  if (period == 0) return -1;
  const double row = static_cast<double>(i);
  const double t = (row + phase) / static_cast<double>(period);
  // Non-finite or out-of-range values truncate to INT32_MIN, which is refused
  // below like any row under the rectangle.
  const int32_t r = TruncToInt32(std::sin(t) * strength + row);
  // Truncation goes toward zero, so a position such as -0.4 becomes row 0 and is accepted; only -1
  // and below are refused at the bottom.
  return r >= 0 && r < height ? r : -1;
}

namespace {

void CopyRowReference(uint32_t *out, const uint32_t *in, int32_t n) { std::copy_n(in, n, out); }

void KeyRowReference(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key) {
  for (int32_t j = 0; j < n; ++j)
    if (!KeyWholeWord(in[j], key)) out[j] = in[j];
}

}  // namespace

void WaveBufferWith(const WaveRowOps &ops, PixelBuffer dest, PixelBuffer src, int32_t period,
                    int32_t amplitude, float phase, double angle, uint32_t key, EffectFlags flags) {
  // The angle is in radians. An angle of 0 makes strength 0, and each row then maps to itself.
  const double strength = std::sin(angle) * static_cast<double>(amplitude);
  const double phi = static_cast<double>(phase);
  const bool keyed = flags.ColourKey();
  for (int32_t i = 0; i < dest.height; ++i) {
    const int32_t r = WaveSourceRow(i, src.height, period, phi, strength);
    if (r < 0) continue;
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(r);
    // The row length is taken from dest while r is bounded by src.height, so src must be at least
    // as wide as dest.
    if (keyed) ops.keyed(out, in, dest.width, key);
    else ops.copy(out, in, dest.width);
  }
}

void WaveBufferReference(PixelBuffer dest, PixelBuffer src, int32_t period, int32_t amplitude,
                         float phase, double angle, uint32_t key, EffectFlags flags) {
  WaveBufferWith({CopyRowReference, KeyRowReference}, dest, src, period, amplitude, phase, angle, key,
                 flags);
}

void WaveBufferSse2(PixelBuffer dest, PixelBuffer src, int32_t period, int32_t amplitude, float phase,
                    double angle, uint32_t key, EffectFlags flags) {
  WaveBufferWith({WaveCopyRowSse2, WaveKeyRowSse2}, dest, src, period, amplitude, phase, angle, key,
                 flags);
}

// Makes no CPU check of its own: a caller that bypasses WaveBuffer must know the processor has
// AVX2.
void WaveBufferAvx2(PixelBuffer dest, PixelBuffer src, int32_t period, int32_t amplitude, float phase,
                    double angle, uint32_t key, EffectFlags flags) {
  WaveBufferWith({WaveCopyRowAvx2, WaveKeyRowAvx2}, dest, src, period, amplitude, phase, angle, key,
                 flags);
}

void WaveBuffer(PixelBuffer dest, PixelBuffer src, int32_t period, int32_t amplitude, float phase,
                double angle, uint32_t key, EffectFlags flags) {
  // Chosen once.  The C library's row copy (memmove) ran at about half of a
  // whole-frame memcpy on 1080p rows here, depending on the buffers'
  // addresses; plain vector moves keep pace with memcpy.
  static const WaveRowOps ops = UseAvx2()   ? WaveRowOps{WaveCopyRowAvx2, WaveKeyRowAvx2}
                                : UseSse2() ? WaveRowOps{WaveCopyRowSse2, WaveKeyRowSse2}
                                            : WaveRowOps{CopyRowReference, KeyRowReference};
  WaveBufferWith(ops, dest, src, period, amplitude, phase, angle, key, flags);
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelWave(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                       HDC src, int32_t xSrc, int32_t ySrc, int32_t period, int32_t amplitude,
                       float phase, double amplitudeAngle, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.zeroFill = true, .inPlace = true});
  if (!frame.ok()) return 0;
  WaveBuffer(frame.dest(), frame.source(), period, amplitude, phase, amplitudeAngle, key,
             EffectFlags(flags));
  // The kernel changes only the frame's buffer, so this must follow it for the destination to show
  // anything.
  frame.WriteBack();
  return 0;
}

}  // extern "C"
