// SSE2 flip: whole rows of four words, quarter turns as 4 x 4 transposes in
// cache blocks; the tails through the reference's per-pixel step.
#include "transform/flip.h"
#include "transform/flip_pixel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace zw {

namespace {

// GreyOf of four colour words (bits 24-31 zero), exact: see flip_pixel.h.
inline __m128i Grey4(__m128i p) {
  const __m128i br = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));          // B | R << 16
  const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xFF));  // G
  const __m128i lo = _mm_add_epi32(_mm_madd_epi16(br, _mm_set1_epi32(kGreyLo0 | (kGreyLo2 << 16))),
                                   _mm_madd_epi16(g, _mm_set1_epi32(kGreyLo1)));
  const __m128i hi = _mm_add_epi32(_mm_madd_epi16(br, _mm_set1_epi32(kGreyHi0 | (kGreyHi2 << 16))),
                                   _mm_madd_epi16(g, _mm_set1_epi32(kGreyHi1)));
  const __m128i y = _mm_srli_epi32(_mm_add_epi32(hi, _mm_srli_epi32(lo, 15)), 12);
  return _mm_or_si128(_mm_or_si128(y, _mm_slli_epi32(y, 8)), _mm_slli_epi32(y, 16));
}

template <bool Keyed, bool Inv, bool Grey>
struct Pixels {
  __m128i colour = _mm_set1_epi32(static_cast<int>(kColourBits));
  __m128i key;
  uint32_t key32;

  explicit Pixels(uint32_t k) : key(_mm_set1_epi32(static_cast<int>(k))), key32(k) {}

  // FlipPut on four words; `o` is read only when keyed.
  void Put(uint32_t *o, __m128i s) const {
    const __m128i p = _mm_and_si128(s, colour);
    __m128i r = Inv ? _mm_xor_si128(p, colour) : p;
    if (Grey) r = Grey4(r);
    if (Keyed) {
      const __m128i m = _mm_cmpeq_epi32(p, key);
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(o));
      r = _mm_or_si128(_mm_and_si128(m, old), _mm_andnot_si128(m, r));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), r);
  }
  void PutOne(uint32_t &o, uint32_t s) const { FlipPut(o, s, key32, Keyed, Inv, Grey); }
};

inline __m128i Load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

template <class P>
void Straight(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px) {
  const int32_t w = src.width, h = src.height;
  const bool mirrorX = flags.MirrorX();
  for (int32_t y = 0; y < h; ++y) {
    uint32_t *o = StraightRow(out, y, w);
    const uint32_t *in = src.Row(SourceRow(y, h, flags));
    int32_t x = 0;
    if (mirrorX)
      for (; x + 4 <= w; x += 4) px.Put(o + x, _mm_shuffle_epi32(Load(in + (w - 4 - x)), 0x1B));
    else
      for (; x + 4 <= w; x += 4) px.Put(o + x, Load(in + x));
    for (; x < w; ++x) px.PutOne(o[x], in[SourceColumn(x, w, flags)]);
  }
}

// Output (x, y) of the turn takes source column w - 1 - SourceRow(y, oh),
// row SourceColumn(x, ow) (the reference's loop).
template <class P>
void Turn(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px) {
  const int32_t w = src.width, h = src.height, ow = h, oh = w;
  const bool mirrorX = flags.MirrorX(), mirrorY = flags.MirrorY();
  const int32_t ow4 = ow & ~3, oh4 = oh & ~3;
  constexpr int32_t kBlock = 128;
  for (int32_t yb = 0; yb < oh4; yb += kBlock) {
    const int32_t yEnd = yb + kBlock < oh4 ? yb + kBlock : oh4;
    for (int32_t xb = 0; xb < ow4; xb += kBlock) {
      const int32_t xEnd = xb + kBlock < ow4 ? xb + kBlock : ow4;
      for (int32_t x = xb; x < xEnd; x += 4) {
        // Source rows of output columns x .. x + 3.
        const uint32_t *r[4];
        for (int m = 0; m < 4; ++m) r[m] = src.Row(mirrorX ? h - 1 - x - m : x + m);
        for (int32_t y = yb; y < yEnd; y += 4) {
          // Source columns cb .. cb + 3 feed output rows y .. y + 3.
          const int32_t cb = mirrorY ? y : w - 4 - y;
          const __m128i r0 = Load(r[0] + cb), r1 = Load(r[1] + cb), r2 = Load(r[2] + cb), r3 = Load(r[3] + cb);
          const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
          const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
          // c[k] holds source column cb + k of the four rows.
          const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
          for (int k = 0; k < 4; ++k) px.Put(out.Row(mirrorY ? y + k : y + 3 - k) + x, c[k]);
        }
      }
    }
  }
  // The rows and columns left over by the 4 x 4 tiles.
  for (int32_t y = 0; y < oh; ++y) {
    uint32_t *o = out.Row(y);
    const int32_t column = w - 1 - SourceRow(y, oh, flags);
    for (int32_t x = y < oh4 ? ow4 : 0; x < ow; ++x) px.PutOne(o[x], src.At(column, SourceColumn(x, ow, flags)));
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

void FlipBufferSse2(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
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
void FlipBufferSse2(PixelBuffer out, PixelBuffer src, uint32_t key, EffectFlags flags) {
  FlipBufferReference(out, src, key, flags);
}
}  // namespace zw

#endif
