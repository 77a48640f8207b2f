// SSE2 twin of the colour-cycle loop.  SSE2 has no byte shuffle, so the
// table is read with scalar loads; the vectors form everything around it:
// the masked source, the key test, the grey level and the position offsets
// (whose quotients the reference carries column by column), sixteen columns
// at a time in byte lanes.  The lookups go through word tables with the
// channel shift and a finished inversion built in: on large calls one
// 64K-entry table answers blue and green together (built once per call, it
// costs less than the lookups it saves from about 32K pixels on), otherwise
// one table per channel.  Loads are the scarce resource of the lookup loops,
// so each path takes its indices the cheapest way it can: shift without grey
// straight from the source words, the offset paths from a small staging
// buffer a chunk at a time, the grey level (one lookup a pixel) from the
// vector through the integer registers.
#include "core/colour_cycle_simd.h"

#include <cstddef>
#include <cstring>

#include "core/frame.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ZW_CYCLE_SSE2 1
#endif

namespace zw {

#ifdef ZW_CYCLE_SSE2

namespace {

inline __m128i Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }

// The lookups of one word x (bits 24-31 zero, channel indices in bytes
// 0-2): t[b] | t[g] << 8 | t[r] << 16, each entry t[v] ^ flip.

// One 256-entry word table per channel, entries already shifted.
struct WordTables {
  uint32_t t0[256], t1[256], t2[256];
  WordTables(const CycleTable &t, uint32_t flip) {
    for (int v = 0; v < 256; ++v) {
      const uint32_t e = t[v] ^ flip;
      t0[v] = e;
      t1[v] = e << 8;
      t2[v] = e << 16;
    }
  }
  // The loops read the tables through a View held in registers: a member
  // pointer would be reloaded after every store to the output.
  struct View {
    const uint32_t *t0, *t1, *t2;
    uint32_t Map(uint32_t x) const { return t0[x & 0xFFu] | t1[(x >> 8) & 0xFFu] | t2[x >> 16]; }
  };
  View view() const { return {t0, t1, t2}; }
};

// pair[g << 8 | b] = t[b] | t[g] << 8 (128 KiB, heap) and red's word table.
struct PairTables {
  const uint16_t *pair;
  uint32_t red[256];
  PairTables(const CycleTable &t, uint32_t flip, uint16_t *store) : pair(store) {
    alignas(16) uint16_t low[256];
    for (int v = 0; v < 256; ++v) {
      low[v] = static_cast<uint16_t>(t[v] ^ flip);
      red[v] = static_cast<uint32_t>(t[v] ^ flip) << 16;
    }
    for (int g = 0; g < 256; ++g) {
      const __m128i high = _mm_set1_epi16(static_cast<short>(low[g] << 8));
      for (int b = 0; b < 256; b += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(store + (g << 8) + b),
                         _mm_or_si128(high, _mm_load_si128(reinterpret_cast<const __m128i *>(low + b))));
    }
  }
  struct View {
    const uint16_t *pair;
    const uint32_t *red;
    uint32_t Map(uint32_t x) const { return pair[x & 0xFFFFu] | red[x >> 16]; }
  };
  View view() const { return {pair, red}; }
};

// Grey without offsets: every channel looks up the same level, so one word
// table answers all three.  The vector then carries the level alone.
struct GreyWords {
  uint32_t w[256];
  GreyWords(const CycleTable &t, uint32_t flip) {
    for (int v = 0; v < 256; ++v) w[v] = (t[v] ^ flip) * 0x010101u;
  }
  struct View {
    const uint32_t *w;
    uint32_t Map(uint32_t level) const { return w[level]; }
  };
  View view() const { return {w}; }
};

// Channel offsets of sixteen consecutive columns as bytes 0-2 of each word;
// Next(o) gives those of the current sixteen, vector q for columns 4q ..
// 4q+3, and moves on by sixteen.
// Bytes i, 255 - j, j (mod 256).
struct LinearOffsets16 {
  __m128i cur;  // columns 0..3 of the current sixteen
  explicit LinearOffsets16(int32_t i) {
    const uint32_t o0 = static_cast<uint32_t>(i) & 0xFFu;
    cur = _mm_setr_epi32(static_cast<int>(o0 | 255u << 8), static_cast<int>(o0 | 254u << 8 | 1u << 16),
                         static_cast<int>(o0 | 253u << 8 | 2u << 16), static_cast<int>(o0 | 252u << 8 | 3u << 16));
  }
  void Next(__m128i (&o)[4]) {
    for (auto &v : o) {
      v = cur;
      cur = _mm_add_epi8(cur, Splat(0x0004FC00u));  // 255 - j falls by 4, j rises by 4
    }
  }
};

// j*j/100 mod 256 as bytes, one period of it (colour_cycle_simd.h), built
// once per process: a row reads a quarter of the bytes SquareOffsets() would
// take, which leaves the first-level cache to the tables.
const uint8_t *SquareBytes() {
  static const struct Table {
    alignas(16) uint8_t b[kSquarePeriod];
    Table() {
      for (uint32_t j = 0; j < kSquarePeriod; ++j) b[j] = static_cast<uint8_t>(j * j / 100u & 0xFFu);
    }
  } table;
  return table.b;
}

// Bytes i*i/83, -(i*j/114), j*j/100 (mod 256).  The last from
// SquareBytes(); the middle one carried per column as the reference does,
// in one byte lane per column of the sixteen: i*j/114 as -(quotient) mod 256
// and the remainder of i*j by 114, which stays below 2 * 114 while the step
// of 16i is added, so a byte holds it.  Unpacking the bytes with i*i/83, the
// squares with zeros, and the two sets of pairs together gives the words in
// column order.
struct QuadraticOffsets16 {
  const uint8_t *squares = SquareBytes();
  int32_t pos = 0;  // j mod 12800 at the first of the sixteen columns
  __m128i o0;       // i*i/83 in every byte
  __m128i nq, rem;
  __m128i stepQ, stepR;  // -(16i / 114) and 16i % 114 in every byte
  explicit QuadraticOffsets16(int32_t row) {
    const uint64_t i = static_cast<uint64_t>(row);
    o0 = _mm_set1_epi8(static_cast<char>(i * i / 83u & 0xFFu));
    alignas(16) uint8_t q[16], r[16];
    for (uint32_t c = 0; c < 16; ++c) {
      q[c] = static_cast<uint8_t>(0u - static_cast<uint32_t>(i * c / 114u));
      r[c] = static_cast<uint8_t>(i * c % 114u);
    }
    nq = _mm_load_si128(reinterpret_cast<const __m128i *>(q));
    rem = _mm_load_si128(reinterpret_cast<const __m128i *>(r));
    stepQ = _mm_set1_epi8(static_cast<char>((0u - static_cast<uint32_t>(16u * i / 114u)) & 0xFFu));
    stepR = _mm_set1_epi8(static_cast<char>(16u * i % 114u));
  }
  void Next(__m128i (&o)[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sq = _mm_load_si128(reinterpret_cast<const __m128i *>(squares + pos));
    const __m128i lo = _mm_unpacklo_epi8(o0, nq), hi = _mm_unpackhi_epi8(o0, nq);
    const __m128i sqLo = _mm_unpacklo_epi8(sq, zero), sqHi = _mm_unpackhi_epi8(sq, zero);
    o[0] = _mm_unpacklo_epi16(lo, sqLo);
    o[1] = _mm_unpackhi_epi16(lo, sqLo);
    o[2] = _mm_unpacklo_epi16(hi, sqHi);
    o[3] = _mm_unpackhi_epi16(hi, sqHi);
    pos = pos + 16 == kSquarePeriod ? 0 : pos + 16;
    // i*j += 16i: the quotient's byte and the remainder, with a carry when
    // the remainder reaches 114 (quotient + 1: its negation less 1).
    const __m128i m = _mm_set1_epi8(114);
    nq = _mm_add_epi8(nq, stepQ);
    rem = _mm_add_epi8(rem, stepR);
    const __m128i over = _mm_cmpeq_epi8(_mm_max_epu8(rem, m), rem);
    rem = _mm_sub_epi8(rem, _mm_and_si128(over, m));
    nq = _mm_add_epi8(nq, over);
  }
};

// GreyOf(s) & 0xFF for every word of colour bits (byte 3 zero), by the
// split integer sum (colour_cycle_simd.h): blue and red as the 16-bit halves
// of one word, green alone in the low half of another (a 16-bit shift
// leaves the zero fourth byte above it), so that four multiply-adds form
// both partial sums.
inline __m128i GreyLevel(__m128i s) {
  const __m128i br = _mm_and_si128(s, Splat(0x00FF00FFu));
  const __m128i g = _mm_srli_epi16(s, 8);
  const __m128i x =
      _mm_add_epi32(_mm_madd_epi16(br, Splat(kGreyA0 | kGreyA2 << 16)), _mm_madd_epi16(g, Splat(kGreyA1)));
  const __m128i y =
      _mm_add_epi32(_mm_madd_epi16(br, Splat(kGreyB0 | kGreyB2 << 16)), _mm_madd_epi16(g, Splat(kGreyB1)));
  return _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(y, 11)), 15);
}
// The level in all three channels.
inline __m128i Spread(__m128i g) { return _mm_or_si128(g, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(g, 16))); }

