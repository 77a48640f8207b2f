// AVX2 scaling.  Both paths keep, per source row and pass of output
// columns, the horizontal half of the blend, and output rows that read the
// row again only add the vertical half:
//  - ratios whose positions all fall on 64ths (2x, 0.5x, 4x, 1.25x, ...):
//    exact integers (see scale_simd.h), a Gx + c F per channel in 16 bits,
//    mixed as (Gy h0 + E h1) >> 12; reductions mix on the spot;
//  - other ratios: the reference's doubles, the products a gx and c fx kept
//    and the rest of its sum made in its order.
// Columns and rows along the source's edges and keyed neighbours take an
// exact scalar step; a source one pixel wide (or one high, off 64ths) takes
// the reference.
#include "transform/scale.h"
#include "transform/scale_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zw {

namespace {

// ---- Both ratios multiples of 1/64: every weight an exact integer. ----
//
// The horizontal sums a Gx + c F of a source row, per output column, come
// from one eight-word load (or four two-word loads when a quad of columns
// spreads wider), a word permutation, a byte interleave and one
// multiply-add; an output row then only mixes the sums of its two source
// rows, (Gy h0 + E h1) >> 12.  Sums of a source row that more than one
// output row reads (enlarging) are kept; others (reducing) are made and
// used on the spot.  Columns the vectors cannot do (along the source's
// edges, keyed neighbours) take an exact scalar step.

constexpr int32_t kGridStrip = 1024;
constexpr int32_t kGridQuads = kGridStrip / 4;

// The output columns of one strip.  Quad q is columns 4q .. 4q + 3; after
// the permutation its words are a0 c0 a1 c1 | a2 c2 a3 c3 (a the lower
// column, c the upper of each).
struct GridColumns {
  int32_t n = 0;         // columns of the strip
  int32_t quads = 0;     // quads the vectors compute: columns [0, 4 quads)
  bool window = true;    // every quad's words inside one eight-word load
  int32_t fixCount = 0;  // columns redone one by one
  alignas(32) int32_t idx[kGridQuads][8];     // window: the permutation
  alignas(32) int8_t weights[kGridQuads][32];  // (Gx, F) per colour byte pair, 0 for the fourth
  int32_t base[kGridQuads];                    // window: its first word
  int32_t at[kGridQuads][4];                   // otherwise: each column's a word
  int64_t x0[kGridStrip];
  double fx[kGridStrip];
  int32_t f[kGridStrip];  // F, or -1 off 64ths
  int32_t fix[kGridStrip];
  // Window quads [runLo, runHi) (both even) with one permutation and one
  // set of weights, their windows `step` words apart: these need no tables.
  int32_t runLo = 0, runHi = 0, step = 0;
  bool runIdentity = false;  // the permutation leaves the words in place
};

void SetUpColumns(GridColumns &gc, int32_t j0, int32_t n, double kx, int32_t w) {
  gc.n = n;
  gc.quads = n / 4;
  gc.fixCount = 0;
  gc.window = w >= 8;
  for (int32_t j = 0; j < n; ++j) {
    ScaleSplit(static_cast<double>(j0 + j) * kx - 0.5, gc.x0[j], gc.fx[j]);
    gc.f[j] = ScaleWeight64(gc.fx[j]);
  }
  // A column the vectors do right: fraction in 64ths, lower neighbour in the
  // source, upper one too unless its weight is 0 (then a stands in for it,
  // in a window only).
  const auto usable = [&](int32_t j, bool window) {
    const int64_t x = gc.x0[j];
    if (gc.f[j] < 0 || x < 0) return false;
    return x + 1 < w || (window && gc.f[j] == 0 && x < w);
  };
  for (int32_t q = 0; q < gc.quads && gc.window; ++q) {
    int64_t lo = INT64_MAX, hi = -1;
    for (int k = 0; k < 4; ++k) {
      const int32_t j = 4 * q + k;
      if (!usable(j, true)) continue;
      lo = gc.x0[j] < lo ? gc.x0[j] : lo;
      const int64_t top = gc.x0[j] + 1 < w ? gc.x0[j] + 1 : gc.x0[j];
      hi = top > hi ? top : hi;
    }
    if (hi < 0) continue;
    const int64_t base = lo < w - 8 ? lo : w - 8;
    if (hi - base >= 8) gc.window = false;
  }
  for (int32_t q = 0; q < gc.quads; ++q) {
    int64_t lo = INT64_MAX;
    for (int k = 0; k < 4; ++k)
      if (usable(4 * q + k, gc.window) && gc.x0[4 * q + k] < lo) lo = gc.x0[4 * q + k];
    const int64_t base = gc.window ? (lo == INT64_MAX ? 0 : lo < w - 8 ? lo : w - 8) : 0;
    gc.base[q] = static_cast<int32_t>(base);
    for (int k = 0; k < 4; ++k) {
      const int32_t j = 4 * q + k;
      int8_t *wt = gc.weights[q] + 8 * k;
      if (!usable(j, gc.window)) {
        gc.fix[gc.fixCount++] = j;
        gc.idx[q][2 * k] = gc.idx[q][2 * k + 1] = 0;
        gc.at[q][k] = 0;
        for (int b = 0; b < 8; ++b) wt[b] = 0;
        continue;
      }
      const int64_t x = gc.x0[j];
      gc.idx[q][2 * k] = static_cast<int32_t>(x - base);
      gc.idx[q][2 * k + 1] = static_cast<int32_t>(x + 1 < w ? x + 1 - base : x - base);
      gc.at[q][k] = static_cast<int32_t>(x);
      for (int ch = 0; ch < 3; ++ch) {
        wt[2 * ch] = static_cast<int8_t>(64 - gc.f[j]);
        wt[2 * ch + 1] = static_cast<int8_t>(gc.f[j]);
      }
      wt[6] = wt[7] = 0;
    }
  }
  for (int32_t j = 4 * gc.quads; j < n; ++j) gc.fix[gc.fixCount++] = j;
  // The run: grown both ways from the middle quad.
  gc.runLo = gc.runHi = 0;
  if (!gc.window || gc.quads < 4) return;
  const auto same = [&](int32_t a, int32_t b) {
    for (int k = 0; k < 8; ++k)
      if (gc.idx[a][k] != gc.idx[b][k]) return false;
    for (int k = 0; k < 32; ++k)
      if (gc.weights[a][k] != gc.weights[b][k]) return false;
    return true;
  };
  const int32_t mid = gc.quads / 2;
  const int32_t step = gc.base[mid + 1] - gc.base[mid];
  int32_t lo = mid, hi = mid + 1;
  while (lo > 0 && same(lo - 1, mid) && gc.base[lo] - gc.base[lo - 1] == step) --lo;
  while (hi < gc.quads && same(hi, mid) && gc.base[hi] - gc.base[hi - 1] == step) ++hi;
  lo += lo & 1;
  hi -= hi & 1;
  if (hi - lo < 2) return;
  gc.runLo = lo;
  gc.runHi = hi;
  gc.step = step;
  gc.runIdentity = true;
  for (int k = 0; k < 8; ++k) gc.runIdentity = gc.runIdentity && gc.idx[mid][k] == k;
}

// The words of quad q from a source row.
template <bool Window>
inline __m256i QuadWords(const GridColumns &gc, const uint32_t *row, int32_t q) {
  if (Window) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + gc.base[q]));
    return _mm256_permutevar8x32_epi32(w, _mm256_load_si256(reinterpret_cast<const __m256i *>(gc.idx[q])));
  }
  const int32_t *at = gc.at[q];
  const auto two = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at[k])); };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(two(0), two(1))),
                                 _mm_unpacklo_epi64(two(2), two(3)), 1);
}

