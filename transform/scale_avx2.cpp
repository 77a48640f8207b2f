// AVX2 scaling, four output words at a time.  Where the fractions of both
// axes are multiples of 1/64 (2x, 0.5x and every other ratio whose positions
// fall on 64ths) the blend runs on exact integers; elsewhere inside the
// source on the reference's doubles; along the source's edges the words take
// the reference's per-pixel step.
#include "transform/scale.h"
#include "transform/scale_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zw {

namespace {

// Four output columns: lanes 0-1 read their neighbours from the source words
// base0 .. base0 + 3 of a row, lanes 2-3 from base2 .. base2 + 3.  `gather`
// picks, per 128-bit half, the byte pairs (a_k, c_k) of blue, green, red and
// the fourth byte of its two pixels (a the lower column, c the upper);
// `weights` holds the matching pairs (Gx, F), 0 for the fourth byte.  Columns
// whose neighbours are not all in the source or whose fraction is not in
// 64ths are `edge` lanes, which the reference's step redoes.
struct Group {
  __m256i gather;
  __m256i weights;
  __m256i words;  // per half: the words a a c c of its two lanes, for the double path
  int32_t base0, base2;
  uint32_t edge;   // bit k: lane k
  bool inner;      // every lane's neighbours in the source and in its load
};

struct Consts {
  __m256i keys;
  // The output's own word in both slots of each pair, pixels 0 1 | 2 3.
  __m256i ownPairs = _mm256_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,  //
                                      8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
};

inline __m256i LoadWords(const uint32_t *row, const Group &gr) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + gr.base0))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + gr.base2)), 1);
}

// The neighbour bytes of a row's words as `gather` arranges them; keyed
// words (`keyed`: the word-wise test) give way to the output's own words.
inline __m256i Neighbours(__m256i words, __m256i keyed, const Group &gr, const uint32_t *o, const Consts &k) {
  const __m256i own =
      _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(o))), k.ownPairs);
  // The word-wise key test, spread to the bytes by the same shuffle.
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(words, gr.gather), own, _mm256_shuffle_epi8(keyed, gr.gather));
}

// Four output words o[0..3] from rows row0 (y0) and row1 (y0 + 1); with
// E = 0 the upper row has no weight and is not read.
template <bool TwoRows>
inline void Blend4(uint32_t *o, const uint32_t *row0, const uint32_t *row1, const Group &gr, __m256i wy,
                   const Consts &k) {
  const __m256i w0 = LoadWords(row0, gr), w1 = TwoRows ? LoadWords(row1, gr) : w0;
  const __m256i k0 = _mm256_cmpeq_epi32(w0, k.keys), k1 = _mm256_cmpeq_epi32(w1, k.keys);
  __m256i n0, n1;
  if (_mm256_testz_si256(_mm256_or_si256(k0, k1), _mm256_or_si256(k0, k1))) {
    n0 = _mm256_shuffle_epi8(w0, gr.gather);
    n1 = _mm256_shuffle_epi8(w1, gr.gather);
  } else {
    n0 = Neighbours(w0, k0, gr, o, k);
    n1 = Neighbours(w1, k1, gr, o, k);
  }
  // a Gx + c F (row y0) and b Gx + d F (row y0 + 1) per channel, 16 bits.
  const __m256i h0 = _mm256_maddubs_epi16(n0, gr.weights);
  __m256i p;  // 16-bit channels of pixels 0 1 | 2 3
  if (TwoRows) {
    const __m256i h1 = _mm256_maddubs_epi16(n1, gr.weights);
    // (Gy h0 + E h1) >> 12: pixels 0 and 2, then 1 and 3.
    const __m256i s02 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(h0, h1), wy), 12);
    const __m256i s13 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(h0, h1), wy), 12);
    p = _mm256_packs_epi32(s02, s13);
  } else {
    p = _mm256_srli_epi16(h0, 6);  // (64 h0) >> 12
  }
  p = _mm256_packus_epi16(p, p);  // bytes of pixels 0 1 0 1 | 2 3 2 3
  _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm256_castsi256_si128(p));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 2), _mm256_extracti128_si256(p, 1));
}