// Source words of columns j .. j+3 of a row from its first word, or
// backwards from its end (one past its last word).
template <bool Mirror>
inline __m128i LoadSource(const uint32_t *first, const uint32_t *end, ptrdiff_t j) {
  if (!Mirror) return _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + j));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - (j + 4)));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Four columns from the source vector s: their channel bytes plus offsets,
// the tables' indices, to stage[0..4); returns the keyed lanes as bits.
template <bool Keyed, bool Grey>
inline int StageQuad(uint32_t *stage, __m128i s, __m128i offsets, __m128i key) {
  s = _mm_and_si128(s, Splat(kColourBits));
  int skip = 0;
  if (Keyed) skip = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(s, key)));
  if (Grey) s = Spread(GreyLevel(s));
  _mm_store_si128(reinterpret_cast<__m128i *>(stage), _mm_add_epi8(s, offsets));  // byte 3 stays 0
  return skip;
}

// out[0..4) = t.Map of the four words of x, except the lanes set in skip.
template <class View>
inline void Store4(uint32_t *out, __m128i x, const View &t, int skip) {
#if defined(__x86_64__) || defined(_M_X64)
  if (skip == 0) {
    const uint64_t y0 = static_cast<uint64_t>(_mm_cvtsi128_si64(x));
    const uint64_t y1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
    out[0] = t.Map(static_cast<uint32_t>(y0));
    out[1] = t.Map(static_cast<uint32_t>(y0 >> 32));
    out[2] = t.Map(static_cast<uint32_t>(y1));
    out[3] = t.Map(static_cast<uint32_t>(y1 >> 32));
    return;
  }
#endif
  alignas(16) uint32_t w[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(w), x);
  for (int q = 0; q < 4; ++q)
    if (!(skip >> q & 1)) out[q] = t.Map(w[q]);
}