// a Gx + c F per channel of the quad's columns, 16 bits: the bytes of a and
// c interleaved, then one multiply-add with the weights.
inline __m256i QuadSums(const GridColumns &gc, __m256i words, int32_t q) {
  const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                         0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(words, pairs),
                              _mm256_load_si256(reinterpret_cast<const __m256i *>(gc.weights[q])));
}

// One source row's sums over a strip, with per quad whether a word it read
// was keyed (those quads' sums are not used).
struct GridRow {
  int64_t y = -1;
  bool anyKeyed = false;
  alignas(32) uint16_t h[4 * kGridStrip];
  uint8_t keyed[kGridQuads];
};

// The quads of the run from a source row: the permutation and the weights
// in registers, the windows `step` apart.
template <bool Identity>
struct RunWords {
  const uint32_t *row;
  int32_t base0, lo, step;
  __m256i idx, weights;

  RunWords(const GridColumns &gc, const uint32_t *r)
      : row(r), base0(gc.base[gc.runLo]), lo(gc.runLo), step(gc.step),
        idx(_mm256_load_si256(reinterpret_cast<const __m256i *>(gc.idx[gc.runLo]))),
        weights(_mm256_load_si256(reinterpret_cast<const __m256i *>(gc.weights[gc.runLo]))) {}
  __m256i Words(int32_t q) const {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + base0 + (q - lo) * step));
    return Identity ? w : _mm256_permutevar8x32_epi32(w, idx);
  }
  __m256i Sums(__m256i words) const {
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                           0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(words, pairs), weights);
  }
};

