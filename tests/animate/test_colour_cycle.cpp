// ZelShift and ZelPsycho through real DCs.  Expected pixels come from a
// per-device-pixel model written here from the definitions: the cosine
// table, the position offsets (in 64 bits), the key, grey, mirror and the
// inversion of the finished word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zwt::Surface;

uint32_t TableEntry(int32_t frequency, int32_t phase, uint32_t v) {
  uint32_t f = uint32_t(frequency) & 0xFF;
  if (f == 0) f = 1;
  const uint32_t e = (v + (uint32_t(phase) & 0xFF)) % 256;
  const double x = ((e / 255.0) * 3.141592653589793 * f) * 2;
  return static_cast<uint32_t>(127 - 127 * std::cos(x));
}

constexpr int kShift = -1;  // "pattern" of ZelShift in the model

// Output word for destination buffer position (column j, row i) from source
// word s0 (already picked through the mirror bits), or `dest` when keyed.
uint32_t ModelPixel(int pattern, int32_t frequency, int32_t phase, uint32_t key, uint32_t flags,
                    uint32_t source, uint32_t dest, uint64_t i, uint64_t j) {
  uint32_t s = source & 0xFFFFFF;
  if ((flags & EFF_COLORKEY) && s == key) return dest;
  if (flags & EFF_GREYSRC) s = zw::GreyOf(s);
  uint32_t c[3] = {s & 0xFF, (s >> 8) & 0xFF, s >> 16};
  uint64_t off[3] = {0, 0, 0};
  const int p = pattern == kShift ? kShift : pattern & 0xFF;
  if (p == 0) {
    off[0] = i;
    off[1] = 255 - j % 256;
    off[2] = j;
  } else if (p == 1) {
    off[0] = i * i / 83;
    off[1] = 256 - (i * j / 114) % 256;
    off[2] = j * j / 100;
  }
  if (p == kShift || p == 0 || p == 1)
    for (int k = 0; k < 3; ++k) c[k] = TableEntry(frequency, phase, uint32_t((c[k] + off[k]) % 256));
  uint32_t out = c[0] | c[1] << 8 | c[2] << 16;
  if (flags & EFF_INVERTSRC) out ^= 0xFFFFFF;
  return out;
}

int32_t RunEffect(int pattern, HDC d, int xd, int yd, int w, int h, HDC s, int xs, int ys, int32_t frequency,
            int32_t phase, uint32_t key, uint32_t flags) {
  if (pattern == kShift) return ZelShift(d, xd, yd, w, h, s, xs, ys, frequency, phase, key, flags);
  return ZelPsycho(d, xd, yd, w, h, s, xs, ys, frequency, phase, pattern, key, flags);
}

constexpr uint32_t kFlagBits[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_GREYSRC, EFF_MIRRORX, EFF_MIRRORY};
// Bits neither effect honours.
constexpr uint32_t kIgnored = EFF_INVERTDEST | EFF_GREYDEST | EFF_REVERSEMASK | EFF_FLIP_TURN | 0x80000000u;

TEST(ColourCycle, AgainstModel) {
  // Large enough for every quadratic offset to be non-zero somewhere.
  const int w = 23, h = 17, xd = 3, yd = 1, xs = 1, ys = 2;
  const int patterns[] = {kShift, 0, 1, 2, 0x101, -1, 255};
  struct Table { int32_t frequency, phase; } tables[] = {{1, 0}, {0x102, 300}, {0, -5}};
  uint32_t seed = 3;
  for (int pattern : patterns)
    for (const auto &t : tables)
      for (uint32_t combo = 0; combo < 32; ++combo) {
        uint32_t flags = combo & 1 ? kIgnored : 0;
        for (int b = 0; b < 5; ++b)
          if (combo & (1u << b)) flags |= kFlagBits[b];
        Surface dst(30, 20), src(28, 21);
        dst.FillRandom(++seed);
        src.FillRandom(++seed);
        // The key occurs, with and without a fourth byte.
        const uint32_t key = src.Get(xs + 2, ys + 2) & 0xFFFFFF;
        src.Set(xs + 5, ys + 7, key | 0xA5000000u);
        src.Set(xs + 20, ys + 15, key);
        const std::vector<uint32_t> before = dst.Pixels();
        const int live = zwt::LiveObjects();
        EXPECT_EQ(RunEffect(pattern, dst.dc(), xd, yd, w, h, src.dc(), xs, ys, t.frequency, t.phase, key, flags), 0);
        EXPECT_EQ(zwt::LiveObjects(), live);
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 30; ++x) {
            uint32_t want = before[y * 30 + x];
            if (x >= xd && x < xd + w && y >= yd && y < yd + h) {
              const int j = x - xd, i = h - 1 - (y - yd);
              const int sj = flags & EFF_MIRRORX ? w - 1 - j : j;
              const int si = flags & EFF_MIRRORY ? h - 1 - i : i;
              const uint32_t s = src.Get(xs + sj, ys + h - 1 - si);
              want = ModelPixel(pattern, t.frequency, t.phase, key, flags, s, want, uint64_t(i), uint64_t(j));
            }
            ASSERT_EQ(dst.Get(x, y), want) << "pattern " << pattern << " F " << t.frequency << " flags "
                                           << std::hex << flags << std::dec << " at " << x << "," << y;
          }
      }
}

