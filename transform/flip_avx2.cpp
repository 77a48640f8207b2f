// AVX2 flip: whole rows of eight words, quarter turns as 8 x 8 transposes in
// prefetched bands of output rows; the tails through the reference's per-pixel step.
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

inline __m256i Load2(const uint32_t *lo, const uint32_t *hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// One 8 x 8 tile of the turn: words c .. c + 7 of the source rows r, r + step,
// .. r + 7 step go to words o, o + ostep, .. o + 7 ostep, o + k ostep taking
// source column c + k.  Each half of the tile is a pair of 4 x 4 transposes,
// one per 128-bit lane (lane 0 holds rows 0 .. 3, lane 1 rows 4 .. 7, loaded
// straight into place), so no shuffle crosses lanes: a third fewer shuffles
// than a whole-register transpose.
template <class P>
inline void Tile(const uint32_t *r, ptrdiff_t step, int32_t c, uint32_t *o, ptrdiff_t ostep, const P &px) {
  const uint32_t *r0 = r + c, *r4 = r + 4 * step + c;
  for (int half = 0; half < 8; half += 4) {
    const __m256i r04 = Load2(r0 + half, r4 + half), r15 = Load2(r0 + step + half, r4 + step + half);
    const __m256i r26 = Load2(r0 + 2 * step + half, r4 + 2 * step + half);
    const __m256i r37 = Load2(r0 + 3 * step + half, r4 + 3 * step + half);
    const __m256i t0 = _mm256_unpacklo_epi32(r04, r15), t1 = _mm256_unpacklo_epi32(r26, r37);  // columns 0, 1
    const __m256i t2 = _mm256_unpackhi_epi32(r04, r15), t3 = _mm256_unpackhi_epi32(r26, r37);  // columns 2, 3
    uint32_t *q = o + half * ostep;
    px.Put(q, _mm256_unpacklo_epi64(t0, t1));
    px.Put(q + ostep, _mm256_unpackhi_epi64(t0, t1));
    px.Put(q + 2 * ostep, _mm256_unpacklo_epi64(t2, t3));
    px.Put(q + 3 * ostep, _mm256_unpackhi_epi64(t2, t3));
  }
}

// Output (x, y) of the turn takes source column w - 1 - SourceRow(y, oh),
// row SourceColumn(x, ow) (the reference's loop).  The source columns go in
// bands of up to kBand, each swept along the output rows they feed in steps
// of 8 output columns: a step reads kBand adjacent words of eight source rows
// and writes 32 bytes to each of the band's output rows, so the output runs
// as a few steady streams.  The bands start on 64-byte lines of the source
// where its rows share one alignment (a band then reads whole lines, each
// once); the few columns before the first 32-byte boundary and after the
// last whole tile go through the per-pixel step.  The rows a step reads lie
// a row stride apart (7680 bytes for full HD), which the hardware prefetchers
// follow poorly, so each step prefetches the lines of the step kAhead on.
template <class P>
void Turn(PixelBuffer out, PixelBuffer src, EffectFlags flags, const P &px) {
  constexpr int32_t kBand = 16, kAhead = 3;
  const int32_t w = src.width, h = src.height, ow = h;
  const bool mirrorX = flags.MirrorX(), mirrorY = flags.MirrorY();
  const int32_t ow8 = ow & ~7;
  // The source rows of output columns x, x + 1, .. lie `step` words apart;
  // the output rows of source columns c, c + 1, .. lie `ostep` words apart.
  const ptrdiff_t step = mirrorX ? -src.Step() : src.Step();
  const ptrdiff_t ostep = mirrorY ? out.Step() : -out.Step();
  const auto address = reinterpret_cast<uintptr_t>(src.Row(0));
  const bool aligned = (static_cast<size_t>(src.Step()) * 4) % 64 == 0;
  // Tiles cover source columns c0 .. c1 - 1.
  int32_t c0 = aligned ? static_cast<int32_t>(((32 - address % 32) % 32) / 4) : 0;
  if (ow8 == 0 || c0 + 8 > w) c0 = w;
  const int32_t c1 = c0 + ((w - c0) & ~7);
  for (int32_t cb = c0; cb < c1;) {
    // A first band of 8 ends on a line; the last is what is left.
    int32_t band = aligned && (address + 4 * static_cast<uintptr_t>(cb)) % 64 != 0 ? 8 : kBand;
    if (band > c1 - cb) band = c1 - cb;
    uint32_t *const o = out.Row(mirrorY ? cb : w - 1 - cb);
    for (int32_t x = 0; x < ow8; x += 8) {
      const uint32_t *const r = src.Row(SourceColumn(x, ow, flags));
      if (x + 8 * kAhead + 8 <= ow8) {
        const uint32_t *next = src.Row(SourceColumn(x + 8 * kAhead, ow, flags)) + cb;
        for (int m = 0; m < 8; ++m, next += step) {
          _mm_prefetch(reinterpret_cast<const char *>(next), _MM_HINT_T0);
          if (!aligned) _mm_prefetch(reinterpret_cast<const char *>(next + band - 1), _MM_HINT_T0);
        }
      }
      for (int32_t t = 0; t < band; t += 8) Tile(r, step, cb + t, o + t * ostep + x, ostep, px);
    }
    cb += band;
  }
  TurnRemainder(out, src, flags, px, c0, c1, ow8);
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