template <bool Window>
void FillRow(const GridColumns &gc, const uint32_t *row, __m256i keys, int64_t y, GridRow &r) {
  __m256i hit = _mm256_setzero_si256();
  const auto general = [&](int32_t from, int32_t to) {
    for (int32_t q = from; q < to; ++q) {
      const __m256i w = QuadWords<Window>(gc, row, q);
      hit = _mm256_or_si256(hit, _mm256_cmpeq_epi32(w, keys));
      _mm256_store_si256(reinterpret_cast<__m256i *>(r.h + 16 * q), QuadSums(gc, w, q));
    }
  };
  const auto inRun = [&](const auto &run) {
    for (int32_t q = gc.runLo; q < gc.runHi; ++q) {
      const __m256i w = run.Words(q);
      hit = _mm256_or_si256(hit, _mm256_cmpeq_epi32(w, keys));
      _mm256_store_si256(reinterpret_cast<__m256i *>(r.h + 16 * q), run.Sums(w));
    }
  };
  if (Window && gc.runHi > gc.runLo) {
    general(0, gc.runLo);
    if (gc.runIdentity)
      inRun(RunWords<true>(gc, row));
    else
      inRun(RunWords<false>(gc, row));
    general(gc.runHi, gc.quads);
  } else {
    general(0, gc.quads);
  }
  r.y = y;
  r.anyKeyed = !_mm256_testz_si256(hit, hit);
  if (r.anyKeyed)
    for (int32_t q = 0; q < gc.quads; ++q) {
      const __m256i k = _mm256_cmpeq_epi32(QuadWords<Window>(gc, row, q), keys);
      r.keyed[q] = !_mm256_testz_si256(k, k);
    }
}

// Where an output row's sums of one source row come from.  Get adds to
// `hit` the key matches of words it reads; Keyed tells a kept row's
// matches.
struct FromKept {
  const GridRow &r;
  __m256i Get(int32_t q, __m256i &) const { return _mm256_load_si256(reinterpret_cast<const __m256i *>(r.h + 16 * q)); }
  bool Keyed(int32_t q) const { return r.anyKeyed && r.keyed[q] != 0; }
};

template <bool Window>
struct FromSource {
  const GridColumns &gc;
  const uint32_t *row;
  __m256i keys;
  __m256i Get(int32_t q, __m256i &hit) const {
    const __m256i w = QuadWords<Window>(gc, row, q);
    hit = _mm256_or_si256(hit, _mm256_cmpeq_epi32(w, keys));
    return QuadSums(gc, w, q);
  }
  bool Keyed(int32_t) const { return false; }
};

template <bool Identity>
struct FromRun {
  RunWords<Identity> run;
  __m256i keys;
  __m256i Get(int32_t q, __m256i &hit) const {
    const __m256i w = run.Words(q);
    hit = _mm256_or_si256(hit, _mm256_cmpeq_epi32(w, keys));
    return run.Sums(w);
  }
  bool Keyed(int32_t) const { return false; }
};

// A source row outside the source: both neighbours are the output word's
// own value, so its sum is 64 times each own channel.
struct FromOwn {
  const uint32_t *out;
  __m256i Get(int32_t q, __m256i &) const {
    const __m128i w = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(out + 4 * q)),
                                    _mm_set1_epi32(static_cast<int>(kColourBits)));
    return _mm256_slli_epi16(_mm256_cvtepu8_epi16(w), 6);
  }
  bool Keyed(int32_t) const { return false; }
};

// No second row (E = 0).
struct FromNothing {
  __m256i Get(int32_t, __m256i &) const { return _mm256_setzero_si256(); }
  bool Keyed(int32_t) const { return false; }
};

enum class Mix { kOne, kHalf, kAny };  // E = 0, E = 32, others

