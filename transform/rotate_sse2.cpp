// SSE2 rotation: four square pixels at a time, positions, weights and
// bilinear sums in doubles with the reference's operations in their order
// (no FMA); only the columns of a row that can reach the source are
// visited.  Smooth groups inside the source read each neighbour row with
// one eight-byte load per pixel, issued two groups before the group blends;
// groups along the source's edges take a general two-pixel step, and the
// last pixels of a row the reference's.  Rows are walked whole, one after
// another (walking blocks of a few rows measured slower here); a row's
// walk crosses the source's rows, so the groups prefetch the source a few
// groups ahead of themselves.
#include <cmath>
#include <cstring>

#include "core/lifecycle.h"
#include "transform/rotate.h"
#include "transform/rotate_pixel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>

namespace zw {

namespace {

inline void PutWord(uint8_t *o, uint32_t w) {
  o[0] = static_cast<uint8_t>(w);
  o[1] = static_cast<uint8_t>(w >> 8);
  o[2] = static_cast<uint8_t>(w >> 16);
}

inline uint32_t GetWord(const uint8_t *o) { return o[0] | (uint32_t{o[1]} << 8) | (uint32_t{o[2]} << 16); }

struct Source {
  PixelBuffer24 buf;
  uint32_t key;  // the key as a stored word: blue | green << 8 | red << 16
  uint32_t invert;
  bool keyed;

  // The source word (x, y), inverted as asked, into `v` when the pixel
  // exists and is not keyed.
  bool Fetch(int32_t x, int32_t y, uint32_t &v) const {
    if (x < 0 || y < 0 || x >= buf.width || y >= buf.height) return false;
    const uint32_t w = GetWord(buf.At(x, y));
    if (keyed && w == key) return false;
    v = w ^ invert;
    return true;
  }
};

// The general smooth step of two pixels, for groups whose neighbourhoods
// reach past the source's edges or its last bytes.
inline void Smooth2(const Source &s, __m128d sx, __m128d sy, uint8_t *const out[2]) {
  const __m128d two = _mm_set1_pd(2.0), one = _mm_set1_pd(1.0);
  const __m128d sx2 = _mm_add_pd(sx, two), sy2 = _mm_add_pd(sy, two);
  const __m128i txv = _mm_cvttpd_epi32(sx2), tyv = _mm_cvttpd_epi32(sy2);
  alignas(16) int32_t tx[4], ty[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(tx), txv);
  _mm_store_si128(reinterpret_cast<__m128i *>(ty), tyv);
  // x0 = tx - 2 >= -1 and x1 = tx - 1 <= w: 1 <= tx <= w + 1 (tx is INT32_MIN
  // for positions out of range or NaN).
  bool touched[2];
  for (int k = 0; k < 2; ++k)
    touched[k] = tx[k] >= 1 && tx[k] <= s.buf.width + 1 && ty[k] >= 1 && ty[k] <= s.buf.height + 1;
  if (!touched[0] && !touched[1]) return;
  // wx0 = (x1 + 2) - (sx + 2) with x1 + 2 = tx + 1.
  const __m128i ones = _mm_set1_epi32(1);
  const __m128d wx0 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_add_epi32(txv, ones)), sx2);
  const __m128d wy0 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_add_epi32(tyv, ones)), sy2);
  const __m128d wx1 = _mm_sub_pd(one, wx0), wy1 = _mm_sub_pd(one, wy0);
  alignas(16) uint32_t val[4][4] = {};  // [neighbour][lane]
  for (int k = 0; k < 2; ++k) {
    if (!touched[k]) continue;
    const uint32_t own = GetWord(out[k]);
    const int32_t x0 = tx[k] - 2, y0 = ty[k] - 2;
    for (int q = 0; q < 4; ++q)
      if (!s.Fetch(x0 + (q & 1), y0 + (q >> 1), val[q][k])) val[q][k] = own;
  }
  const __m128d wa[4] = {wx0, wx1, wx0, wx1}, wb[4] = {wy0, wy0, wy1, wy1};
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i result = _mm_setzero_si128();
  for (int ch = 0; ch < 3; ++ch) {
    // sum = v0 wx0 wy0 + v1 wx1 wy0 + v2 wx0 wy1 + v3 wx1 wy1, left to right
    // (the reference's first addition, 0 + v0 wx0 wy0, is exact: the term is
    // never -0).
    __m128d sum = _mm_setzero_pd();
    for (int q = 0; q < 4; ++q) {
      const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i *>(val[q]));
      const __m128d v = _mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(words, 8 * ch), byte));
      const __m128d t = _mm_mul_pd(_mm_mul_pd(v, wa[q]), wb[q]);
      sum = q == 0 ? t : _mm_add_pd(sum, t);
    }
    result = _mm_or_si128(result, _mm_slli_epi32(_mm_and_si128(_mm_cvttpd_epi32(sum), byte), 8 * ch));
  }
  alignas(16) uint32_t words[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(words), result);
  for (int k = 0; k < 2; ++k)
    if (touched[k]) PutWord(out[k], words[k]);
}