// The destination rows in the order they lie in memory: forwards through
// memory, which the hardware prefetcher follows by itself where the rows run
// on.  Row(r) is the row index of step r of the walk; every row is
// independent of the others, so the order changes no word.
struct RowWalk {
  int32_t height;
  bool down;
  explicit RowWalk(PixelBuffer dest) : height(dest.height), down(dest.Step() < 0) {}
  int32_t Row(int32_t r) const { return down ? height - 1 - r : r; }
  // The row after step r's (step r's own on the last step).
  int32_t Next(int32_t r) const { return Row(r + 1 < height ? r + 1 : r); }
};

// Whether a loop asks for the next row's cache lines as it goes (see Rows):
// not where both that source row and that destination row start straight
// after this one's words, read forwards, where the hardware's stream
// detection carries on by itself and the requests would only take load
// slots from the lookups.
template <bool Mirror>
inline bool AskNextRows(const uint32_t *in, const char *nextIn, int32_t sw, const uint32_t *out, const char *nextOut,
                        int32_t w) {
  return Mirror || nextIn != reinterpret_cast<const char *>(in + sw) ||
         nextOut != reinterpret_cast<const char *>(out + w);
}

// Step r of a walk over dest and its source rows: the row's number and
// words, the next step's rows and whether to ask for their cache lines.
struct WalkStep {
  int32_t i;
  uint32_t *out;
  const uint32_t *in;
  const char *nextIn, *nextOut;
  bool ask;

