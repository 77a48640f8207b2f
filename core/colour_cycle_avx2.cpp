// AVX2 twin of the colour-cycle loop.  The 256-entry byte table is looked up
// for all bytes of a vector at once with VPSHUFB over its sixteen 16-byte
// rows (see Lookup); four vectors of pixels share three lookups by carrying
// the fourth vector's channels in the otherwise unused fourth bytes.  Grey
// without offsets needs one lookup per pixel, so 32 levels share one
// (LevelBlock).
#include "core/colour_cycle_simd.h"

#include <cstddef>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zw {

#if defined(__AVX2__)

namespace {

inline __m256i Splat(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }

// The sixteen 16-byte rows of the table for VPSHUFB, each in both 128-bit
// lanes, with a finished inversion folded into the entries.
struct Lut {
  __m256i row[16];
  Lut(const CycleTable &t, uint8_t flip) {
    for (int k = 0; k < 16; ++k) {
      alignas(16) uint8_t r[16];
      for (int l = 0; l < 16; ++l) r[l] = static_cast<uint8_t>(t[16 * k + l] ^ flip);
      row[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(r)));
    }
  }
};

// Bytes of b where m's top bit is set, else of a.  In asm for GCC, which
// otherwise forms each reused selector's sign mask with an extra compare.
inline __m256i BlendBytes(__m256i a, __m256i b, __m256i m) {
#if defined(__GNUC__)
  __m256i r;
  __asm__("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(m));
  return r;
#else
  return _mm256_blendv_epi8(a, b, m);
#endif
}

// x[q] <- table[x[q]] for every byte e = 16h + l (h = bits 4-7).  VPSHUFB
// yields row entry l where its index byte's top bit is clear and 0 where it
// is set, so shuffling row k by e and row k + 8 by e ^ 0x80 and XORing
// gives row k or k + 8 by bit 7 with no blend.  The eight such pairs are
// then narrowed to one by bits 4, 5 and 6 in a tree of byte blends, whose
// selectors are e doubled (bytewise) three, two and one times.  That is 35
// vector operations per vector, spread over the shuffle and blend pipes
// and the plain ones.
template <int K>
inline void Lookup(const Lut &lut, __m256i (&x)[K]) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
  for (int q = 0; q < K; ++q) {
    const __m256i lo = x[q], hi = _mm256_xor_si256(x[q], top);
    const __m256i s6 = _mm256_add_epi8(lo, lo), s5 = _mm256_add_epi8(s6, s6), s4 = _mm256_add_epi8(s5, s5);
    const auto pair = [&](int k) {
      return _mm256_xor_si256(_mm256_shuffle_epi8(lut.row[k], lo), _mm256_shuffle_epi8(lut.row[k + 8], hi));
    };
    const auto quad = [&](int k) {
      return BlendBytes(BlendBytes(pair(k), pair(k + 1), s4), BlendBytes(pair(k + 2), pair(k + 3), s4), s5);
    };
    x[q] = BlendBytes(quad(0), quad(4), s6);
  }
}

constexpr int32_t kBlock = 32;  // pixels per block: four vectors

// Channel offsets of a block's 32 columns as bytes 0-2 of each word, added
// bytewise (mod 256) to the source channels.  Next(o) gives those of the
// current block, vector q for columns 8q .. 8q+7, and moves on a block.
struct NoOffsets8 {
  explicit NoOffsets8(int32_t) {}
  void Next(__m256i (&o)[4]) {
    for (auto &v : o) v = _mm256_setzero_si256();
  }
};

