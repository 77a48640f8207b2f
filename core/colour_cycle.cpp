#include "core/colour_cycle.h"

#include <cmath>
#include <cstddef>

#include "core/colour_cycle_simd.h"
#include "core/colour_kernels.h"
#include "core/cpu.h"

namespace zw {

CycleTable BuildCycleTable(int32_t frequency, int32_t phase) {
  constexpr double kPi = 3.141592653589793;
  uint32_t f = static_cast<uint32_t>(frequency) & 0xFFu;
  if (f == 0) f = 1;
  const uint32_t c = static_cast<uint32_t>(phase) & 0xFFu;
  CycleTable table{};
  for (uint32_t v = 0; v < 256; ++v) {
    const double e = static_cast<double>((v + c) & 0xFFu);
    const double x = ((e / 255.0) * kPi * static_cast<double>(f)) * 2.0;
    // cos(x) <= 1, so the value lies in 0 .. 254 and truncates safely.
    table[v] = static_cast<uint8_t>(127.0 - 127.0 * std::cos(x));
  }
  return table;
}

const uint32_t *SquareOffsets() {
  static const struct Table {
    uint32_t w[kSquarePeriod];
    Table() {
      for (uint32_t j = 0; j < kSquarePeriod; ++j) w[j] = (j * j / 100u & 0xFFu) << 16;
    }
  } table;
  return table.w;
}

CyclePattern CyclePatternOf(int32_t pattern) {
  switch (static_cast<uint32_t>(pattern) & 0xFFu) {
    case 0: return CyclePattern::kLinear;
    case 1: return CyclePattern::kQuadratic;
    default: return CyclePattern::kNone;
  }
}

namespace {

// Per-row generators of the three channel offsets, one call of Next() per
// column in order 0, 1, 2, ...  Offsets are taken modulo 256 (low bytes).
struct Offsets {
  uint32_t o0, o1, o2;
};

struct NoOffsets {
  explicit NoOffsets(int32_t) {}
  Offsets Next() { return {0, 0, 0}; }
};

// s0 + i, s1 + 255 - (j mod 256), s2 + j.
struct LinearOffsets {
  uint32_t row, j = 0;
  explicit LinearOffsets(int32_t i) : row(static_cast<uint32_t>(i)) {}
  Offsets Next() {
    const Offsets o{row, 255u - (j & 0xFFu), j};
    ++j;
    return o;
  }
};

// s0 + i*i/83, s1 + 256 - ((i*j/114) mod 256), s2 + j*j/100.  The quotients
// of i*j and j*j are carried from column to column as quotient and remainder
// (i*j grows by i, j*j by 2j + 1), which equals the 64-bit division exactly
// and needs no wide arithmetic per pixel.  Only their low bytes matter, so
// the quotients may wrap.
struct QuadraticOffsets {
  uint32_t o0;
  uint32_t rowQ, rowR;      // i / 114, i % 114
  uint32_t q1 = 0, r1 = 0;  // i*j / 114, i*j % 114
  uint32_t q2 = 0, r2 = 0;  // j*j / 100, j*j % 100
  uint32_t dq = 0, dr = 1;  // (2j + 1) / 100, (2j + 1) % 100: the step to (j + 1)^2
  explicit QuadraticOffsets(int32_t i) {
    const uint64_t ii = static_cast<uint64_t>(i);
    o0 = static_cast<uint32_t>((ii * ii / 83u) & 0xFFu);
    rowQ = static_cast<uint32_t>(i) / 114u;
    rowR = static_cast<uint32_t>(i) % 114u;
  }
  Offsets Next() {
    const Offsets o{o0, 256u - (q1 & 0xFFu), q2};
    q1 += rowQ;
    r1 += rowR;
    if (r1 >= 114u) {
      r1 -= 114u;
      ++q1;
    }
    q2 += dq;
    r2 += dr;
    if (r2 >= 100u) {
      r2 -= 100u;
      ++q2;
    }
    dr += 2;
    if (dr >= 100u) {
      dr -= 100u;
      ++dq;
    }
    return o;
  }
};

template <class RowOffsets, bool Keyed, bool Grey>
void CycleRows(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
               EffectFlags flags) {
  // A local word copy of the table: the byte table could alias the output
  // words, which would force a reload after every store.
  uint32_t t[256];
  for (int v = 0; v < 256; ++v) t[v] = table[v];
  const uint32_t invert = flags.Has(EFF_INVERTSRC) ? kColourBits : 0u;
  // Source columns are walked forwards, or backwards under EFF_MIRRORX.
  const ptrdiff_t step = flags.MirrorX() ? -1 : 1;
  const int32_t first = flags.MirrorX() ? src.width - 1 : 0;
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(SourceRow(i, src.height, flags)) + first;
    RowOffsets offsets(i);
    for (int32_t j = 0; j < dest.width; ++j, in += step) {
      const Offsets o = offsets.Next();
      uint32_t s = *in & kColourBits;
      if (Keyed && s == key) continue;
      if (Grey) s = GreyOf(s);
      const uint32_t c0 = t[(s + o.o0) & 0xFFu];
      const uint32_t c1 = t[((s >> 8) + o.o1) & 0xFFu];
      const uint32_t c2 = t[((s >> 16) + o.o2) & 0xFFu];
      out[j] = (c0 | c1 << 8 | c2 << 16) ^ invert;
    }
  }
}

template <class RowOffsets>
void CycleLoop(PixelBuffer dest, PixelBuffer src, const CycleTable &t, uint32_t key, EffectFlags flags) {
  const bool keyed = flags.ColourKey(), grey = flags.Has(EFF_GREYSRC);
  if (keyed && grey) CycleRows<RowOffsets, true, true>(dest, src, t, key, flags);
  else if (keyed) CycleRows<RowOffsets, true, false>(dest, src, t, key, flags);
  else if (grey) CycleRows<RowOffsets, false, true>(dest, src, t, key, flags);
  else CycleRows<RowOffsets, false, false>(dest, src, t, key, flags);
}

CycleTable IdentityTable() {
  CycleTable identity;
  for (uint32_t v = 0; v < 256; ++v) identity[v] = static_cast<uint8_t>(v);
  return identity;
}

// One loop of either kernel: the table with no, linear or quadratic offsets.
using CycleFn = void (*)(PixelBuffer, PixelBuffer, const CycleTable &, CyclePattern, uint32_t, EffectFlags);

void CycleBufferReference(PixelBuffer dest, PixelBuffer src, const CycleTable &t, CyclePattern offsets,
                          uint32_t key, EffectFlags flags) {
  switch (offsets) {
    case CyclePattern::kLinear: CycleLoop<LinearOffsets>(dest, src, t, key, flags); break;
    case CyclePattern::kQuadratic: CycleLoop<QuadraticOffsets>(dest, src, t, key, flags); break;
    case CyclePattern::kNone: CycleLoop<NoOffsets>(dest, src, t, key, flags); break;
  }
}

// Psycho's pattern as a table and offsets: no pattern is the unmapped copy,
// the same loop through the identity table.
void PsychoWith(CycleFn fn, PixelBuffer dest, PixelBuffer src, const CycleTable &table,
                CyclePattern pattern, uint32_t key, EffectFlags flags) {
  if (pattern == CyclePattern::kNone) fn(dest, src, IdentityTable(), CyclePattern::kNone, key, flags);
  else fn(dest, src, table, pattern, key, flags);
}

CycleFn ChosenCycle() {
  static const CycleFn fn = UseAvx2()   ? CycleBufferAvx2
                            : UseSse2() ? CycleBufferSse2
                                        : CycleBufferReference;
  return fn;
}

}  // namespace

