// AVX2 twins of the relief, bump lighting and contour (8 pixels at a time).
#include "filters/edge.h"
#include "filters/edge_simd.h"

namespace zw {

#if defined(ZW_FILTERS_HAVE_AVX2)
void OutlineBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                     EffectFlags flags) {
  // With the key on, a vector needs both side neighbours of its 8 pixels, so a source narrower
  // than 10 pixels goes pixel by pixel.
  fsimd::OutlineSimd<fsimd::V256>(dest, src, colour, key, flags);
}
void ReliefBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  fsimd::ReliefSimd<fsimd::V256>(dest, src, key, flags);
}
void BumpMapBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  // Scales the words already in dest, so its contents matter; a row of 19 takes two vectors, then
  // 3 single pixels.
  fsimd::BumpMapSimd<fsimd::V256>(dest, src, key, flags);
}
#else
// The dispatchers take the address of these functions even when AVX2 is not compiled in, so each
// must exist and forwards its arguments unchanged.
void OutlineBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key,
                     EffectFlags flags) {
  OutlineBufferSse2(dest, src, colour, key, flags);
}
void ReliefBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  ReliefBufferSse2(dest, src, key, flags);
}
void BumpMapBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  BumpMapBufferSse2(dest, src, key, flags);
}
#endif

}  // namespace zw