// One output row of a strip, through the exact step for the columns the
// vectors leave.
struct GridRowContext {
  const GridColumns &gc;
  const PixelBuffer &src;
  uint32_t key;
  int64_t y0;
  int32_t e;
  double fy;

  uint32_t Exact(int32_t j, uint32_t own) const {
    if (gc.f[j] >= 0) return ScalePixel64(src, key, gc.x0[j], gc.f[j], y0, e, own);
    return ScalePixel(src, key, gc.x0[j], gc.fx[j], y0, fy, own);
  }
};

// Quads [from, to) of an output row (from even).
template <Mix M, class S0, class S1>
void Vertical(const GridRowContext &ctx, uint32_t *out, const S0 &s0, const S1 &s1, int32_t from, int32_t to) {
  const __m256i wy = _mm256_set1_epi32((64 - ctx.e) | (ctx.e << 16));
  const auto mix = [&](__m256i h0, __m256i h1) {
    if (M == Mix::kOne) return _mm256_srli_epi16(h0, 6);                           // (64 h0) >> 12
    if (M == Mix::kHalf) return _mm256_srli_epi16(_mm256_add_epi16(h0, h1), 7);  // (32 h0 + 32 h1) >> 12
    const __m256i lo = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(h0, h1), wy), 12);
    const __m256i hi = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(h0, h1), wy), 12);
    return _mm256_packs_epi32(lo, hi);
  };
  const int32_t quads = to;
  int32_t q = from;
  for (; q + 2 <= quads; q += 2) {
    __m256i hit = _mm256_setzero_si256();
    const __m256i a0 = s0.Get(q, hit), b0 = s0.Get(q + 1, hit);
    const __m256i a1 = s1.Get(q, hit), b1 = s1.Get(q + 1, hit);
    if (!_mm256_testz_si256(hit, hit) || s0.Keyed(q) || s0.Keyed(q + 1) || s1.Keyed(q) || s1.Keyed(q + 1)) {
      for (int32_t j = 4 * q; j < 4 * q + 8; ++j) out[j] = ctx.Exact(j, out[j]);
      continue;
    }
    // Words 0 1 4 5 | 2 3 6 7 after the pack, in order after the permutation.
    const __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi16(mix(a0, a1), mix(b0, b1)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * q), r);
  }
  if (q < quads) {
    __m256i hit = _mm256_setzero_si256();
    const __m256i a0 = s0.Get(q, hit), a1 = s1.Get(q, hit);
    if (!_mm256_testz_si256(hit, hit) || s0.Keyed(q) || s1.Keyed(q)) {
      for (int32_t j = 4 * q; j < 4 * q + 4; ++j) out[j] = ctx.Exact(j, out[j]);
    } else {
      const __m256i p = mix(a0, a1);
      const __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi16(p, p), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q), _mm256_castsi256_si128(r));
    }
  }
}

template <class S0, class S1>
void VerticalAny(const GridRowContext &ctx, uint32_t *out, const S0 &s0, const S1 &s1, int32_t from = 0,
                 int32_t to = -1) {
  if (to < 0) to = ctx.gc.quads;
  if (ctx.e == 0)
    Vertical<Mix::kOne>(ctx, out, s0, FromNothing{}, from, to);
  else if (ctx.e == 32)
    Vertical<Mix::kHalf>(ctx, out, s0, s1, from, to);
  else
    Vertical<Mix::kAny>(ctx, out, s0, s1, from, to);
}

