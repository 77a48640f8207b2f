// ZelShift and ZelPsycho: the colour-cycle kernels (core/colour_cycle.h),
// which ZelChrome's twin shares, in the frame.
#include "core/colour_cycle.h"
#include "core/frame.h"

using namespace zw;

extern "C" {

int32_t ZELAPI ZelShift(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                        HDC src, int32_t xSrc, int32_t ySrc, int32_t frequency, int32_t phase,
                        uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Unkeyed, every output word is written: the destination need not be read.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc,
                  {.overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true, .anyRowOrder = true});
  if (!frame.ok()) return 0;
  ShiftBuffer(frame.dest(), frame.source(), BuildCycleTable(frequency, phase), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

int32_t ZELAPI ZelPsycho(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                         HDC src, int32_t xSrc, int32_t ySrc, int32_t frequency, int32_t phase,
                         int32_t pattern, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Unkeyed, every output word is written: the destination need not be read.
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.overwritesDest = (flags & EFF_COLORKEY) == 0, .inPlace = true});
  if (!frame.ok()) return 0;
  PsychoBuffer(frame.dest(), frame.source(), BuildCycleTable(frequency, phase), CyclePatternOf(pattern),
               key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

}  // extern "C"
