// SSE2 rotation: two square pixels at a time, positions, weights and
// bilinear sums in doubles with the reference's operations in its order;
// the neighbours fetched one by one.
#include <cmath>

#include "core/lifecycle.h"
#include "transform/rotate.h"
#include "transform/rotate_pixel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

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

inline void Nearest2(const Source &s, __m128d sx, __m128d sy, uint8_t *const out[2]) {
  const __m128d half = _mm_set1_pd(0.5);
  alignas(16) int32_t xi[4], yi[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(xi), _mm_cvttpd_epi32(_mm_add_pd(sx, half)));
  _mm_store_si128(reinterpret_cast<__m128i *>(yi), _mm_cvttpd_epi32(_mm_add_pd(sy, half)));
  for (int k = 0; k < 2; ++k) {
    uint32_t v;
    if (s.Fetch(xi[k], yi[k], v)) PutWord(out[k], v);
  }
}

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

}  // namespace

void RotateBufferSse2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  const int32_t side = square.width;
  const double radians = angle * DegToRad;
  const double c = std::cos(radians), s = std::sin(radians);
  const int32_t half = side / 2, cw = src.width / 2, ch = src.height / 2;
  const RotateSampler sampler{src, key, flags.ColourKey(), static_cast<uint8_t>(flags.Has(EFF_INVERTSRC) ? 0xFF : 0)};
  const bool smooth = flags.Has(EFF_ROTATE_SMOOTH);
  const Source so{src, ((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16),
                  flags.Has(EFF_INVERTSRC) ? 0xFFFFFFu : 0u, flags.ColourKey()};
  const __m128d cv = _mm_set1_pd(c), sv = _mm_set1_pd(s);
  const __m128d cwv = _mm_set1_pd(cw), chv = _mm_set1_pd(ch);
  for (int32_t i = 0; i < side; ++i) {
    uint8_t *row = square.Row(SourceRow(i, side, flags));
    const double v = static_cast<double>(i - half);
    const __m128d vs = _mm_set1_pd(v * s), vc = _mm_set1_pd(v * c);
    int32_t reach0, reach1;
    RotateReach(c, s, v, cw, ch, src.width, src.height, side, reach0, reach1);
    // Pairs from 0, then the last pixel of an odd side alone.
    const int32_t side2 = side & ~1;
    const int32_t pairEnd = reach1 < side2 ? (reach1 + 1) & ~1 : side2;
    int32_t j = reach0 & ~1;
    for (; j < pairEnd; j += 2) {
      // sx = cw + u c - v s, sy = ch + u s + v c, u = j - half.
      const __m128d u = _mm_setr_pd(static_cast<double>(j - half), static_cast<double>(j + 1 - half));
      const __m128d sx = _mm_sub_pd(_mm_add_pd(cwv, _mm_mul_pd(u, cv)), vs);
      const __m128d sy = _mm_add_pd(_mm_add_pd(chv, _mm_mul_pd(u, sv)), vc);
      uint8_t *const out[2] = {row + 3 * static_cast<size_t>(SourceColumn(j, side, flags)),
                               row + 3 * static_cast<size_t>(SourceColumn(j + 1, side, flags))};
      if (smooth)
        Smooth2(so, sx, sy, out);
      else
        Nearest2(so, sx, sy, out);
    }
    RotatePixels(sampler, row, reach1 > side2 ? side2 : side, side, side, half, cw, ch, c, s, v, smooth, flags);
  }
}

}  // namespace zw

#else

namespace zw {
void RotateBufferSse2(PixelBuffer24 square, PixelBuffer24 src, double angle, uint32_t key, EffectFlags flags) {
  RotateBufferReference(square, src, angle, key, flags);
}
}  // namespace zw

#endif
