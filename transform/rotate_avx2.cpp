// AVX2 rotation: four square pixels at a time, positions and bilinear sums
// in doubles with the reference's operations in their order (no FMA), the
// source read word by word (gather instructions were no faster here); only
// the columns of a row that can reach the source are visited, and the last
// pixels of a row take the reference's per-pixel step.
#include <cmath>
#include <cstring>

#include "core/lifecycle.h"
#include "transform/rotate.h"
#include "transform/rotate_pixel.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zw {

namespace {

struct Source {
  const uint8_t *data;
  __m128i width, height, stride;
  __m128i width2, height2;  // w - 2 and h - 2 (unsigned: huge when negative)
  size_t strideBytes;
  __m128i last;   // offset of the last whole word of the buffer
  __m128i last8;  // offset of its last whole eight bytes (-1: none)
  __m128i key;    // the key as a loaded word: blue | green << 8 | red << 16
  __m128i invert; // 0xFFFFFF when source bytes are inverted
  bool keyed;
};

inline __m128i InRange(__m128i v, __m128i limit) {
  return _mm_and_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(limit, v));
}

// The words at byte offsets `off` of the lanes in `mask`, colour in bits
// 0-23.  A word that would run past the buffer is read one byte early and
// shifted down, so nothing outside the buffer is touched.
inline __m128i Gather(const Source &s, __m128i off, __m128i mask) {
  if (_mm_movemask_ps(_mm_castsi128_ps(mask)) == 0) return _mm_setzero_si128();
  // Lanes outside the mask read offset 0 (the words are dropped later).
  const __m128i at = _mm_and_si128(_mm_min_epi32(off, s.last), mask);
  alignas(16) int32_t o[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(o), at);
  uint32_t w[4];
  for (int k = 0; k < 4; ++k) std::memcpy(&w[k], s.data + o[k], 4);
  const __m128i g = _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                                   static_cast<int>(w[3]));
  return _mm_srlv_epi32(g, _mm_slli_epi32(_mm_sub_epi32(off, at), 3));
}

// Lanes of `mask` whose word is not keyed.
inline __m128i Unkeyed(const Source &s, __m128i g, __m128i mask) {
  if (!s.keyed) return mask;
  const __m128i colour = _mm_and_si128(g, _mm_set1_epi32(0xFFFFFF));
  return _mm_andnot_si128(_mm_cmpeq_epi32(colour, s.key), mask);
}

inline __m128i Offsets(const Source &s, __m128i x, __m128i y) {
  return _mm_add_epi32(_mm_mullo_epi32(y, s.stride), _mm_add_epi32(x, _mm_add_epi32(x, x)));
}

inline void PutWord(uint8_t *o, uint32_t w) {
  o[0] = static_cast<uint8_t>(w);
  o[1] = static_cast<uint8_t>(w >> 8);
  o[2] = static_cast<uint8_t>(w >> 16);
}

inline uint32_t GetWord(const uint8_t *o) { return o[0] | (uint32_t{o[1]} << 8) | (uint32_t{o[2]} << 16); }

// Four square pixels j .. j + 3 of a row of Bpp bytes per pixel (3, or 4
// for words whose fourth bytes are already clear), from `base` (the lowest
// of them; pixel j + 3 comes first when mirrored).  All four are stored at
// once, fewer one by one; nothing around them is read or written (a wider
// read-modify-write would also stall on the previous group's store).
template <int Bpp>
struct Quad {
  uint8_t *base;
  bool mirrored;

  uint8_t *Pixel(int k) const { return base + Bpp * (mirrored ? 3 - k : k); }

