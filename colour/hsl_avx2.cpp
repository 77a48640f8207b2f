// AVX2 twin of HslBuffer: the matrix sums in 32-bit integers, eight pixels
// per vector, screened as colour/hsl_simd.h describes; vectors the screen
// cannot settle, and matrices it cannot serve, take the double path, four
// pixels per vector with the products and sums of PixelMap::Apply in its
// order (no FMA).  Grey sources of large buffers go through the integer form
// of their 256 levels (colour/hsl_simd.h) where it exists; otherwise, and in
// small buffers, they look their output word up by level.

#include <type_traits>

#include "colour/colour_twins.h"
#include "colour/hsl.h"
#include "colour/hsl_simd.h"
#include "colour/simd_pixels.h"

namespace zw {

#if defined(ZW_COLOUR_AVX2)

namespace {

using colour_simd::Avx2;

// Vectors per step of the screened rows (two measured fastest here: one
// verdict per step, without spilling the step's results).
constexpr int kHslBlock = 2;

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
// vector, for shifts f of 16 and more.  Each sum S is shifted right by
// f - 16, which leaves n in its upper 16 bits (exactly: |n| < 2^15) and the
// top 16 bits of the fraction t, u = floor(t / 2^(f - 16)), in its lower 16.
// A pixel is settled when every u >= ceil(L / 2^(f - 16)), as then t >= L;
// the packs saturate each n to 0..255.
class ScreenAvx2 {
 public:
  static bool Serves(const colour_simd::IntScreen &p) { return p.shift >= 16; }

  explicit ScreenAvx2(const colour_simd::IntScreen &p) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) q_[y][k] = _mm256_set1_epi32(p.q[y][k]);
    const int g = p.shift - 16;
    const int32_t top = (p.limit + (int32_t{1} << g) - 1) >> g;  // ceil(L / 2^g)
    limit_ = _mm256_set1_epi32(top);  // upper halves 0: never below
    shift_ = _mm_cvtsi32_si128(g);
  }

  // Output words of eight pixels from their colour bits (bits 24-31 are
  // ignored) and, in the lower 16 bits of each lane of `least`, the smallest
  // u of its three sums.
  __m256i Apply(__m256i s, __m256i &least) const {
    const char z = -128;
    const __m256i c0 = _mm256_and_si256(s, _mm256_set1_epi32(0xFF));
    const __m256i c1 = _mm256_shuffle_epi8(s, _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z,  //
                                                               1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z));
    const __m256i c2 = _mm256_shuffle_epi8(s, _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z,  //
                                                               2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z));
    const __m256i x0 = _mm256_sra_epi32(Sum(c0, c1, c2, 0), shift_);
    const __m256i x1 = _mm256_sra_epi32(Sum(c0, c1, c2, 1), shift_);
    const __m256i x2 = _mm256_sra_epi32(Sum(c0, c1, c2, 2), shift_);
    least = _mm256_min_epu16(_mm256_min_epu16(x0, x1), x2);
    // Per 128-bit half, bytes: (u, n0) then (u, n1) of its four pixels, and
    // (n2, 0) twice; n2 into the u bytes, then spread into pixel words.
    const __m256i n01 = _mm256_packus_epi16(x0, x1);
    const __m256i n2 = _mm256_srli_epi32(x2, 16);
    const __m256i b = _mm256_blendv_epi8(n01, _mm256_packus_epi16(n2, n2), _mm256_set1_epi16(0x00FF));
    const __m256i spread = _mm256_setr_epi8(1, 9, 0, z, 3, 11, 2, z, 5, 13, 4, z, 7, 15, 6, z,  //
                                            1, 9, 0, z, 3, 11, 2, z, 5, 13, 4, z, 7, 15, 6, z);
    return _mm256_shuffle_epi8(b, spread);
  }

  // Whether some pixel behind `least` is not settled.
  bool Unsettled(__m256i least) const {
    const __m256i below = _mm256_subs_epu16(limit_, least);
    return !_mm256_testz_si256(below, below);
  }

 private:
  // S of output channel k (wrapping products and sums, exact by the range).
  __m256i Sum(__m256i c0, __m256i c1, __m256i c2, int k) const {
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(c0, q_[0][k]), _mm256_mullo_epi32(c1, q_[1][k])),
                            _mm256_add_epi32(_mm256_mullo_epi32(c2, q_[2][k]), q_[3][k]));
  }

  __m256i q_[4][3];
  __m256i limit_;
  __m128i shift_;
};