// Fractions off 64ths: the reference's sums in doubles, operation for
// operation, four output words at a time (rows y0 and y0 + 1 both inside).
inline void BlendDouble4(uint32_t *o, const uint32_t *row0, const uint32_t *row1, const Group &gr,
                         const double *fx4, double fy, const Consts &k) {
  const auto split = [&](const uint32_t *row, __m128i &lower, __m128i &upper) {
    const __m256i w = _mm256_shuffle_epi8(LoadWords(row, gr), gr.words);
    const __m128i lo = _mm256_castsi256_si128(w), hi = _mm256_extracti128_si256(w, 1);
    lower = _mm_unpacklo_epi64(lo, hi);
    upper = _mm_unpackhi_epi64(lo, hi);
  };
  __m128i n[4];  // a (lower column, row y0), b (lower, y0 + 1), c (upper, y0), d (upper, y0 + 1)
  split(row0, n[0], n[2]);
  split(row1, n[1], n[3]);
  const __m128i keys = _mm256_castsi256_si128(k.keys);
  const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i *>(o));
  for (int q = 0; q < 4; ++q) n[q] = _mm_blendv_epi8(n[q], own, _mm_cmpeq_epi32(n[q], keys));
  const __m256d fxv = _mm256_loadu_pd(fx4), gxv = _mm256_sub_pd(_mm256_set1_pd(1.0), fxv);
  const __m256d fyv = _mm256_set1_pd(fy), gyv = _mm256_set1_pd(1.0 - fy);
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i result = _mm_setzero_si128();
  for (int ch = 0; ch < 3; ++ch) {
    __m256d v[4];
    for (int q = 0; q < 4; ++q)
      v[q] = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(n[q], 8 * ch), byte));
    // a gx gy + b gx fy + c fx gy + d fx fy, left to right.
    __m256d sum = _mm256_mul_pd(_mm256_mul_pd(v[0], gxv), gyv);
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(v[1], gxv), fyv));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(v[2], fxv), gyv));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(v[3], fxv), fyv));
    result = _mm_or_si128(result, _mm_slli_epi32(_mm_and_si128(_mm256_cvttpd_epi32(sum), byte), 8 * ch));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(o), result);
}

// Start of a four-word load for lower column c, kept inside the row.
inline int64_t LoadBase(int64_t c, int32_t width) {
  if (c > width - 4) c = width - 4;
  return c < 0 ? 0 : c;
}

}  // namespace

void ScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  int64_t x0[kScaleStrip];
  double fx[kScaleStrip];
  Group groups[kScaleStrip / 4];
  Consts consts;
  consts.keys = _mm256_set1_epi32(static_cast<int>(key));
  // Four-word loads need four source columns.
  const bool vectors = src.width >= 4;
  for (int32_t j0 = 0; j0 < dest.width; j0 += kScaleStrip) {
    const int32_t n = dest.width - j0 < kScaleStrip ? dest.width - j0 : kScaleStrip;
    for (int32_t j = 0; j < n; ++j) ScaleSplit(static_cast<double>(j0 + j) * kx - 0.5, x0[j], fx[j]);
    const int32_t groupCount = vectors ? n / 4 : 0;
    for (int32_t g = 0; g < groupCount; ++g) {
      Group &gr = groups[g];
      const int64_t base[2] = {LoadBase(x0[4 * g], src.width), LoadBase(x0[4 * g + 2], src.width)};
      gr.base0 = static_cast<int32_t>(base[0]);
      gr.base2 = static_cast<int32_t>(base[1]);
      gr.edge = 0;
      gr.inner = true;
      alignas(32) int8_t gather[32] = {};
      alignas(32) int8_t weights[32] = {};
      alignas(32) int8_t words[32] = {};
      for (int k = 0; k < 4; ++k) {
        const int64_t c = x0[4 * g + k], d = c - base[k / 2];
        const int32_t f = ScaleWeight64(fx[4 * g + k]);
        if (c < 0 || c + 1 >= src.width || d < 0 || d + 1 > 3) {
          gr.edge |= 1u << k;
          gr.inner = false;
          continue;
        }
        // Words a then c of lane k in its half: bytes 4 (k % 2) and 8 + 4 (k % 2).
        for (int b = 0; b < 4; ++b) {
          words[16 * (k / 2) + 4 * (k % 2) + b] = static_cast<int8_t>(4 * d + b);
          words[16 * (k / 2) + 8 + 4 * (k % 2) + b] = static_cast<int8_t>(4 * (d + 1) + b);
        }
        if (f < 0) {
          gr.edge |= 1u << k;
          continue;
        }
        // Lane k's eight bytes: (a, c) pairs of its four channels.
        const int at = 16 * (k / 2) + 8 * (k % 2);
        for (int ch = 0; ch < 4; ++ch) {
          gather[at + 2 * ch] = static_cast<int8_t>(4 * d + ch);
          gather[at + 2 * ch + 1] = static_cast<int8_t>(4 * (d + 1) + ch);
        }
        for (int ch = 0; ch < 3; ++ch) {
          weights[at + 2 * ch] = static_cast<int8_t>(64 - f);
          weights[at + 2 * ch + 1] = static_cast<int8_t>(f);
        }
      }
      gr.gather = _mm256_load_si256(reinterpret_cast<const __m256i *>(gather));
      gr.weights = _mm256_load_si256(reinterpret_cast<const __m256i *>(weights));
      gr.words = _mm256_load_si256(reinterpret_cast<const __m256i *>(words));
    }
    for (int32_t i = 0; i < dest.height; ++i) {
      int64_t y0;
      double fy;
      ScaleSplit(static_cast<double>(i) * ky - 0.5, y0, fy);
      const int32_t e = ScaleWeight64(fy);
      // With E = 0 the upper row only ever meets a zero weight.
      const bool rowFast = y0 >= 0 && e >= 0 && (y0 + 1 < src.height || e == 0);
      // Both rows inside the source, whatever the fraction.
      const bool rowInner = y0 >= 0 && y0 + 1 < src.height;
      uint32_t *out = dest.Row(i) + j0;
      const uint32_t *row0 = rowFast || rowInner ? src.Row(static_cast<int32_t>(y0)) : nullptr;
      const uint32_t *row1 = (rowFast && e != 0) || rowInner ? src.Row(static_cast<int32_t>(y0 + 1)) : nullptr;
      const __m256i wy = _mm256_set1_epi32((64 - e) | (e << 16));
      for (int32_t g = 0; g < groupCount; ++g) {
        uint32_t *o = out + 4 * g;
        const Group &gr = groups[g];
        if (rowInner && gr.inner && (!rowFast || gr.edge != 0)) {
          BlendDouble4(o, row0, row1, gr, fx + 4 * g, fy, consts);
          continue;
        }
        if (!rowFast || gr.edge == 0xF) {
          for (int k = 0; k < 4; ++k) o[k] = ScalePixel(src, key, x0[4 * g + k], fx[4 * g + k], y0, fy, o[k]);
          continue;
        }
        uint32_t own[4];
        if (gr.edge != 0)
          for (int k = 0; k < 4; ++k) own[k] = o[k];
        if (e != 0)
          Blend4<true>(o, row0, row1, gr, wy, consts);
        else
          Blend4<false>(o, row0, row1, gr, wy, consts);
        if (gr.edge != 0)
          for (int k = 0; k < 4; ++k)
            if (gr.edge & (1u << k)) o[k] = ScalePixel(src, key, x0[4 * g + k], fx[4 * g + k], y0, fy, own[k]);
      }
      for (int32_t j = 4 * groupCount; j < n; ++j) out[j] = ScalePixel(src, key, x0[j], fx[j], y0, fy, out[j]);
    }
  }
}

}  // namespace zw

#else

namespace zw {
void ScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) { ScaleBufferReference(dest, src, key); }
}  // namespace zw

#endif
