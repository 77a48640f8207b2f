// SSE2 flip: whole rows of four words, quarter turns as 4 x 4 transposes in
// prefetched bands of output rows; the tails through the reference's per-pixel step.
#include "transform/flip.h"
#include "transform/flip_pixel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>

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

// One 4 x 4 tile of the turn: words c .. c + 3 of the source rows r, r + step,
// r + 2 step, r + 3 step go to words o, o + ostep, o + 2 ostep, o + 3 ostep,
// o + k ostep taking source column c + k.
template <class P>
inline void Tile(const uint32_t *r, ptrdiff_t step, int32_t c, uint32_t *o, ptrdiff_t ostep, const P &px) {
  const uint32_t *p = r + c;
  const __m128i r0 = Load(p), r1 = Load(p + step), r2 = Load(p + 2 * step), r3 = Load(p + 3 * step);
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);  // columns 0, 1
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);  // columns 2, 3
  px.Put(o, _mm_unpacklo_epi64(t0, t1));
  px.Put(o + ostep, _mm_unpackhi_epi64(t0, t1));
  px.Put(o + 2 * ostep, _mm_unpacklo_epi64(t2, t3));
  px.Put(o + 3 * ostep, _mm_unpackhi_epi64(t2, t3));
}

// Output (x, y) of the turn takes source column w - 1 - SourceRow(y, oh),
// row SourceColumn(x, ow) (the reference's loop).  As in the AVX2 version:
// bands of up to kBand source columns, starting on 64-byte lines of the
// source where its rows share one alignment, each swept along the output
// rows they feed in steps of 4 output columns, with the lines of the step
// kAhead on prefetched; the columns before the first 16-byte boundary and
// after the last whole tile go through the per-pixel step.
template <class P>
void Turn(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px) {
  constexpr int32_t kBand = 16, kAhead = 8;
  const int32_t w = src.width, h = src.height, ow = h;
  const bool mirrorX = flags.MirrorX(), mirrorY = flags.MirrorY();
  const int32_t ow4 = ow & ~3;
  // The source rows of output columns x, x + 1, .. lie `step` words apart;
  // the output rows of source columns c, c + 1, .. lie `ostep` words apart.
  const ptrdiff_t step = mirrorX ? -src.Step() : src.Step();
  const ptrdiff_t ostep = mirrorY ? out.Step() : -out.Step();
  const auto address = reinterpret_cast<uintptr_t>(src.Row(0));
  const bool aligned = (static_cast<size_t>(src.Step()) * 4) % 64 == 0;
  // Tiles cover source columns c0 .. c1 - 1.
  int32_t c0 = aligned ? static_cast<int32_t>(((16 - address % 16) % 16) / 4) : 0;
  if (ow4 == 0 || c0 + 4 > w) c0 = w;
  const int32_t c1 = c0 + ((w - c0) & ~3);
  for (int32_t cb = c0; cb < c1;) {
    // A first band ends on a line; the last is what is left.
    int32_t band = aligned ? kBand - static_cast<int32_t>((address / 4 + static_cast<uintptr_t>(cb)) % 16) : kBand;
    if (band > c1 - cb) band = c1 - cb;
    uint32_t *const o = out.Row(mirrorY ? cb : w - 1 - cb);
    for (int32_t x = 0; x < ow4; x += 4) {
      const uint32_t *const r = src.Row(SourceColumn(x, ow, flags));
      if (x + 4 * kAhead + 4 <= ow4) {
        const uint32_t *next = src.Row(SourceColumn(x + 4 * kAhead, ow, flags)) + cb;
        for (int m = 0; m < 4; ++m, next += step) {
          _mm_prefetch(reinterpret_cast<const char *>(next), _MM_HINT_T0);
          if (!aligned) _mm_prefetch(reinterpret_cast<const char *>(next + band - 1), _MM_HINT_T0);
        }
      }
      for (int32_t t = 0; t < band; t += 4) Tile(r, step, cb + t, o + t * ostep + x, ostep, px);
    }
    cb += band;
  }
  TurnRemainder(out, src, flags, px, c0, c1, ow4);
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
