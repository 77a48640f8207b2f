// AVX2 twin of the 24-bit blur (32 bytes at a time).
#include "filters/blur.h"
#include "filters/blur_simd.h"

namespace zw {

void BlurBuffer24Avx2(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn) {
#if defined(ZW_FILTERS_HAVE_AVX2)
  fsimd::BlurBufferSimd<fsimd::V256>(in, out, key, keyOn);
#else
  BlurBuffer24Sse2(in, out, key, keyOn);
#endif
}

}  // namespace zw