// The rows of HslBuffer through the screen, kBlock vectors per step: output
// word j of row i comes from the source word picked through the mirror bits;
// `exact` (the double path) takes source words with the inversion applied and
// bits 24-31 clear.  With kKeyed, a source equal to the key (colour bits, as
// read) leaves the output word.  A step whose screen leaves some pixel
// unsettled runs again vector by vector, each unsettled one by the double
// path; nothing of a step is stored before its verdict, so a destination
// that is the source itself reads every word before it is written.  The
// row's last words run on a copy padded with zeros.
template <bool kKeyed, bool kMirror, int kBlock, class Exact>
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
  const auto settle = [&](__m256i s, __m256i r, __m256i least) {
    return screen.Unsettled(least) ? exact(_mm256_xor_si256(_mm256_and_si256(s, colour), flip)) : r;
  };
  const auto ahead = [&](const uint32_t *in, const uint32_t *next, ptrdiff_t j) {
    colour_simd::PrefetchAhead<kMirror>(in, next, j, dw, sw);
  };
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(mirrorY ? src.height - 1 - i : i);
    const uint32_t *next = i + 1 < dest.height ? src.Row(mirrorY ? src.height - 2 - i : i + 1) : nullptr;
    ptrdiff_t j = 0;
    for (; j + kBlock * N <= dw; j += kBlock * N) {
      ahead(in, next, j);
      __m256i r[kBlock], least, hits;
      {
        const __m256i s = load(in, j);
        r[0] = screen.Apply(s, least);
        hits = _mm256_cmpeq_epi32(s, keys);
      }
      for (int k = 1; k < kBlock; ++k) {
        const __m256i s = load(in, j + k * N);
        __m256i t;
        r[k] = screen.Apply(s, t);
        least = _mm256_min_epu16(least, t);
        hits = _mm256_or_si256(hits, _mm256_cmpeq_epi32(s, keys));
      }
      if (screen.Unsettled(least)) {
        for (int k = 0; k < kBlock; ++k) {
          const __m256i s = load(in, j + k * N);
          __m256i t;
          const __m256i v = screen.Apply(s, t);
          r[k] = settle(s, v, t);
        }
      }
      // A step with a source that holds the key reads its sources again.
      if (kKeyed && !_mm256_testz_si256(hits, hits))
        for (int k = 0; k < kBlock; ++k) store(out + j + k * N, load(in, j + k * N), r[k]);
      else
        for (int k = 0; k < kBlock; ++k) Avx2::Store(out + j + k * N, r[k]);
    }
    for (; j + N <= dw; j += N) {
      const __m256i s = load(in, j);
      __m256i t;
      const __m256i r = screen.Apply(s, t);
      store(out + j, s, settle(s, r, t));
    }
    if (j < dw) {
      const ptrdiff_t n = dw - j;
      alignas(32) uint32_t part[N] = {};
      alignas(32) uint32_t res[N];
      for (ptrdiff_t k = 0; k < n; ++k) part[k] = in[kMirror ? sw - 1 - (j + k) : j + k] & kColourBits;
      const __m256i s = Avx2::Load(part);
      __m256i t;
      const __m256i r = screen.Apply(s, t);
      Avx2::Store(res, settle(s, r, t));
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
    colour_simd::GreyForm form;
    if (dest.width * static_cast<int64_t>(dest.height) >= colour_simd::kGreyFormPixels &&
        colour_simd::GreyFormFor(m, words, form)) {
      // The form's sums, eight pixels per vector.
      __m256i a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = _mm256_set1_epi32(form.a[k]);
        b[k] = _mm256_set1_epi32(form.b[k]);
      }
      const __m128i shift = _mm_cvtsi32_si128(form.shift);
      colour_simd::PointRowsRaw<Avx2>(dest, src, key, flags, [&](__m256i s) {
        const __m256i g = Avx2::GreyLevels(_mm256_xor_si256(s, flip));
        const auto n = [&](int k) { return _mm256_sra_epi32(_mm256_add_epi32(_mm256_mullo_epi32(g, a[k]), b[k]), shift); };
        const __m256i n2 = n(2);
        // Per 128-bit half: bytes n0, n1 of its four pixels, n2 twice
        // (each saturated to 0..255); spread into pixel words.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(n(0), n(1)), _mm256_packs_epi32(n2, n2));
        const char z = -128;
        return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, 8, z, 1, 5, 9, z, 2, 6, 10, z, 3, 7, 11, z,  //
                                                           0, 4, 8, z, 1, 5, 9, z, 2, 6, 10, z, 3, 7, 11, z));
      });
    } else {
      colour_simd::PointRowsLookUp<Avx2>(
          dest, src, key, flags, [flip](__m256i s) { return Avx2::GreyLevels(_mm256_xor_si256(s, flip)); }, words);
    }
    return;
  }
  colour_simd::IntScreen params;
  if (colour_simd::IntScreenFor(m, invert, params) && ScreenAvx2::Serves(params)) {
    // The screen reads bytes 0-2 only, so unkeyed words keep bits 24-31.
    const ScreenAvx2 screen(params);
    const bool keyed = (flags.bits & EFF_COLORKEY) != 0 && (key & ~kColourBits) == 0;
    const bool mirrorX = (flags.bits & EFF_MIRRORX) != 0, mirrorY = (flags.bits & EFF_MIRRORY) != 0;
    if (keyed) {
      if (mirrorX) ScreenRows<true, true, kHslBlock>(dest, src, key, mirrorY, screen, flip, exact);
      else ScreenRows<true, false, kHslBlock>(dest, src, key, mirrorY, screen, flip, exact);
    } else {
      if (mirrorX) ScreenRows<false, true, kHslBlock>(dest, src, key, mirrorY, screen, flip, exact);
      else ScreenRows<false, false, kHslBlock>(dest, src, key, mirrorY, screen, flip, exact);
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
