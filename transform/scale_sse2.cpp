// SSE2 scaling.  Where the fractions of both axes are multiples of 1/64 the
// blend runs on exact integers (see scale_simd.h).  The horizontal sums
// a Gx + c F of a source row, for every output column of a strip, are
// computed once and kept while output rows need that source row (twice or
// more when enlarging); such output rows only combine two of them,
// (Gy h0 + E h1) >> 12.  Rows whose source rows no other output row uses
// (reducing) blend their four neighbours directly.  A ratio off 64ths on
// either axis runs the reference's doubles with the products a gx and c fx
// of a source row kept in the same way; the doubles two words at a time
// remain for sources one pixel wide or high.  Keyed neighbours and the
// source's edges take the reference's per-pixel step.
#include "transform/scale.h"
#include "transform/scale_simd.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace zw {

namespace {

inline __m128i Load2(const uint32_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

// Output columns per pass: the tables below (about 43 KB on the stack)
// stay in the first-level cache with the rows they are used with.
constexpr int32_t kStrip = 512;

// Columns [lo, hi) of a strip whose two neighbours are inside the source and
// whose fraction is in 64ths, every one of them; the others take the
// per-pixel step.
struct Strip {
  int32_t lo = 0, hi = 0;         // the integer columns (hi == lo: none)
  int32_t innerLo = 0, innerHi = 0;  // the columns whose two neighbours are in the source
  int32_t at[kStrip];        // x0 of each column in [lo, hi)
  int64_t x0[kStrip];
  double fx[kStrip];
  int16_t weights[kStrip][8];  // Gx Gx Gx 0 F F F 0
  int16_t comb[kStrip][16];    // Gx Gy, Gx E (x 3), 0, 0; F Gy, F E (x 3), 0, 0
  int32_t combE = -1;          // the E of `comb`
  bool adjacent2 = false;      // each pair of columns from lo reads four consecutive words
  bool halves = false;         // F = 32 in every column from lo
};

// One source row's horizontal sums over a strip's integer columns: 16-bit
// channels blue green red 0 per column, and per group of four columns from
// `lo` whether any neighbour read was keyed (the sums of such a group are
// not used).
struct HRow {
  int64_t y = -1;
  uint16_t h[4 * kStrip];
  uint8_t keyed[kStrip / 4 + 1];
  bool anyKeyed = false;
};

void Horizontal(const Strip &st, const uint32_t *row, __m128i keys, HRow &out) {
  const __m128i zero = _mm_setzero_si128();
  bool any = false;
  int32_t j = st.lo;
  int32_t g = 0;
  // Four columns (one key group) at a time, two per register.
  for (; j + 4 <= st.hi; j += 4, ++g) {
    __m128i hit = zero;
    for (int k = 0; k < 4; k += 2) {
      const int32_t p = j + k;
      // Words a c of column p, then of column p + 1.
      const __m128i words = _mm_unpacklo_epi64(Load2(row + st.at[p]), Load2(row + st.at[p + 1]));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi32(words, keys));
      const __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(words, zero),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(st.weights[p])));
      const __m128i m1 = _mm_mullo_epi16(_mm_unpackhi_epi8(words, zero),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(st.weights[p + 1])));
      const __m128i h = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out.h + 4 * p), h);
    }
    const bool k = _mm_movemask_epi8(hit) != 0;
    out.keyed[g] = k;
    any |= k;
  }
  out.anyKeyed = any;
  // The last columns (fewer than four) are combined one by one, through the
  // per-pixel step; they need no sums.
}