// Bytes i, 255 - j, j (mod 256).
struct LinearOffsets8 {
  __m256i cur;  // columns 0..7 of the current block
  explicit LinearOffsets8(int32_t i) {
    const uint32_t o0 = static_cast<uint32_t>(i) & 0xFFu;
    cur = _mm256_setr_epi32(static_cast<int>(o0 | 255u << 8), static_cast<int>(o0 | 254u << 8 | 1u << 16),
                            static_cast<int>(o0 | 253u << 8 | 2u << 16), static_cast<int>(o0 | 252u << 8 | 3u << 16),
                            static_cast<int>(o0 | 251u << 8 | 4u << 16), static_cast<int>(o0 | 250u << 8 | 5u << 16),
                            static_cast<int>(o0 | 249u << 8 | 6u << 16), static_cast<int>(o0 | 248u << 8 | 7u << 16));
  }
  void Next(__m256i (&o)[4]) {
    for (auto &v : o) {
      v = cur;
      cur = _mm256_add_epi8(cur, Splat(0x0008F800u));  // 255 - j falls by 8, j rises by 8
    }
  }
};

// The column of 16-bit lane l of a vector whose lanes cover 16 columns in
// the order that unpacking to words per 128-bit half restores: lanes 0-3 and
// 8-11 of the low words, 4-7 and 12-15 of the high ones.
constexpr uint32_t LaneColumn(uint32_t l) { return l < 4 ? l : l < 8 ? l + 4 : l < 12 ? l - 4 : l; }

// j*j/100 mod 256 in byte 2 of a word, as 16-bit lanes (the word's high
// half) in LaneColumn order, sixteen columns at a time; one period of it
// (colour_cycle_simd.h), built once per process.
const uint16_t *SquareLanes() {
  static const struct Table {
    uint16_t w[kSquarePeriod];
    Table() {
      for (uint32_t g = 0; g < kSquarePeriod; g += 16)
        for (uint32_t l = 0; l < 16; ++l) {
          const uint32_t j = g + LaneColumn(l);
          w[g + l] = static_cast<uint16_t>(j * j / 100u & 0xFFu);
        }
    }
  } table;
  return table.w;
}

// x / 114 = (x * kDiv114) >> 16 for every x below 114 * 32.
constexpr uint16_t kDiv114 = 575;
constexpr bool DividesBy114Below(uint32_t limit) {
  for (uint32_t x = 0; x < limit; ++x)
    if ((x * kDiv114) >> 16 != x / 114u) return false;
  return true;
}
static_assert(DividesBy114Below(114 * 32));