// Four square pixels j .. j + 3 of a row of Bpp bytes per pixel (3, or 4
// for words whose fourth bytes are already clear), from `base` (the lowest
// of them; pixel j + 3 comes first when mirrored).
template <int Bpp>
struct Quad {
  uint8_t *base;
  bool mirrored;

  uint8_t *Pixel(int k) const { return base + Bpp * (mirrored ? 3 - k : k); }

  // On 32-bit rows, the fourth bytes of the four words cleared (for groups
  // that store fewer than all four).
  void ClearFourth() const {
    if constexpr (Bpp == 4) {
      __m128i *p = reinterpret_cast<__m128i *>(base);
      _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), _mm_set1_epi32(0xFFFFFF)));
    }
  }

  // All four words stored at once (as three 32-bit words on 24-bit rows),
  // nothing around them touched.
  void PutAll(const uint32_t w[4]) const {
    if constexpr (Bpp == 4) {
      PutAll(_mm_and_si128(_mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                                          static_cast<int>(w[3])),
                           _mm_set1_epi32(0xFFFFFF)));
      return;
    }
    const uint32_t a = w[mirrored ? 3 : 0], b = w[mirrored ? 2 : 1], c = w[mirrored ? 1 : 2], d = w[mirrored ? 0 : 3];
    // Three separate stores: one 12-byte copy of a stack array would reload
    // the words it just wrote as wider pieces, which stalls.
    const uint32_t p0 = (a & 0xFFFFFFu) | (b << 24), p1 = ((b >> 8) & 0xFFFFu) | (c << 16),
                   p2 = ((c >> 16) & 0xFFu) | (d << 8);
    std::memcpy(base, &p0, 4);
    std::memcpy(base + 4, &p1, 4);
    std::memcpy(base + 8, &p2, 4);
  }

  // The same from a register of four words whose bits 24-31 are 0.
  void PutAll(__m128i words) const {
    if (mirrored) words = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 3));
    if constexpr (Bpp == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(base), words);
      return;
    }
    // Per 64-bit half, w_even | w_odd << 24 in its low six bytes; then the
    // upper half's six bytes after the lower's.
    const __m128i low = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i t = _mm_or_si128(_mm_and_si128(words, low), _mm_srli_epi64(_mm_andnot_si128(low, words), 8));
    const __m128i packed = _mm_or_si128(_mm_move_epi64(t), _mm_slli_si128(_mm_srli_si128(t, 8), 6));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(base), packed);
    const auto tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
    std::memcpy(base + 8, &tail, 4);
  }
};

// The source for the group steps.  Every read stays inside the row of the
// pixels it is for: wider loads start early or take another step at a
// row's end, so nothing is assumed about the memory around the rows.
struct Layout {
  PixelBuffer24 src;
  __m128i width, height;
  __m128i key;     // as Source::key
  __m128i invert;  // 0xFFFFFF when source bytes are inverted
  bool keyed, inverted;
};

inline __m128i InRange(__m128i v, __m128i limit) {
  return _mm_and_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(limit, v));
}