// Output words of an integer row: columns lo .. lo + 4 groups from the sums
// of source rows y0 (r0) and y0 + 1 (r1, weight E; unused when E = 0).
template <bool TwoRows, bool CheckKeys>
void Combine(const Strip &st, const HRow &r0, const HRow &r1, int32_t e, uint32_t *out, int32_t groups,
             const PixelBuffer &src, uint32_t key, int64_t y0, double fy) {
  const __m128i wy = _mm_set1_epi32((64 - e) | (e << 16));
  const bool halfway = e == 32;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t j = st.lo + 4 * g;
    uint32_t *o = out + j;
    if (CheckKeys && (r0.keyed[g] | (TwoRows ? r1.keyed[g] : 0))) {
      for (int k = 0; k < 4; ++k) o[k] = ScalePixel(src, key, st.x0[j + k], st.fx[j + k], y0, fy, o[k]);
      continue;
    }
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0.h + 4 * j));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0.h + 4 * j + 8));
    __m128i p0, p1;  // 16-bit channels of columns j, j + 1 | j + 2, j + 3
    if (TwoRows) {
      const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1.h + 4 * j));
      const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1.h + 4 * j + 8));
      if (halfway) {
        // (32 h0 + 32 h1) >> 12 = (h0 + h1) >> 7, the sum below 2^15.
        p0 = _mm_srli_epi16(_mm_add_epi16(a0, b0), 7);
        p1 = _mm_srli_epi16(_mm_add_epi16(a1, b1), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(p0, p1));
        continue;
      }
      // (Gy h0 + E h1) >> 12, column by column.
      const __m128i s0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), wy), 12);
      const __m128i s1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), wy), 12);
      const __m128i s2 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), wy), 12);
      const __m128i s3 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), wy), 12);
      p0 = _mm_packs_epi32(s0, s1);
      p1 = _mm_packs_epi32(s2, s3);
    } else {
      // (64 h0) >> 12.
      p0 = _mm_srli_epi16(a0, 6);
      p1 = _mm_srli_epi16(a1, 6);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(p0, p1));
  }
}

// Output words of an integer row whose two source rows are used by no other
// output row: per channel a Gx Gy + b Gx E + c F Gy + d F E in 32 bits (the
// same integer as Gy (a Gx + c F) + E (b Gx + d F)), >> 12; the products'
// weights, all at most 4096, are made once per strip and value of E.
// With every weight 32 (an output pixel halfway between its four
// neighbours on both axes, as in every reduction by a whole factor) the sum
// is 1024 (a + b + c + d) and the word (a + b + c + d) >> 2 per channel.
template <bool Adjacent2, bool Halves>
void Direct(Strip &st, const uint32_t *row0, const uint32_t *row1, int32_t e, __m128i keys, uint32_t *out,
            int32_t groups, const PixelBuffer &src, uint32_t key, int64_t y0, double fy) {
  const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(static_cast<int>(kColourBits));
  const int32_t end = st.lo + 4 * groups;
  if (!Halves && st.combE != e) {
    const __m128i wy = _mm_set1_epi32((64 - e) | (e << 16));
    for (int32_t j = st.lo; j < end; ++j) {
      // (Gx Gx ..), (F F ..) times (Gy E ..).
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(st.weights[j]));
      const __m128i gx = _mm_unpacklo_epi16(w, w), f = _mm_unpackhi_epi16(w, w);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(st.comb[j]), _mm_mullo_epi16(gx, wy));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(st.comb[j] + 8), _mm_mullo_epi16(f, wy));
    }
    st.combE = e;
  }
  const auto words = [&](const uint32_t *row, int32_t p) {
    if (Adjacent2) return _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + st.at[p]));
    return _mm_unpacklo_epi64(Load2(row + st.at[p]), Load2(row + st.at[p + 1]));
  };
  const auto blend = [&](__m128i ab, __m128i cd, int32_t p) {
    const __m128i *w = reinterpret_cast<const __m128i *>(st.comb[p]);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(ab, _mm_loadu_si128(w)), _mm_madd_epi16(cd, _mm_loadu_si128(w + 1)));
    return _mm_srli_epi32(sum, 12);
  };
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t j = st.lo + 4 * g;
    uint32_t *o = out + j;
    __m128i hit = zero, packed[2];
    for (int k = 0; k < 2; ++k) {
      const int32_t p = j + 2 * k;
      // a c of columns p and p + 1 from row y0, b d from row y0 + 1; their
      // bytes interleaved: (a, b) and (c, d) pairs per channel.
      const __m128i w0 = words(row0, p), w1 = words(row1, p);
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi32(w0, keys), _mm_cmpeq_epi32(w1, keys)));
      if (Halves) {
        // a + b | c + d of both pixels, 16 bits, then (a + b) + (c + d).
        const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(w0, zero), _mm_unpacklo_epi8(w1, zero));
        const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(w0, zero), _mm_unpackhi_epi8(w1, zero));
        packed[k] = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1)), 2);
        continue;
      }
      const __m128i lo = _mm_unpacklo_epi8(w0, w1), hi = _mm_unpackhi_epi8(w0, w1);
      const __m128i s0 = blend(_mm_unpacklo_epi8(lo, zero), _mm_unpackhi_epi8(lo, zero), p);
      const __m128i s1 = blend(_mm_unpacklo_epi8(hi, zero), _mm_unpackhi_epi8(hi, zero), p + 1);
      packed[k] = _mm_packs_epi32(s0, s1);
    }
    if (_mm_movemask_epi8(hit) != 0) {
      for (int k = 0; k < 4; ++k) o[k] = ScalePixel(src, key, st.x0[j + k], st.fx[j + k], y0, fy, o[k]);
      continue;
    }
    __m128i result = _mm_packus_epi16(packed[0], packed[1]);
    if (Halves) result = _mm_and_si128(result, colour);  // the fourth bytes' sums out
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), result);
  }
}

