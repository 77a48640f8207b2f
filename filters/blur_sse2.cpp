// SSE2 twin of the 24-bit blur (16 bytes at a time).
#include "filters/blur.h"
#include "filters/blur_simd.h"

namespace zw {

void BlurBuffer24Sse2(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn) {
#if defined(ZW_FILTERS_HAVE_SSE2)
  fsimd::BlurBufferSimd<fsimd::V128>(in, out, key, keyOn);
#else
  BlurBuffer24Reference(in, out, key, keyOn);
#endif
}

}  // namespace zw
