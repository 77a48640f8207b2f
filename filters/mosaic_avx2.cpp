// AVX2 twin of the mosaic (32 bytes at a time).
#include "filters/mosaic.h"
#include "filters/mosaic_simd.h"

namespace zw {

void MosaicBufferAvx2(PixelBuffer dest, PixelBuffer src, int32_t block, uint32_t key, EffectFlags flags) {
#if defined(ZW_FILTERS_HAVE_AVX2)
  fsimd::MosaicSimd<fsimd::V256>(dest, src, block, key, flags);
#else
  MosaicBufferSse2(dest, src, block, key, flags);
#endif
}

}  // namespace zw
