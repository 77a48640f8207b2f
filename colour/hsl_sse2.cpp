// SSE2 twin of HslBuffer: the matrix sums in single precision, four pixels
// per vector, screened as colour/hsl_simd.h describes; vectors the screen
// cannot settle, and matrices it cannot serve, take the double path, two
// pixels per vector with the products and sums of PixelMap::Apply in its
// order (no FMA).  Grey sources look their output word up by level.
#include "colour/colour_twins.h"
#include "colour/hsl.h"
#include "colour/hsl_simd.h"
#include "colour/simd_pixels.h"

namespace zw {

#if defined(ZW_COLOUR_SSE2)

namespace {

using colour_simd::Sse2;

// Three channel vectors of int32 (each lane saturates to 0..255) into four
// pixel words.
__m128i Pack(__m128i k0, __m128i k1, __m128i k2) {
  // Bytes: k0 of pixels 0-3, k1 of 0-3, k2 of 0-3, four zeros.
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(k0, k1), _mm_packs_epi32(k2, _mm_setzero_si128()));
  // k0 k2 pairs, then k1 0 pairs, interleaved into k0 k1 k2 0.
  const __m128i u = _mm_unpacklo_epi8(b, _mm_srli_si128(b, 8));
  return _mm_unpacklo_epi8(u, _mm_srli_si128(u, 8));
}

class MatrixSse2 {
 public:
  explicit MatrixSse2(const ColorMatrix &m) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) d_[y][k] = _mm_set1_pd(static_cast<double>(m.m[y][k]));
  }

  // Output words of four pixels from their channels (0..255 in each 32-bit
  // lane), bits 24-31 zero.
  __m128i Apply(__m128i c0, __m128i c1, __m128i c2) const {
    const __m128d l0 = _mm_cvtepi32_pd(c0), h0 = _mm_cvtepi32_pd(_mm_srli_si128(c0, 8));
    const __m128d l1 = _mm_cvtepi32_pd(c1), h1 = _mm_cvtepi32_pd(_mm_srli_si128(c1, 8));
    const __m128d l2 = _mm_cvtepi32_pd(c2), h2 = _mm_cvtepi32_pd(_mm_srli_si128(c2, 8));
    return Pack(_mm_unpacklo_epi64(Channel(l0, l1, l2, 0), Channel(h0, h1, h2, 0)),
                _mm_unpacklo_epi64(Channel(l0, l1, l2, 1), Channel(h0, h1, h2, 1)),
                _mm_unpacklo_epi64(Channel(l0, l1, l2, 2), Channel(h0, h1, h2, 2)));
  }

  // The same for grey pixels: one level in all three channels.
  __m128i ApplyGrey(__m128i g) const {
    const __m128d l = _mm_cvtepi32_pd(g), h = _mm_cvtepi32_pd(_mm_srli_si128(g, 8));
    return Pack(_mm_unpacklo_epi64(Channel(l, l, l, 0), Channel(h, h, h, 0)),
                _mm_unpacklo_epi64(Channel(l, l, l, 1), Channel(h, h, h, 1)),
                _mm_unpacklo_epi64(Channel(l, l, l, 2), Channel(h, h, h, 2)));
  }

 private:
  // ((c0 m0 + c1 m1) + c2 m2) + m3 of two pixels, truncated to int32.  The
  // minimum against 255 first keeps sums of 2^31 and more (which truncate to
  // INT32_MIN) at 255; NaN stays NaN and truncates to INT32_MIN, which the
  // packing turns into 0 like every negative value.
  __m128i Channel(__m128d c0, __m128d c1, __m128d c2, int k) const {
    __m128d v = _mm_add_pd(_mm_mul_pd(c0, d_[0][k]), _mm_mul_pd(c1, d_[1][k]));
    v = _mm_add_pd(v, _mm_mul_pd(c2, d_[2][k]));
    v = _mm_add_pd(v, d_[3][k]);
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_set1_pd(255.0), v));
  }

  __m128d d_[4][3];
};