// Rows wider than the optimised loops' blocks and chunks (16, 32 and 64
// columns), with the key on about a third of the source pixels so that every
// column position of a block meets kept and looked-up words, for every
// honoured flag: the export's words against the model, pixel by pixel.
TEST(ColourCycle, WideRowsWithDenseKeys) {
  const int w = 203, h = 4;
  uint32_t seed = 101;
  for (int pattern : {kShift, 0, 1})
    for (uint32_t combo = 0; combo < 32; ++combo) {
      uint32_t flags = 0;
      for (int b = 0; b < 5; ++b)
        if (combo & (1u << b)) flags |= kFlagBits[b];
      Surface dst(w, h), src(w, h);
      dst.FillRandom(++seed);
      src.FillRandom(++seed);
      const uint32_t key = src.Get(7, 1) & 0xFFFFFF;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if ((x * 7 + y * 3) % 10 < 3) src.Set(x, y, key | (x % 2 ? 0x5A000000u : 0u));
      const std::vector<uint32_t> before = dst.Pixels();
      ASSERT_EQ(RunEffect(pattern, dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 3, 40, key, flags), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int i = h - 1 - y;
          const int sj = flags & EFF_MIRRORX ? w - 1 - x : x;
          const int si = flags & EFF_MIRRORY ? h - 1 - i : i;
          const uint32_t want = ModelPixel(pattern, 3, 40, key, flags, src.Get(sj, h - 1 - si), before[y * w + x],
                                           uint64_t(i), uint64_t(x));
          ASSERT_EQ(dst.Get(x, y), want) << "pattern " << pattern << " flags " << std::hex << flags << std::dec
                                         << " at " << x << "," << y;
        }
    }
}

// Known values of the table of F = 1: entries 0, 128 and 255 hold 0, 253 and
// 0; with c = 64 entries 64 and 255 hold 253 and 124.  Psycho's linear middle
// channel is offset by 255 already at the bottom-left pixel.
TEST(ColourCycle, KnownPixels) {
  struct Case { int pattern; int32_t frequency, phase; uint32_t flags, source, want; } cases[] = {
      {kShift, 1, 0, 0, 0x000000, 0x000000},
      {kShift, 1, 0, 0, 0xFFFFFF, 0x000000},
      {kShift, 1, 0, 0, 0x808080, 0xFDFDFD},
      {kShift, 257, 256, 0, 0x808080, 0xFDFDFD},
      {kShift, 1, 0, EFF_INVERTSRC, 0x000000, 0xFFFFFF},
      {kShift, 1, 64, 0, 0x400040, 0xFD7FFD},
      {0, 1, 64, 0, 0x400040, 0xFD7CFD},
      {2, 1, 64, EFF_INVERTSRC, 0x12400040, 0xBFFFBF},
  };
  for (const auto &c : cases) {
    Surface dst(3, 3), src(3, 3);
    dst.Fill(0x777777);
    src.Fill(0x101010);
    src.Set(0, 2, c.source);  // bottom-left: buffer position (0, 0)
    RunEffect(c.pattern, dst.dc(), 0, 0, 3, 3, src.dc(), 0, 0, c.frequency, c.phase, 0, c.flags);
    EXPECT_EQ(dst.Get(0, 2), c.want) << "pattern " << c.pattern << " source " << std::hex << c.source;
  }
}

TEST(ColourCycle, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(11);
  src.FillRandom(12);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 4, src.dc()},   {dst.dc(), 4, 0, src.dc()},     {dst.dc(), -4, 4, src.dc()},
      {dst.dc(), 4, -1, src.dc()},  {dst.dc(), INT32_MIN, INT32_MIN, src.dc()},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()},                {dst.dc(), 0x10000, 0x10000, src.dc()},
      {dst.dc(), 4, 4, forged},     {dst.dc(), 4, 4, nullptr},      {forged, 4, 4, src.dc()},
      {nullptr, 4, 4, src.dc()},
  };
  for (int pattern : {kShift, 0, 1, 2})
    for (const auto &c : cases) {
      EXPECT_EQ(RunEffect(pattern, c.d, 0, 0, c.w, c.h, c.s, 0, 0, 1, 0, 0, EFF_MIRRORX | EFF_MIRRORY), 0);
      EXPECT_EQ(dst.Pixels(), before) << "pattern " << pattern << " " << c.w << "x" << c.h;
      EXPECT_EQ(zwt::LiveObjects(), live);
    }
}

}  // namespace
