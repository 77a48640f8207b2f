// SSE2 twin of ChromeBuffer (colour/chrome_simd.h).
#include "colour/chrome.h"
#include "colour/chrome_simd.h"
#include "colour/colour_twins.h"

namespace zw {

void ChromeBufferSse2(PixelBuffer dest, PixelBuffer src, const uint8_t table[256], uint32_t key,
                      EffectFlags flags) {
#if defined(ZW_COLOUR_SSE2)
  colour_simd::ChromeT<colour_simd::Sse2>(dest, src, table, key, flags);
#else
  ChromeBufferReference(dest, src, table, key, flags);
#endif
}

}  // namespace zw