// Bytes i*i/83, -(i*j/114), j*j/100 (mod 256).  The last from
// SquareLanes(); the middle one carried per column
// as the reference does, in one byte lane per column of the block: i*j/114
// as -(quotient) mod 256 and the remainder of i*j by 114, which stays below
// 2 * 114 while a block's step of 32i is added, so a byte holds it.  Byte b
// belongs to column 8g + 4h + p of the block (h = b / 16, g = b % 16 / 4,
// p = b % 4): unpacking the bytes with i*i/83, and those pairs with the
// squares, per 128-bit half, gives the block's four vectors of words in
// column order.
struct QuadraticOffsets8 {
  const uint16_t *squares = SquareLanes();
  int32_t pos = 0;  // j mod 12800 at the block's first column
  __m256i o0;       // i*i/83 in every byte
  __m256i nq, rem;
  __m256i stepQ, stepR;  // -(32i / 114) and 32i % 114 in every byte
  explicit QuadraticOffsets8(int32_t row) {
    const uint64_t i = static_cast<uint64_t>(row);
    o0 = _mm256_set1_epi8(static_cast<char>(i * i / 83u & 0xFFu));
    // For j < 32, with i = 114 Q + R: i*j / 114 = Q j + R j / 114 and
    // i*j % 114 = R j % 114, where R j < 3648 divides by the multiply-high.
    // The words are formed for the bytes that packing them gives: word w of
    // the first vector for byte 16 (w / 8) + w % 8, of the second for that
    // plus 8, so the first covers columns 0..15 in LaneColumn order.
    const uint32_t rowQ = static_cast<uint32_t>(i / 114u), rowR = static_cast<uint32_t>(i % 114u);
    __m256i q[2], r[2];
    for (int v = 0; v < 2; ++v) {
      const __m256i j = _mm256_add_epi16(_mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15),
                                         _mm256_set1_epi16(static_cast<short>(16 * v)));
      const __m256i x = _mm256_mullo_epi16(j, _mm256_set1_epi16(static_cast<short>(rowR)));
      const __m256i d = _mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(kDiv114)));
      r[v] = _mm256_sub_epi16(x, _mm256_mullo_epi16(d, _mm256_set1_epi16(114)));
      // The quotient's low byte: only that of Q matters.
      const __m256i quotient =
          _mm256_add_epi16(_mm256_mullo_epi16(j, _mm256_set1_epi16(static_cast<short>(rowQ & 0xFFu))), d);
      q[v] = _mm256_and_si256(_mm256_sub_epi16(_mm256_setzero_si256(), quotient), _mm256_set1_epi16(0xFF));
    }
    nq = _mm256_packus_epi16(q[0], q[1]);
    rem = _mm256_packus_epi16(r[0], r[1]);
    stepQ = _mm256_set1_epi8(static_cast<char>((0u - static_cast<uint32_t>(32u * i / 114u)) & 0xFFu));
    stepR = _mm256_set1_epi8(static_cast<char>(32u * i % 114u));
  }
  void Next(__m256i (&o)[4]) {
    const __m256i lo = _mm256_unpacklo_epi8(o0, nq), hi = _mm256_unpackhi_epi8(o0, nq);
    const __m256i sqLo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(squares + pos));
    const __m256i sqHi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(squares + pos + 16));
    o[0] = _mm256_unpacklo_epi16(lo, sqLo);
    o[1] = _mm256_unpackhi_epi16(lo, sqLo);
    o[2] = _mm256_unpacklo_epi16(hi, sqHi);
    o[3] = _mm256_unpackhi_epi16(hi, sqHi);
    pos = pos + kBlock == kSquarePeriod ? 0 : pos + kBlock;
    // i*j += 32i: the quotient's byte and the remainder, with a carry when
    // the remainder reaches 114 (quotient + 1: its negation less 1).
    const __m256i m = _mm256_set1_epi8(114);
    nq = _mm256_add_epi8(nq, stepQ);
    rem = _mm256_add_epi8(rem, stepR);
    const __m256i over = _mm256_cmpeq_epi8(_mm256_max_epu8(rem, m), rem);
    rem = _mm256_sub_epi8(rem, _mm256_and_si256(over, m));
    nq = _mm256_add_epi8(nq, over);
  }
};
static_assert(kSquarePeriod % kBlock == 0);

// GreyOf(s) for every word, by the split integer sum (colour_cycle_simd.h),
// with red's two parts taken together: r*A2*2^11 + r*B2 = r*V2, so
// trunc(y) = floor((X' + floor((Y' + r*V2) / 2^11)) / 2^15), X' and Y' the
// blue and green parts.  Y' + r*V2 stays below 2^31.
// The level is byte 0 of each word (bytes 1-3 zero).
inline __m256i GreyLevel(__m256i s) {
  constexpr char z = static_cast<char>(0x80);  // VPSHUFB: a zero byte
  // Blue and green as 16-bit halves of each word; red alone.
  const __m256i bg = _mm256_shuffle_epi8(
      s, _mm256_setr_epi8(0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z, 0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z));
  const __m256i r = _mm256_shuffle_epi8(
      s, _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z, 2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z));
  const __m256i x = _mm256_madd_epi16(bg, Splat(kGreyA0 | kGreyA1 << 16));
  const __m256i y = _mm256_add_epi32(_mm256_madd_epi16(bg, Splat(kGreyB0 | kGreyB1 << 16)),
                                     _mm256_mullo_epi32(r, Splat(kGreyV2)));
  return _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(y, 11)), 15);
}
// GreyOf(s) for every word: the level in bytes 0, 1 and 2.
inline __m256i Grey(__m256i s) {
  constexpr char z = static_cast<char>(0x80);
  return _mm256_shuffle_epi8(GreyLevel(s), _mm256_setr_epi8(0, 0, 0, z, 4, 4, 4, z, 8, 8, 8, z, 12, 12, 12, z, 0, 0, 0, z,
                                                            4, 4, 4, z, 8, 8, 8, z, 12, 12, 12, z));
}

