// SSE2 twin of HslBuffer: the matrix sums in 32-bit integers, four pixels
// per vector, screened as colour/hsl_simd.h describes.  Matrices whose
// elements fit 16 bits at a scale of 2^10..2^15 go through a coarse screen
// first (one pmaddwd pair per channel); the vectors it cannot settle, and
// the matrices it cannot serve, take the fine screen (the elements split in
// 16-bit halves); the vectors that cannot settle, and the matrices neither
// serves, take the double path, two pixels per vector with the products and
// sums of PixelMap::Apply in its order (no FMA).  Grey sources look their
// output word up by level (on SSE2 cheaper than the integer form of the
// levels the AVX2 twin uses).
#include <bit>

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

// The coarse screen: the integer sums of colour/hsl_simd.h at a scale 2^f
// (10 <= f <= 15) whose elements Q0..Q2 fit 16 bits, so one pmaddwd pair
// per channel forms S.  Its words are the channels scaled by 2^h
// (h = 16 - f), so each lane holds 2^h S: n in the upper 16 bits (saturated
// to 0..255 by the packs), 2^h t in the lower 16 (below 2^16).  A pixel is
// settled when 2^h t >= 2^h L in each channel, with L of that channel.  The
// constant the lanes add (Q3, or Q3 + 255 (Q0 + Q1 + Q2) for the
// inverted-source form) is 2^m C with C in 16 bits, taken in the pair
// (c1 2^h, 2^(h+m)) x (Q1, C); Q3 is the least that makes it so and is at
// least e3 2^f - a, so R >= -a and L = ceil(R + b + 1) as there (R now
// below -a + 2^m).
struct CoarseParams {
  int32_t q[3][3];  // Q by row and output channel, 16 bits
  int32_t c[3];     // C by output channel, 16 bits
  int32_t shift;    // f
  int32_t constShift;  // m
  int32_t limit[3];  // L by output channel
};

bool CoarseScreenFor(const ColorMatrix &m, bool invert, CoarseParams &p) {
  bool subnormal = false;
  double most = 0.0;
  if (!colour_simd::MatrixBounds(m, most, subnormal)) return false;
  for (int f = 15; f >= 10; --f) {
    const int h = 16 - f;
    const double unit = std::ldexp(1.0, f);
    bool exact = !subnormal, fits = true;
    int64_t q[3][3];
    double a[3], b[3], target[3];
    for (int k = 0; k < 3 && fits; ++k) {
      a[k] = 0.0;
      b[k] = 0.0;
      int64_t sum = 0;
      for (int y = 0; y < 3; ++y) {
        const double v = static_cast<double>(m.m[y][k]) * unit;  // exact
        q[y][k] = std::llround(v);
        fits = fits && q[y][k] >= -32767 && q[y][k] <= 32767;
        const double r = static_cast<double>(q[y][k]) - v;  // exact
        exact = exact && r == 0.0;
        (r < 0.0 ? a[k] : b[k]) += 255.0 * r;
        sum += q[y][k];
      }
      // The constant of the form the lanes sum, inverted or not.
      target[k] = static_cast<double>(m.m[3][k]) * unit - a[k] + (invert ? 255.0 * static_cast<double>(sum) : 0.0);
    }
    if (!fits) continue;
    // The finest m whose C fit 16 bits.
    int cm = 0;
    int64_t c[3];
    for (;; ++cm) {
      if (h + cm > 14) return false;
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        c[k] = static_cast<int64_t>(std::ceil(std::ldexp(target[k], -cm)));
        ok = ok && c[k] >= -32768 && c[k] <= 32767;
      }
      if (ok) break;
    }
    int64_t limit[3];
    bool spans = true;
    for (int k = 0; k < 3; ++k) {
      int64_t sum = 0, span = 0;
      for (int y = 0; y < 3; ++y) {
        sum += q[y][k];
        span += 255 * (q[y][k] < 0 ? -q[y][k] : q[y][k]);
      }
      const int64_t lanes = c[k] * (int64_t{1} << cm);  // the constant the lanes add
      span += lanes < 0 ? -lanes : lanes;
      spans = spans && (span << h) < (int64_t{1} << 31);
      const int64_t q3 = invert ? lanes - 255 * sum : lanes;  // Q3 of the plain form
      const double r3 = static_cast<double>(q3) - static_cast<double>(m.m[3][k]) * unit;  // exact
      exact = exact && r3 == 0.0;
      limit[k] = static_cast<int64_t>(std::ceil(r3 + b[k] + 1.0));
    }
    if (!spans) continue;
    for (int k = 0; k < 3; ++k) {
      if (exact) limit[k] = 0;
      // A band wider than 1/32 of the values costs more than it saves.
      if (limit[k] > (int64_t{1} << (f - 5))) return false;
      p.limit[k] = static_cast<int32_t>(limit[k]);
    }
    for (int k = 0; k < 3; ++k) {
      for (int y = 0; y < 3; ++y) p.q[y][k] = static_cast<int32_t>(invert ? -q[y][k] : q[y][k]);
      p.c[k] = static_cast<int32_t>(c[k]);
    }
    p.shift = f;
    p.constShift = cm;
    return true;
  }
  return false;
}

