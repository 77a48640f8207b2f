// SSE2 twin of HslBuffer: the matrix sums in 32-bit integers, four pixels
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

// The integer sums and their screen (colour/hsl_simd.h), two vectors of
// four pixels at a time.  Without a 32-bit multiply each Q splits into 16-bit
// halves, Q = H 2^16 + L with L signed, and pmaddwd forms the products in
// pairs: words (c0, c2) and (c1, 1) against (L0, L2), (L1, L3), (H0, H2),
// (H1, H3).  S = (sum of the L products) + 2^16 (sum of the H products)
// modulo 2^32, which is S itself (|S| < 2^31); H words that wrap (only H3
// can) change 2^16 H by a multiple of 2^32.
class ScreenSse2 {
 public:
  explicit ScreenSse2(const colour_simd::IntScreen &p) {
    for (int k = 0; k < 3; ++k) {
      int32_t lo[4], hi[4];
      for (int y = 0; y < 4; ++y) {
        const int64_t q = p.q[y][k];
        lo[y] = static_cast<int16_t>(static_cast<uint16_t>(q & 0xFFFF));
        hi[y] = static_cast<int16_t>(static_cast<uint16_t>(((q - lo[y]) >> 16) & 0xFFFF));
      }
      l02_[k] = Words(lo[0], lo[2]);
      l13_[k] = Words(lo[1], lo[3]);
      h02_[k] = Words(hi[0], hi[2]);
      h13_[k] = Words(hi[1], hi[3]);
    }
    fraction_ = _mm_set1_epi32(static_cast<int>((uint32_t{1} << p.shift) - 1));
    // L < 768 (colour/hsl_simd.h), so fractions saturated to 16 bits compare
    // with it as they are.
    limit_ = _mm_set1_epi16(static_cast<int16_t>(p.limit));
    shift_ = _mm_cvtsi32_si128(p.shift);
  }

  // Output words of the eight pixels of a and b from their colour bits (bits
  // 24-31 ignored); `unsettled` gets bits 0-7 for the pixels of a (two per
  // pixel), 8-15 for those of b, set where the screen cannot settle them.
  void Apply(__m128i a, __m128i b, __m128i &outA, __m128i &outB, int &unsettled) const {
    __m128i ka[3], kb[3];
    __m128i t[6];
    Sums(a, ka, t);
    Sums(b, kb, t + 3);
    // Fractions (below 2^30) saturated to 16 bits: the least of each pixel's
    // three against L.
    const __m128i least = _mm_min_epi16(_mm_min_epi16(_mm_packs_epi32(t[0], t[3]), _mm_packs_epi32(t[1], t[4])),
                                        _mm_packs_epi32(t[2], t[5]));
    unsettled = _mm_movemask_epi8(_mm_cmpgt_epi16(limit_, least));
    // Channels of the eight pixels as bytes (each n saturated to 0..255),
    // then interleaved into pixel words.
    const __m128i n01 = _mm_packus_epi16(_mm_packs_epi32(ka[0], kb[0]), _mm_packs_epi32(ka[1], kb[1]));
    const __m128i n2 = _mm_packus_epi16(_mm_packs_epi32(ka[2], kb[2]), _mm_setzero_si128());
    const __m128i pairs = _mm_unpacklo_epi8(n01, _mm_srli_si128(n01, 8));  // n0 n1
    const __m128i rest = _mm_unpacklo_epi8(n2, _mm_setzero_si128());        // n2 0
    outA = _mm_unpacklo_epi16(pairs, rest);
    outB = _mm_unpackhi_epi16(pairs, rest);
  }

 private:
  static __m128i Words(int32_t low, int32_t high) {
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(low) & 0xFFFF) | (static_cast<uint32_t>(high) << 16)));
  }

  // n = S >> f of the three channels and their fractions t = S mod 2^f.
  void Sums(__m128i s, __m128i n[3], __m128i t[3]) const {
    const __m128i c02 = _mm_and_si128(s, _mm_set1_epi32(0x00FF00FF));
    const __m128i c1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(s, 8), _mm_set1_epi32(0xFF)), _mm_set1_epi32(0x10000));
    for (int k = 0; k < 3; ++k) {
      const __m128i lo = _mm_add_epi32(_mm_madd_epi16(c02, l02_[k]), _mm_madd_epi16(c1, l13_[k]));
      const __m128i hi = _mm_add_epi32(_mm_madd_epi16(c02, h02_[k]), _mm_madd_epi16(c1, h13_[k]));
      const __m128i sum = _mm_add_epi32(lo, _mm_slli_epi32(hi, 16));
      t[k] = _mm_and_si128(sum, fraction_);
      n[k] = _mm_sra_epi32(sum, shift_);
    }
  }

  __m128i l02_[3], l13_[3], h02_[3], h13_[3];
  __m128i fraction_, limit_;
  __m128i shift_;
};

