#include "animate/wave.h"

#include <algorithm>
#include <cmath>

#include "core/frame.h"

namespace zw {

int32_t WaveSourceRow(int32_t i, int32_t height, int32_t period, double phase, double strength) {
  if (period == 0) return -1;
  const double row = static_cast<double>(i);
  const double t = (row + phase) / static_cast<double>(period);
  // Non-finite or out-of-range values truncate to INT32_MIN, which is refused
  // below like any row under the rectangle.
  const int32_t r = TruncToInt32(std::sin(t) * strength + row);
  return r >= 0 && r < height ? r : -1;
}

void WaveBuffer(PixelBuffer dest, PixelBuffer src, int32_t period, int32_t amplitude, float phase,
                double angle, uint32_t key, EffectFlags flags) {
  const double strength = std::sin(angle) * static_cast<double>(amplitude);
  const double phi = static_cast<double>(phase);
  const bool keyed = flags.ColourKey();
  for (int32_t i = 0; i < dest.height; ++i) {
    const int32_t r = WaveSourceRow(i, src.height, period, phi, strength);
    if (r < 0) continue;
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(r);
    if (keyed) {
      for (int32_t j = 0; j < dest.width; ++j)
        if (!KeyWholeWord(in[j], key)) out[j] = in[j];
    } else {
      std::copy_n(in, dest.width, out);
    }
  }
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelWave(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                       HDC src, int32_t xSrc, int32_t ySrc, int32_t period, int32_t amplitude,
                       float phase, double amplitudeAngle, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.zeroFill = true});
  if (!frame.ok()) return 0;
  WaveBuffer(frame.dest(), frame.source(), period, amplitude, phase, amplitudeAngle, key,
             EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

}  // extern "C"
