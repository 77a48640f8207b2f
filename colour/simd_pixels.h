// Pieces the SSE2 and AVX2 twins of the colour kernels share: the integer
// form of GreyOf, vector traits for both widths, and the row loop of the
// point effects.
//
// Everything here has internal linkage (an unnamed namespace), so the copies
// compiled with -mavx2 never stand in for the SSE2 ones at link time.  For
// the same reason the loops below read the plain fields of PixelBuffer and
// EffectFlags instead of calling their inline members.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pixel.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ZW_COLOUR_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#define ZW_COLOUR_AVX2 1
#include <immintrin.h>
#endif

namespace zw::colour_simd {

// GreyOf in integers.  Its three weights are floats, each an exact multiple
// of 2^-27, so its double sum is exact and the grey level is floor(S / 2^27)
// with S = c0 W0 + c1 W1 + c2 W2 (W = weight x 2^27).  S needs 35 bits, so
// every weight splits as W = H 2^12 + L: P = sum c H stays below 2^23, Q =
// sum c L below 2^22, and floor(S / 2^27) = floor((P + floor(Q / 2^12)) / 2^15).
// H fits a signed 16-bit multiplier (pmaddwd).  The tests run the twins
// against GreyOf over every colour.
constexpr int64_t GreyWeight(float w) { return static_cast<int64_t>(static_cast<double>(w) * 134217728.0); }
constexpr int64_t kGreyW0 = GreyWeight(0.3086f);
constexpr int64_t kGreyW1 = GreyWeight(0.6094f);
constexpr int64_t kGreyW2 = GreyWeight(0.0820f);
static_assert(static_cast<double>(kGreyW0) == static_cast<double>(0.3086f) * 134217728.0);
static_assert(static_cast<double>(kGreyW1) == static_cast<double>(0.6094f) * 134217728.0);
static_assert(static_cast<double>(kGreyW2) == static_cast<double>(0.0820f) * 134217728.0);
constexpr int32_t kGreyH0 = static_cast<int32_t>(kGreyW0 >> 12), kGreyL0 = static_cast<int32_t>(kGreyW0 & 4095);
constexpr int32_t kGreyH1 = static_cast<int32_t>(kGreyW1 >> 12), kGreyL1 = static_cast<int32_t>(kGreyW1 & 4095);
constexpr int32_t kGreyH2 = static_cast<int32_t>(kGreyW2 >> 12), kGreyL2 = static_cast<int32_t>(kGreyW2 & 4095);
static_assert(kGreyH0 < 32768 && kGreyH1 < 32768 && kGreyH2 < 32768);

namespace {

#if defined(ZW_COLOUR_SSE2)
// Four pixel words.
struct Sse2 {
  using V = __m128i;
  static constexpr int kLanes = 4;
  static V Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static V Load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  // p[3], p[2], p[1], p[0].
  static V LoadReversed(const uint32_t *p) { return _mm_shuffle_epi32(Load(p), _MM_SHUFFLE(0, 1, 2, 3)); }
  static void Store(uint32_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static V Eq(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  // Per byte: all ones where a >= b (unsigned).
  static V AtLeast8(V a, V b) { return _mm_cmpeq_epi8(_mm_subs_epu8(b, a), _mm_setzero_si128()); }
  static bool Any(V m) { return _mm_movemask_epi8(m) != 0; }
  // Bit k set where word k of m is all ones.
  static int LaneMask(V m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }
  // m ? a : b per word (m all ones or all zeros).
  static V Select(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

  // Grey levels (0..255) of the colour bits of each word (bits 24-31
  // ignored).
  static V GreyLevels(V s) {
    const V x = _mm_and_si128(s, _mm_set1_epi32(0x00FF00FF));            // c0 | c2 << 16
    const V y = _mm_and_si128(_mm_srli_epi32(s, 8), _mm_set1_epi32(0xFF));  // c1
    const V hi = _mm_add_epi32(_mm_madd_epi16(x, _mm_set1_epi32(kGreyH0 | kGreyH2 << 16)),
                               _mm_madd_epi16(y, _mm_set1_epi32(kGreyH1)));
    const V lo = _mm_add_epi32(_mm_madd_epi16(x, _mm_set1_epi32(kGreyL0 | kGreyL2 << 16)),
                               _mm_madd_epi16(y, _mm_set1_epi32(kGreyL1)));
    return _mm_srli_epi32(_mm_add_epi32(hi, _mm_srli_epi32(lo, 12)), 15);
  }
  // A level 0..255 in all three channels.
  static V Replicate(V g) {
    return _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
  }
};
#endif

#if defined(ZW_COLOUR_AVX2)
// Eight pixel words.
struct Avx2 {
  using V = __m256i;
  static constexpr int kLanes = 8;
  static V Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V Load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  static V LoadReversed(const uint32_t *p) {
    return _mm256_permutevar8x32_epi32(Load(p), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  }
  static void Store(uint32_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Eq(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static V AtLeast8(V a, V b) { return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a); }
  static bool Any(V m) { return _mm256_movemask_epi8(m) != 0; }
  static int LaneMask(V m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }
  static V Select(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }

  static V GreyLevels(V s) {
    const V x = _mm256_and_si256(s, _mm256_set1_epi32(0x00FF00FF));
    const V y = _mm256_and_si256(_mm256_srli_epi32(s, 8), _mm256_set1_epi32(0xFF));
    const V hi = _mm256_add_epi32(_mm256_madd_epi16(x, _mm256_set1_epi32(kGreyH0 | kGreyH2 << 16)),
                                  _mm256_madd_epi16(y, _mm256_set1_epi32(kGreyH1)));
    const V lo = _mm256_add_epi32(_mm256_madd_epi16(x, _mm256_set1_epi32(kGreyL0 | kGreyL2 << 16)),
                                  _mm256_madd_epi16(y, _mm256_set1_epi32(kGreyL1)));
    return _mm256_srli_epi32(_mm256_add_epi32(hi, _mm256_srli_epi32(lo, 12)), 15);
  }
  // Byte 0 of each word into bytes 0-2, byte 3 zero.
  static V Replicate(V g) {
    const V spread = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128,  //
                                      0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    return _mm256_shuffle_epi8(g, spread);
  }
};
#endif

// The loop of the point effects (as ForEachSourcePixel): output word j of
// row i is op(source word) for the source word picked through the mirror
// bits, colour bits only (with kRaw and not kKeyed, bits 24-31 as they are);
// with kKeyed a source equal to the key leaves the
// output word.  op maps a vector of such source words to output words, or
// with kWords to indices into `words`, whose entries are stored one by one
// (cheaper than assembling them into a vector).  The last, partial vector
// of a row is run on a copy padded with zeros.
template <class Isa, bool kKeyed, bool kMirror, bool kWords, bool kRaw, class Op>
void PointRowsT(PixelBuffer dest, PixelBuffer src, uint32_t key, bool mirrorY, Op op, const uint32_t *words) {
  using V = typename Isa::V;
  constexpr int32_t N = Isa::kLanes;
  const V colour = Isa::Set1(kColourBits);
  const V keys = Isa::Set1(key);
  const ptrdiff_t dw = dest.width, sw = src.width;
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const int32_t si = mirrorY ? src.height - 1 - i : i;
    const uint32_t *in = src.Row(si);
    ptrdiff_t j = 0;
    for (; j + N <= dw; j += N) {
      V s = kMirror ? Isa::LoadReversed(in + (sw - j - N)) : Isa::Load(in + j);
      if constexpr (kKeyed || !kRaw) s = Isa::And(s, colour);
      V r = op(s);
      if constexpr (kWords) {
        alignas(32) uint32_t at[N];
        Isa::Store(at, r);
        const int keep = kKeyed ? Isa::LaneMask(Isa::Eq(s, keys)) : 0;
        if (keep == 0) {
          for (int32_t k = 0; k < N; ++k) out[j + k] = words[at[k]];
        } else {
          for (int32_t k = 0; k < N; ++k)
            if ((keep >> k & 1) == 0) out[j + k] = words[at[k]];
        }
      } else {
        if constexpr (kKeyed) {
          const V m = Isa::Eq(s, keys);
          if (Isa::Any(m)) r = Isa::Select(m, Isa::Load(out + j), r);
        }
        Isa::Store(out + j, r);
      }
    }
    if (j < dw) {
      const ptrdiff_t n = dw - j;
      alignas(32) uint32_t part[N] = {};
      alignas(32) uint32_t res[N];
      for (ptrdiff_t k = 0; k < n; ++k) part[k] = in[kMirror ? sw - 1 - (j + k) : j + k] & kColourBits;
      Isa::Store(res, op(Isa::Load(part)));
      for (ptrdiff_t k = 0; k < n; ++k)
        if (!kKeyed || part[k] != key) out[j + k] = kWords ? words[res[k]] : res[k];
    }
  }
}

// PointRowsT for the flags: the key counts only when it can match (bits
// 24-31 clear), the mirror bits pick the loop.
template <class Isa, bool kWords, bool kRaw, class Op>
void PointRowsFor(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags, Op op, const uint32_t *words) {
  const bool keyed = (flags.bits & EFF_COLORKEY) != 0 && (key & ~kColourBits) == 0;
  const bool mirrorX = (flags.bits & EFF_MIRRORX) != 0;
  const bool mirrorY = (flags.bits & EFF_MIRRORY) != 0;
  if (keyed) {
    if (mirrorX) PointRowsT<Isa, true, true, kWords, kRaw>(dest, src, key, mirrorY, op, words);
    else PointRowsT<Isa, true, false, kWords, kRaw>(dest, src, key, mirrorY, op, words);
  } else {
    if (mirrorX) PointRowsT<Isa, false, true, kWords, kRaw>(dest, src, key, mirrorY, op, words);
    else PointRowsT<Isa, false, false, kWords, kRaw>(dest, src, key, mirrorY, op, words);
  }
}

// op gives the output words.
template <class Isa, class Op>
void PointRows(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags, Op op) {
  PointRowsFor<Isa, false, false>(dest, src, key, flags, op, nullptr);
}

// As PointRows for an op that ignores bits 24-31 of its words: unless keyed,
// they are not cleared first.
template <class Isa, class Op>
void PointRowsRaw(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags, Op op) {
  PointRowsFor<Isa, false, true>(dest, src, key, flags, op, nullptr);
}

// op gives indices (grey levels) of the output words in words[256]; as for
// PointRowsRaw, it ignores bits 24-31 of its words.
template <class Isa, class Op>
void PointRowsLookUp(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags, Op op,
                     const uint32_t *words) {
  PointRowsFor<Isa, true, true>(dest, src, key, flags, op, words);
}

}  // namespace
}  // namespace zw::colour_simd