// The single-precision sums and their screen.
class ScreenSse2 {
 public:
  ScreenSse2(const ColorMatrix &m, float margin) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) f_[y][k] = _mm_set1_ps(m.m[y][k]);
    margin_ = _mm_set1_ps(margin);
  }

  // Output words of four pixels from their colour bits (bits 24-31 zero);
  // false when a sum lies within the margin of an integer.
  bool Apply(__m128i s, __m128i &out) const {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128 c0 = _mm_cvtepi32_ps(_mm_and_si128(s, low));
    const __m128 c1 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s, 8), low));
    const __m128 c2 = _mm_cvtepi32_ps(_mm_srli_epi32(s, 16));
    __m128 g0, g1, g2;
    const __m128i k0 = Sum(c0, c1, c2, 0, g0), k1 = Sum(c0, c1, c2, 1, g1), k2 = Sum(c0, c1, c2, 2, g2);
    const __m128 gap = _mm_min_ps(_mm_min_ps(g0, g1), g2);
    if (_mm_movemask_ps(_mm_cmple_ps(gap, margin_)) != 0) return false;
    out = Pack(k0, k1, k2);
    return true;
  }

 private:
  // The truncated sum of output channel k; gap = its distance to the
  // nearest integer, min(|d|, 1 - |d|) for the fraction d = v - trunc(v)
  // (both exact; the sums stay far inside the int32 range).
  __m128i Sum(__m128 c0, __m128 c1, __m128 c2, int k, __m128 &gap) const {
    // Paired for a shorter chain; the margin holds for any order.
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, f_[0][k]), _mm_mul_ps(c1, f_[1][k])),
                                _mm_add_ps(_mm_mul_ps(c2, f_[2][k]), f_[3][k]));
    const __m128i t = _mm_cvttps_epi32(v);
    const __m128 d = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(v, _mm_cvtepi32_ps(t)));
    gap = _mm_min_ps(d, _mm_sub_ps(_mm_set1_ps(1.0f), d));
    return t;
  }

  __m128 f_[4][3];
  __m128 margin_;
};

}  // namespace

void HslBufferSse2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  const MatrixSse2 map(m);
  const __m128i flip = Sse2::Set1((flags.bits & EFF_INVERTSRC) != 0 ? kColourBits : 0u);
  const __m128i low = Sse2::Set1(0xFF);
  const auto exact = [&map, low](__m128i s) {
    return map.Apply(_mm_and_si128(s, low), _mm_and_si128(_mm_srli_epi32(s, 8), low), _mm_srli_epi32(s, 16));
  };
  if ((flags.bits & EFF_GREYSRC) != 0) {
    // The output word of every grey level.
    alignas(16) uint32_t words[256];
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    for (uint32_t g = 0; g < 256; g += 4)
      Sse2::Store(words + g, map.ApplyGrey(_mm_add_epi32(Sse2::Set1(g), step)));
    colour_simd::PointRowsLookUp<Sse2>(
        dest, src, key, flags, [flip](__m128i s) { return Sse2::GreyLevels(_mm_xor_si128(s, flip)); }, words);
    return;
  }
  float margin;
  if (colour_simd::ScreenMargin(m, margin)) {
    const ScreenSse2 screen(m, margin);
    colour_simd::PointRows<Sse2>(dest, src, key, flags, [&](__m128i s) {
      s = _mm_xor_si128(s, flip);
      __m128i out;
      return screen.Apply(s, out) ? out : exact(s);
    });
  } else {
    colour_simd::PointRows<Sse2>(dest, src, key, flags, [&](__m128i s) { return exact(_mm_xor_si128(s, flip)); });
  }
}

#else

void HslBufferSse2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  HslBufferReference(dest, src, m, key, flags);
}

#endif

}  // namespace zw