template <bool Window>
void GridStrip(const GridColumns &gc, PixelBuffer dest, const PixelBuffer &src, uint32_t key, int32_t j0, double ky,
               GridRow (&kept)[2]) {
  const __m256i keys = _mm256_set1_epi32(static_cast<int>(key));
  uint32_t own[kGridStrip];
  kept[0].y = kept[1].y = -1;
  const auto find = [&](int64_t y) -> GridRow * {
    for (GridRow &r : kept)
      if (r.y == y) return &r;
    return nullptr;
  };
  // Source row y's sums, kept in a slot other than the one holding `other`.
  const auto keep = [&](int64_t y, int64_t other) -> const GridRow & {
    return KeptRow(kept, y, other, [&](int64_t row, GridRow &slot) {
      FillRow<Window>(gc, src.Row(static_cast<int32_t>(row)), keys, row, slot);
    });
  };
  const auto inside = [&](int64_t y) { return y >= 0 && y < src.height; };
  int64_t y0 = 0, ny0 = 0;
  double fy = 0, nfy = 0;
  ScaleSplit(-0.5, ny0, nfy);
  for (int32_t i = 0; i < dest.height; ++i) {
    y0 = ny0;
    fy = nfy;
    if (i + 1 < dest.height) ScaleSplit(static_cast<double>(i + 1) * ky - 0.5, ny0, nfy);
    const int32_t e = ScaleWeight64(fy), ne = i + 1 < dest.height ? ScaleWeight64(nfy) : -1;
    uint32_t *out = dest.Row(i) + j0;
    const bool has0 = inside(y0), need1 = e > 0, has1 = need1 && inside(y0 + 1);
    if (e < 0 || (!has0 && !has1) || (!has0 && !need1)) {
      for (int32_t j = 0; j < gc.n; ++j) out[j] = ScalePixel(src, key, gc.x0[j], gc.fx[j], y0, fy, out[j]);
      continue;
    }
    const GridRowContext ctx{gc, src, key, y0, e, fy};
    for (int32_t k = 0; k < gc.fixCount; ++k) own[k] = out[gc.fix[k]];
    // Kept sums where a row's are kept already or the next output row reads
    // that row too.
    const auto next = [&](int64_t y) { return i + 1 < dest.height && (y == ny0 || (ne > 0 && y == ny0 + 1)); };
    const bool reuse = (has0 && (find(y0) || next(y0))) || (has1 && (find(y0 + 1) || next(y0 + 1)));
    const FromOwn mine{out};
    if (reuse) {
      if (!need1) {
        VerticalAny(ctx, out, FromKept{keep(y0, -2)}, FromNothing{});
      } else if (has0 && has1) {
        const GridRow &r0 = keep(y0, y0 + 1);
        const GridRow &r1 = keep(y0 + 1, y0);
        VerticalAny(ctx, out, FromKept{r0}, FromKept{r1});
      } else if (has1) {
        VerticalAny(ctx, out, mine, FromKept{keep(y0 + 1, -2)});
      } else {
        VerticalAny(ctx, out, FromKept{keep(y0, -2)}, mine);
      }
    } else {
      // The run's quads through registers, the others through the tables.
      const bool run = Window && gc.runHi > gc.runLo;
      const auto part = [&](const auto &make, int32_t from, int32_t to) {
        if (!need1)
          VerticalAny(ctx, out, make(y0), FromNothing{}, from, to);
        else if (has0 && has1)
          VerticalAny(ctx, out, make(y0), make(y0 + 1), from, to);
        else if (has1)
          VerticalAny(ctx, out, mine, make(y0 + 1), from, to);
        else
          VerticalAny(ctx, out, make(y0), mine, from, to);
      };
      const auto tables = [&](int64_t y) { return FromSource<Window>{gc, src.Row(static_cast<int32_t>(y)), keys}; };
      if (run) {
        const auto moved = [&](int64_t y) {
          return FromRun<false>{RunWords<false>(gc, src.Row(static_cast<int32_t>(y))), keys};
        };
        const auto inPlace = [&](int64_t y) {
          return FromRun<true>{RunWords<true>(gc, src.Row(static_cast<int32_t>(y))), keys};
        };
        part(tables, 0, gc.runLo);
        if (gc.runIdentity)
          part(inPlace, gc.runLo, gc.runHi);
        else
          part(moved, gc.runLo, gc.runHi);
        part(tables, gc.runHi, gc.quads);
      } else {
        part(tables, 0, gc.quads);
      }
    }
    for (int32_t k = 0; k < gc.fixCount; ++k) out[gc.fix[k]] = ctx.Exact(gc.fix[k], own[k]);
  }
}

void ScaleGridAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  GridColumns gc;
  GridRow kept[2];
  for (int32_t j0 = 0; j0 < dest.width; j0 += kGridStrip) {
    const int32_t n = dest.width - j0 < kGridStrip ? dest.width - j0 : kGridStrip;
    SetUpColumns(gc, j0, n, kx, src.width);
    if (gc.window)
      GridStrip<true>(gc, dest, src, key, j0, ky, kept);
    else
      GridStrip<false>(gc, dest, src, key, j0, ky, kept);
  }
}

// ---- Other ratios: the reference's doubles, the horizontal products of
// each source row kept (SepRow, scale_simd.h). ----

