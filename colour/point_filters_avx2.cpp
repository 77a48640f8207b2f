// AVX2 twins of the point filters (colour/point_filters_simd.h).
#include "colour/colour_twins.h"
#include "colour/point_filters.h"
#include "colour/point_filters_simd.h"

namespace zw {

#if defined(ZW_COLOUR_AVX2)

// Byte 3 of every stored word is zero, because the source is cut to its colour bits before the
// XOR: 0x80102030 gives 0x00EFDFCF.
void InvertBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  colour_simd::InvertT<colour_simd::Avx2>(dest, src, key, flags);
}
// The inversion happens inside the vector operation, after the key comparison, so the key is
// matched against uninverted source colours.
void GreyScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  colour_simd::GreyScaleT<colour_simd::Avx2>(dest, src, key, flags);
}
void MonochromeBufferAvx2(PixelBuffer buf, uint32_t threshold) {
  colour_simd::MonochromeT<colour_simd::Avx2>(buf, threshold);
}

#else

// The scalar fallback keeps these names defined in builds without AVX2, so callers link either
// way.
void InvertBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  InvertBufferReference(dest, src, key, flags);
}
void GreyScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  GreyScaleBufferReference(dest, src, key, flags);
}
void MonochromeBufferAvx2(PixelBuffer buf, uint32_t threshold) { MonochromeBufferReference(buf, threshold); }

#endif

}  // namespace zw