  // The pixels of `mask` as words blue | green << 8 | red << 16, lane k
  // pixel j + k (others 0).
  __m128i Own(int mask) const {
    uint32_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = mask & (1 << k) ? GetWord(Pixel(k)) : 0;
    return _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                          static_cast<int>(w[3]));
  }

  // Stores the words of the lanes in `mask`.
  void Put(__m128i words, int mask, const __m128i &toBytes) const {
    if (Bpp == 4 && mask == 0xF) {
      words = _mm_and_si128(words, _mm_set1_epi32(0xFFFFFF));
      if (mirrored) words = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 3));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(base), words);
      return;
    }
    if (mask == 0xF) {
      const __m128i packed = _mm_shuffle_epi8(words, toBytes);
      _mm_storel_epi64(reinterpret_cast<__m128i *>(base), packed);
      const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
      std::memcpy(base + 8, &tail, 4);
      return;
    }
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(w), words);
    for (int k = 0; k < 4; ++k)
      if (mask & (1 << k)) PutWord(Pixel(k), w[k]);
  }
};

// The byte shuffle from four words to their 12 packed bytes, in order or
// mirrored (pixel j + 3 first).
struct Shuffles {
  __m128i toBytes;
  explicit Shuffles(bool mirrored)
      : toBytes(mirrored ? _mm_setr_epi8(12, 13, 14, 8, 9, 10, 4, 5, 6, 0, 1, 2, -1, -1, -1, -1)
                         : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)) {}
};

// Nearest: source pixel (trunc(sx + 0.5), trunc(sy + 0.5)) where it exists
// and is not keyed.
template <int Bpp>
inline void Nearest4(const Source &s, __m256d sx, __m256d sy, const Quad<Bpp> &quad, const Shuffles &sh) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m128i xi = _mm256_cvttpd_epi32(_mm256_add_pd(sx, half));
  const __m128i yi = _mm256_cvttpd_epi32(_mm256_add_pd(sy, half));
  __m128i valid = _mm_and_si128(InRange(xi, s.width), InRange(yi, s.height));
  if (_mm_movemask_ps(_mm_castsi128_ps(valid)) == 0) return;
  const __m128i g = Gather(s, Offsets(s, xi, yi), valid);
  valid = Unkeyed(s, g, valid);
  const int m = _mm_movemask_ps(_mm_castsi128_ps(valid));
  if (m == 0) return;
  quad.Put(_mm_xor_si128(g, s.invert), m, sh.toBytes);
}

// Per channel k of the four lanes: v0 wx0 wy0 + v1 wx1 wy0 + v2 wx0 wy1 +
// v3 wx1 wy1, left to right (the reference's first addition, 0 + v0 wx0
// wy0, is exact: the term is never -0), truncated; the channels packed as
// words.
inline __m128i Blend(const __m128i val[4], __m256d wx0, __m256d wx1, __m256d wy0, __m256d wy1) {
  const __m256d wa[4] = {wx0, wx1, wx0, wx1}, wb[4] = {wy0, wy0, wy1, wy1};
  const __m128i byte = _mm_set1_epi32(0xFF);
  // Byte k of each word, zero-extended.
  const __m128i channel[3] = {_mm_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1),
                              _mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1),
                              _mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1)};
  __m128i result = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k) {
    __m256d sum = _mm256_setzero_pd();
    for (int q = 0; q < 4; ++q) {
      const __m256d v = _mm256_cvtepi32_pd(_mm_shuffle_epi8(val[q], channel[k]));
      const __m256d t = _mm256_mul_pd(_mm256_mul_pd(v, wa[q]), wb[q]);
      sum = q == 0 ? t : _mm256_add_pd(sum, t);
    }
    result = _mm_or_si128(result, _mm_slli_epi32(_mm_and_si128(_mm256_cvttpd_epi32(sum), byte), 8 * k));
  }
  return result;
}

