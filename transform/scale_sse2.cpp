// SSE2 scaling.  Where the fractions of both axes are multiples of 1/64 the
// blend runs on exact integers (see scale_simd.h), two output words at a
// time; every other word takes the reference's per-pixel step.
#include "transform/scale.h"
#include "transform/scale_simd.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace zw {

namespace {

inline __m128i Load2(const uint32_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

}  // namespace

void ScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  int64_t x0[kScaleStrip];
  double fx[kScaleStrip];
  int32_t at[kScaleStrip];  // x0 where both neighbours are in the source and fx is in 64ths, else -1
  __m128i weights[kScaleStrip];  // Gx x 4 | F x 4, 16 bits
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(static_cast<int>(kColourBits));
  for (int32_t j0 = 0; j0 < dest.width; j0 += kScaleStrip) {
    const int32_t n = dest.width - j0 < kScaleStrip ? dest.width - j0 : kScaleStrip;
    for (int32_t j = 0; j < n; ++j) {
      ScaleSplit(static_cast<double>(j0 + j) * kx - 0.5, x0[j], fx[j]);
      const int32_t f = ScaleWeight64(fx[j]);
      at[j] = x0[j] >= 0 && x0[j] + 1 < src.width && f >= 0 ? static_cast<int32_t>(x0[j]) : -1;
      const auto g = static_cast<int16_t>(64 - f), h = static_cast<int16_t>(f);
      weights[j] = _mm_setr_epi16(g, g, g, g, h, h, h, h);
    }
    for (int32_t i = 0; i < dest.height; ++i) {
      int64_t y0;
      double fy;
      ScaleSplit(static_cast<double>(i) * ky - 0.5, y0, fy);
      const int32_t e = ScaleWeight64(fy);
      const bool rowFast = y0 >= 0 && y0 + 1 < src.height && e >= 0;
      uint32_t *out = dest.Row(i) + j0;
      const uint32_t *row0 = rowFast ? src.Row(static_cast<int32_t>(y0)) : nullptr;
      const uint32_t *row1 = rowFast ? src.Row(static_cast<int32_t>(y0 + 1)) : nullptr;
      const __m128i wy = _mm_set1_epi32((64 - e) | (e << 16));
      int32_t j = 0;
      for (; j + 2 <= n; j += 2) {
        uint32_t *o = out + j;
        if (!(rowFast && at[j] >= 0 && at[j + 1] >= 0)) {
          for (int k = 0; k < 2; ++k) o[k] = ScalePixel(src, key, x0[j + k], fx[j + k], y0, fy, o[k]);
          continue;
        }
        // own0 own0 own1 own1 against a0 c0 a1 c1 and b0 d0 b1 d1.
        const __m128i own = _mm_shuffle_epi32(Load2(o), 0x50);
        __m128i ac = _mm_unpacklo_epi64(Load2(row0 + at[j]), Load2(row0 + at[j + 1]));
        __m128i bd = _mm_unpacklo_epi64(Load2(row1 + at[j]), Load2(row1 + at[j + 1]));
        __m128i m = _mm_cmpeq_epi32(ac, keys);
        ac = _mm_or_si128(_mm_and_si128(m, own), _mm_andnot_si128(m, ac));
        m = _mm_cmpeq_epi32(bd, keys);
        bd = _mm_or_si128(_mm_and_si128(m, own), _mm_andnot_si128(m, bd));
        // The fourth bytes out, then 16-bit channels: a c of pixel 0, of pixel 1.
        ac = _mm_and_si128(ac, colour);
        bd = _mm_and_si128(bd, colour);
        const __m128i ac0 = _mm_mullo_epi16(_mm_unpacklo_epi8(ac, zero), weights[j]);
        const __m128i ac1 = _mm_mullo_epi16(_mm_unpackhi_epi8(ac, zero), weights[j + 1]);
        const __m128i bd0 = _mm_mullo_epi16(_mm_unpacklo_epi8(bd, zero), weights[j]);
        const __m128i bd1 = _mm_mullo_epi16(_mm_unpackhi_epi8(bd, zero), weights[j + 1]);
        // h = a Gx + c F (row y0) and b Gx + d F (row y0 + 1), pixel 0 | pixel 1.
        const __m128i h0 = _mm_add_epi16(_mm_unpacklo_epi64(ac0, ac1), _mm_unpackhi_epi64(ac0, ac1));
        const __m128i h1 = _mm_add_epi16(_mm_unpacklo_epi64(bd0, bd1), _mm_unpackhi_epi64(bd0, bd1));
        // Gy h0 + E h1, then >> 12.
        const __m128i s0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(h0, h1), wy), 12);
        const __m128i s1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(h0, h1), wy), 12);
        const __m128i p = _mm_packs_epi32(s0, s1);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(p, p));
      }
      for (; j < n; ++j) out[j] = ScalePixel(src, key, x0[j], fx[j], y0, fy, out[j]);
    }
  }
}

}  // namespace zw

#else

namespace zw {
void ScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key) { ScaleBufferReference(dest, src, key); }
}  // namespace zw

#endif