  // Asks for the next step's cache lines of the 16 columns from j (source
  // width sw).
  template <bool Mirror>
  void AskAhead(int32_t j, int32_t sw) const {
    _mm_prefetch(nextIn + 4 * static_cast<ptrdiff_t>(Mirror ? sw - 16 - j : j), _MM_HINT_T0);
    _mm_prefetch(nextOut + 4 * static_cast<ptrdiff_t>(j), _MM_HINT_T0);
  }
};

template <bool Mirror>
inline WalkStep StepOf(const RowWalk &walk, int32_t r, PixelBuffer dest, PixelBuffer src, EffectFlags flags) {
  WalkStep st;
  st.i = walk.Row(r);
  st.out = dest.Row(st.i);
  st.in = src.Row(SourceRow(st.i, src.height, flags));
  const int32_t next = walk.Next(r);
  st.nextIn = reinterpret_cast<const char *>(src.Row(SourceRow(next, src.height, flags)));
  st.nextOut = reinterpret_cast<const char *>(dest.Row(next));
  st.ask = AskNextRows<Mirror>(st.in, st.nextIn, src.width, st.out, st.nextOut, dest.width);
  return st;
}

// The grey level without offsets: one lookup a pixel, whose index costs less
// taken from the vector (two at a time on 64-bit builds) than staged.
template <bool Keyed, bool Mirror>
void LevelRows(PixelBuffer dest, PixelBuffer src, const GreyWords &words, uint32_t key, EffectFlags flags) {
  const GreyWords::View t = words.view();
  const __m128i k = Splat(key);
  const int32_t w = dest.width, sw = src.width;
  const auto quad = [&](uint32_t *out, __m128i s) {
    s = _mm_and_si128(s, Splat(kColourBits));
    const int skip = Keyed ? _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(s, k))) : 0;
    Store4(out, GreyLevel(s), t, skip);
  };
  const RowWalk walk(dest);
  for (int32_t r = 0; r < dest.height; ++r) {
    // As in Rows: the next row's cache lines asked for every 16 columns
    // where needed.
    const WalkStep step = StepOf<Mirror>(walk, r, dest, src, flags);
    uint32_t *const out = step.out;
    const uint32_t *const in = step.in;
    int32_t j = 0;
    for (; j + 16 <= w; j += 16) {
      if (step.ask) step.AskAhead<Mirror>(j, sw);
      for (int32_t c = 0; c < 16; c += 4) quad(out + j + c, LoadSource<Mirror>(in, in + sw, j + c));
    }
    for (; j + 4 <= w; j += 4) quad(out + j, LoadSource<Mirror>(in, in + sw, j));
    if (j == w) continue;
    // The last columns through the same step on copies: source words in
    // column order, the destination words for the keyed ones.
    const int32_t n = w - j;
    alignas(16) uint32_t tin[4] = {}, tout[4] = {};
    for (int32_t c = 0; c < n; ++c) {
      tin[c] = in[Mirror ? sw - 1 - (j + c) : j + c];
      tout[c] = out[j + c];
    }
    quad(tout, _mm_load_si128(reinterpret_cast<const __m128i *>(tin)));
    for (int32_t c = 0; c < n; ++c) out[j + c] = tout[c];
  }
}

// Columns are staged a chunk at a time: the vector steps write the chunk's
// indices to a small buffer, then scalar loads and lookups turn them into
// output words, which keeps every index off the vector-to-integer moves.
constexpr int32_t kChunk = 64;
static_assert(kChunk % 16 == 0 && kChunk <= 64);

