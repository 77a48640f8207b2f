// Contour, relief and bump lighting through real DCs.  Expected pixels come
// from models written per device pixel from the definitions.
#include <gtest/gtest.h>

#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

// A non-null value that no create call returned, so the refusal tables can try a made-up handle
// separately from nullptr.
const HDC kForged = reinterpret_cast<HDC>(uintptr_t{0x4242});

// ---- Outline --------------------------------------------------------------

// Expected destination after ZelOutline of the w x h source at (xs, ys) onto
// (xd, yd).  Ring coordinates u = -1 .. w, v = -1 .. h, device orientation.
std::vector<uint32_t> OutlineModel(const Surface &dst, const Surface &src, int xd, int yd, int w,
                                   int h, int xs, int ys, uint32_t colour, uint32_t key,
                                   uint32_t flags) {
  // Starts from the destination as it stands, so unpainted positions must keep their whole old
  // word. The model therefore has to run before ZelOutline draws on dst.
  std::vector<uint32_t> out = dst.Pixels();
  const bool keyOn = flags & EFF_COLORKEY;
  // Compares all 32 bits, and is false everywhere when the key is off: the ring is then painted
  // whole and the inside not at all.
  const auto keyed = [&](int u, int v) { return keyOn && src.Get(xs + u, ys + v) == key; };
  for (int v = -1; v <= h; ++v)
    for (int u = -1; u <= w; ++u) {
      const bool ringU = u == -1 || u == w, ringV = v == -1 || v == h;
      bool on;
      // Corners come first because the side branches look up the source pixel next to the ring,
      // and a corner has none. Inside the rectangle only keyed pixels are painted, and only beside
      // an unkeyed one; the bounds tests there keep neighbours within the rectangle.
      if (ringU && ringV) on = !keyOn;
      else if (u == -1) on = !keyed(0, v);
      else if (u == w) on = !keyed(w - 1, v);
      else if (v == -1) on = !keyed(u, 0);
      else if (v == h) on = !keyed(u, h - 1);
      else
        on = keyed(u, v) && ((u > 0 && !keyed(u - 1, v)) || (u < w - 1 && !keyed(u + 1, v)) ||
                             (v > 0 && !keyed(u, v - 1)) || (v < h - 1 && !keyed(u, v + 1)));
      if (!on) continue;
      // The ring mirrors along with the inside: with w = 5, u = -1 lands at offset 5 and u = 5 at
      // offset -1, so the two sides change places.
      const int x = xd + (flags & EFF_MIRRORX ? w - 1 - u : u);
      const int y = yd + (flags & EFF_MIRRORY ? h - 1 - v : v);
      if (x >= 0 && y >= 0 && x < dst.width() && y < dst.height())
        out[static_cast<size_t>(y * dst.width() + x)] = colour;
    }
  return out;
}

TEST(Outline, MatchesModel) {
  // Both words have a non-zero fourth byte, so the key test and the painted result are checked
  // over all 32 bits.
  const uint32_t key = 0x5A123456u, colour = 0xC0FFEE11u;
  // The last set adds 0xF0F0 to the three flags the model reads, so those extra bits must leave
  // the picture unchanged.
  const uint32_t flagSets[] = {0,
                               EFF_MIRRORX | EFF_MIRRORY,
                               EFF_COLORKEY,
                               EFF_COLORKEY | EFF_MIRRORX,
                               EFF_COLORKEY | EFF_MIRRORY,
                               EFF_COLORKEY | EFF_MIRRORX | EFF_MIRRORY | 0xF0F0u};
  // The source is read from (1, 2), so even 6 x 5 ends at column 6, row 6 of the 9 x 8 source.
  // Only the ring ever leaves a surface, and only the destination.
  struct Geometry { int w, h, xd, yd; } geometries[] = {
      {6, 5, 2, 3}, {1, 4, 3, 1}, {5, 1, 1, 2}, {1, 1, 4, 4},
      {6, 5, 0, 0},   // the ring's top and left lie outside the destination
      {6, 5, 5, 6},   // its bottom and right too
  };
  int seed = 1;
  for (const auto &g : geometries)
    for (uint32_t flags : flagSets) {
      Surface dst(10, 10), src(9, 8);
      dst.FillRandom(static_cast<uint32_t>(seed));
      // The seed steps once per combination, giving each its own repeatable pictures.
      zwt::Rng rng(static_cast<uint32_t>(seed++) * 77);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) {
          // Odd r gives the key, an even multiple of 5 gives 0x00123456, and other values draw a
          // fresh word: 5 is keyed, 10 is the near miss, 12 is random.
          const uint32_t r = rng.Next();
          // Half keyed; some with the key's colour but another fourth byte,
          // which the whole-word test must not take for the key.
          src.Set(x, y, r % 2 ? key : r % 5 == 0 ? key & 0xFFFFFF : rng.Next());
        }
      const std::vector<uint32_t> want = OutlineModel(dst, src, g.xd, g.yd, g.w, g.h, 1, 2, colour, key, flags);
      const int live = zwt::LiveObjects();
      // The result counts the two ring rows as well, so h = 5 gives 7, even where part of the ring
      // falls outside the destination.
      EXPECT_EQ(ZelOutline(dst.dc(), g.xd, g.yd, g.w, g.h, src.dc(), 1, 2, colour, key, flags), g.h + 2);
      EXPECT_EQ(zwt::LiveObjects(), live);
      ASSERT_EQ(dst.Pixels(), want) << g.w << "x" << g.h << " at " << g.xd << "," << g.yd << " flags "
                                    << std::hex << flags;
    }
}

