// AVX2 flip: whole rows of eight words, quarter turns as 8 x 8 transposes in
// bands of output rows; the tails through the reference's per-pixel step.
#include "transform/flip.h"
#include "transform/flip_pixel.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zw {

namespace {

// GreyOf of eight colour words (bits 24-31 zero), exact: see flip_pixel.h.
inline __m256i Grey8(__m256i p) {
  const __m256i br = _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF));             // B | R << 16
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xFF));  // G
  const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(kGreyLo0 | (kGreyLo2 << 16))),
                                      _mm256_madd_epi16(g, _mm256_set1_epi32(kGreyLo1)));
  const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(kGreyHi0 | (kGreyHi2 << 16))),
                                      _mm256_madd_epi16(g, _mm256_set1_epi32(kGreyHi1)));
  const __m256i y = _mm256_srli_epi32(_mm256_add_epi32(hi, _mm256_srli_epi32(lo, 15)), 12);
  return _mm256_or_si256(_mm256_or_si256(y, _mm256_slli_epi32(y, 8)), _mm256_slli_epi32(y, 16));
}

template <bool Keyed, bool Inv, bool Grey>
struct Pixels {
  __m256i colour = _mm256_set1_epi32(static_cast<int>(kColourBits));
  __m256i key;
  uint32_t key32;

  explicit Pixels(uint32_t k) : key(_mm256_set1_epi32(static_cast<int>(k))), key32(k) {}

  // FlipPut on eight words; `o` is read only when keyed.
  void Put(uint32_t *o, __m256i s) const {
    const __m256i p = _mm256_and_si256(s, colour);
    __m256i r = Inv ? _mm256_xor_si256(p, colour) : p;
    if (Grey) r = Grey8(r);
    if (Keyed) {
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(o));
      r = _mm256_blendv_epi8(r, old, _mm256_cmpeq_epi32(p, key));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), r);
  }
  void PutOne(uint32_t &o, uint32_t s) const { FlipPut(o, s, key32, Keyed, Inv, Grey); }
};

inline __m256i Load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

template <class P>
void Straight(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px) {
  const int32_t w = src.width, h = src.height;
  const bool mirrorX = flags.MirrorX();
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t *o = StraightRow(out, y, w);
    const uint32_t *in = src.Row(SourceRow(y, h, flags));
    int32_t x = 0;
    if (mirrorX)
      for (; x + 8 <= w; x += 8) px.Put(o + x, _mm256_permutevar8x32_epi32(Load(in + (w - 8 - x)), reverse));
    else
      for (; x + 8 <= w; x += 8) px.Put(o + x, Load(in + x));
    for (; x < w; ++x) px.PutOne(o[x], in[SourceColumn(x, w, flags)]);
  }
}

// One 8 x 8 tile of the turn: source columns cb .. cb + 7 of the rows r[0 .. 7]
// (output columns x .. x + 7) into output rows y .. y + 7.
template <class P>
inline void Tile(const uint32_t *const *r, int32_t cb, PixelBuffer out, int32_t y, int32_t x, bool mirrorY,
                 const P &px) {
  __m256i a[8], b[8];
  for (int m = 0; m < 8; m += 2) {
    const __m256i lo = Load(r[m] + cb), hi = Load(r[m + 1] + cb);
    a[m] = _mm256_unpacklo_epi32(lo, hi);      // columns 0 1 | 4 5 of rows m, m+1
    a[m + 1] = _mm256_unpackhi_epi32(lo, hi);  // columns 2 3 | 6 7
  }
  for (int q = 0; q < 8; q += 4) {
    b[q] = _mm256_unpacklo_epi64(a[q], a[q + 2]);          // column 0 | 4 of 4 rows
    b[q + 1] = _mm256_unpackhi_epi64(a[q], a[q + 2]);      // 1 | 5
    b[q + 2] = _mm256_unpacklo_epi64(a[q + 1], a[q + 3]);  // 2 | 6
    b[q + 3] = _mm256_unpackhi_epi64(a[q + 1], a[q + 3]);  // 3 | 7
  }
  // Column k of the eight rows, k = 0 .. 7.
  const __m256i c[8] = {
      _mm256_permute2x128_si256(b[0], b[4], 0x20), _mm256_permute2x128_si256(b[1], b[5], 0x20),
      _mm256_permute2x128_si256(b[2], b[6], 0x20), _mm256_permute2x128_si256(b[3], b[7], 0x20),
      _mm256_permute2x128_si256(b[0], b[4], 0x31), _mm256_permute2x128_si256(b[1], b[5], 0x31),
      _mm256_permute2x128_si256(b[2], b[6], 0x31), _mm256_permute2x128_si256(b[3], b[7], 0x31)};
  for (int k = 0; k < 8; ++k) px.Put(out.Row(mirrorY ? y + k : y + 7 - k) + x, c[k]);
}

