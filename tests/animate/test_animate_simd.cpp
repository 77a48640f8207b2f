// The SSE2 and AVX2 twins of the wave rows and of the colour-cycle loop
// against the scalar references, bit for bit: random words (fourth bytes
// included), every width 1..67 for the vector tails, several heights, every
// flag combination, keys that occur and keys that cannot, tables and
// patterns at their edge values, and start addresses off the vector grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/colour_cycle.h"
#include "core/colour_cycle_simd.h"
#include "animate/wave.h"
#include "core/colour_kernels.h"
#include "core/cpu.h"
#include "support/surfaces.h"

namespace {

using zw::CyclePattern;
using zw::CycleTable;
using zw::EffectFlags;
using zw::PixelBuffer;

// A twin under test: its name and whether this CPU can run it.
struct Isa {
  const char *name;
  uint32_t feature;
};
constexpr Isa kIsas[] = {{"sse2", zw::kCpuSse2}, {"avx2", zw::kCpuAvx2}};

bool Runs(const Isa &isa) { return (zw::CpuFeaturesDetected() & isa.feature) != 0; }

// width x height words at a start one word past a 32-byte boundary, with
// nothing after the last word (so an overread shows under the sanitizers).
struct Block {
  std::vector<uint32_t> store;
  PixelBuffer buf;
  Block(int32_t w, int32_t h) : store(size_t(w) * size_t(h) + 1) { buf = {store.data() + 1, w, h}; }
  void Randomise(zwt::Rng &rng) {
    for (auto &v : store) v = rng.Next();
  }
  bool operator==(const Block &o) const { return store == o.store; }
};

// Random source words where about one in five has colour bits equal to the
// key's (with a random fourth byte), and a few equal to the whole key.
void PlantKey(Block &b, zwt::Rng &rng, uint32_t key) {
  for (auto &v : b.store) {
    const uint32_t r = rng.Next() % 10;
    if (r < 2) v = (key & zw::kColourBits) | (rng.Next() & 0xFF000000u);
    else if (r == 2) v = key;
  }
}

// ---------------------------------------------------------------------------
// Wave rows.

using WaveFn = void (*)(PixelBuffer, PixelBuffer, int32_t, int32_t, float, double, uint32_t, EffectFlags);

WaveFn WaveTwin(const Isa &isa) {
  return isa.feature == zw::kCpuSse2 ? zw::WaveBufferSse2 : zw::WaveBufferAvx2;
}

TEST(AnimateSimd, WaveRowsMatchReference) {
  struct Params { int32_t period, amplitude; float phase; double angle; } params[] = {
      {10, 10, 0.0f, 1.5707963267948966},  // rows squeezed and stretched
      {-7, 3, 2.5f, 0.7},                  // negative period
      {3, 1000, 0.0f, 1.0},                // mostly outside: rows keep dest
      {0, 5, 1.0f, 1.0},                   // period 0: no row moves
      {5, 0, 0.0f, 1.0},                   // no strength: each row its own
      {2, 6, 1e30f, 1.0},                  // a phase far beyond the sine's period
      {4, 3, std::numeric_limits<float>::infinity(), 1.0},  // no row can be formed
      {1, 2147483647, -0.5f, 1e-9},        // the largest amplitude, a tiny angle
  };
  const uint32_t flagSets[] = {0, EFF_COLORKEY, EFF_COLORKEY | EFF_MIRRORX | EFF_GREYSRC, EFF_INVERTSRC};
  const int32_t heights[] = {1, 2, 7, 19};
  for (const Isa &isa : kIsas) {
    if (!Runs(isa)) continue;
    zwt::Rng rng(11);
    for (int32_t w = 1; w <= 67; ++w)
      for (int32_t h : heights)
        for (const Params &p : params)
          for (uint32_t flags : flagSets) {
            Block src(w, h), want(w, h);
            src.Randomise(rng);
            want.Randomise(rng);
            const uint32_t key = rng.Next();
            PlantKey(src, rng, key);
            Block got = want;
            got.buf.data = got.store.data() + 1;
            zw::WaveBufferReference(want.buf, src.buf, p.period, p.amplitude, p.phase, p.angle, key,
                                    EffectFlags(flags));
            WaveTwin(isa)(got.buf, src.buf, p.period, p.amplitude, p.phase, p.angle, key, EffectFlags(flags));
            ASSERT_TRUE(got == want) << isa.name << " width " << w << " height " << h << " period "
                                     << p.period << " flags " << flags;
          }
  }
}

// ---------------------------------------------------------------------------
// Colour cycle.

using ShiftFn = void (*)(PixelBuffer, PixelBuffer, const CycleTable &, uint32_t, EffectFlags);
using PsychoFn = void (*)(PixelBuffer, PixelBuffer, const CycleTable &, CyclePattern, uint32_t, EffectFlags);

ShiftFn ShiftTwin(const Isa &isa) { return isa.feature == zw::kCpuSse2 ? zw::ShiftBufferSse2 : zw::ShiftBufferAvx2; }
PsychoFn PsychoTwin(const Isa &isa) {
  return isa.feature == zw::kCpuSse2 ? zw::PsychoBufferSse2 : zw::PsychoBufferAvx2;
}

// Every combination of the honoured flags, with ignored bits mixed in.
std::vector<uint32_t> CycleFlagSets() {
  const uint32_t bits[] = {EFF_COLORKEY, EFF_GREYSRC, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};
  std::vector<uint32_t> sets;
  for (uint32_t m = 0; m < 32; ++m) {
    uint32_t f = 0;
    for (int b = 0; b < 5; ++b)
      if (m >> b & 1) f |= bits[b];
    sets.push_back(f | (m % 3 == 0 ? EFF_INVERTDEST | EFF_GREYDEST | 0x40000000u : 0u));
  }
  return sets;
}

// One case of a kernel: -1 is shift, otherwise psycho with that pattern.
struct CycleKernel {
  int pattern;
  const char *name;
};
constexpr CycleKernel kCycleKernels[] = {
    {-1, "shift"}, {0, "psycho linear"}, {1, "psycho quadratic"}, {2, "psycho none"}};

// A twin of the colour-cycle loop as the tests call it: the SSE2 twin in
// both its lookup forms (whatever the size), and the AVX2 twin.
struct CycleTwin {
  const char *name;
  uint32_t feature;
  zw::CycleLookups lookups;  // SSE2 only
};
constexpr CycleTwin kCycleTwins[] = {{"sse2 single", zw::kCpuSse2, zw::CycleLookups::kSingle},
                                     {"sse2 paired", zw::kCpuSse2, zw::CycleLookups::kPaired},
                                     {"avx2", zw::kCpuAvx2, zw::CycleLookups::kSingle}};

bool Runs(const CycleTwin &twin) { return (zw::CpuFeaturesDetected() & twin.feature) != 0; }

CycleTable IdentityTable() {
  CycleTable identity;
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<uint8_t>(v);
  return identity;
}

// The kernel through the reference (twin null) or a twin.  Psycho without a
// pattern is the unmapped copy: the loop through the identity table.
void RunCycle(const CycleTwin *twin, const CycleKernel &k, PixelBuffer dest, PixelBuffer src, const CycleTable &t,
              uint32_t key, uint32_t flags) {
  const EffectFlags f(flags);
  if (twin == nullptr) {
    if (k.pattern < 0) zw::ShiftBufferReference(dest, src, t, key, f);
    else zw::PsychoBufferReference(dest, src, t, zw::CyclePatternOf(k.pattern), key, f);
    return;
  }
  if (twin->feature == zw::kCpuAvx2) {
    if (k.pattern < 0) zw::ShiftBufferAvx2(dest, src, t, key, f);
    else zw::PsychoBufferAvx2(dest, src, t, zw::CyclePatternOf(k.pattern), key, f);
    return;
  }
  const CyclePattern p = k.pattern < 0 ? CyclePattern::kNone : zw::CyclePatternOf(k.pattern);
  const CycleTable &table = k.pattern >= 0 && p == CyclePattern::kNone ? IdentityTable() : t;
  zw::CycleBufferSse2With(dest, src, table, p, key, f, twin->lookups);
}

// Built tables at edge parameters, or (kind 4) 256 random bytes, which the
// kernels must look up as any table: every entry 0..255, rows unrelated.
CycleTable PickTable(zwt::Rng &rng) {
  struct TableCase { int32_t frequency, phase; } tables[] = {{3, 40}, {0, 255}, {255, 0}, {1, 0x1FF}};
  const uint32_t kind = rng.Next() % 5;
  if (kind < 4) return zw::BuildCycleTable(tables[kind].frequency, tables[kind].phase);
  CycleTable t;
  for (auto &v : t) v = static_cast<uint8_t>(rng.Next() >> 13);
  return t;
}

TEST(AnimateSimd, CycleMatchesReference) {
  const int32_t heights[] = {1, 3, 6};
  const std::vector<uint32_t> flagSets = CycleFlagSets();
  for (const CycleTwin &twin : kCycleTwins) {
    if (!Runs(twin)) continue;
    zwt::Rng rng(23);
    for (const CycleKernel &k : kCycleKernels)
      for (int32_t w = 1; w <= 67; ++w)
        for (int32_t h : heights)
          for (uint32_t flags : flagSets) {
            const CycleTable t = PickTable(rng);
            // Keys: a colour that occurs, one with a fourth byte (never
            // matches the masked source), or white/black edges.
            const uint32_t kind = rng.Next() % 4;
            const uint32_t key = kind == 0   ? rng.Next() & zw::kColourBits
                                 : kind == 1 ? rng.Next() | 0x01000000u
                                 : kind == 2 ? zw::kColourBits
                                             : 0u;
            Block src(w, h), want(w, h);
            src.Randomise(rng);
            want.Randomise(rng);
            PlantKey(src, rng, key);
            Block got = want;
            got.buf.data = got.store.data() + 1;
            RunCycle(nullptr, k, want.buf, src.buf, t, key, flags);
            RunCycle(&twin, k, got.buf, src.buf, t, key, flags);
            ASSERT_TRUE(got == want) << twin.name << " " << k.name << " width " << w << " height " << h
                                     << " flags 0x" << std::hex << flags << " key 0x" << key;
          }
  }
}

// Every entry of random tables reached from every channel and column
// position: channel values k, 255 - k and 7k + 1 (mod 256) on column k of
// rows whose columns are rotated row by row, plain and inverted, shift and
// both patterns.
TEST(AnimateSimd, CycleLooksUpEveryEntry) {
  constexpr int32_t w = 256, h = 5;
  zwt::Rng rng(61);
  Block src(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t k = static_cast<uint32_t>(x + 37 * y) & 0xFFu;
      src.buf.At(x, y) = k | (255u - k) << 8 | ((7u * k + 1u) & 0xFFu) << 16 | (rng.Next() & 0xFF000000u);
    }
  for (const CycleTwin &twin : kCycleTwins) {
    if (!Runs(twin)) continue;
    for (int round = 0; round < 8; ++round) {
      CycleTable t;
      for (auto &v : t) v = static_cast<uint8_t>(rng.Next() >> 11);
      for (const CycleKernel &k : kCycleKernels)
        for (uint32_t flags : {0u, EFF_INVERTSRC, EFF_INVERTSRC | EFF_MIRRORX}) {
          Block want(w, h);
          want.Randomise(rng);
          Block got = want;
          got.buf.data = got.store.data() + 1;
          RunCycle(nullptr, k, want.buf, src.buf, t, 0, flags);
          RunCycle(&twin, k, got.buf, src.buf, t, 0, flags);
          ASSERT_TRUE(got == want) << twin.name << " " << k.name << " round " << round << " flags 0x" << std::hex
                                   << flags;
        }
    }
  }
}

// Views into a larger bitmap: rows farther apart than their width, upwards
// or downwards in memory.  Every twin reaches only the views' own words.
TEST(AnimateSimd, CycleOnStridedViews) {
  const CycleTable t = zw::BuildCycleTable(7, 3);
  const uint32_t flagSets[] = {0, EFF_COLORKEY | EFF_MIRRORX, EFF_GREYSRC | EFF_MIRRORY | EFF_INVERTSRC,
                               EFF_COLORKEY | EFF_GREYSRC | EFF_MIRRORX | EFF_MIRRORY};
  struct Shape { int32_t w, h, pad; } shapes[] = {{1, 3, 1}, {13, 5, 3}, {37, 4, 8}, {67, 3, 5}};
  for (const CycleTwin &twin : kCycleTwins) {
    if (!Runs(twin)) continue;
    zwt::Rng rng(31);
    for (const Shape &sh : shapes)
      for (bool downwards : {false, true})
        for (const CycleKernel &k : kCycleKernels)
          for (uint32_t flags : flagSets) {
            const int32_t step = sh.w + sh.pad;
            Block srcStore(step, sh.h), want(step, sh.h);
            srcStore.Randomise(rng);
            want.Randomise(rng);
            const uint32_t key = srcStore.buf.data[rng.Next() % (step * sh.h)] & zw::kColourBits;
            PlantKey(srcStore, rng, key);
            Block got = want;
            got.buf.data = got.store.data() + 1;
            // Row 0 first in memory, or last with a negative stride.
            const auto view = [&](uint32_t *base) {
              return downwards ? PixelBuffer{base + (sh.h - 1) * step, sh.w, sh.h, -step}
                               : PixelBuffer{base, sh.w, sh.h, step};
            };
            RunCycle(nullptr, k, view(want.buf.data), view(srcStore.buf.data), t, key, flags);
            RunCycle(&twin, k, view(got.buf.data), view(srcStore.buf.data), t, key, flags);
            ASSERT_TRUE(got == want) << twin.name << " " << k.name << " width " << sh.w << " downwards "
                                     << downwards << " flags 0x" << std::hex << flags;
          }
  }
}

// Calls as large as a frame's: from kPairedLookupPixels on the SSE2 entry
// points pair their lookups.
TEST(AnimateSimd, CycleLargeCallsMatchReference) {
  const int32_t w = 300, h = 110;
  static_assert(int64_t{300} * 110 >= zw::kPairedLookupPixels);
  const CycleTable t = zw::BuildCycleTable(9, 200);
  for (const Isa &isa : kIsas) {
    if (!Runs(isa)) continue;
    zwt::Rng rng(41);
    Block src(w, h), base(w, h);
    src.Randomise(rng);
    base.Randomise(rng);
    const uint32_t key = src.buf.data[1000] & zw::kColourBits;
    for (uint32_t flags : {0u, EFF_COLORKEY | EFF_INVERTSRC | EFF_MIRRORX, EFF_GREYSRC | EFF_MIRRORY})
      for (int pattern : {-1, 0, 1, 2}) {
        Block want = base, got = base;
        want.buf.data = want.store.data() + 1;
        got.buf.data = got.store.data() + 1;
        const EffectFlags f(flags);
        if (pattern < 0) {
          zw::ShiftBufferReference(want.buf, src.buf, t, key, f);
          ShiftTwin(isa)(got.buf, src.buf, t, key, f);
        } else {
          const CyclePattern p = zw::CyclePatternOf(pattern);
          zw::PsychoBufferReference(want.buf, src.buf, t, p, key, f);
          PsychoTwin(isa)(got.buf, src.buf, t, p, key, f);
        }
        ASSERT_TRUE(got == want) << isa.name << " pattern " << pattern << " flags 0x" << std::hex << flags;
      }
  }
}

// Position offsets far out: a row index past 46,340 (i*i beyond 32 bits) on a
// narrow tall block, and a long row (j*j and i*j beyond 32 bits) on a short
// wide one, each through a table that shows every offset.
TEST(AnimateSimd, CycleOffsetsOnLongRectangles) {
  CycleTable ramp;
  for (int v = 0; v < 256; ++v) ramp[v] = static_cast<uint8_t>(v * 7 + 3);
  struct Shape { int32_t w, h; } shapes[] = {{9, 70001}, {70013, 2}, {1, 50000}};
  for (const Isa &isa : kIsas) {
    if (!Runs(isa)) continue;
    zwt::Rng rng(5);
    for (const Shape &s : shapes)
      for (int pattern : {0, 1})
        for (uint32_t flags : {0u, EFF_MIRRORX | EFF_MIRRORY}) {
          Block src(s.w, s.h), want(s.w, s.h);
          src.Randomise(rng);
          want.Randomise(rng);
          Block got = want;
          got.buf.data = got.store.data() + 1;
          const CyclePattern p = zw::CyclePatternOf(pattern);
          zw::PsychoBufferReference(want.buf, src.buf, ramp, p, 0, EffectFlags(flags));
          PsychoTwin(isa)(got.buf, src.buf, ramp, p, 0, EffectFlags(flags));
          ASSERT_TRUE(got == want) << isa.name << " " << s.w << "x" << s.h << " pattern " << pattern;
        }
  }
}

// The split integer grey level equals GreyOf on every colour.
TEST(AnimateSimd, SplitGreyLevelExhaustive) {
  for (uint32_t p = 0; p < 0x1000000u; ++p) {
    const uint32_t g = zw::GreyOf(p) & 0xFF;
    if (zw::GreyLevelSplit(p) != g) FAIL() << "colour 0x" << std::hex << p;
  }
}

// The twins' grey on every colour: shift through the identity table with
// EFF_GREYSRC writes each pixel's grey level to all three channels.
TEST(AnimateSimd, CycleGreyExhaustive) {
  CycleTable identity;
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<uint8_t>(v);
  constexpr int32_t w = 4096, h = 64;
  for (const Isa &isa : kIsas) {
    if (!Runs(isa)) continue;
    Block src(w, h), want(w, h), got(w, h);
    for (uint32_t base = 0; base < 0x1000000u; base += w * h) {
      for (uint32_t k = 0; k < uint32_t(w * h); ++k) src.buf.data[k] = (base + k) | (k << 24);
      zw::ShiftBufferReference(want.buf, src.buf, identity, 0, EffectFlags(EFF_GREYSRC));
      ShiftTwin(isa)(got.buf, src.buf, identity, 0, EffectFlags(EFF_GREYSRC));
      ASSERT_TRUE(got == want) << isa.name << " colours from 0x" << std::hex << base;
      // With offsets the level is spread over the channels before they are
      // offset and looked up separately.
      zw::PsychoBufferReference(want.buf, src.buf, identity, CyclePattern::kLinear, 0, EffectFlags(EFF_GREYSRC));
      PsychoTwin(isa)(got.buf, src.buf, identity, CyclePattern::kLinear, 0, EffectFlags(EFF_GREYSRC));
      ASSERT_TRUE(got == want) << isa.name << " psycho, colours from 0x" << std::hex << base;
    }
  }
}

// The dispatched kernels give the reference's words whichever twin they chose.
TEST(AnimateSimd, DispatchedKernelsMatchReference) {
  zwt::Rng rng(99);
  const int32_t w = 45, h = 9;
  Block src(w, h), base(w, h);
  src.Randomise(rng);
  base.Randomise(rng);
  const CycleTable t = zw::BuildCycleTable(5, 9);
  for (uint32_t flags : {0u, EFF_COLORKEY | EFF_GREYSRC | EFF_MIRRORX}) {
    const uint32_t key = src.buf.data[3] & zw::kColourBits;
    Block want = base, got = base;
    want.buf.data = want.store.data() + 1;
    got.buf.data = got.store.data() + 1;
    zw::ShiftBufferReference(want.buf, src.buf, t, key, EffectFlags(flags));
    zw::ShiftBuffer(got.buf, src.buf, t, key, EffectFlags(flags));
    EXPECT_TRUE(got == want) << "shift flags " << flags;
    zw::PsychoBufferReference(want.buf, src.buf, t, CyclePattern::kQuadratic, key, EffectFlags(flags));
    zw::PsychoBuffer(got.buf, src.buf, t, CyclePattern::kQuadratic, key, EffectFlags(flags));
    EXPECT_TRUE(got == want) << "psycho flags " << flags;
    zw::WaveBufferReference(want.buf, src.buf, 4, 3, 1.0f, 1.0, src.buf.data[5], EffectFlags(flags));
    zw::WaveBuffer(got.buf, src.buf, 4, 3, 1.0f, 1.0, src.buf.data[5], EffectFlags(flags));
    EXPECT_TRUE(got == want) << "wave flags " << flags;
  }
}

}  // namespace