// Hand-drawn cases on a 5 x 5 rectangle at (2, 2) of a 9 x 9 destination.
TEST(Outline, HandDrawnShapes) {
  const uint32_t key = 0x00FF00, c = 0xABCDEF;
  // Each run starts from a fully keyed source, on which the shape callback draws its unkeyed
  // pixels. Every position that is not painted must still hold the background.
  const auto run = [&](uint32_t flags, auto &&shape) {
    Surface dst(9, 9), src(5, 5);
    dst.Fill(0x111111);
    src.Fill(key);
    shape(src);
    ZelOutline(dst.dc(), 2, 2, 5, 5, src.dc(), 0, 0, c, key, flags);
    // Filled row by row, so positions come out ascending; the expected lists must be in that order
    // too.
    std::vector<int> painted;  // device positions y * 9 + x
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        if (dst.Get(x, y) == c) painted.push_back(y * 9 + x);
        else EXPECT_EQ(dst.Get(x, y), 0x111111u);
    return painted;
  };
  const auto none = [](Surface &) {};
  // Without the key: the frame from (1, 1) to (7, 7), corners included.
  std::vector<int> frame;
  for (int y = 1; y <= 7; ++y)
    for (int x = 1; x <= 7; ++x)
      if (x == 1 || x == 7 || y == 1 || y == 7) frame.push_back(y * 9 + x);
  EXPECT_EQ(run(0, none), frame);
  // The frame is symmetric, so mirroring must give the same positions.
  EXPECT_EQ(run(EFF_MIRRORX, none), frame);
  // Keyed everywhere: nothing.
  EXPECT_EQ(run(EFF_COLORKEY, none), std::vector<int>{});
  // No keyed pixel: the ring without its corners.
  std::vector<int> ring;
  for (int k : frame)
    if (k != 1 * 9 + 1 && k != 1 * 9 + 7 && k != 7 * 9 + 1 && k != 7 * 9 + 7) ring.push_back(k);
  EXPECT_EQ(run(EFF_COLORKEY, [](Surface &s) { s.Fill(0x000001); }), ring);
  // One shape pixel in the middle (device 4, 4): its four edge neighbours.
  const auto dot = [](Surface &s) { s.Set(2, 2, 0x808080); };
  EXPECT_EQ(run(EFF_COLORKEY, dot), (std::vector<int>{3 * 9 + 4, 4 * 9 + 3, 4 * 9 + 5, 5 * 9 + 4}));
  // A shape pixel on the left edge (source 0, 1): the ring beside it at
  // device (1, 3), and its neighbours above, right and below.  Mirrored left
  // to right the ring segment moves to the right side, device (7, 3).
  const auto edge = [](Surface &s) { s.Set(0, 1, 0x808080); };
  EXPECT_EQ(run(EFF_COLORKEY, edge), (std::vector<int>{2 * 9 + 2, 3 * 9 + 1, 3 * 9 + 3, 4 * 9 + 2}));
  // Source column 0 now lands at device x = 2 + 5 - 1 - 0 = 6, so the painted neighbours surround
  // (6, 3).
  EXPECT_EQ(run(EFF_COLORKEY | EFF_MIRRORX, edge),
            (std::vector<int>{2 * 9 + 6, 3 * 9 + 5, 3 * 9 + 7, 4 * 9 + 6}));
}