// trunc of four doubles (two registers), as four int32 lanes (INT32_MIN for
// NaN or out of range, as TruncToInt32).
inline __m128i Trunc4(__m128d lo, __m128d hi) { return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi)); }

// Source pixel (x, y) as a word, bits 24-31 0.
inline uint32_t LoadWord(const Layout &l, int32_t x, int32_t y) {
  const uint8_t *p = l.src.At(x, y);
  uint32_t w;
  if (x + 1 < l.src.width) {
    std::memcpy(&w, p, 4);
    return w & 0xFFFFFFu;
  }
  // A row's last pixel: from one byte earlier, shifted down.
  if (x > 0) {
    std::memcpy(&w, p - 1, 4);
    return w >> 8;
  }
  return GetWord(p);
}

// What the loads of the inner groups need of the source: the byte offset
// of pixel (x, y) from `data` is y step + 3 x, in 32-bit lanes where every
// offset of the source fits (`vectorOffsets`), else as pointers one by one.
struct InnerSource {
  const uint8_t *data;
  ptrdiff_t step;
  __m128i width, width1, height1;  // w, w - 1 and h + 1
  __m128i stepLanes;       // step in lanes 0 and 2 (two's complement)
  __m128i offset0;         // -(2 step + 6): the offset of (x0, y0) from ty step + 3 tx
  bool vectorOffsets;
  ptrdiff_t ahead;  // roughly how far (bytes) the source address moves in kPrefetchGroups groups
};

// How many groups ahead the smooth loads prefetch (measured best of 2 .. 16).
constexpr double kPrefetchGroups = 4.0;

// The source pixels (tx - back, ty - back) of the four lanes (`add` is
// -back (step + 3), as InnerSource::offset0 for back = 2).
inline void Pointers(const InnerSource &in, __m128i tx, __m128i ty, __m128i add, int back, const uint8_t *p[4]) {
  if (in.vectorOffsets) {
    // ty step in lanes 0 and 2 of each product, low halves as lanes
    // 0, 2, 1, 3 (low 32 bits of the unsigned products are those of the
    // signed ones); 3 tx and the constant added in the same order.
    const __m128i even = _mm_mul_epu32(ty, in.stepLanes), odd = _mm_mul_epu32(_mm_srli_epi64(ty, 32), in.stepLanes);
    const __m128i rowOff =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i txs = _mm_shuffle_epi32(tx, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i off = _mm_add_epi32(_mm_add_epi32(rowOff, add), _mm_add_epi32(txs, _mm_add_epi32(txs, txs)));
#if defined(__x86_64__)
    const auto o02 = static_cast<uint64_t>(_mm_cvtsi128_si64(off));
    const auto o13 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(off, off)));
    p[0] = in.data + static_cast<int32_t>(static_cast<uint32_t>(o02));
    p[2] = in.data + static_cast<int32_t>(static_cast<uint32_t>(o02 >> 32));
    p[1] = in.data + static_cast<int32_t>(static_cast<uint32_t>(o13));
    p[3] = in.data + static_cast<int32_t>(static_cast<uint32_t>(o13 >> 32));
#else
    alignas(16) int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(o), off);
    p[0] = in.data + o[0];
    p[2] = in.data + o[1];
    p[1] = in.data + o[2];
    p[3] = in.data + o[3];
#endif
    return;
  }
  alignas(16) int32_t x[4], y[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(x), tx);
  _mm_store_si128(reinterpret_cast<__m128i *>(y), ty);
  for (int k = 0; k < 4; ++k) p[k] = in.data + static_cast<ptrdiff_t>(y[k] - back) * in.step + 3 * (x[k] - back);
}

// The source some groups further along the row fetched towards the cache:
// the walk through the source crosses rows too often for the hardware
// prefetcher to keep up.  A prefetch is a hint that never faults and reads
// nothing the kernel uses, so an address off the source's end does no harm.
inline void Prefetch(const InnerSource &in, const uint8_t *q) {
  _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(q) + static_cast<uintptr_t>(in.ahead)),
               _MM_HINT_T0);
}

