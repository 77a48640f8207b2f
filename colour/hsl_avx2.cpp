// AVX2 twin of HslBuffer: the matrix sums in single precision, eight pixels
// per vector, screened as colour/hsl_simd.h describes; vectors the screen
// cannot settle, and matrices it cannot serve, take the double path, four
// pixels per vector with the products and sums of PixelMap::Apply in its
// order (no FMA).  Grey sources look their output word up by level.
#include <type_traits>

#include "colour/colour_twins.h"
#include "colour/hsl.h"
#include "colour/hsl_simd.h"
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

// The single-precision sums and their screen.
class ScreenAvx2 {
 public:
  ScreenAvx2(const ColorMatrix &m, float margin) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) f_[y][k] = _mm256_set1_ps(m.m[y][k]);
    margin_ = _mm256_set1_ps(margin);
  }

  // Output words of eight pixels from their colour bits (bits 24-31 are
  // ignored); false when a sum lies within the margin of an integer.
  bool Apply(__m256i s, __m256i &out) const {
    const __m256 c0 = Byte(s, 0), c1 = Byte(s, 1), c2 = Byte(s, 2);
    __m256 g0, g1, g2;
    const __m256i k0 = Sum(c0, c1, c2, 0, g0), k1 = Sum(c0, c1, c2, 1, g1), k2 = Sum(c0, c1, c2, 2, g2);
    const __m256 gap = _mm256_min_ps(_mm256_min_ps(g0, g1), g2);
    if (_mm256_movemask_ps(_mm256_cmp_ps(gap, margin_, _CMP_LE_OQ)) != 0) return false;
    // Per 128-bit half: bytes of k0, k1, k2 of its four pixels (saturated to
    // 0..255), then zeros; spread into pixel words.
    const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(k0, k1), _mm256_packs_epi32(k2, _mm256_setzero_si256()));
    const __m256i spread = _mm256_setr_epi8(0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128,  //
                                            0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128);
    out = _mm256_shuffle_epi8(b, spread);
    return true;
  }

 private:
  // Byte k of each word as a float.
  static __m256 Byte(__m256i s, char k) {
    const char z = -128;
    const __m256i pick = _mm256_setr_epi8(k, z, z, z, k + 4, z, z, z, k + 8, z, z, z, k + 12, z, z, z,  //
                                          k, z, z, z, k + 4, z, z, z, k + 8, z, z, z, k + 12, z, z, z);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(s, pick));
  }

  // The truncated sum of output channel k; gap = its distance to the
  // nearest integer.
  __m256i Sum(__m256 c0, __m256 c1, __m256 c2, int k, __m256 &gap) const {
    // Paired for a shorter chain; the margin holds for any order.
    const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c0, f_[0][k]), _mm256_mul_ps(c1, f_[1][k])),
                                 _mm256_add_ps(_mm256_mul_ps(c2, f_[2][k]), f_[3][k]));
    const __m256 off = _mm256_sub_ps(v, _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    gap = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), off);
    return _mm256_cvttps_epi32(v);
  }

  __m256 f_[4][3];
  __m256 margin_;
};

}  // namespace

void HslBufferAvx2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  const MatrixAvx2 map(m);
  const __m256i flip = Avx2::Set1((flags.bits & EFF_INVERTSRC) != 0 ? kColourBits : 0u);
  const __m256i low = Avx2::Set1(0xFF);
  const auto exact = [&map, low](__m256i s) {
    return map.Apply(_mm256_and_si256(s, low), _mm256_and_si256(_mm256_srli_epi32(s, 8), low),
                     _mm256_srli_epi32(s, 16));
  };
  if ((flags.bits & EFF_GREYSRC) != 0) {
    // The output word of every grey level.
    alignas(32) uint32_t words[256];
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (uint32_t g = 0; g < 256; g += 8)
      Avx2::Store(words + g, map.ApplyGrey(_mm256_add_epi32(Avx2::Set1(g), step)));
    colour_simd::PointRowsLookUp<Avx2>(
        dest, src, key, flags, [flip](__m256i s) { return Avx2::GreyLevels(_mm256_xor_si256(s, flip)); }, words);
    return;
  }
  float margin;
  if (colour_simd::ScreenMargin(m, margin)) {
    // The screen reads bytes 0-2 only, so bits 24-31 may stay.
    const ScreenAvx2 screen(m, margin);
    const __m256i colour = Avx2::Set1(kColourBits);
    const auto run = [&](auto flipped) {
      colour_simd::PointRowsRaw<Avx2>(dest, src, key, flags, [&](__m256i s) {
        if constexpr (decltype(flipped)::value) s = _mm256_xor_si256(s, flip);
        __m256i out;
        return screen.Apply(s, out) ? out : exact(_mm256_and_si256(s, colour));
      });
    };
    if ((flags.bits & EFF_INVERTSRC) != 0) run(std::true_type{});
    else run(std::false_type{});
  } else {
    colour_simd::PointRows<Avx2>(dest, src, key, flags, [&](__m256i s) { return exact(_mm256_xor_si256(s, flip)); });
  }
}

#else

void HslBufferAvx2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  HslBufferReference(dest, src, m, key, flags);
}

#endif

}  // namespace zw