// Fractions off 64ths: the reference's sums in doubles, operation for
// operation, two output words at a time, columns [from, to) of a row whose
// rows y0 and y0 + 1 are both in the source; returns the first column not
// done (an odd last one).
int32_t Doubles(const Strip &st, const uint32_t *row0, const uint32_t *row1, double fy, __m128i keys, uint32_t *out,
             int32_t from, int32_t to) {
  const __m128d one = _mm_set1_pd(1.0), fyv = _mm_set1_pd(fy), gyv = _mm_set1_pd(1.0 - fy);
  const __m128i byte = _mm_set1_epi32(0xFF);
  int32_t j = from;
  for (; j + 2 <= to; j += 2) {
    const int32_t p = static_cast<int32_t>(st.x0[j]), q = static_cast<int32_t>(st.x0[j + 1]);
    // Lanes: the lower column's words of pixels j, j + 1, then the upper's.
    __m128i n0 = _mm_unpacklo_epi32(Load2(row0 + p), Load2(row0 + q));
    __m128i n1 = _mm_unpacklo_epi32(Load2(row1 + p), Load2(row1 + q));
    const __m128i own = _mm_shuffle_epi32(Load2(out + j), 0x44);
    __m128i m = _mm_cmpeq_epi32(n0, keys);
    n0 = _mm_or_si128(_mm_and_si128(m, own), _mm_andnot_si128(m, n0));
    m = _mm_cmpeq_epi32(n1, keys);
    n1 = _mm_or_si128(_mm_and_si128(m, own), _mm_andnot_si128(m, n1));
    const __m128d fxv = _mm_loadu_pd(st.fx + j), gxv = _mm_sub_pd(one, fxv);
    __m128i result = _mm_setzero_si128();
    for (int ch = 0; ch < 3; ++ch) {
      const __m128i v0 = _mm_and_si128(_mm_srli_epi32(n0, 8 * ch), byte);
      const __m128i v1 = _mm_and_si128(_mm_srli_epi32(n1, 8 * ch), byte);
      const __m128d a = _mm_cvtepi32_pd(v0), c = _mm_cvtepi32_pd(_mm_unpackhi_epi64(v0, v0));
      const __m128d b = _mm_cvtepi32_pd(v1), d = _mm_cvtepi32_pd(_mm_unpackhi_epi64(v1, v1));
      // a gx gy + b gx fy + c fx gy + d fx fy, left to right.
      __m128d sum = _mm_mul_pd(_mm_mul_pd(a, gxv), gyv);
      sum = _mm_add_pd(sum, _mm_mul_pd(_mm_mul_pd(b, gxv), fyv));
      sum = _mm_add_pd(sum, _mm_mul_pd(_mm_mul_pd(c, fxv), gyv));
      sum = _mm_add_pd(sum, _mm_mul_pd(_mm_mul_pd(d, fxv), fyv));
      result = _mm_or_si128(result, _mm_slli_epi32(_mm_and_si128(_mm_cvttpd_epi32(sum), byte), 8 * ch));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + j), result);
  }
  return j;
}