// Nearest: source pixel (trunc(sx + 0.5), trunc(sy + 0.5)) where it exists
// and is not keyed.
template <int Bpp>
inline void Nearest4(const Layout &l, const InnerSource &in, __m128d sx0, __m128d sx1, __m128d sy0, __m128d sy1,
                     const Quad<Bpp> &quad) {
  const __m128d half = _mm_set1_pd(0.5);
  const __m128i xi = Trunc4(_mm_add_pd(sx0, half), _mm_add_pd(sx1, half));
  const __m128i yi = Trunc4(_mm_add_pd(sy0, half), _mm_add_pd(sy1, half));
  const __m128i valid = _mm_and_si128(InRange(xi, l.width), InRange(yi, l.height));
  int m = _mm_movemask_ps(_mm_castsi128_ps(valid));
  if (m == 0) {
    quad.ClearFourth();
    return;
  }
  // Every pixel inside, none a row's last (so a four-byte load from it
  // stays in its row): the words loaded at once.
  if (m == 0xF && in.vectorOffsets &&
      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(in.width1, xi))) == 0xF) {
    const uint8_t *p[4];
    Pointers(in, xi, yi, _mm_setzero_si128(), 0, p);
    Prefetch(in, p[0]);
    Prefetch(in, p[3]);
    uint32_t w[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&w[k], p[k], 4);
    __m128i words = _mm_and_si128(_mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]),
                                                 static_cast<int>(w[2]), static_cast<int>(w[3])),
                                  _mm_set1_epi32(0xFFFFFF));
    int keyed = 0;
    if (l.keyed) keyed = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, l.key)));
    words = _mm_xor_si128(words, l.invert);
    if (keyed == 0) {
      quad.PutAll(words);
      return;
    }
    quad.ClearFourth();
    alignas(16) uint32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(out), words);
    for (int k = 0; k < 4; ++k)
      if (!(keyed & (1 << k))) PutWord(quad.Pixel(k), out[k]);
    return;
  }
  quad.ClearFourth();
  alignas(16) int32_t x[4], y[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(x), xi);
  _mm_store_si128(reinterpret_cast<__m128i *>(y), yi);
  const uint32_t key = static_cast<uint32_t>(_mm_cvtsi128_si32(l.key));
  const uint32_t invert = static_cast<uint32_t>(_mm_cvtsi128_si32(l.invert));
  uint32_t w[4] = {};
  for (int k = 0; k < 4; ++k) {
    if (!(m & (1 << k))) continue;
    w[k] = LoadWord(l, x[k], y[k]);
    if (l.keyed && w[k] == key) m &= ~(1 << k);
    w[k] ^= invert;
  }
  if (m == 0xF) {
    quad.PutAll(w);
    return;
  }
  for (int k = 0; k < 4; ++k)
    if (m & (1 << k)) PutWord(quad.Pixel(k), w[k]);
}