// Output (x, y) of the turn takes source column w - 1 - SourceRow(y, oh),
// row SourceColumn(x, ow) (the reference's loop).  The output is written in
// bands of 16 rows, each swept left to right in 16 x 8 steps: the step reads
// 64 adjacent bytes of eight source rows (whole lines, used once) and writes
// 32 bytes to each of 16 output rows, so both sides run as a few steady
// streams that the hardware prefetchers follow; a band of 8 rows is left
// when oh / 8 is odd.  Measured faster than square cache blocks, most of all
// when the source rows are long.
template <class P>
void Turn(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px) {
  const int32_t w = src.width, h = src.height, ow = h, oh = w;
  const bool mirrorX = flags.MirrorX(), mirrorY = flags.MirrorY();
  const int32_t ow8 = ow & ~7, oh8 = oh & ~7;
  for (int32_t y = 0; y < oh8;) {
    const int32_t band = y + 16 <= oh8 ? 16 : 8;
    for (int32_t x = 0; x < ow8; x += 8) {
      // Source rows of output columns x .. x + 7.
      const uint32_t *r[8];
      for (int m = 0; m < 8; ++m) r[m] = src.Row(mirrorX ? h - 1 - x - m : x + m);
      for (int32_t t = 0; t < band; t += 8) Tile(r, mirrorY ? y + t : w - 8 - y - t, out, y + t, x, mirrorY, px);
    }
    y += band;
  }
  // The rows and columns left over by the 8 x 8 tiles.
  for (int32_t y = 0; y < oh; ++y) {
    uint32_t *o = out.Row(y);
    const int32_t column = w - 1 - SourceRow(y, oh, flags);
    for (int32_t x = y < oh8 ? ow8 : 0; x < ow; ++x) px.PutOne(o[x], src.At(column, SourceColumn(x, ow, flags)));
  }
}

template <bool Keyed, bool Inv, bool Grey>
void Run(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
  const Pixels<Keyed, Inv, Grey> px(key);
  if (flags.Has(EFF_FLIP_TURN))
    Turn(out, src, flags, px);
  else
    Straight(out, src, flags, px);
}

}  // namespace

void FlipBufferAvx2(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
  using Fn = void (*)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);
  static constexpr Fn kRuns[8] = {Run<false, false, false>, Run<false, false, true>, Run<false, true, false>,
                                  Run<false, true, true>,   Run<true, false, false>, Run<true, false, true>,
                                  Run<true, true, false>,   Run<true, true, true>};
  const int index = (flags.ColourKey() ? 4 : 0) | (flags.Has(EFF_INVERTSRC) ? 2 : 0) | (flags.Has(EFF_GREYSRC) ? 1 : 0);
  kRuns[index](out, src, key, flags);
}

}  // namespace zw

#else

namespace zw {
void FlipBufferAvx2(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
  FlipBufferReference(out, src, key, flags);
}
}  // namespace zw

#endif