TEST(Outline, RefusedInput) {
  Surface dst(6, 6), src(6, 6);
  dst.FillRandom(3);
  src.FillRandom(4);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  // Besides empty and negative sizes, these reach past 32 bits: 0x7FFFFFFF + 2 for the ring's
  // width, INT32_MIN - 1 for its left column, and 0x10000 * 0x10000 for the pixel count.
  struct Case { HDC d; int x, w, h; HDC s; } cases[] = {
      {dst.dc(), 1, 0, 3, src.dc()},      {dst.dc(), 1, 3, 0, src.dc()},
      {dst.dc(), 1, -3, 3, src.dc()},     {dst.dc(), 1, 3, -1, src.dc()},
      {dst.dc(), 1, 0x7FFFFFFF, 3, src.dc()}, {dst.dc(), 1, 0x7FFFFFFE, 0x7FFFFFFE, src.dc()},
      {dst.dc(), 1, 0x10000, 0x10000, src.dc()},
      {dst.dc(), INT32_MIN, 3, 3, src.dc()},
      {dst.dc(), 1, 3, 3, kForged},        {dst.dc(), 1, 3, 3, nullptr},
      {kForged, 1, 3, 3, src.dc()},        {nullptr, 1, 3, 3, src.dc()},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelOutline(c.d, c.x, 1, c.w, c.h, c.s, 0, 0, 0xFF, 0, 0), 0) << c.w << "x" << c.h;
    EXPECT_EQ(dst.Pixels(), before);
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

// ---- Relief ---------------------------------------------------------------

TEST(Relief, MatchesModel) {
  const uint32_t key = 0x204060;
  // All 16 combinations of the four direction bits, opposing pairs included.
  for (uint32_t dirs = 0; dirs < 16; ++dirs)
    for (uint32_t keyFlag : {0u, uint32_t{EFF_COLORKEY}})
      for (int size : {0, 1, 2}) {
        // Sizes are 6 x 5, 1 x 4 and 5 x 1; the last two have no neighbours along one axis.
        const int w = size == 0 ? 6 : size == 1 ? 1 : 5, h = size == 0 ? 5 : size == 1 ? 4 : 1;
        const uint32_t flags = dirs << 4 | keyFlag;
        Surface dst(9, 8), src(9, 8);
        dst.FillRandom(dirs * 3 + size);
        src.FillRandom(dirs * 5 + size + 100);
        src.Set(2, 3, key | 0x77000000u);  // keyed: the fourth byte does not count
        src.Set(3, 2, key);
        // Keyed pixels are expected to keep their word from this snapshot, fourth byte included.
        const std::vector<uint32_t> before = dst.Pixels();
        EXPECT_EQ(ZelRelief(dst.dc(), 1, 2, w, h, src.dc(), 2, 1, 0x33, key, flags), 0);
        // Buffer pixel (j, i) of the source is device (2 + j, 1 + h - 1 - i).
        const auto S = [&](int j, int i) { return src.Get(2 + j, 1 + h - 1 - i); };
        const auto sum = [](uint32_t p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); };
        for (int i = 0; i < h; ++i)
          for (int j = 0; j < w; ++j) {
            const int x = 1 + j, y = 2 + h - 1 - i;
            uint32_t want = before[static_cast<size_t>(y * 9 + x)];
            if (!((flags & EFF_COLORKEY) && (S(j, i) & 0xFFFFFF) == key)) {
              // pi, pj locate the added sample and ni, nj the subtracted one. Both start at the
              // pixel itself, which stands in for a neighbour beyond the edge.
              int pi = i, ni = i, pj = j, nj = j;
              // When both vertical bits are set, this one wins; the horizontal pair is ordered
              // likewise, left-right first.
              if (flags & EFF_RELIEF_BELOW_ABOVE) {
                if (i > 0) pi = i - 1;
                if (i < h - 1) ni = i + 1;
              } else if (flags & EFF_RELIEF_ABOVE_BELOW) {
                if (i < h - 1) pi = i + 1;
                if (i > 0) ni = i - 1;
              }
              // Independent of the vertical choice, so one bit from each pair samples diagonally:
              // below-above with left-right adds (j - 1, i - 1) and subtracts (j + 1, i + 1).
              if (flags & EFF_RELIEF_LEFT_RIGHT) {
                if (j > 0) pj = j - 1;
                if (j < w - 1) nj = j + 1;
              } else if (flags & EFF_RELIEF_RIGHT_LEFT) {
                if (j < w - 1) pj = j + 1;
                if (j > 0) nj = j - 1;
              }
              // Adding 765, the largest channel sum, first keeps the unsigned subtraction from
              // wrapping. The range 0 to 1530 divides down to 0 to 255, and equal samples give 765
              // / 6 = 127, or 0x7F.
              const uint32_t g = (765 + sum(S(pj, pi)) - sum(S(nj, ni))) / 6;
              want = g * 0x010101u;
            }
            ASSERT_EQ(dst.Get(x, y), want) << "flags " << std::hex << flags << std::dec << " " << w
                                           << "x" << h << " at " << j << "," << i;
          }
      }
}