void FillSepRow(const SepColumns<4> &sc, const uint32_t *row, __m128i keys, int64_t y, SepRow<4> &r) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i hitAll = _mm_setzero_si128();
  for (int32_t q = 0; q < sc.groups; ++q) {
    const int32_t *at = sc.at[q];
    const auto two = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at[k])); };
    const __m128 lo = _mm_castsi128_ps(_mm_unpacklo_epi64(two(0), two(1)));  // a0 c0 a1 c1
    const __m128 hi = _mm_castsi128_ps(_mm_unpacklo_epi64(two(2), two(3)));  // a2 c2 a3 c3
    const __m128i a = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i c = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(a, keys), _mm_cmpeq_epi32(c, keys));
    hitAll = _mm_or_si128(hitAll, hit);
    r.keyed[q] = _mm_movemask_epi8(hit) != 0;
    const __m256d gx = _mm256_load_pd(sc.gx + 4 * q), fx = _mm256_load_pd(sc.fx + 4 * q);
    for (int ch = 0; ch < 3; ++ch) {
      const __m256d ak = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(a, 8 * ch), byte));
      const __m256d ck = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(c, 8 * ch), byte));
      _mm256_store_pd(r.p[q][ch], _mm256_mul_pd(ak, gx));
      _mm256_store_pd(r.p[q][3 + ch], _mm256_mul_pd(ck, fx));
    }
  }
  r.y = y;
  r.anyKeyed = _mm_movemask_epi8(hitAll) != 0;
}

void ScaleSeparableAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  const __m128i byte = _mm_set1_epi32(0xFF);
  SepColumns<4> sc;
  SepRow<4> kept[2];
  uint32_t own[kSepStrip];
  for (int32_t j0 = 0; j0 < dest.width; j0 += kSepStrip) {
    const int32_t n = dest.width - j0 < kSepStrip ? dest.width - j0 : kSepStrip;
    SetUpSepColumns(sc, j0, n, kx, src.width);
    kept[0].y = kept[1].y = -1;
    const auto fill = [&](int64_t y, SepRow<4> &slot) {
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
      const SepRow<4> &r0 = KeptRow(kept, y0, y0 + 1, fill);
      const SepRow<4> &r1 = KeptRow(kept, y0 + 1, y0, fill);
      const bool anyKeyed = r0.anyKeyed || r1.anyKeyed;
      const double gyd = 1.0 - fy;
      const __m256d gy = _mm256_set1_pd(gyd), fyv = _mm256_set1_pd(fy);
      for (int32_t q = 0; q < sc.groups; ++q) {
        uint32_t *o = out + 4 * q;
        if (anyKeyed && (r0.keyed[q] | r1.keyed[q])) {
          for (int k = 0; k < 4; ++k)
            o[k] = ScalePixel(src, key, sc.x0[4 * q + k], sc.fx[4 * q + k], y0, fy, o[k]);
          continue;
        }
        __m128i result = _mm_setzero_si128();
        for (int ch = 0; ch < 3; ++ch) {
          // (a gx) gy + (b gx) fy + (c fx) gy + (d fx) fy, left to right.
          __m256d sum = _mm256_mul_pd(_mm256_load_pd(r0.p[q][ch]), gy);
          sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_load_pd(r1.p[q][ch]), fyv));
          sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_load_pd(r0.p[q][3 + ch]), gy));
          sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_load_pd(r1.p[q][3 + ch]), fyv));
          result = _mm_or_si128(result, _mm_slli_epi32(_mm_and_si128(_mm256_cvttpd_epi32(sum), byte), 8 * ch));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), result);
      }
      for (int32_t k = 0; k < sc.fixCount; ++k)
        out[sc.fix[k]] = ScalePixel(src, key, sc.x0[sc.fix[k]], sc.fx[sc.fix[k]], y0, fy, own[k]);
    }
  }
}

}  // namespace

void ScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  if (src.width >= 2 && OnGrid64(kx) && OnGrid64(ky))
    ScaleGridAvx2(dest, src, key);
  else if (src.width >= 2 && src.height >= 2)
    ScaleSeparableAvx2(dest, src, key);
  else
    ScaleBufferReference(dest, src, key);  // a source one pixel wide or high
}

}  // namespace zw

#else

namespace zw {
void ScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) { ScaleBufferReference(dest, src, key); }
}  // namespace zw

#endif