// Ratios off 64ths: the reference's doubles, the horizontal products of each
// source row kept (SepRow, scale_simd.h).
void FillSepRow(const SepColumns<2> &sc, const uint32_t *row, __m128i keys, int64_t y, SepRow<2> &r) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  bool any = false;
  for (int32_t q = 0; q < sc.groups; ++q) {
    // a0 c0 a1 c1, then a0 a1 (c0 c1) in the low half.
    const __m128i words = _mm_unpacklo_epi64(Load2(row + sc.at[q][0]), Load2(row + sc.at[q][1]));
    const __m128i ac = _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0));
    const bool hit = _mm_movemask_epi8(_mm_cmpeq_epi32(words, keys)) != 0;
    r.keyed[q] = hit;
    any |= hit;
    const __m128d gx = _mm_load_pd(sc.gx + 2 * q), fx = _mm_load_pd(sc.fx + 2 * q);
    for (int ch = 0; ch < 3; ++ch) {
      const __m128i v = _mm_and_si128(_mm_srli_epi32(ac, 8 * ch), byte);
      _mm_store_pd(r.p[q][ch], _mm_mul_pd(_mm_cvtepi32_pd(v), gx));
      _mm_store_pd(r.p[q][3 + ch], _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v)), fx));
    }
  }
  r.y = y;
  r.anyKeyed = any;
}

void ScaleSeparableSse2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  const __m128i byte = _mm_set1_epi32(0xFF);
  SepColumns<2> sc;
  SepRow<2> kept[2];
  uint32_t own[kSepStrip];
  for (int32_t j0 = 0; j0 < dest.width; j0 += kSepStrip) {
    const int32_t n = dest.width - j0 < kSepStrip ? dest.width - j0 : kSepStrip;
    SetUpSepColumns(sc, j0, n, kx, src.width);
    kept[0].y = kept[1].y = -1;
    const auto fill = [&](int64_t y, SepRow<2> &slot) {
      FillSepRow(sc, src.Row(static_cast<int32_t>(y)), keys, y, slot);
    };
    for (int32_t i = 0; i < dest.height; ++i) {
      int64_t y0;
      double fy;
      ScaleSplit(static_cast<double>(i) * ky - 0.5, y0, fy);
      uint32_t *out = dest.Row(i) + j0;
      if (y0 < 0 || y0 + 1 >= src.height || sc.groups == 0) {
        for (int32_t j = 0; j < n; ++j) out[j] = ScalePixel(src, key, sc.x0[j], sc.fx[j], y0, fy, out[j]);
        continue;
      }
      for (int32_t k = 0; k < sc.fixCount; ++k) own[k] = out[sc.fix[k]];
      const SepRow<2> &r0 = KeptRow(kept, y0, y0 + 1, fill);
      const SepRow<2> &r1 = KeptRow(kept, y0 + 1, y0, fill);
      const bool anyKeyed = r0.anyKeyed || r1.anyKeyed;
      const __m128d gy = _mm_set1_pd(1.0 - fy), fyv = _mm_set1_pd(fy);
      for (int32_t q = 0; q < sc.groups; ++q) {
        uint32_t *o = out + 2 * q;
        if (anyKeyed && (r0.keyed[q] | r1.keyed[q])) {
          for (int k = 0; k < 2; ++k)
            o[k] = ScalePixel(src, key, sc.x0[2 * q + k], sc.fx[2 * q + k], y0, fy, o[k]);
          continue;
        }
        __m128i result = _mm_setzero_si128();
        for (int ch = 0; ch < 3; ++ch) {
          // (a gx) gy + (b gx) fy + (c fx) gy + (d fx) fy, left to right.
          __m128d sum = _mm_mul_pd(_mm_load_pd(r0.p[q][ch]), gy);
          sum = _mm_add_pd(sum, _mm_mul_pd(_mm_load_pd(r1.p[q][ch]), fyv));
          sum = _mm_add_pd(sum, _mm_mul_pd(_mm_load_pd(r0.p[q][3 + ch]), gy));
          sum = _mm_add_pd(sum, _mm_mul_pd(_mm_load_pd(r1.p[q][3 + ch]), fyv));
          result = _mm_or_si128(result, _mm_slli_epi32(_mm_and_si128(_mm_cvttpd_epi32(sum), byte), 8 * ch));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o), result);
      }
      for (int32_t k = 0; k < sc.fixCount; ++k)
        out[sc.fix[k]] = ScalePixel(src, key, sc.x0[sc.fix[k]], sc.fx[sc.fix[k]], y0, fy, own[k]);
    }
  }
}

}  // namespace

void ScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  if (!(OnGrid64(kx) && OnGrid64(ky)) && src.width >= 2 && src.height >= 2) {
    ScaleSeparableSse2(dest, src, key);
    return;
  }
  Strip st;
  HRow rows[2];
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  for (int32_t j0 = 0; j0 < dest.width; j0 += kStrip) {
    const int32_t n = dest.width - j0 < kStrip ? dest.width - j0 : kStrip;
    st.lo = n;
    st.hi = n;
    st.innerLo = n;
    st.innerHi = 0;
    bool first = true, broken = false;
    for (int32_t j = 0; j < n; ++j) {
      ScaleSplit(static_cast<double>(j0 + j) * kx - 0.5, st.x0[j], st.fx[j]);
      const int32_t f = ScaleWeight64(st.fx[j]);
      const bool inner = st.x0[j] >= 0 && st.x0[j] + 1 < src.width;
      if (inner) {
        st.innerLo = j < st.innerLo ? j : st.innerLo;
        st.innerHi = j + 1;
      }
      const bool ok = inner && f >= 0;
      if (ok) {
        if (first) st.lo = j;
        else if (st.hi != j) broken = true;  // a gap inside the integer columns
        first = false;
        st.hi = j + 1;
        st.at[j] = static_cast<int32_t>(st.x0[j]);
        const auto gx = static_cast<int16_t>(64 - f), fw = static_cast<int16_t>(f);
        const int16_t w[8] = {gx, gx, gx, 0, fw, fw, fw, 0};
        for (int k = 0; k < 8; ++k) st.weights[j][k] = w[k];
      }
    }
    if (first || broken) st.lo = st.hi = 0;
    const int32_t groups = (st.hi - st.lo) / 4;
    const int32_t intEnd = st.lo + 4 * groups;
    st.combE = -1;
    st.adjacent2 = true;
    st.halves = true;
    for (int32_t j = st.lo; j < intEnd; j += 2) st.adjacent2 = st.adjacent2 && st.at[j + 1] == st.at[j] + 2;
    for (int32_t j = st.lo; j < intEnd; ++j) st.halves = st.halves && st.weights[j][4] == 32;
    rows[0].y = rows[1].y = -1;
    // The horizontal sums of source row y, in a slot other than `keep`.
    const auto sums = [&](int64_t y, int keep) -> const HRow & {
      for (int s = 0; s < 2; ++s)
        if (rows[s].y == y) return rows[s];
      HRow &r = rows[keep == 0 ? 1 : 0];
      Horizontal(st, src.Row(static_cast<int32_t>(y)), keys, r);
      r.y = y;
      return r;
    };
    for (int32_t i = 0; i < dest.height; ++i) {
      int64_t y0;
      double fy;
      ScaleSplit(static_cast<double>(i) * ky - 0.5, y0, fy);
      const int32_t e = ScaleWeight64(fy);
      // With E = 0 the upper row only ever meets a zero weight.
      const bool rowFast = groups > 0 && y0 >= 0 && e >= 0 && (y0 + 1 < src.height || e == 0);
      uint32_t *out = dest.Row(i) + j0;
      int32_t j = 0;
      if (rowFast) {
        for (; j < st.lo; ++j) out[j] = ScalePixel(src, key, st.x0[j], st.fx[j], y0, fy, out[j]);
        if (e == 0) {
          const HRow &r0 = sums(y0, rows[0].y == y0 + 1 ? 0 : rows[1].y == y0 + 1 ? 1 : -1);
          if (r0.anyKeyed)
            Combine<false, true>(st, r0, r0, e, out, groups, src, key, y0, fy);
          else
            Combine<false, false>(st, r0, r0, e, out, groups, src, key, y0, fy);
        } else if (rows[0].y != y0 && rows[1].y != y0 && rows[0].y != y0 + 1 && rows[1].y != y0 + 1) {
          // Neither source row has its sums yet: reducing, most likely, where
          // no other output row needs them.
          const uint32_t *row0 = src.Row(static_cast<int32_t>(y0)), *row1 = src.Row(static_cast<int32_t>(y0 + 1));
          const bool halves = st.halves && e == 32;
          if (st.adjacent2 && halves)
            Direct<true, true>(st, row0, row1, e, keys, out, groups, src, key, y0, fy);
          else if (st.adjacent2)
            Direct<true, false>(st, row0, row1, e, keys, out, groups, src, key, y0, fy);
          else if (halves)
            Direct<false, true>(st, row0, row1, e, keys, out, groups, src, key, y0, fy);
          else
            Direct<false, false>(st, row0, row1, e, keys, out, groups, src, key, y0, fy);
        } else {
          const HRow &r0 = sums(y0, rows[0].y == y0 + 1 ? 0 : rows[1].y == y0 + 1 ? 1 : -1);
          const HRow &r1 = sums(y0 + 1, &r0 == &rows[0] ? 0 : 1);
          if (r0.anyKeyed || r1.anyKeyed)
            Combine<true, true>(st, r0, r1, e, out, groups, src, key, y0, fy);
          else
            Combine<true, false>(st, r0, r1, e, out, groups, src, key, y0, fy);
        }
        j = intEnd;
      } else if (y0 >= 0 && y0 + 1 < src.height && st.innerLo < st.innerHi) {
        // Positions off 64ths, or a strip whose integer columns have gaps:
        // the doubles, for every column inside the source (the positions
        // grow with j, so those columns are one run).
        for (; j < st.innerLo; ++j) out[j] = ScalePixel(src, key, st.x0[j], st.fx[j], y0, fy, out[j]);
        j = Doubles(st, src.Row(static_cast<int32_t>(y0)), src.Row(static_cast<int32_t>(y0 + 1)), fy, keys, out,
                    st.innerLo, st.innerHi);
      }
      for (; j < n; ++j) out[j] = ScalePixel(src, key, st.x0[j], st.fx[j], y0, fy, out[j]);
    }
  }
}

}  // namespace zw

#else

namespace zw {
void ScaleBufferSse2(PixelBuffer dest, PixelBuffer src, uint32_t key) { ScaleBufferReference(dest, src, key); }
}  // namespace zw

#endif