TEST(Relief, HandCases) {
  // A column: white on top, grey in the middle, black at the bottom.
  Surface src(1, 3), dst(1, 3);
  src.Set(0, 0, 0xFFFFFF);
  src.Set(0, 1, 0x808080);
  src.Set(0, 2, 0x000000);
  // The channel sums are 765, 384 and 0 from top to bottom. For below-above the middle is (765 + 0
  // - 765) / 6 = 0, the top 384 / 6 = 64 and the bottom 381 / 6 = 63.
  struct Case { uint32_t flags, top, middle, bottom; } cases[] = {
      {0, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F},
      // Positive sample below, negative above; at the bottom the pixel itself.
      {EFF_RELIEF_BELOW_ABOVE, (765 + 384 - 765) / 6 * 0x010101u, 0x000000,
       (765 + 0 - 384) / 6 * 0x010101u},
      {EFF_RELIEF_ABOVE_BELOW, (765 + 765 - 384) / 6 * 0x010101u, 0xFFFFFF,
       (765 + 384 - 0) / 6 * 0x010101u},
      {EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_ABOVE_BELOW, (765 + 384 - 765) / 6 * 0x010101u, 0x000000,
       (765 + 0 - 384) / 6 * 0x010101u},
      {EFF_RELIEF_LEFT_RIGHT | EFF_RELIEF_RIGHT_LEFT, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F},  // one column
  };
  for (const auto &c : cases) {
    // Refilled before each call with a colour that is not grey, so an untouched pixel cannot pass
    // for a relief result.
    dst.Fill(0x123456);
    ZelRelief(dst.dc(), 0, 0, 1, 3, src.dc(), 0, 0, 1, 0, c.flags);
    EXPECT_EQ(dst.Get(0, 0), c.top) << std::hex << c.flags;
    EXPECT_EQ(dst.Get(0, 1), c.middle) << std::hex << c.flags;
    EXPECT_EQ(dst.Get(0, 2), c.bottom) << std::hex << c.flags;
  }
  // Only the low byte of the enable value counts.
  for (int32_t enable : {0, 256, 0x7FFFFF00}) {
    dst.Fill(0x123456);
    EXPECT_EQ(ZelRelief(dst.dc(), 0, 0, 1, 3, src.dc(), 0, 0, enable, 0, 0), 0);
    EXPECT_EQ(dst.Get(0, 1), 0x123456u) << enable;
  }
  dst.Fill(0x123456);
  ZelRelief(dst.dc(), 0, 0, 1, 3, src.dc(), 0, 0, 0x101, 0, 0);
  EXPECT_EQ(dst.Get(0, 1), 0x7F7F7Fu);
  // A key with bits 24-31 set never matches.
  dst.Fill(0x123456);
  // The middle pixel equals the key's low 24 bits, yet it is still drawn.
  ZelRelief(dst.dc(), 0, 0, 1, 3, src.dc(), 0, 0, 1, 0x01808080, EFF_COLORKEY);
  EXPECT_EQ(dst.Get(0, 1), 0x7F7F7Fu);
}

// ---- Bump map -------------------------------------------------------------

