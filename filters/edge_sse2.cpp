// SSE2 twins of the relief, bump lighting and contour (4 pixels at a time).
#include "filters/edge.h"
#include "filters/edge_simd.h"

namespace zw {

#if defined(ZW_FILTERS_HAVE_SSE2)
// This file instantiates the shared kernel template with V128, so the code is compiled under this
// file's own instruction set.
void OutlineBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                     EffectFlags flags) {
  fsimd::OutlineSimd<fsimd::V128>(dest, src, colour, key, flags);
}
void ReliefBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  fsimd::ReliefSimd<fsimd::V128>(dest, src, key, flags);
}
void BumpMapBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  fsimd::BumpMapSimd<fsimd::V128>(dest, src, key, flags);
}
#else
// Without SSE2 the three names are still defined, with the same signatures, so a caller that names
// them links on such a build. The work then goes to the scalar reference version one call further
// on.
void OutlineBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                     EffectFlags flags) {
  OutlineBufferReference(dest, src, colour, key, flags);
}
void ReliefBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  ReliefBufferReference(dest, src, key, flags);
}
void BumpMapBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  BumpMapBufferReference(dest, src, key, flags);
}
#endif

}  // namespace zw