// Source words of columns j .. j+7: forwards, or backwards from the row's end.
template <bool Mirror>
inline __m256i LoadSource(const uint32_t *row, int32_t width, int32_t j) {
  // Mirrored: columns j .. j+7 read words width-1-j down to width-8-j.
  if (!Mirror) return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + j));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + (width - 8 - j)));
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// One block of 32 columns: out[0..32) from the source vectors s[0..4).
template <bool Keyed, bool Grey_, class Offsets>
inline void Block(uint32_t *out, __m256i (&s)[4], const Lut &lut, Offsets &offsets, __m256i key) {
  const __m256i colour = Splat(kColourBits);
  __m256i skip[4];
  // Byte 3 of an index never reaches a result, so only the key test needs
  // the source masked.
  __m256i o[4];
  offsets.Next(o);
  for (int q = 0; q < 4; ++q) {
    if (Keyed) skip[q] = _mm256_cmpeq_epi32(_mm256_and_si256(s[q], colour), key);
    if (Grey_) s[q] = Grey(s[q]);
    s[q] = _mm256_add_epi8(s[q], o[q]);
  }
  // Carry vector 3's channel bytes in byte 3 of vectors 0, 1 and 2.
  const __m256i fourth = Splat(0xFF000000u);
  __m256i x[3] = {_mm256_blendv_epi8(s[0], _mm256_slli_epi32(s[3], 24), fourth),
                  _mm256_blendv_epi8(s[1], _mm256_slli_epi32(s[3], 16), fourth),
                  _mm256_blendv_epi8(s[2], _mm256_slli_epi32(s[3], 8), fourth)};
  Lookup(lut, x);
  // Vector 3's results back from the fourth bytes: byte 3 of x[0], x[1] and
  // x[2] to bytes 0, 1 and 2.
  const __m256i third = _mm256_blendv_epi8(_mm256_srli_epi32(x[0], 24), _mm256_srli_epi32(x[1], 16), Splat(0xFF00u));
  __m256i res[4] = {_mm256_and_si256(x[0], colour), _mm256_and_si256(x[1], colour),
                    _mm256_and_si256(x[2], colour),
                    _mm256_blendv_epi8(third, _mm256_srli_epi32(x[2], 8), Splat(0xFF0000u))};
  for (int q = 0; q < 4; ++q) {
    __m256i *p = reinterpret_cast<__m256i *>(out + 8 * q);
    if (Keyed) res[q] = _mm256_blendv_epi8(res[q], _mm256_loadu_si256(p), skip[q]);
    _mm256_storeu_si256(p, res[q]);
  }
}

// The last n (< kBlock) columns from j through `block` on copies: source
// words in column order, the destination words for the keyed ones.
template <bool Mirror, class BlockFn>
void OnCopies(const uint32_t *in, int32_t sw, uint32_t *out, int32_t j, int32_t n, const BlockFn &block) {
  alignas(32) uint32_t tin[kBlock] = {}, tout[kBlock] = {};
  for (int32_t c = 0; c < n; ++c) {
    tin[c] = in[Mirror ? sw - 1 - (j + c) : j + c];
    tout[c] = out[j + c];
  }
  __m256i s[4];
  for (int q = 0; q < 4; ++q) s[q] = _mm256_load_si256(reinterpret_cast<const __m256i *>(tin + 8 * q));
  block(tout, s);
  for (int32_t c = 0; c < n; ++c) out[j + c] = tout[c];
}