// The rows of HslBuffer through the screen, eight words per step: output
// word j of row i comes from the source word picked through the mirror bits;
// `exact` (the double path) takes source words with the inversion applied and
// bits 24-31 clear.  With kKeyed, a source equal to the key (colour bits, as
// read) leaves the output word.  The row's last words run on a copy padded
// with zeros.
template <bool kKeyed, bool kMirror, class Exact>
void ScreenRows(PixelBuffer dest, PixelBuffer src, uint32_t key, bool mirrorY, const ScreenSse2 &screen,
                __m128i flip, const Exact &exact) {
  constexpr ptrdiff_t N = 4;
  const __m128i colour = Sse2::Set1(kColourBits);
  const __m128i keys = Sse2::Set1(key);
  const ptrdiff_t dw = dest.width, sw = src.width;
  const auto load = [&](const uint32_t *in, ptrdiff_t j) {
    const __m128i s = kMirror ? Sse2::LoadReversed(in + (sw - j - N)) : Sse2::Load(in + j);
    return kKeyed ? _mm_and_si128(s, colour) : s;
  };
  const auto store = [&](uint32_t *out, __m128i s, __m128i r) {
    if constexpr (kKeyed) {
      const __m128i m = _mm_cmpeq_epi32(s, keys);
      if (Sse2::Any(m)) r = Sse2::Select(m, Sse2::Load(out), r);
    }
    Sse2::Store(out, r);
  };
  // The eight output words of a and b, the unsettled vectors by the double
  // path.
  const auto run = [&](__m128i a, __m128i b, __m128i &ra, __m128i &rb) {
    int unsettled;
    screen.Apply(a, b, ra, rb, unsettled);
    if (unsettled != 0) {
      if ((unsettled & 0xFF) != 0) ra = exact(_mm_xor_si128(_mm_and_si128(a, colour), flip));
      if ((unsettled & 0xFF00) != 0) rb = exact(_mm_xor_si128(_mm_and_si128(b, colour), flip));
    }
  };
  const auto ahead = [&](const uint32_t *in, const uint32_t *next, ptrdiff_t j) {
    colour_simd::PrefetchAhead<kMirror>(in, next, j, dw, sw);
  };
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(mirrorY ? src.height - 1 - i : i);
    const uint32_t *next = i + 1 < dest.height ? src.Row(mirrorY ? src.height - 2 - i : i + 1) : nullptr;
    ptrdiff_t j = 0;
    for (; j + 2 * N <= dw; j += 2 * N) {
      if ((j & 15) == 0) ahead(in, next, j);
      const __m128i a = load(in, j), b = load(in, j + N);
      __m128i ra, rb;
      run(a, b, ra, rb);
      store(out + j, a, ra);
      store(out + j + N, b, rb);
    }
    if (j < dw) {
      const ptrdiff_t n = dw - j;
      alignas(16) uint32_t part[2 * N] = {};
      alignas(16) uint32_t res[2 * N];
      for (ptrdiff_t k = 0; k < n; ++k) part[k] = in[kMirror ? sw - 1 - (j + k) : j + k] & kColourBits;
      __m128i ra, rb;
      run(Sse2::Load(part), Sse2::Load(part + N), ra, rb);
      Sse2::Store(res, ra);
      Sse2::Store(res + N, rb);
      for (ptrdiff_t k = 0; k < n; ++k)
        if (!kKeyed || part[k] != key) out[j + k] = res[k];
    }
  }
}

}  // namespace

void HslBufferSse2(PixelBuffer dest, PixelBuffer src, const ColorMatrix &m, uint32_t key,
                   EffectFlags flags) {
  const MatrixSse2 map(m);
  const bool invert = (flags.bits & EFF_INVERTSRC) != 0;
  const __m128i flip = Sse2::Set1(invert ? kColourBits : 0u);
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
  colour_simd::IntScreen params;
  if (colour_simd::IntScreenFor(m, invert, params)) {
    // The screen reads bytes 0-2 only, so unkeyed words keep bits 24-31.
    const ScreenSse2 screen(params);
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
