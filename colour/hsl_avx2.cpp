// AVX2 twin of HslBuffer: the matrix sums in 32-bit integers, eight pixels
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

// The integer sums and their screen (colour/hsl_simd.h), eight pixels per
// vector.
class ScreenAvx2 {
 public:
  explicit ScreenAvx2(const colour_simd::IntScreen &p) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) q_[y][k] = _mm256_set1_epi32(p.q[y][k]);
    fraction_ = _mm256_set1_epi32(static_cast<int>((uint32_t{1} << p.shift) - 1));
    limit_ = _mm256_set1_epi32(p.limit);
    shift_ = _mm_cvtsi32_si128(p.shift);
  }

  // Output words of eight pixels from their colour bits (bits 24-31 are
  // ignored) and, in `least`, the smallest fraction t of their sums.
  __m256i Apply(__m256i s, __m256i &least) const {
    const __m256i c0 = _mm256_and_si256(s, _mm256_set1_epi32(0xFF)), c1 = Byte(s, 1), c2 = Byte(s, 2);
    const __m256i s0 = Sum(c0, c1, c2, 0), s1 = Sum(c0, c1, c2, 1), s2 = Sum(c0, c1, c2, 2);
    least = _mm256_min_epu32(_mm256_min_epu32(_mm256_and_si256(s0, fraction_), _mm256_and_si256(s1, fraction_)),
                             _mm256_and_si256(s2, fraction_));
    // Per 128-bit half: bytes of n0, n1, n2 of its four pixels (saturated to
    // 0..255) and n2 again; spread into pixel words.
    const __m256i n2 = _mm256_sra_epi32(s2, shift_);
    const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_sra_epi32(s0, shift_), _mm256_sra_epi32(s1, shift_)),
                                          _mm256_packs_epi32(n2, n2));
    const __m256i spread = _mm256_setr_epi8(0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128,  //
                                            0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128);
    return _mm256_shuffle_epi8(b, spread);
  }

  // Lanes whose pixels the screen cannot settle, from `least`.
  int Unsettled(__m256i least) const { return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limit_, least))); }

 private:
  // Byte k of each word.
  static __m256i Byte(__m256i s, char k) {
    const char z = -128;
    const __m256i pick = _mm256_setr_epi8(k, z, z, z, k + 4, z, z, z, k + 8, z, z, z, k + 12, z, z, z,  //
                                          k, z, z, z, k + 4, z, z, z, k + 8, z, z, z, k + 12, z, z, z);
    return _mm256_shuffle_epi8(s, pick);
  }

  // S of output channel k (wrapping products and sums, exact by the range).
  __m256i Sum(__m256i c0, __m256i c1, __m256i c2, int k) const {
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(c0, q_[0][k]), _mm256_mullo_epi32(c1, q_[1][k])),
                            _mm256_add_epi32(_mm256_mullo_epi32(c2, q_[2][k]), q_[3][k]));
  }

  __m256i q_[4][3];
  __m256i fraction_, limit_;
  __m128i shift_;
};

// The rows of HslBuffer through the screen, four vectors per step: output
// word j of row i comes from the source word picked through the mirror bits;
// `exact` (the double path) takes source words with the inversion applied and
// bits 24-31 clear.  With kKeyed, a source equal to the key (colour bits, as
// read) leaves the output word.  The row's last words run on a copy padded
// with zeros.
template <bool kKeyed, bool kMirror, class Exact>
void ScreenRows(PixelBuffer dest, PixelBuffer src, uint32_t key, bool mirrorY, const ScreenAvx2 &screen,
                __m256i flip, const Exact &exact) {
  constexpr ptrdiff_t N = 8;
  const __m256i colour = Avx2::Set1(kColourBits);
  const __m256i keys = Avx2::Set1(key);
  const ptrdiff_t dw = dest.width, sw = src.width;
  const auto load = [&](const uint32_t *in, ptrdiff_t j) {
    const __m256i s = kMirror ? Avx2::LoadReversed(in + (sw - j - N)) : Avx2::Load(in + j);
    return kKeyed ? _mm256_and_si256(s, colour) : s;
  };
  const auto store = [&](uint32_t *out, __m256i s, __m256i r) {
    if constexpr (kKeyed) {
      const __m256i m = _mm256_cmpeq_epi32(s, keys);
      if (!_mm256_testz_si256(m, m)) r = _mm256_blendv_epi8(r, Avx2::Load(out), m);
    }
    Avx2::Store(out, r);
  };
  const auto fix = [&](__m256i s, __m256i r, __m256i least) {
    return screen.Unsettled(least) != 0 ? exact(_mm256_xor_si256(_mm256_and_si256(s, colour), flip)) : r;
  };
  // K vectors from word j on, their screens' verdict taken together.
  const auto block = [&](auto count, const uint32_t *in, uint32_t *out, ptrdiff_t j) {
    constexpr int K = decltype(count)::value;
    __m256i s[K], r[K], t[K];
    for (int k = 0; k < K; ++k) {
      s[k] = load(in, j + k * N);
      r[k] = screen.Apply(s[k], t[k]);
    }
    __m256i least = t[0];
    for (int k = 1; k < K; ++k) least = _mm256_min_epu32(least, t[k]);
    if (screen.Unsettled(least) != 0)
      for (int k = 0; k < K; ++k) r[k] = fix(s[k], r[k], t[k]);
    for (int k = 0; k < K; ++k) store(out + j + k * N, s[k], r[k]);
  };
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(mirrorY ? src.height - 1 - i : i);
    ptrdiff_t j = 0;
    for (; j + 4 * N <= dw; j += 4 * N) block(std::integral_constant<int, 4>{}, in, out, j);
    for (; j + N <= dw; j += N) block(std::integral_constant<int, 1>{}, in, out, j);
    if (j < dw) {
      const ptrdiff_t n = dw - j;
      alignas(32) uint32_t part[N] = {};
      alignas(32) uint32_t res[N];
      for (ptrdiff_t k = 0; k < n; ++k) part[k] = in[kMirror ? sw - 1 - (j + k) : j + k] & kColourBits;
      const __m256i s = Avx2::Load(part);
      __m256i t;
      const __m256i r = screen.Apply(s, t);
      Avx2::Store(res, fix(s, r, t));
      for (ptrdiff_t k = 0; k < n; ++k)
        if (!kKeyed || part[k] != key) out[j + k] = res[k];
    }
  }
}

}  // namespace

void HslBufferAvx2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  const MatrixAvx2 map(m);
  const bool invert = (flags.bits & EFF_INVERTSRC) != 0;
  const __m256i flip = Avx2::Set1(invert ? kColourBits : 0u);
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
  colour_simd::IntScreen params;
  if (colour_simd::IntScreenFor(m, invert, params)) {
    // The screen reads bytes 0-2 only, so unkeyed words keep bits 24-31.
    const ScreenAvx2 screen(params);
    const bool keyed = (flags.bits & EFF_COLORKEY) != 0 && (key & ~kColourBits) == 0;
    const bool mirrorX = (flags.bits & EFF_MIRRORX) != 0, mirrorY = (flags.bits & EFF_MIRRORY) != 0;
    if (keyed) {
      if (mirrorX) ScreenRows<true, true>(dest, src, key, mirrorY, screen, flip, exact);
      else ScreenRows<true, false>(dest, src, key, mirrorY, screen, flip, exact);
    } else {
      if (mirrorX) ScreenRows<false, true>(dest, src, key, mirrorY, screen, flip, exact);
      else ScreenRows<false, false>(dest, src, key, mirrorY, screen, flip, exact);
    }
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