// Per channel k of the four lanes: v0 wx0 wy0 + v1 wx1 wy0 + v2 wx0 wy1 +
// v3 wx1 wy1, left to right (the reference's first addition, 0 + v0 wx0
// wy0, is exact: the term is never -0), truncated; the channels packed as
// words.  Weights per pair of lanes: [0] lanes 0-1, [1] lanes 2-3.  The
// weights lie in [0, 1] and each pair of them sums to 1 within rounding, so
// every sum truncates into 0 .. 255 (channel 0 needs no mask).
inline __m128i Blend4(const __m128i val[4], const __m128d wx0[2], const __m128d wx1[2], const __m128d wy0[2],
                      const __m128d wy1[2]) {
  // Channel k is taken in place, as its byte times 2^(8k): every product
  // and sum is then the reference's times 2^(8k) exactly (scaling by a
  // power of two commutes with rounding while nothing overflows or falls
  // below the normal range: the weights are 0 or at least 2^-51), undone
  // in the truncation: trunc(2^(8k) s) = 2^(8k) trunc(s) + (a part below
  // 2^(8k)), so masking the truncated sum leaves the channel in place.
  // This spares a shift per channel and neighbour and per channel sum, and
  // the upper lanes are moved down once per neighbour.
  const __m128i mask[3] = {_mm_set1_epi32(0xFF), _mm_set1_epi32(0xFF00), _mm_set1_epi32(0xFF0000)};
  __m128i packed[2];
  for (int h = 0; h < 2; ++h) {
    const __m128d wa[4] = {wx0[h], wx1[h], wx0[h], wx1[h]}, wb[4] = {wy0[h], wy0[h], wy1[h], wy1[h]};
    __m128i lanes[4];
    for (int q = 0; q < 4; ++q) lanes[q] = h == 0 ? val[q] : _mm_shuffle_epi32(val[q], _MM_SHUFFLE(3, 2, 3, 2));
    __m128i t[3];
    for (int ch = 0; ch < 3; ++ch) {
      __m128d sum = _mm_setzero_pd();
      for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_and_si128(lanes[q], mask[ch]);
        const __m128d term = _mm_mul_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), wa[q]), wb[q]);
        sum = q == 0 ? term : _mm_add_pd(sum, term);
      }
      t[ch] = _mm_cvttpd_epi32(sum);
      if (ch > 0) t[ch] = _mm_and_si128(t[ch], mask[ch]);
    }
    packed[h] = _mm_or_si128(_mm_or_si128(t[0], t[1]), t[2]);
  }
  return _mm_unpacklo_epi64(packed[0], packed[1]);
}

// Smooth, in two steps so that a group's source loads are on their way
// while the groups before it blend.  Pending::ok: all four neighbourhoods
// inside the source with a third pixel after the lower column (x0 + 2 < w),
// so that one eight-byte load per row, inside the row, holds both
// neighbours of that row; other groups take the general two-pixel step.
struct Pending {
  bool ok;
  __m128d wx0[2], wy0[2];  // lanes 0-1 and 2-3
  __m128i rows[4];         // eight bytes per lane: lanes 0-1, 2-3 of row y0, then of y0 + 1
};

inline __m128i LoadPair(const uint8_t *a, const uint8_t *b) {
  const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)));
  return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double *>(b)));
}

inline void SmoothLoad(const InnerSource &in, __m128d sx0, __m128d sx1, __m128d sy0, __m128d sy1, Pending &p) {
  const __m128d two = _mm_set1_pd(2.0);
  const __m128d sx20 = _mm_add_pd(sx0, two), sx21 = _mm_add_pd(sx1, two);
  const __m128d sy20 = _mm_add_pd(sy0, two), sy21 = _mm_add_pd(sy1, two);
  const __m128i tx = Trunc4(sx20, sx21), ty = Trunc4(sy20, sy21);
  // x0 = tx - 2 >= 0 and x0 + 2 < w: 2 <= tx < w; y0 = ty - 2 >= 0 and
  // y1 = ty - 1 < h: 2 <= ty <= h.
  const __m128i ones = _mm_set1_epi32(1);
  const __m128i inner = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(tx, ones), _mm_cmpgt_epi32(in.width, tx)),
                                      _mm_and_si128(_mm_cmpgt_epi32(ty, ones), _mm_cmpgt_epi32(in.height1, ty)));
  p.ok = _mm_movemask_ps(_mm_castsi128_ps(inner)) == 0xF;
  if (!p.ok) return;
  // wx0 = (x1 + 2) - (sx + 2) with x1 + 2 = tx + 1.
  const __m128i t1x = _mm_add_epi32(tx, ones), t1y = _mm_add_epi32(ty, ones);
  p.wx0[0] = _mm_sub_pd(_mm_cvtepi32_pd(t1x), sx20);
  p.wx0[1] = _mm_sub_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(t1x, t1x)), sx21);
  p.wy0[0] = _mm_sub_pd(_mm_cvtepi32_pd(t1y), sy20);
  p.wy0[1] = _mm_sub_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(t1y, t1y)), sy21);
  const uint8_t *lo[4];
  Pointers(in, tx, ty, in.offset0, 2, lo);
  const ptrdiff_t st = in.step;
  // Both rows of the first and last lanes' neighbourhoods.
  Prefetch(in, lo[0]);
  Prefetch(in, lo[0] + st);
  Prefetch(in, lo[3]);
  Prefetch(in, lo[3] + st);
  p.rows[0] = LoadPair(lo[0], lo[1]);
  p.rows[1] = LoadPair(lo[2], lo[3]);
  p.rows[2] = LoadPair(lo[0] + st, lo[1] + st);
  p.rows[3] = LoadPair(lo[2] + st, lo[3] + st);
}