class CoarseSse2 {
 public:
  explicit CoarseSse2(const CoarseParams &p) {
    const int h = 16 - p.shift;
    for (int k = 0; k < 3; ++k) {
      q02_[k] = Words(p.q[0][k], p.q[2][k]);
      q1c_[k] = Words(p.q[1][k], p.c[k]);
      limit_[k] = _mm_set1_epi32(p.limit[k] << h);  // upper halves 0: never below
    }
    up_ = _mm_cvtsi32_si128(h);
    down_ = _mm_cvtsi32_si128(8 - h);
    mask02_ = _mm_set1_epi32(static_cast<int>((0xFFu << h) | (0xFFu << (16 + h))));
    mask1_ = _mm_set1_epi32(static_cast<int>(0xFFu << h));
    one_ = _mm_set1_epi32(static_cast<int>(uint32_t{1} << (16 + h + p.constShift)));
  }

  // Output words of the eight pixels of a and b from their colour bits
  // (bits 24-31 ignored), and for each vector its fractions below their
  // limits (Settled tells from them).
  void Apply(__m128i a, __m128i b, __m128i &outA, __m128i &outB, __m128i &belowA, __m128i &belowB) const {
    __m128i sa[3], sb[3];
    Sums(a, sa);
    Sums(b, sb);
    belowA = Below(sa);
    belowB = Below(sb);
    // n of each lane saturated to a byte (the odd bytes), then spread into
    // pixel words.
    const __m128i n0 = _mm_srli_epi16(_mm_packus_epi16(sa[0], sb[0]), 8);
    const __m128i n1 = _mm_and_si128(_mm_packus_epi16(sa[1], sb[1]), _mm_set1_epi16(static_cast<int16_t>(0xFF00)));
    const __m128i n2 = _mm_srli_epi16(_mm_packus_epi16(sa[2], sb[2]), 8);
    const __m128i n01 = _mm_or_si128(n0, n1);
    outA = _mm_unpacklo_epi16(n01, n2);
    outB = _mm_unpackhi_epi16(n01, n2);
  }

  // Whether every pixel behind `below` (of one vector, or the union of
  // several) is settled.
  static bool Settled(__m128i below) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(below, _mm_setzero_si128())) == 0xFFFF;
  }
  // Bits 0-7 all set where the vector behind `belowA` is settled, bits
  // 8-15 for `belowB`.
  static unsigned SettledBits(__m128i belowA, __m128i belowB) {
    const __m128i zero = _mm_setzero_si128();
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(belowA, zero), _mm_cmpeq_epi16(belowB, zero))));
  }

 private:
  static __m128i Words(int32_t low, int32_t high) {
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(low) & 0xFFFF) | (static_cast<uint32_t>(high) << 16)));
  }

  // Nonzero words where some fraction is below its limit.
  __m128i Below(const __m128i s[3]) const {
    return _mm_or_si128(_mm_or_si128(_mm_subs_epu16(limit_[0], s[0]), _mm_subs_epu16(limit_[1], s[1])),
                        _mm_subs_epu16(limit_[2], s[2]));
  }

  // 2^h S of the three channels.
  void Sums(__m128i s, __m128i out[3]) const {
    const __m128i c02 = _mm_and_si128(_mm_sll_epi32(s, up_), mask02_);
    const __m128i c1 = _mm_or_si128(_mm_and_si128(_mm_srl_epi32(s, down_), mask1_), one_);
    for (int k = 0; k < 3; ++k) out[k] = _mm_add_epi32(_mm_madd_epi16(c02, q02_[k]), _mm_madd_epi16(c1, q1c_[k]));
  }

  __m128i q02_[3], q1c_[3];
  __m128i limit_[3];
  __m128i up_, down_, mask02_, mask1_, one_;
};