// Smooth: the 2 x 2 neighbourhood at trunc(s + 2) - 2, bilinear weights,
// missing or keyed neighbours replaced by the square pixel's own value.
// This is the general form, for groups along the source's edges.
template <int Bpp>
[[gnu::noinline]] void SmoothAny(const Source &s, __m256d sx, __m256d sy, const Quad<Bpp> &quad,
                                 const Shuffles &sh) {
  const __m256d two = _mm256_set1_pd(2.0), one = _mm256_set1_pd(1.0);
  const __m256d sx2 = _mm256_add_pd(sx, two), sy2 = _mm256_add_pd(sy, two);
  const __m128i tx = _mm256_cvttpd_epi32(sx2), ty = _mm256_cvttpd_epi32(sy2);
  // x0 = tx - 2 >= -1 and x1 = tx - 1 <= w: 1 <= tx <= w + 1 (tx is INT32_MIN
  // for positions out of range or NaN).
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(1), twos = _mm_set1_epi32(2);
  const __m128i touched = _mm_and_si128(
      _mm_and_si128(_mm_cmpgt_epi32(tx, zero), _mm_cmpgt_epi32(_mm_add_epi32(s.width, twos), tx)),
      _mm_and_si128(_mm_cmpgt_epi32(ty, zero), _mm_cmpgt_epi32(_mm_add_epi32(s.height, twos), ty)));
  const int mt = _mm_movemask_ps(_mm_castsi128_ps(touched));
  if (mt == 0) return;
  // wx0 = (x1 + 2) - (sx + 2) with x1 + 2 = tx + 1.
  const __m256d wx0 = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(tx, ones)), sx2);
  const __m256d wy0 = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(ty, ones)), sy2);
  const __m256d wx1 = _mm256_sub_pd(one, wx0), wy1 = _mm256_sub_pd(one, wy0);
  const __m128i x0 = _mm_sub_epi32(tx, twos), x1 = _mm_sub_epi32(tx, ones);
  const __m128i y0 = _mm_sub_epi32(ty, twos), y1 = _mm_sub_epi32(ty, ones);
  const __m128i inX0 = InRange(x0, s.width), inX1 = InRange(x1, s.width);
  const __m128i inY0 = _mm_and_si128(InRange(y0, s.height), touched);
  const __m128i inY1 = _mm_and_si128(InRange(y1, s.height), touched);
  const __m128i off = Offsets(s, x0, y0), up = _mm_add_epi32(off, s.stride), three = _mm_set1_epi32(3);
  const __m128i in[4] = {_mm_and_si128(inX0, inY0), _mm_and_si128(inX1, inY0), _mm_and_si128(inX0, inY1),
                         _mm_and_si128(inX1, inY1)};
  const __m128i offs[4] = {off, _mm_add_epi32(off, three), up, _mm_add_epi32(up, three)};
  __m128i g[4], use[4];
  for (int q = 0; q < 4; ++q) {
    g[q] = Gather(s, offs[q], in[q]);
    use[q] = Unkeyed(s, g[q], in[q]);
  }
  // The square's own values only where a neighbour is missing or keyed.
  const __m128i all = _mm_and_si128(_mm_and_si128(use[0], use[1]), _mm_and_si128(use[2], use[3]));
  const bool needOwn = (_mm_movemask_ps(_mm_castsi128_ps(all)) & mt) != mt;
  const __m128i own = needOwn ? quad.Own(mt) : zero;
  __m128i val[4];
  for (int q = 0; q < 4; ++q) val[q] = _mm_blendv_epi8(own, _mm_xor_si128(g[q], s.invert), use[q]);
  const __m128i result = Blend(val, wx0, wx1, wy0, wy1);
  quad.Put(result, mt, sh.toBytes);
}

// Smooth, the common case first, in two steps so that a group's source
// loads are on their way while the group before it blends (each group is a
// long chain of dependent steps).  Pending::ok: all four neighbourhoods
// inside the source and eight bytes from each lower neighbour within the
// buffer, so that one load per row holds both neighbours of that row;
// other groups take SmoothAny.
struct Pending {
  bool ok;
  __m256d sx, sy;   // kept for SmoothAny only
  __m256d wx0, wy0;
  __m128i val[4];   // neighbours (x0, y0), (x1, y0), (x0, y1), (x1, y1) as words
};