void ShiftBufferReference(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                          EffectFlags flags) {
  CycleBufferReference(dest, src, table, CyclePattern::kNone, key, flags);
}
void ShiftBufferSse2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                     EffectFlags flags) {
  CycleBufferSse2(dest, src, table, CyclePattern::kNone, key, flags);
}
void ShiftBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                     EffectFlags flags) {
  CycleBufferAvx2(dest, src, table, CyclePattern::kNone, key, flags);
}
void ShiftBuffer(PixelBuffer dest, PixelBuffer src, const CycleTable &table, uint32_t key,
                 EffectFlags flags) {
  ChosenCycle()(dest, src, table, CyclePattern::kNone, key, flags);
}

void PsychoBufferReference(PixelBuffer dest, PixelBuffer src, const CycleTable &table,
                           CyclePattern pattern, uint32_t key, EffectFlags flags) {
  PsychoWith(CycleBufferReference, dest, src, table, pattern, key, flags);
}
void PsychoBufferSse2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern pattern,
                      uint32_t key, EffectFlags flags) {
  PsychoWith(CycleBufferSse2, dest, src, table, pattern, key, flags);
}
void PsychoBufferAvx2(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern pattern,
                      uint32_t key, EffectFlags flags) {
  PsychoWith(CycleBufferAvx2, dest, src, table, pattern, key, flags);
}
void PsychoBuffer(PixelBuffer dest, PixelBuffer src, const CycleTable &table, CyclePattern pattern,
                  uint32_t key, EffectFlags flags) {
  PsychoWith(ChosenCycle(), dest, src, table, pattern, key, flags);
}

}  // namespace zw
