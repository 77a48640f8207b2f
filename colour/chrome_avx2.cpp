// AVX2 twin of ChromeBuffer.  Chrome is the colour cycle's grey shift through
// the chrome table (every channel the table entry of the pixel's grey level,
// the same key, mirror and inversion rules), and that loop's AVX2 twin looks
// up 32 grey levels per set of byte shuffles, faster than the word-by-word
// lookups of colour/chrome_simd.h.
#include <algorithm>

#include "core/colour_cycle_simd.h"
#include "colour/chrome.h"
#include "colour/chrome_simd.h"
#include "colour/colour_twins.h"

namespace zw {

void ChromeBufferAvx2(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                      EffectFlags flags) {
#if defined(ZW_COLOUR_AVX2)
  CycleTable t;
  std::copy(table, table + 256, t.begin());
  CycleBufferAvx2(dest, src, t, CyclePattern::kNone, key, EffectFlags(flags.bits | EFF_GREYSRC));
#else
  ChromeBufferReference(dest, src, table, key, flags);
#endif
}

}  // namespace zw