inline void SmoothLoad(const Source &s, __m256d sx, __m256d sy, Pending &p) {
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d sx2 = _mm256_add_pd(sx, two), sy2 = _mm256_add_pd(sy, two);
  const __m128i tx = _mm256_cvttpd_epi32(sx2), ty = _mm256_cvttpd_epi32(sy2);
  // x0 = tx - 2 in [0, w - 2] and y0 = ty - 2 in [0, h - 2], as unsigned
  // comparisons (tx is INT32_MIN for positions out of range or NaN, far
  // outside either way).
  const __m128i twos = _mm_set1_epi32(2);
  const __m128i x0 = _mm_sub_epi32(tx, twos), y0 = _mm_sub_epi32(ty, twos);
  const __m128i inner = _mm_and_si128(_mm_cmpeq_epi32(_mm_min_epu32(x0, s.width2), x0),
                                      _mm_cmpeq_epi32(_mm_min_epu32(y0, s.height2), y0));
  const __m128i off = Offsets(s, x0, y0);
  const __m128i up = _mm_add_epi32(off, s.stride);
  p.ok = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpgt_epi32(up, s.last8), inner))) == 0xF;
  if (!p.ok) {
    p.sx = sx;
    p.sy = sy;
    return;
  }
  // wx0 = (x1 + 2) - (sx + 2) with x1 + 2 = tx + 1.
  const __m128i ones = _mm_set1_epi32(1);
  p.wx0 = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(tx, ones)), sx2);
  p.wy0 = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(ty, ones)), sy2);
  const auto pair = [&](const uint8_t *a, const uint8_t *b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b)));
  };
#if defined(__x86_64__)
  // The four lower-row offsets out of the vector two at a time (moves from
  // vector to general registers are slow here); the upper row is one
  // stride further.  Every offset is non-negative (the lanes are inner).
  const auto o01 = static_cast<uint64_t>(_mm_cvtsi128_si64(off));
  const auto o23 = static_cast<uint64_t>(_mm_extract_epi64(off, 1));
  const uint8_t *const p0 = s.data + static_cast<uint32_t>(o01), *const p1 = s.data + (o01 >> 32);
  const uint8_t *const p2 = s.data + static_cast<uint32_t>(o23), *const p3 = s.data + (o23 >> 32);
  const size_t st = s.strideBytes;
  const __m128i r00 = pair(p0, p1), r01 = pair(p2, p3);
  const __m128i r10 = pair(p0 + st, p1 + st), r11 = pair(p2 + st, p3 + st);
#else
  alignas(16) int32_t lo[4], hi[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(lo), off);
  _mm_store_si128(reinterpret_cast<__m128i *>(hi), up);
  const __m128i r00 = pair(s.data + lo[0], s.data + lo[1]), r01 = pair(s.data + lo[2], s.data + lo[3]);
  const __m128i r10 = pair(s.data + hi[0], s.data + hi[1]), r11 = pair(s.data + hi[2], s.data + hi[3]);
#endif
  // Bytes 0-2 (lower column) and 3-5 (upper column) of each lane's eight.
  const __m128i left0 = _mm_setr_epi8(0, 1, 2, -1, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i left1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, -1, 8, 9, 10, -1);
  const __m128i right0 = _mm_setr_epi8(3, 4, 5, -1, 11, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i right1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 3, 4, 5, -1, 11, 12, 13, -1);
  p.val[0] = _mm_or_si128(_mm_shuffle_epi8(r00, left0), _mm_shuffle_epi8(r01, left1));
  p.val[1] = _mm_or_si128(_mm_shuffle_epi8(r00, right0), _mm_shuffle_epi8(r01, right1));
  p.val[2] = _mm_or_si128(_mm_shuffle_epi8(r10, left0), _mm_shuffle_epi8(r11, left1));
  p.val[3] = _mm_or_si128(_mm_shuffle_epi8(r10, right0), _mm_shuffle_epi8(r11, right1));
}

