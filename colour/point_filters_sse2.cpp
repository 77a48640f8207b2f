// SSE2 twins of the point filters (colour/point_filters_simd.h).
#include "colour/colour_twins.h"
#include "colour/point_filters.h"
#include "colour/point_filters_simd.h"

namespace zw {

#if defined(ZW_COLOUR_SSE2)

// Four words go through per step; a row's remaining one to three run on a zero-padded copy, so
// nothing past the row's end is touched.
void InvertBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  colour_simd::InvertT<colour_simd::Sse2>(dest, src, key, flags);
}
void GreyScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  colour_simd::GreyScaleT<colour_simd::Sse2>(dest, src, key, flags);
}
// With threshold 0x80 the word 0xAA7F8081 becomes 0xAAFF0000. Only the low byte of the threshold
// counts, and 0 turns all three colour bytes to 0.
void MonochromeBufferSse2(PixelBuffer buf, uint32_t threshold) {
  colour_simd::MonochromeT<colour_simd::Sse2>(buf, threshold);
}

#else

void InvertBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  InvertBufferReference(dest, src, key, flags);
}
void GreyScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  GreyScaleBufferReference(dest, src, key, flags);
}
void MonochromeBufferSse2(PixelBuffer buf, uint32_t threshold) { MonochromeBufferReference(buf, threshold); }

#endif

}  // namespace zw