// The 32 words (two cache lines) from p, asked for ahead.  Rows of a view
// need not follow each other in memory (a bottom-up view of a top-down
// bitmap walks them backwards), where the hardware's stream detection
// starts afresh on every row; so each block asks for the words the same
// block of the next row will reach.
inline void FetchAhead(const uint32_t *p) {
  _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char *>(p + 16), _MM_HINT_T0);
}

// The source and destination rows after row i (row i itself for the last).
struct NextRows {
  const uint32_t *in;
  const uint32_t *out;
  NextRows(PixelBuffer dest, PixelBuffer src, int32_t i, EffectFlags flags) {
    const int32_t next = i + 1 < dest.height ? i + 1 : i;
    in = src.Row(SourceRow(next, src.height, flags));
    out = dest.Row(next);
  }
  // Block j's words: columns j .. j+31, or their mirror.
  template <bool Mirror>
  void Fetch(int32_t sw, int32_t j) const {
    FetchAhead(in + (Mirror ? sw - kBlock - j : j));
    FetchAhead(out + j);
  }
};

template <class Offsets, bool Keyed, bool Grey_, bool Mirror>
void Rows(PixelBuffer dest, PixelBuffer src, const Lut &lut, uint32_t key, EffectFlags flags) {
  const __m256i k = Splat(key);
  const int32_t w = dest.width, sw = src.width;
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(SourceRow(i, src.height, flags));
    const NextRows next(dest, src, i, flags);
    Offsets offsets(i);
    int32_t j = 0;
    for (; j + kBlock <= w; j += kBlock) {
      next.Fetch<Mirror>(sw, j);
      __m256i s[4];
      for (int q = 0; q < 4; ++q) s[q] = LoadSource<Mirror>(in, sw, j + 8 * q);
      Block<Keyed, Grey_>(out + j, s, lut, offsets, k);
    }
    if (j == w) continue;
    OnCopies<Mirror>(in, sw, out, j, w - j,
                     [&](uint32_t *o, __m256i (&s)[4]) { Block<Keyed, Grey_>(o, s, lut, offsets, k); });
  }
}

// Grey without offsets: every channel of a pixel looks up its grey level,
// so 32 levels packed into one vector take one lookup.  Packing words to
// bytes keeps each 128-bit half apart: byte 4q + k of half h is the level of
// column 8q + 4h + k, which the spreading shuffles read back per vector q.
template <bool Keyed>
inline void LevelBlock(uint32_t *out, const __m256i (&s)[4], const Lut &lut, __m256i key) {
  __m256i skip[4];
  __m256i g[4];
  for (int q = 0; q < 4; ++q) {
    if (Keyed) skip[q] = _mm256_cmpeq_epi32(_mm256_and_si256(s[q], Splat(kColourBits)), key);
    g[q] = GreyLevel(s[q]);
  }
  __m256i x[1] = {_mm256_packus_epi16(_mm256_packus_epi32(g[0], g[1]), _mm256_packus_epi32(g[2], g[3]))};
  Lookup(lut, x);
  constexpr char z = static_cast<char>(0x80);
  const __m256i spread[4] = {
      _mm256_setr_epi8(0, 0, 0, z, 1, 1, 1, z, 2, 2, 2, z, 3, 3, 3, z, 0, 0, 0, z, 1, 1, 1, z, 2, 2, 2, z, 3, 3, 3, z),
      _mm256_setr_epi8(4, 4, 4, z, 5, 5, 5, z, 6, 6, 6, z, 7, 7, 7, z, 4, 4, 4, z, 5, 5, 5, z, 6, 6, 6, z, 7, 7, 7, z),
      _mm256_setr_epi8(8, 8, 8, z, 9, 9, 9, z, 10, 10, 10, z, 11, 11, 11, z, 8, 8, 8, z, 9, 9, 9, z, 10, 10, 10, z, 11,
                       11, 11, z),
      _mm256_setr_epi8(12, 12, 12, z, 13, 13, 13, z, 14, 14, 14, z, 15, 15, 15, z, 12, 12, 12, z, 13, 13, 13, z, 14, 14,
                       14, z, 15, 15, 15, z)};
  for (int q = 0; q < 4; ++q) {
    __m256i *p = reinterpret_cast<__m256i *>(out + 8 * q);
    __m256i res = _mm256_shuffle_epi8(x[0], spread[q]);
    if (Keyed) res = _mm256_blendv_epi8(res, _mm256_loadu_si256(p), skip[q]);
    _mm256_storeu_si256(p, res);
  }
}

