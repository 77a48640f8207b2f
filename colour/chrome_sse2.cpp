// SSE2 twin of ChromeBuffer.  As the AVX2 twin (colour/chrome_avx2.cpp), it
// is the colour cycle's grey shift through the chrome table: the same key,
// mirror and inversion rules, with the grey level formed in vectors and one
// word looked up per pixel.
#include <algorithm>

#include "core/colour_cycle_simd.h"
#include "colour/chrome.h"
#include "colour/chrome_simd.h"
#include "colour/colour_twins.h"

namespace zw {

void ChromeBufferSse2(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                      EffectFlags flags) {
#if defined(ZW_COLOUR_SSE2)
  CycleTable t;
  std::copy(table, table + 256, t.begin());
  CycleBufferSse2(dest, src, t, CyclePattern::kNone, key, EffectFlags(flags.bits | EFF_GREYSRC));
#else
  ChromeBufferReference(dest, src, table, key, flags);
#endif
}

}  // namespace zw