template <class Offsets, bool Keyed, bool Grey, bool Mirror, class Tables>
void Rows(PixelBuffer dest, PixelBuffer src, const Tables &tables, uint32_t key, EffectFlags flags) {
  const typename Tables::View t = tables.view();
  const __m128i k = Splat(key);
  const int32_t w = dest.width, sw = src.width;
  alignas(16) uint32_t stage[kChunk];
  const RowWalk walk(dest);
  for (int32_t r = 0; r < dest.height; ++r) {
    // Rows of a view need not follow each other in memory (a view into a
    // wider bitmap, or a source read upside down), where the hardware's
    // stream detection starts afresh on every row; so every 16 columns ask
    // for the cache lines the next row of the walk (this one on the last)
    // will reach, unless the rows simply run on.
    const WalkStep step = StepOf<Mirror>(walk, r, dest, src, flags);
    const int32_t i = step.i;
    uint32_t *const out = step.out;
    const uint32_t *const in = step.in;
    Offsets offsets(i);
    for (int32_t j = 0; j < w; j += kChunk) {
      const int32_t n = w - j < kChunk ? w - j : kChunk;
      uint64_t skips = 0;  // bit c: column j + c keeps its destination word
      __m128i o[4];
      if (n == kChunk) {
        for (int32_t c = 0; c < kChunk; c += 16) {
          if (step.ask) step.AskAhead<Mirror>(j + c, sw);
          offsets.Next(o);
          for (int32_t q = 0; q < 4; ++q) {
            const int32_t at = c + 4 * q;
            const int skip = StageQuad<Keyed, Grey>(stage + at, LoadSource<Mirror>(in, in + sw, j + at), o[q], k);
            skips |= static_cast<uint64_t>(skip) << at;
          }
        }
      } else {
        for (int32_t c = 0; c < n; c += 16) {
          offsets.Next(o);
          for (int32_t q = 0; q < 4 && c + 4 * q < n; ++q) {
            const int32_t at = c + 4 * q;
            __m128i s;
            if (at + 4 <= n) {
              s = LoadSource<Mirror>(in, in + sw, j + at);
            } else {
              // The last columns from a copy of their source words in column order.
              alignas(16) uint32_t tin[4] = {};
              for (int32_t e = 0; at + e < n; ++e) tin[e] = in[Mirror ? sw - 1 - (j + at + e) : j + at + e];
              s = _mm_load_si128(reinterpret_cast<const __m128i *>(tin));
            }
            skips |= static_cast<uint64_t>(StageQuad<Keyed, Grey>(stage + at, s, o[q], k)) << at;
          }
        }
      }
      uint32_t *to = out + j;
      if (!Keyed || skips == 0) {
        if (n == kChunk) {
#pragma GCC unroll 16
          for (int32_t e = 0; e < kChunk; ++e) to[e] = t.Map(stage[e]);
        } else {
          for (int32_t e = 0; e < n; ++e) to[e] = t.Map(stage[e]);
        }
      } else {
        for (int32_t e = 0; e < n; ++e)
          if (!(skips >> e & 1)) to[e] = t.Map(stage[e]);
      }
    }
  }
}

// Shift without grey: the source words index the tables as they are (their
// fourth byte cleared), read straight from the row with no vector step.
template <bool Keyed, bool Mirror, class Tables>
void DirectRows(PixelBuffer dest, PixelBuffer src, const Tables &tables, uint32_t key, EffectFlags flags) {
  const typename Tables::View t = tables.view();
  const int32_t w = dest.width, sw = src.width;
  const RowWalk walk(dest);
  for (int32_t r = 0; r < dest.height; ++r) {
    // As in Rows: the next row's cache lines asked for every 16 columns
    // where needed.
    const WalkStep step = StepOf<Mirror>(walk, r, dest, src, flags);
    uint32_t *const out = step.out;
    const uint32_t *const in = step.in;
    const auto column = [&](int32_t j) {
      const uint32_t s = in[Mirror ? sw - 1 - j : j] & kColourBits;
      if (!Keyed || s != key) out[j] = t.Map(s);
    };
    int32_t j = 0;
    for (; j + 16 <= w; j += 16) {
      if (step.ask) step.AskAhead<Mirror>(j, sw);
#pragma GCC unroll 16
      for (int32_t c = 0; c < 16; ++c) column(j + c);
    }
    for (; j < w; ++j) column(j);
  }
}