// The loads and stores of the screened row loops: four source words in
// column order (colour bits only, when keyed), and outputs that leave the
// destination word where the source word is the key.
template <bool kKeyed, bool kMirror>
struct RowAccess {
  __m128i colour, keys;
  ptrdiff_t sw;
  RowAccess(uint32_t key, ptrdiff_t sourceWidth)
      : colour(Sse2::Set1(kColourBits)), keys(Sse2::Set1(key)), sw(sourceWidth) {}
  __m128i Load(const uint32_t *in, ptrdiff_t j) const {
    const __m128i s = kMirror ? Sse2::LoadReversed(in + (sw - j - 4)) : Sse2::Load(in + j);
    return kKeyed ? _mm_and_si128(s, colour) : s;
  }
  void Store(uint32_t *out, __m128i s, __m128i r) const {
    if constexpr (kKeyed) {
      const __m128i m = _mm_cmpeq_epi32(s, keys);
      if (Sse2::Any(m)) r = Sse2::Select(m, Sse2::Load(out), r);
    }
    Sse2::Store(out, r);
  }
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
  const ptrdiff_t dw = dest.width, sw = src.width;
  const RowAccess<kKeyed, kMirror> access(key, sw);
  const auto load = [&](const uint32_t *in, ptrdiff_t j) { return access.Load(in, j); };
  const auto store = [&](uint32_t *out, __m128i s, __m128i r) { access.Store(out, s, r); };
  // The eight output words of a and b, the unsettled vectors by the double
  // path.
  const auto run = [&](__m128i a, __m128i b, __m128i &ra, __m128i &rb) {
    int unsettled;
    screen.Apply(a, b, ra, rb, unsettled);
    if (unsettled != 0) {
      if ((unsettled & 0xFF) != 0) ra = exact(_mm_xor_si128(_mm_and_si128(a, access.colour), flip));
      if ((unsettled & 0xFF00) != 0) rb = exact(_mm_xor_si128(_mm_and_si128(b, access.colour), flip));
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

// The rows of HslBuffer through the coarse screen, eight words per step,
// as ScreenRows, in runs of up to kRun vectors.  Each step stores its
// coarse words, a copy of its source vectors (as read, bits 24-31 clear
// where keyed) and the settled bits of its vectors (CoarseSse2), all at
// places that do not depend on the verdict (no branch, and no store
// waiting for one).  After the run, the flagged vectors run through `fine`
// (two at a time) from their copies, over the words stored for them: a
// destination that is the source itself has lost those source words by
// then.  Words the key leaves are left again (the coarse step kept them).
template <bool kKeyed, bool kMirror, class Fine>
void CoarseRows(PixelBuffer dest, PixelBuffer src, uint32_t key, bool mirrorY, const CoarseSse2 &screen,
                const Fine &fine) {
  constexpr ptrdiff_t N = 4;
  constexpr ptrdiff_t kRun = 64;  // vectors, one bit each
  const ptrdiff_t dw = dest.width, sw = src.width;
  const RowAccess<kKeyed, kMirror> access(key, sw);
  const auto load = [&](const uint32_t *in, ptrdiff_t j) { return access.Load(in, j); };
  const auto store = [&](uint32_t *out, __m128i s, __m128i r) { access.Store(out, s, r); };
  alignas(16) uint32_t copies[kRun][N];
  alignas(16) uint16_t settled[kRun / 2] = {};  // read eight at a time, past a short run too
  const auto ahead = [&](const uint32_t *in, const uint32_t *next, ptrdiff_t j) {
    colour_simd::PrefetchAhead<kMirror>(in, next, j, dw, sw);
  };
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(mirrorY ? src.height - 1 - i : i);
    const uint32_t *next = i + 1 < dest.height ? src.Row(mirrorY ? src.height - 2 - i : i + 1) : nullptr;
    // Source words the run's stores may overwrite are read from copies.
    const uintptr_t o = reinterpret_cast<uintptr_t>(out), r = reinterpret_cast<uintptr_t>(in);
    const bool copied = o < r + 4 * static_cast<uintptr_t>(sw) && r < o + 4 * static_cast<uintptr_t>(dw);
    ptrdiff_t j = 0;
    while (j + 2 * N <= dw) {
      const ptrdiff_t first = j;
      ptrdiff_t v = 0;
      for (; v < kRun && j + 2 * N <= dw; v += 2, j += 2 * N) {
        if ((j & 15) == 0) ahead(in, next, j);
        const __m128i a = load(in, j), b = load(in, j + N);
        __m128i ra, rb, la, lb;
        screen.Apply(a, b, ra, rb, la, lb);
        store(out + j, a, ra);
        store(out + j + N, b, rb);
        if (copied) {
          Sse2::Store(copies[v], a);
          Sse2::Store(copies[v + 1], b);
        }
        settled[v / 2] = static_cast<uint16_t>(CoarseSse2::SettledBits(la, lb));
      }
      // Bit u set where vector u of the run is not settled: bytes of the
      // settled bits all ones where it is.
      uint64_t flagged = 0;
      for (ptrdiff_t k = 0; k < v / 2; k += 8) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(settled + k));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(-1))));
        flagged |= static_cast<uint64_t>(bits ^ 0xFFFFu) << (2 * k);
      }
      if (v < kRun) flagged &= (uint64_t{1} << v) - 1;
      // The flagged vectors, two at a time.
      const auto source = [&](ptrdiff_t u) { return copied ? Sse2::Load(copies[u]) : load(in, first + u * N); };
      const auto pair = [&](ptrdiff_t u, ptrdiff_t w) {
        const __m128i a = source(u), b = source(w);
        __m128i ra, rb;
        fine(a, b, ra, rb);
        store(out + first + u * N, a, ra);
        store(out + first + w * N, b, rb);
      };
      ptrdiff_t held = -1;
      while (flagged != 0) {
        const ptrdiff_t u = std::countr_zero(flagged);
        flagged &= flagged - 1;
        if (held < 0) {
          held = u;
        } else {
          pair(held, u);
          held = -1;
        }
      }
      if (held >= 0) pair(held, held);
    }
    if (j < dw) {
      const ptrdiff_t n = dw - j;
      alignas(16) uint32_t part[2 * N] = {};
      alignas(16) uint32_t res[2 * N];
      for (ptrdiff_t k = 0; k < n; ++k) part[k] = in[kMirror ? sw - 1 - (j + k) : j + k] & kColourBits;
      const __m128i a = Sse2::Load(part), b = Sse2::Load(part + N);
      __m128i ra, rb, la, lb;
      screen.Apply(a, b, ra, rb, la, lb);
      if (!CoarseSse2::Settled(_mm_or_si128(la, lb))) fine(a, b, ra, rb);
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
  const bool keyed = (flags.bits & EFF_COLORKEY) != 0 && (key & ~kColourBits) == 0;
  const bool mirrorX = (flags.bits & EFF_MIRRORX) != 0, mirrorY = (flags.bits & EFF_MIRRORY) != 0;
  CoarseParams coarse;
  if (CoarseScreenFor(m, invert, coarse)) {
    // The screen reads bytes 0-2 only, so unkeyed words keep bits 24-31.
    const CoarseSse2 screen(coarse);
    const __m128i colour = Sse2::Set1(kColourBits);
    colour_simd::IntScreen params;
    const bool finer = colour_simd::IntScreenFor(m, invert, params);
    const ScreenSse2 second(finer ? params : colour_simd::IntScreen{});
    // Vectors the coarse screen leaves unsettled run, two at a time, through
    // the fine screen (and those it leaves by the double path), or by the
    // double path where the fine screen cannot serve the matrix.
    const auto fine = [&](__m128i a, __m128i b, __m128i &ra, __m128i &rb) {
      int unsettled = 0xFFFF;
      if (finer) second.Apply(a, b, ra, rb, unsettled);
      if ((unsettled & 0xFF) != 0) ra = exact(_mm_xor_si128(_mm_and_si128(a, colour), flip));
      if ((unsettled & 0xFF00) != 0) rb = exact(_mm_xor_si128(_mm_and_si128(b, colour), flip));
    };
    if (keyed) {
      if (mirrorX) CoarseRows<true, true>(dest, src, key, mirrorY, screen, fine);
      else CoarseRows<true, false>(dest, src, key, mirrorY, screen, fine);
    } else {
      if (mirrorX) CoarseRows<false, true>(dest, src, key, mirrorY, screen, fine);
      else CoarseRows<false, false>(dest, src, key, mirrorY, screen, fine);
    }
    return;
  }
  colour_simd::IntScreen params;
  if (colour_simd::IntScreenFor(m, invert, params)) {
    // The screen reads bytes 0-2 only, so unkeyed words keep bits 24-31.
    const ScreenSse2 screen(params);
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