template <int Bpp>
inline void SmoothFinish(const Source &s, const Pending &p, const Quad<Bpp> &quad, const Shuffles &sh) {
  if (!p.ok) {
    SmoothAny(s, p.sx, p.sy, quad, sh);
    return;
  }
  __m128i val[4] = {p.val[0], p.val[1], p.val[2], p.val[3]};
  if (s.keyed) {
    const __m128i k0 = _mm_cmpeq_epi32(val[0], s.key), k1 = _mm_cmpeq_epi32(val[1], s.key);
    const __m128i k2 = _mm_cmpeq_epi32(val[2], s.key), k3 = _mm_cmpeq_epi32(val[3], s.key);
    const __m128i any = _mm_or_si128(_mm_or_si128(k0, k1), _mm_or_si128(k2, k3));
    if (_mm_movemask_ps(_mm_castsi128_ps(any)) != 0) {
      const __m128i own = quad.Own(0xF);
      const __m128i keyed[4] = {k0, k1, k2, k3};
      for (int q = 0; q < 4; ++q) val[q] = _mm_blendv_epi8(_mm_xor_si128(val[q], s.invert), own, keyed[q]);
    } else {
      for (int q = 0; q < 4; ++q) val[q] = _mm_xor_si128(val[q], s.invert);
    }
  } else {
    for (int q = 0; q < 4; ++q) val[q] = _mm_xor_si128(val[q], s.invert);
  }
  const __m256d one = _mm256_set1_pd(1.0);
  quad.Put(Blend(val, p.wx0, _mm256_sub_pd(one, p.wx0), p.wy0, _mm256_sub_pd(one, p.wy0)), 0xF, sh.toBytes);
}

// Clears the fourth bytes of a 32-bit row, eight words at a time; words
// already clear (as after any earlier turn) are not stored again.
inline void ClearRow(uint32_t *row, int32_t n) {
  const __m256i colour = _mm256_set1_epi32(0xFFFFFF), fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    __m256i *p = reinterpret_cast<__m256i *>(row + k);
    const __m256i v = _mm256_loadu_si256(p);
    if (!_mm256_testz_si256(v, fourth)) _mm256_storeu_si256(p, _mm256_and_si256(v, colour));
  }
  ClearFourthBytes(row + k, n - k);
}