template <class Offsets, class Tables>
void Dispatch(PixelBuffer dest, PixelBuffer src, const Tables &t, uint32_t key, EffectFlags flags) {
  const bool keyed = flags.ColourKey(), grey = flags.Has(EFF_GREYSRC), mirror = flags.MirrorX();
  using Fn = void (*)(PixelBuffer, PixelBuffer, const Tables &, uint32_t, EffectFlags);
  static constexpr Fn table[8] = {
      Rows<Offsets, false, false, false>, Rows<Offsets, false, false, true>,
      Rows<Offsets, false, true, false>,  Rows<Offsets, false, true, true>,
      Rows<Offsets, true, false, false>,  Rows<Offsets, true, false, true>,
      Rows<Offsets, true, true, false>,   Rows<Offsets, true, true, true>,
  };
  table[(keyed ? 4 : 0) | (grey ? 2 : 0) | (mirror ? 1 : 0)](dest, src, t, key, flags);
}

template <class Tables>
void WithTables(PixelBuffer dest, PixelBuffer src, const Tables &t, CyclePattern offsets, uint32_t key,
                EffectFlags flags) {
  switch (offsets) {
    case CyclePattern::kNone: {  // never grey here: that is the level path
      const bool keyed = flags.ColourKey(), mirror = flags.MirrorX();
      if (keyed) (mirror ? DirectRows<true, true, Tables> : DirectRows<true, false, Tables>)(dest, src, t, key, flags);
      else (mirror ? DirectRows<false, true, Tables> : DirectRows<false, false, Tables>)(dest, src, t, key, flags);
      break;
    }
    case CyclePattern::kLinear: Dispatch<LinearOffsets16>(dest, src, t, key, flags); break;
    case CyclePattern::kQuadratic: Dispatch<QuadraticOffsets16>(dest, src, t, key, flags); break;
  }
}

}  // namespace

void CycleBufferSse2With(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                         uint32_t key, EffectFlags flags, CycleLookups lookups) {
  const uint32_t flip = flags.Has(EFF_INVERTSRC) ? 0xFFu : 0u;
  if (offsets == CyclePattern::kNone && flags.Has(EFF_GREYSRC)) {
    const GreyWords words(table, flip);
    const bool keyed = flags.ColourKey(), mirror = flags.MirrorX();
    if (keyed) (mirror ? LevelRows<true, true> : LevelRows<true, false>)(dest, src, words, key, flags);
    else (mirror ? LevelRows<false, true> : LevelRows<false, false>)(dest, src, words, key, flags);
    return;
  }
  if (lookups == CycleLookups::kPaired) {
    HeapBlock store;
    if (store.Allocate(65536 * sizeof(uint16_t), false)) {
      WithTables(dest, src, PairTables(table, flip, static_cast<uint16_t *>(store.get())), offsets, key, flags);
      return;
    }
  }
  WithTables(dest, src, WordTables(table, flip), offsets, key, flags);
}

#else  // no SSE2: the reference loop

void CycleBufferSse2With(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                         uint32_t key, EffectFlags flags, CycleLookups) {
  if (offsets == CyclePattern::kNone) ShiftBufferReference(dest, src, table, key, flags);
  else PsychoBufferReference(dest, src, table, offsets, key, flags);
}

#endif

void CycleBufferSse2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern offsets,
                     uint32_t key, EffectFlags flags) {
  const bool large = static_cast<int64_t>(dest.width) * dest.height >= kPairedLookupPixels;
  CycleBufferSse2With(dest, src, table, offsets, key, flags, large ? CycleLookups::kPaired : CycleLookups::kSingle);
}

}  // namespace zw
