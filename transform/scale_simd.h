// Pieces the optimised scaling versions share: the reference's positions
// and per-pixel step, and the test for weights that integers carry exactly.
#pragma once
// The functions are static so that a file compiled for AVX2 keeps its own
// copies instead of offering them to every caller at link time.

#include <cstdint>

#include "core/pixel.h"
#include "transform/scale.h"

namespace zw {

// Lower neighbour trunc(f + 2) - 2 and its fraction, as the reference
// computes them.
static inline void ScaleSplit(double f, int64_t &lower, double &fraction) {
  const double shifted = f + 2.0;
  const int32_t t = TruncToInt32(shifted);
  lower = int64_t{t} - 2;
  fraction = shifted - static_cast<double>(t);
}

// The reference's output word for lower neighbour (x0, y0), fractions
// (fx, fy) and the destination word `own`.
// A neighbour: the source word at (x, y), or `own` off the source or where
// the word is the key.
static inline uint32_t ScaleNeighbour(const PixelBuffer &src, uint32_t key, int64_t x, int64_t y, uint32_t own) {
  if (x < 0 || y < 0 || x >= src.width || y >= src.height) return own;
  const uint32_t p = src.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
  return KeyWholeWord(p, key) ? own : p;
}

static inline uint32_t ScalePixel(const PixelBuffer &src, uint32_t key, int64_t x0, double fx, int64_t y0, double fy,
                           uint32_t own) {
  const auto pick = [&](int64_t x, int64_t y) { return ScaleNeighbour(src, key, x, y, own); };
  return BilinearBlend(pick(x0, y0), pick(x0, y0 + 1), pick(x0 + 1, y0), pick(x0 + 1, y0 + 1), fx, fy);
}

// Integer weights.  When fx = F / 64 and fy = E / 64 (F, E in 0..63), every
// product of BilinearBlend is exact in doubles (c (64 - F) (64 - E) / 4096
// needs 20 bits) and so is every partial sum (multiples of 2^-12 below 256),
// hence its truncated sum is exactly
//   (Gy (a Gx + c F) + E (b Gx + d F)) >> 12,  Gx = 64 - F, Gy = 64 - E.
// The weight F for a fraction, or -1 when it is not a multiple of 1/64.
static inline int32_t ScaleWeight64(double fraction) {
  if (!(fraction >= 0.0 && fraction < 1.0)) return -1;
  const double f = fraction * 64.0;  // exact: a power-of-two scaling
  const auto t = static_cast<int32_t>(f);
  return static_cast<double>(t) == f ? t : -1;
}

// True when every position j k - 0.5 of a ratio k falls on 64ths (k itself
// a multiple of 1/64), so that the integer weights apply throughout; the
// weights are still checked per column and row.
static inline bool OnGrid64(double k) {
  const double k64 = k * 64.0;  // exact
  return k64 < 2147483648.0 && static_cast<double>(static_cast<int64_t>(k64)) == k64;
}

// ScalePixel for fractions F / 64 and E / 64 (F, E in 0..63), on the exact
// integers above.
static inline uint32_t ScalePixel64(const PixelBuffer &src, uint32_t key, int64_t x0, int32_t f, int64_t y0, int32_t e,
                             uint32_t own) {
  const auto pick = [&](int64_t x, int64_t y) { return ScaleNeighbour(src, key, x, y, own); };
  const uint32_t a = pick(x0, y0), b = pick(x0, y0 + 1), c = pick(x0 + 1, y0), d = pick(x0 + 1, y0 + 1);
  const uint32_t gx = static_cast<uint32_t>(64 - f), fx = static_cast<uint32_t>(f);
  const uint32_t gy = static_cast<uint32_t>(64 - e), fy = static_cast<uint32_t>(e);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t lower = ((a >> shift) & 0xFF) * gx + ((c >> shift) & 0xFF) * fx;
    const uint32_t upper = ((b >> shift) & 0xFF) * gx + ((d >> shift) & 0xFF) * fx;
    out |= ((gy * lower + fy * upper) >> 12) << shift;
  }
  return out;
}

// Output columns handled per pass over the rows: their positions are
// computed once per call, into a table on the stack.
constexpr int32_t kScaleStrip = 1024;

// Ratios off 64ths keep the reference's doubles: per channel the sum
// ((a gx) gy + (b gx) fy) + (c fx) gy) + (d fx) fy, left to right.  The
// products a gx and c fx belong to one source row and one output column,
// whatever the output row, so they are made once per source row (for a pass
// of kSepStrip columns, in groups of N) and kept while output rows need it.
namespace {

constexpr int32_t kSepStrip = 256;

// A pass's columns: the reference's positions and fractions, each group's
// left source words, and the columns the scalar step does instead (at the
// edges, and past the last whole group).
template <int N>
struct SepColumns {
  int32_t n = 0, groups = 0, fixCount = 0;
  int32_t at[kSepStrip / N][N];  // each column's a word (0 for columns fixed later)
  alignas(32) double gx[kSepStrip];
  alignas(32) double fx[kSepStrip];
  int64_t x0[kSepStrip];
  int32_t fix[kSepStrip];
};

// One source row's products for a pass: per group, a gx then c fx per
// channel, N columns each.
template <int N>
struct SepRow {
  int64_t y = -1;
  bool anyKeyed = false;
  alignas(32) double p[kSepStrip / N][6][N];
  uint8_t keyed[kSepStrip / N];
};

// Of two slots each holding one source row's kept sums or products (row
// number in .y, -1 when empty): the slot holding row y, or else the slot not
// holding row `other`, filled by fill(y, slot).
template <class Row, class Fill>
Row &KeptRow(Row (&kept)[2], int64_t y, int64_t other, Fill fill) {
  for (Row &r : kept)
    if (r.y == y) return r;
  Row &slot = kept[kept[0].y == other ? 1 : 0];
  fill(y, slot);
  return slot;
}

template <int N>
void SetUpSepColumns(SepColumns<N> &sc, int32_t j0, int32_t n, double kx, int32_t w) {
  sc.n = n;
  sc.groups = n / N;
  sc.fixCount = 0;
  for (int32_t j = 0; j < n; ++j) {
    ScaleSplit(static_cast<double>(j0 + j) * kx - 0.5, sc.x0[j], sc.fx[j]);
    sc.gx[j] = 1.0 - sc.fx[j];
  }
  for (int32_t q = 0; q < sc.groups; ++q)
    for (int k = 0; k < N; ++k) {
      const int32_t j = N * q + k;
      const bool inner = sc.x0[j] >= 0 && sc.x0[j] + 1 < w;
      sc.at[q][k] = inner ? static_cast<int32_t>(sc.x0[j]) : 0;
      if (!inner) sc.fix[sc.fixCount++] = j;
    }
  for (int32_t j = N * sc.groups; j < n; ++j) sc.fix[sc.fixCount++] = j;
}

}  // namespace

}  // namespace zw