uint32_t ScaleModel(uint32_t p, uint32_t f) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const int pk = (p >> (8 * k)) & 0xFF, fk = (f >> (8 * k)) & 0xFF;
    // Below 128 the source darkens, above it lightens: pk = 200 gives 100 for fk = 64 and 228 for
    // fk = 192. 128 has its own case because the lightening formula would turn pk = 0 into 2.
    const int r = fk < 128 ? pk * fk / 128 : fk == 128 ? pk : 255 - (255 - pk) * (255 - fk) / 128;
    out |= static_cast<uint32_t>(r) << (8 * k);
  }
  return out;
}

TEST(BumpMap, MatchesModel) {
  // The model ignores the mirror and invert bits of the third set, so they must have no effect
  // here.
  for (uint32_t flags : {0u, uint32_t{EFF_COLORKEY}, uint32_t{EFF_COLORKEY | EFF_MIRRORX | EFF_INVERTSRC}}) {
    Surface dst(8, 7), src(8, 7);
    dst.FillRandom(flags + 1);
    src.FillRandom(flags + 2);
    // Taking the key from the source guarantees a match inside the rectangle; (5, 4) adds a second
    // one that differs only in its fourth byte.
    const uint32_t key = src.Get(3, 3) & 0xFFFFFF;
    src.Set(5, 4, key | 0xA5000000u);
    const std::vector<uint32_t> before = dst.Pixels();
    EXPECT_EQ(ZelBumpMap(dst.dc(), 2, 1, 5, 4, src.dc(), 1, 2, key, flags), 0);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t want = before[static_cast<size_t>(y * 8 + x)];
        if (x >= 2 && x < 7 && y >= 1 && y < 5) {
          // The rectangle maps (2, 1) to source (1, 2), hence x - 1 and y + 1.
          const uint32_t s = src.Get(x - 1, y + 1);
          if (!((flags & EFF_COLORKEY) && (s & 0xFFFFFF) == key)) want = ScaleModel(want, s);
        }
        ASSERT_EQ(dst.Get(x, y), want) << std::hex << flags << std::dec << " at " << x << "," << y;
      }
  }
}

TEST(BumpMap, NeutralBlackAndWhite) {
  struct Case { uint32_t source; bool keep; uint32_t fixed; } cases[] = {
      {0x808080, true, 0}, {0x000000, false, 0}, {0xFFFFFF, false, 0xFFFFFF}};
  for (const auto &c : cases) {
    Surface dst(4, 3), src(4, 3);
    dst.FillRandom(7);
    src.Fill(c.source);
    const std::vector<uint32_t> before = dst.Pixels();
    // Bit 24 in the key prevents any match with a masked pixel, so every pixel is scaled despite
    // EFF_COLORKEY. Even the neutral grey clears the fourth byte.
    ZelBumpMap(dst.dc(), 0, 0, 4, 3, src.dc(), 0, 0, c.source | 0x01000000u, EFF_COLORKEY);
    for (size_t k = 0; k < before.size(); ++k)
      EXPECT_EQ(dst.Pixels()[k], c.keep ? before[k] & 0xFFFFFF : c.fixed) << std::hex << c.source;
  }
}

// Relief and bump map share the rectangle frame's refusals.
TEST(ReliefAndBumpMap, RefusedInput) {
  Surface dst(5, 5), src(5, 5);
  dst.FillRandom(8);
  src.FillRandom(9);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 3, src.dc()},          {dst.dc(), 3, 0, src.dc()},
      {dst.dc(), -3, 3, src.dc()},         {dst.dc(), 3, -3, src.dc()},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()}, {dst.dc(), 0x10000, 0x10000, src.dc()},
      {dst.dc(), 3, 3, kForged},           {dst.dc(), 3, 3, nullptr},
      {kForged, 3, 3, src.dc()},           {nullptr, 3, 3, src.dc()},
  };
  for (const auto &c : cases) {
    // Both calls also return 0 when they draw, so it is the pixel comparison below that shows a
    // refusal.
    EXPECT_EQ(ZelRelief(c.d, 1, 1, c.w, c.h, c.s, 0, 0, 1, 0, EFF_RELIEF_LEFT_RIGHT), 0);
    EXPECT_EQ(ZelBumpMap(c.d, 1, 1, c.w, c.h, c.s, 0, 0, 0, 0), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