// A window of either kind of square: 24-bit rows, or 32-bit words whose
// fourth bytes are cleared as each row begins (the row is then in cache for
// the kernel's stores).
template <class Square>
void Turn(Square square, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  constexpr int kBpp = kSquareBpp<Square>;
  if (!WindowFits(square, at)) return;
  // The gathers address the source as one block of padded rows (offsets
  // from its start, reads clamped to its end), which only a buffer of its
  // own is; a view of other rows takes the reference.  So does a smooth
  // turn of a source less than two pixels wide or high, where no
  // neighbourhood is whole (the inner test below needs w, h >= 2).
  if (!src.Contiguous() || (flags.Has(EFF_ROTATE_SMOOTH) && (src.width < 2 || src.height < 2))) {
    if constexpr (kBpp == 4)
      RotateBuffer32Reference(square, at, src, angle, key, flags);
    else
      RotateBufferReference(square, src, angle, key, flags);  // 24-bit squares are whole
    return;
  }
  const int32_t side = at.side;
  const double radians = angle * DegToRad;
  const double c = std::cos(radians), s = std::sin(radians);
  const int32_t half = side / 2, cw = src.width / 2, ch = src.height / 2;
  const RotateSampler sampler{src, key, flags.ColourKey(), static_cast<uint8_t>(flags.Has(EFF_INVERTSRC) ? 0xFF : 0)};
  const bool smooth = flags.Has(EFF_ROTATE_SMOOTH);
  const bool any = src.width > 0 && src.height > 0;
  const size_t bytes = any ? src.Stride() * static_cast<size_t>(src.height) : 0;
  Source so;
  so.data = src.data;
  so.width = _mm_set1_epi32(src.width);
  so.height = _mm_set1_epi32(src.height);
  so.width2 = _mm_set1_epi32(src.width - 2);
  so.height2 = _mm_set1_epi32(src.height - 2);
  so.stride = _mm_set1_epi32(static_cast<int>(any ? src.Stride() : 0));
  so.strideBytes = any ? static_cast<size_t>(src.Stride()) : 0;
  so.last = _mm_set1_epi32(static_cast<int>(bytes >= 4 ? bytes - 4 : 0));
  so.last8 = _mm_set1_epi32(static_cast<int>(bytes >= 8 ? bytes - 8 : -1));
  so.key = _mm_set1_epi32(static_cast<int>(((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16)));
  so.invert = _mm_set1_epi32(flags.Has(EFF_INVERTSRC) ? 0xFFFFFF : 0);
  so.keyed = flags.ColourKey();
  const __m256d cv = _mm256_set1_pd(c), sv = _mm256_set1_pd(s);
  const __m256d cwv = _mm256_set1_pd(cw), chv = _mm256_set1_pd(ch);
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  const bool mirrored = flags.MirrorX();
  const Shuffles shuffles(mirrored);
  int32_t lo, hi;
  WindowColumns(at, square.width, mirrored, lo, hi);
  for (int32_t k = 0; k < square.height; ++k) {
    const int32_t r = RowInMemoryOrder(square, k), i = SourceRow(at.y + r, side, flags);
    auto *words = square.Row(r);
    if constexpr (kBpp == 4) ClearRow(words, square.width);
    uint8_t *row = reinterpret_cast<uint8_t *>(words);
    const double v = static_cast<double>(i - half);
    const __m256d vs = _mm256_set1_pd(v * s), vc = _mm256_set1_pd(v * c);
    int32_t reach0, reach1, groupBegin, groupEnd, end;
    RotateReach(c, s, v, cw, ch, src.width, src.height, side, reach0, reach1);
    RowGroups(reach0, reach1, lo, hi, groupBegin, groupEnd, end);
    // sx = cw + u c - v s, sy = ch + u s + v c, u = j - half.
    const auto positions = [&](int32_t j, __m256d &sx, __m256d &sy) {
      const __m256d u = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(j - half), lanes));
      sx = _mm256_sub_pd(_mm256_add_pd(cwv, _mm256_mul_pd(u, cv)), vs);
      sy = _mm256_add_pd(_mm256_add_pd(chv, _mm256_mul_pd(u, sv)), vc);
    };
    // The lowest of the four pixels' bytes: pixel j, or j + 3 when mirrored.
    const auto quadAt = [&](int32_t j) {
      return Quad<kBpp>{row + kBpp * static_cast<size_t>((mirrored ? side - 4 - j : j) - at.x), mirrored};
    };
    if (!smooth) {
      for (int32_t j = groupBegin; j < groupEnd; j += 4) {
        __m256d sx, sy;
        positions(j, sx, sy);
        Nearest4(so, sx, sy, quadAt(j), shuffles);
      }
    } else if (groupBegin < groupEnd) {
      // Group j + 4's loads issued before group j blends.
      // u of the next group to load, stepped by 4 (exact: whole numbers).
      __m256d u = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(groupBegin - half), lanes));
      const __m256d four = _mm256_set1_pd(4.0);
      const auto load = [&](Pending &p) {
        const __m256d sx = _mm256_sub_pd(_mm256_add_pd(cwv, _mm256_mul_pd(u, cv)), vs);
        const __m256d sy = _mm256_add_pd(_mm256_add_pd(chv, _mm256_mul_pd(u, sv)), vc);
        SmoothLoad(so, sx, sy, p);
        u = _mm256_add_pd(u, four);
      };
      Pending pend[3];
      load(pend[0]);
      if (groupBegin + 4 < groupEnd) load(pend[1]);
      int k = 0;
      for (int32_t j = groupBegin; j < groupEnd; j += 4, k = k == 2 ? 0 : k + 1) {
        if (j + 8 < groupEnd) load(pend[k == 0 ? 2 : k - 1]);
        SmoothFinish(so, pend[k], quadAt(j), shuffles);
      }
    }
    RotatePixels<kBpp>(sampler, row, at.x, groupEnd, end, side, half, cw, ch, c, s, v, smooth, flags);
  }
}

}  // namespace

void RotateBufferAvx2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  Turn(square, WholeSquare(square), src, angle, key, flags);
}

void RotateBuffer32Avx2(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                        EffectFlags flags) {
  Turn(window, at, src, angle, key, flags);
}

}  // namespace zw

#else

namespace zw {
void RotateBufferAvx2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  RotateBufferReference(square, src, angle, key, flags);
}
void RotateBuffer32Avx2(PixelBuffer window, SquareWindow at, PixelBuffer24 src, double angle, uint32_t key,
                        EffectFlags flags) {
  RotateBuffer32Reference(window, at, src, angle, key, flags);
}
}  // namespace zw

#endif