template <bool Keyed, bool Mirror>
void LevelRows(PixelBuffer dest, PixelBuffer src, const Lut &lut, uint32_t key, EffectFlags flags) {
  const __m256i k = Splat(key);
  const int32_t w = dest.width, sw = src.width;
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(SourceRow(i, src.height, flags));
    const NextRows next(dest, src, i, flags);
    int32_t j = 0;
    for (; j + kBlock <= w; j += kBlock) {
      next.Fetch<Mirror>(sw, j);
      __m256i s[4];
      for (int q = 0; q < 4; ++q) s[q] = LoadSource<Mirror>(in, sw, j + 8 * q);
      LevelBlock<Keyed>(out + j, s, lut, k);
    }
    if (j == w) continue;
    OnCopies<Mirror>(in, sw, out, j, w - j, [&](uint32_t *o, __m256i (&s)[4]) { LevelBlock<Keyed>(o, s, lut, k); });
  }
}

template <class Offsets>
void Dispatch(PixelBuffer dest, PixelBuffer src, const Lut &lut, uint32_t key, EffectFlags flags) {
  const bool keyed = flags.ColourKey(), grey = flags.Has(EFF_GREYSRC), mirror = flags.MirrorX();
  using Fn = void (*)(PixelBuffer, PixelBuffer, const Lut &, uint32_t, EffectFlags);
  static constexpr Fn table[8] = {
      Rows<Offsets, false, false, false>, Rows<Offsets, false, false, true>,
      Rows<Offsets, false, true, false>,  Rows<Offsets, false, true, true>,
      Rows<Offsets, true, false, false>,  Rows<Offsets, true, false, true>,
      Rows<Offsets, true, true, false>,   Rows<Offsets, true, true, true>,
  };
  table[(keyed ? 4 : 0) | (grey ? 2 : 0) | (mirror ? 1 : 0)](dest, src, lut, key, flags);
}

}  // namespace

void CycleBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                     uint32_t key, EffectFlags flags) {
  const Lut lut(table, flags.Has(EFF_INVERTSRC) ? 0xFF : 0x00);
  if (offsets == CyclePattern::kNone && flags.Has(EFF_GREYSRC)) {
    const bool keyed = flags.ColourKey(), mirror = flags.MirrorX();
    if (keyed) (mirror ? LevelRows<true, true> : LevelRows<true, false>)(dest, src, lut, key, flags);
    else (mirror ? LevelRows<false, true> : LevelRows<false, false>)(dest, src, lut, key, flags);
    return;
  }
  switch (offsets) {
    case CyclePattern::kNone: Dispatch<NoOffsets8>(dest, src, lut, key, flags); break;
    case CyclePattern::kLinear: Dispatch<LinearOffsets8>(dest, src, lut, key, flags); break;
    case CyclePattern::kQuadratic: Dispatch<QuadraticOffsets8>(dest, src, lut, key, flags); break;
  }
}

#else  // built without AVX2: the SSE2 twin

void CycleBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                     uint32_t key, EffectFlags flags) {
  CycleBufferSse2(dest, src, table, offsets, key, flags);
}

#endif

}  // namespace zw