// An inner group (p.ok) blended and stored.
template <int Bpp>
inline void SmoothFinish(const Layout &l, const Pending &p, const Quad<Bpp> &quad) {
  // The lower column's pixel in bytes 0-2 of a lane's eight, the upper's in 3-5.
  const auto lower = [&](__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  const auto upper = [&](__m128i a, __m128i b) { return lower(_mm_srli_epi64(a, 24), _mm_srli_epi64(b, 24)); };
  // Neighbours (x0, y0), (x1, y0), (x0, y1), (x1, y1), bits 24-31 not yet
  // clear.
  __m128i val[4] = {lower(p.rows[0], p.rows[1]), upper(p.rows[0], p.rows[1]), lower(p.rows[2], p.rows[3]),
                    upper(p.rows[2], p.rows[3])};
  if (l.keyed) {
    const __m128i colour = _mm_set1_epi32(0xFFFFFF);
    __m128i keyed[4];
    for (int q = 0; q < 4; ++q) {
      val[q] = _mm_and_si128(val[q], colour);
      keyed[q] = _mm_cmpeq_epi32(val[q], l.key);
    }
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(keyed[0], keyed[1]), _mm_or_si128(keyed[2], keyed[3]))) != 0) {
      const __m128i own =
          _mm_setr_epi32(static_cast<int>(GetWord(quad.Pixel(0))), static_cast<int>(GetWord(quad.Pixel(1))),
                         static_cast<int>(GetWord(quad.Pixel(2))), static_cast<int>(GetWord(quad.Pixel(3))));
      for (int q = 0; q < 4; ++q)
        val[q] = _mm_or_si128(_mm_and_si128(keyed[q], own), _mm_andnot_si128(keyed[q], _mm_xor_si128(val[q], l.invert)));
    } else if (l.inverted) {
      for (int q = 0; q < 4; ++q) val[q] = _mm_xor_si128(val[q], l.invert);
    }
  } else if (l.inverted) {
    for (int q = 0; q < 4; ++q) val[q] = _mm_xor_si128(val[q], l.invert);
  }
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d wx1[2] = {_mm_sub_pd(one, p.wx0[0]), _mm_sub_pd(one, p.wx0[1])};
  const __m128d wy1[2] = {_mm_sub_pd(one, p.wy0[0]), _mm_sub_pd(one, p.wy0[1])};
  quad.PutAll(Blend4(val, p.wx0, wx1, p.wy0, wy1));
}

// Clears the fourth bytes of a 32-bit row, four words at a time; words
// already clear (as after any earlier turn) are not stored again.
inline void ClearRow(uint32_t *row, int32_t n) {
  const __m128i colour = _mm_set1_epi32(0xFFFFFF), zero = _mm_setzero_si128();
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    __m128i *p = reinterpret_cast<__m128i *>(row + k);
    const __m128i v = _mm_loadu_si128(p);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_andnot_si128(colour, v), zero)) != 0xFFFF)
      _mm_storeu_si128(p, _mm_and_si128(v, colour));
  }
  ClearFourthBytes(row + k, n - k);
}

