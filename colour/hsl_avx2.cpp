// AVX2 twin of HslBuffer: the matrix sums in double, four pixels per vector,
// with the products and sums of PixelMap::Apply in its order (no FMA).
#include "colour/colour_twins.h"
#include "colour/hsl.h"
#include "colour/simd_pixels.h"

namespace zw {

#if defined(ZW_COLOUR_AVX2)

namespace {

using colour_simd::Avx2;

class MatrixAvx2 {
 public:
  explicit MatrixAvx2(const ColorMatrix &m) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) d_[y][k] = _mm256_set1_pd(static_cast<double>(m.m[y][k]));
  }

  // Output words of eight pixels from their channels (0..255 in each 32-bit
  // lane), bits 24-31 zero.
  __m256i Apply(__m256i c0, __m256i c1, __m256i c2) const {
    const __m256d l0 = Lo(c0), h0 = Hi(c0), l1 = Lo(c1), h1 = Hi(c1), l2 = Lo(c2), h2 = Hi(c2);
    return Pack(Channel(l0, l1, l2, 0), Channel(l0, l1, l2, 1), Channel(l0, l1, l2, 2),
                Channel(h0, h1, h2, 0), Channel(h0, h1, h2, 1), Channel(h0, h1, h2, 2));
  }

  // The same for grey pixels: one level in all three channels.
  __m256i ApplyGrey(__m256i g) const {
    const __m256d l = Lo(g), h = Hi(g);
    return Pack(Channel(l, l, l, 0), Channel(l, l, l, 1), Channel(l, l, l, 2), Channel(h, h, h, 0),
                Channel(h, h, h, 1), Channel(h, h, h, 2));
  }

 private:
  static __m256d Lo(__m256i c) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(c)); }
  static __m256d Hi(__m256i c) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(c, 1)); }

  // ((c0 m0 + c1 m1) + c2 m2) + m3 of four pixels, truncated to int32.  The
  // minimum against 255 first keeps sums of 2^31 and more (which truncate to
  // INT32_MIN) at 255; NaN stays NaN and truncates to INT32_MIN, which the
  // packing turns into 0 like every negative value.
  __m128i Channel(__m256d c0, __m256d c1, __m256d c2, int k) const {
    __m256d v = _mm256_add_pd(_mm256_mul_pd(c0, d_[0][k]), _mm256_mul_pd(c1, d_[1][k]));
    v = _mm256_add_pd(v, _mm256_mul_pd(c2, d_[2][k]));
    v = _mm256_add_pd(v, d_[3][k]);
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(255.0), v));
  }

  // Channels of pixels 0-3 (l*) and 4-7 (h*) as int32 (each saturates to
  // 0..255) into eight pixel words.
  static __m256i Pack(__m128i l0, __m128i l1, __m128i l2, __m128i h0, __m128i h1, __m128i h2) {
    const __m128i k2 = _mm_packs_epi32(l2, h2);
    // Bytes: channel 0 and 1 of pixels 0-3 (4-7 in b), channel 2 of 0-7.
    const __m128i a = _mm_packus_epi16(_mm_packs_epi32(l0, l1), k2);
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(h0, h1), k2);
    const __m256i spread = _mm256_setr_epi8(0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128,  //
                                            0, 4, 12, -128, 1, 5, 13, -128, 2, 6, 14, -128, 3, 7, 15, -128);
    return _mm256_shuffle_epi8(_mm256_set_m128i(b, a), spread);
  }

  __m256d d_[4][3];
};

}  // namespace

void HslBufferAvx2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  const MatrixAvx2 map(m);
  const __m256i flip = Avx2::Set1((flags.bits & EFF_INVERTSRC) != 0 ? kColourBits : 0u);
  const __m256i low = Avx2::Set1(0xFF);
  if ((flags.bits & EFF_GREYSRC) != 0) {
    colour_simd::PointRows<Avx2>(dest, src, key, flags, [&](__m256i s) {
      return map.ApplyGrey(Avx2::GreyLevels(_mm256_xor_si256(s, flip)));
    });
  } else {
    colour_simd::PointRows<Avx2>(dest, src, key, flags, [&](__m256i s) {
      s = _mm256_xor_si256(s, flip);
      return map.Apply(_mm256_and_si256(s, low), _mm256_and_si256(_mm256_srli_epi32(s, 8), low),
                       _mm256_srli_epi32(s, 16));
    });
  }
}

#else

void HslBufferAvx2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  HslBufferReference(dest, src, m, key, flags);
}

#endif

}  // namespace zw
