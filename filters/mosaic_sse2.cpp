// SSE2 twin of the mosaic (16 bytes at a time).
#include "filters/mosaic.h"
#include "filters/mosaic_simd.h"

namespace zw {

void MosaicBufferSse2(PixelBuffer dest, PixelBuffer src, int32_t block, uint32_t key, EffectFlags flags) {
#if defined(ZW_FILTERS_HAVE_SSE2)
  fsimd::MosaicSimd<fsimd::V128>(dest, src, block, key, flags);
#else
  MosaicBufferReference(dest, src, block, key, flags);
#endif
}

}  // namespace zw