// A window of either kind of square: 24-bit rows, or 32-bit words whose
// fourth bytes are cleared row by row: outside the row's groups as it
// begins, and by each group for its own words (a group that stores all four
// words clears them by storing them, so they are not read first).
template <class Square>
void Turn(Square square, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  constexpr int kBpp = kSquareBpp<Square>;
  if (!WindowFits(square, at)) return;
  const int32_t side = at.side, width = square.width;
  const double radians = angle * DegToRad;
  const double c = std::cos(radians), s = std::sin(radians);
  const int32_t half = side / 2, cw = src.width / 2, ch = src.height / 2;
  const RotateSampler sampler{src, key, flags.ColourKey(), static_cast<uint8_t>(flags.Has(EFF_INVERTSRC) ? 0xFF : 0)};
  const bool smooth = flags.Has(EFF_ROTATE_SMOOTH);
  const Source so{src, ((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16),
                  flags.Has(EFF_INVERTSRC) ? 0xFFFFFFu : 0u, flags.ColourKey()};
  Layout l;
  l.src = src;
  l.width = _mm_set1_epi32(src.width);
  l.height = _mm_set1_epi32(src.height);
  l.key = _mm_set1_epi32(static_cast<int>(so.key));
  l.invert = _mm_set1_epi32(static_cast<int>(so.invert));
  l.keyed = so.keyed;
  l.inverted = so.invert != 0;
  // The inner groups' offsets fit 32-bit lanes when every byte of the
  // source lies within 2^31 - 2^20 of its first row's start either way.
  InnerSource in;
  in.data = src.data;
  in.step = src.Step();
  in.width = l.width;
  in.width1 = _mm_set1_epi32(src.width - 1);
  in.height1 = _mm_set1_epi32(src.height + 1);
  in.vectorOffsets = src.width > 0 && src.height > 0 &&
                     static_cast<uint64_t>(in.step < 0 ? -in.step : in.step) * static_cast<uint64_t>(src.height) +
                             3 * static_cast<uint64_t>(src.width) <
                         (uint64_t{1} << 31) - (uint64_t{1} << 20);
  const auto step32 = static_cast<int32_t>(in.vectorOffsets ? in.step : 0);
  in.stepLanes = _mm_setr_epi32(step32, 0, step32, 0);
  {
    // Along a row the source position moves (c, s) per pixel.
    const double d = kPrefetchGroups * 4.0 * (3.0 * c + s * static_cast<double>(in.step));
    in.ahead = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<ptrdiff_t>(d) : 0;
  }
  in.offset0 = _mm_set1_epi32(static_cast<int32_t>(-(2 * int64_t{step32} + 6)));
  const __m128d cv = _mm_set1_pd(c), sv = _mm_set1_pd(s);
  const __m128d cwv = _mm_set1_pd(cw), chv = _mm_set1_pd(ch);
  const bool mirrored = flags.MirrorX();
  int32_t lo, hi;
  WindowColumns(at, width, mirrored, lo, hi);
  for (int32_t k = 0; k < square.height; ++k) {
    const int32_t r = RowInMemoryOrder(square, k), i = SourceRow(at.y + r, side, flags);
    auto *words = square.Row(r);
    uint8_t *row = reinterpret_cast<uint8_t *>(words);
    const double v = static_cast<double>(i - half);
    const __m128d vs = _mm_set1_pd(v * s), vc = _mm_set1_pd(v * c);
    int32_t reach0, reach1, groupBegin, groupEnd, end;
    RotateReach(c, s, v, cw, ch, src.width, src.height, side, reach0, reach1);
    RowGroups(reach0, reach1, lo, hi, groupBegin, groupEnd, end);
    const auto positions = [&](int32_t j, __m128d &sxa, __m128d &sxb, __m128d &sya, __m128d &syb) {
      // sx = cw + u c - v s, sy = ch + u s + v c, u = j - half.
      const double u0 = static_cast<double>(j - half);
      const __m128d ua = _mm_setr_pd(u0, u0 + 1.0), ub = _mm_setr_pd(u0 + 2.0, u0 + 3.0);
      sxa = _mm_sub_pd(_mm_add_pd(cwv, _mm_mul_pd(ua, cv)), vs);
      sxb = _mm_sub_pd(_mm_add_pd(cwv, _mm_mul_pd(ub, cv)), vs);
      sya = _mm_add_pd(_mm_add_pd(chv, _mm_mul_pd(ua, sv)), vc);
      syb = _mm_add_pd(_mm_add_pd(chv, _mm_mul_pd(ub, sv)), vc);
    };
    // The lowest of the four pixels' bytes: pixel j, or j + 3 when mirrored.
    const auto quadAt = [&](int32_t j) {
      return Quad<kBpp>{row + kBpp * static_cast<size_t>((mirrored ? side - 4 - j : j) - at.x), mirrored};
    };
    if constexpr (kBpp == 4) {
      // The groups clear their own words (those they store whole, by
      // storing them); the rest of the row here.
      if (groupBegin < groupEnd) {
        const int32_t first = (mirrored ? side - groupEnd : groupBegin) - at.x;
        const int32_t last = (mirrored ? side - groupBegin : groupEnd) - at.x;
        ClearRow(words, first);
        ClearRow(words + last, width - last);
      } else {
        ClearRow(words, width);
      }
    }
    if (!smooth) {
      for (int32_t j = groupBegin; j < groupEnd; j += 4) {
        __m128d sxa, sxb, sya, syb;
        positions(j, sxa, sxb, sya, syb);
        Nearest4(l, in, sxa, sxb, sya, syb, quadAt(j));
      }
    } else if (groupBegin < groupEnd) {
      // Group j + 8's loads issued before group j blends.  u of the next
      // group to load, stepped by 4 (exact: whole numbers).
      const double u0 = static_cast<double>(groupBegin - half);
      __m128d ua = _mm_setr_pd(u0, u0 + 1.0), ub = _mm_setr_pd(u0 + 2.0, u0 + 3.0);
      const __m128d four = _mm_set1_pd(4.0);
      const auto load = [&](Pending &p) {
        const __m128d sxa = _mm_sub_pd(_mm_add_pd(cwv, _mm_mul_pd(ua, cv)), vs);
        const __m128d sxb = _mm_sub_pd(_mm_add_pd(cwv, _mm_mul_pd(ub, cv)), vs);
        const __m128d sya = _mm_add_pd(_mm_add_pd(chv, _mm_mul_pd(ua, sv)), vc);
        const __m128d syb = _mm_add_pd(_mm_add_pd(chv, _mm_mul_pd(ub, sv)), vc);
        SmoothLoad(in, sxa, sxb, sya, syb, p);
        ua = _mm_add_pd(ua, four);
        ub = _mm_add_pd(ub, four);
      };
      Pending pend[3];
      load(pend[0]);
      if (groupBegin + 4 < groupEnd) load(pend[1]);
      int k = 0;
      for (int32_t j = groupBegin; j < groupEnd; j += 4, k = k == 2 ? 0 : k + 1) {
        if (j + 8 < groupEnd) load(pend[k == 0 ? 2 : k - 1]);
        const Quad<kBpp> quad = quadAt(j);
        if (pend[k].ok) {
          SmoothFinish(l, pend[k], quad);
        } else {
          __m128d sxa, sxb, sya, syb;
          positions(j, sxa, sxb, sya, syb);
          uint8_t *const first[2] = {quad.Pixel(0), quad.Pixel(1)}, *const second[2] = {quad.Pixel(2), quad.Pixel(3)};
          quad.ClearFourth();
          Smooth2(so, sxa, sya, first);
          Smooth2(so, sxb, syb, second);
        }
      }
    }
    RotatePixels<kBpp>(sampler, row, at.x, groupEnd, end, side, half, cw, ch, c, s, v, smooth, flags);
  }
}

}  // namespace

void RotateBufferSse2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  Turn(square, WholeSquare(square), src, angle, key, flags);
}

void RotateBuffer32Sse2(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                        EffectFlags flags) {
  Turn(window, at, src, angle, key, flags);
}

}  // namespace zw

#else

namespace zw {
void RotateBufferSse2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  RotateBufferReference(square, src, angle, key, flags);
}
void RotateBuffer32Sse2(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                        EffectFlags flags) {
  RotateBuffer32Reference(window, at, src, angle, key, flags);
}
}  // namespace zw

#endif
