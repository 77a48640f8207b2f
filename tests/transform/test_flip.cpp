// Mirroring and quarter turns through real DCs, against a model of the
// transform in device coordinates (y down).
#include <gtest/gtest.h>

#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zwt::Surface;

// Bit b of combo in EveryFlagCombination selects entry b: combo 5 is EFF_COLORKEY with
// EFF_GREYSRC. A new entry needs the 7 in both of that test's loops raised.
constexpr uint32_t kFlipFlags[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_GREYSRC, EFF_FLIP_TURN,
                                   EFF_FLIP_SWAPSIZE, EFF_MIRRORX, EFF_MIRRORY};

// Source device pixel (within the w x h rectangle) that output device pixel
// (x, y) of the ow x oh destination rectangle shows.
void FlipSource(int x, int y, int w, int h, uint32_t flags, int &sx, int &sy) {
  // A turn swaps the sides by itself, so adding EFF_FLIP_SWAPSIZE to it changes nothing.
  const bool turn = flags & EFF_FLIP_TURN, swap = turn || (flags & EFF_FLIP_SWAPSIZE);
  const int ow = swap ? h : w, oh = swap ? w : h;
  if (turn) {
    // Mirror the output, then undo a clockwise quarter turn: the source's
    // top row runs down the output's right column.
    const int mx = flags & EFF_MIRRORX ? ow - 1 - x : x;
    const int my = flags & EFF_MIRRORY ? oh - 1 - y : y;
    // For a 3 x 2 source, output (0, 0) without mirrors gives sx = 0 and sy = 2 - 1 - 0 = 1, the
    // bottom-left pixel, as a clockwise turn should.
    sx = my;
    sy = h - 1 - mx;
    return;
  }
  // Both rectangles walked from the bottom-left, row by row, the source
  // through its mirrors.
  const int k = (oh - 1 - y) * ow + x;
  // A 3 x 2 source reshaped to 2 x 3: output (0, 0) has k = 2 * 2 + 0 = 4, so bx = 1, by = 1 and
  // the source pixel is (1, 0).
  const int bx = k % w, by = k / w;
  sx = flags & EFF_MIRRORX ? w - 1 - bx : bx;
  sy = flags & EFF_MIRRORY ? by : h - 1 - by;
}

// Covers 5 sizes, 128 flag sets and 2 keys, and compares the whole 9 x 9 surface each time, so a
// write outside the destination rectangle shows up too.
TEST(Flip, EveryFlagCombination) {
  struct Size { int w, h; } sizes[] = {{3, 3}, {5, 3}, {2, 4}, {1, 4}, {4, 1}};
  const int xd = 1, yd = 2, xs = 2, ys = 1;
  for (const Size sz : sizes)
    for (uint32_t combo = 0; combo < (1u << 7); ++combo)
      for (uint32_t keyTop : {0u, 0x01000000u}) {
        uint32_t flags = 0;
        for (int b = 0; b < 7; ++b)
          if (combo & (1u << b)) flags |= kFlipFlags[b];
        flags |= 0x2446u;  // bits ZelFlip does not use
        Surface dst(9, 9), src(9, 9);
        dst.FillRandom(combo * 3 + 1);
        src.FillRandom(combo * 5 + 2);
        const uint32_t colour = src.Get(xs, ys) & 0xFFFFFF;
        // The rectangle's first pixel already has this colour, so two opposite corners are keyed
        // in each size.
        src.Set(xs + sz.w - 1, ys + sz.h - 1, colour | 0x33000000u);  // keyed despite the fourth byte
        // With keyTop set, the key can never equal a colour masked to 24 bits, so the model
        // expects no pixel to be left out.
        const uint32_t key = colour | keyTop;
        const std::vector<uint32_t> before = dst.Pixels();
        const int live = zwt::LiveObjects();
        EXPECT_EQ(ZelFlip(dst.dc(), xd, yd, sz.w, sz.h, src.dc(), xs, ys, key, flags), 0);
        EXPECT_EQ(zwt::LiveObjects(), live);
        const bool swap = flags & (EFF_FLIP_TURN | EFF_FLIP_SWAPSIZE);
        const int ow = swap ? sz.h : sz.w, oh = swap ? sz.w : sz.h;
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 9; ++x) {
            uint32_t want = before[y * 9 + x];
            if (x >= xd && x < xd + ow && y >= yd && y < yd + oh) {
              int sx, sy;
              FlipSource(x - xd, y - yd, sz.w, sz.h, flags, sx, sy);
              uint32_t p = src.Get(xs + sx, ys + sy) & 0xFFFFFF;
              // The key is compared with the untouched source colour; inverting comes next and
              // grey last. A keyed pixel keeps what the destination held before.
              if (!((flags & EFF_COLORKEY) && p == key)) {
                if (flags & EFF_INVERTSRC) p ^= 0xFFFFFF;
                if (flags & EFF_GREYSRC) p = zw::GreyOf(p);
                want = p;
              }
            }
            ASSERT_EQ(dst.Get(x, y), want) << sz.w << "x" << sz.h << " flags " << std::hex << flags
                                           << " key " << key << std::dec << " at " << x << "," << y;
          }
      }
}

// Hand-made pictures of a 3 x 2 source (rows top first).
TEST(Flip, TurnsAndReshapes) {
  const uint32_t source[2][3] = {{1, 2, 3}, {4, 5, 6}};
  struct Case { uint32_t flags; int ow, oh; std::vector<uint32_t> want; } cases[] = {
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},
      {EFF_MIRRORX, 3, 2, {3, 2, 1, 6, 5, 4}},
      {EFF_MIRRORY, 3, 2, {4, 5, 6, 1, 2, 3}},
      {EFF_MIRRORX | EFF_MIRRORY, 3, 2, {6, 5, 4, 3, 2, 1}},
      {EFF_FLIP_TURN, 2, 3, {4, 1, 5, 2, 6, 3}},                            // clockwise
      {EFF_FLIP_TURN | EFF_MIRRORX | EFF_MIRRORY, 2, 3, {3, 6, 2, 5, 1, 4}},  // counter-clockwise
      {EFF_FLIP_TURN | EFF_FLIP_SWAPSIZE, 2, 3, {4, 1, 5, 2, 6, 3}},
      {EFF_FLIP_SWAPSIZE, 2, 3, {2, 3, 6, 1, 4, 5}},  // bottom-up order kept
  };
  for (const auto &c : cases) {
    Surface dst(3, 3), src(3, 2);
    // The 0xAB in the fourth byte must not reach the destination: the wanted words have zero
    // there.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) src.Set(x, y, source[y][x] | 0xAB000000u);
    dst.Fill(0x777777);
    ZelFlip(dst.dc(), 0, 0, 3, 2, src.dc(), 0, 0, 0, c.flags);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        // The 3 x 3 destination has room for both output shapes, and what lies outside the current
        // one must keep its fill.
        const uint32_t want = x < c.ow && y < c.oh ? c.want[y * c.ow + x] : 0x777777;
        EXPECT_EQ(dst.Get(x, y), want) << "flags " << std::hex << c.flags << std::dec << " at " << x
                                       << "," << y;
      }
  }
}

// The source square at (3, 2) and the destination at (2, 1) share pixels, so the result is right
// only if the source is read as it was before the call. Output (0, 0) comes from column 3, row 5,
// index 43 of the copy. The noise is colour only, as the output's fourth byte is zero.
TEST(Flip, SameDcOverlapping) {
  Surface s(8, 8);
  s.FillRandom(40, true);
  const std::vector<uint32_t> before = s.Pixels();
  ZelFlip(s.dc(), 2, 1, 4, 4, s.dc(), 3, 2, 0, EFF_FLIP_TURN);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      ASSERT_EQ(s.Get(2 + x, 1 + y), before[(2 + 3 - x) * 8 + 3 + y]) << x << "," << y;
}

TEST(Flip, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(41);
  src.FillRandom(42);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  // Zero and negative sides, sizes too large, and handles that are null or made up. 0x10000
  // squared is 2^32, which is 0 in 32 bits, and 0x40000000 * 2 is 2^31, one more than an int32_t
  // holds.
  struct Case { HDC d; int w, h; HDC s; uint32_t flags; } cases[] = {
      {dst.dc(), 0, 4, src.dc(), 0},
      {dst.dc(), 4, 0, src.dc(), EFF_FLIP_TURN},
      {dst.dc(), -4, 4, src.dc(), 0},
      {dst.dc(), 4, -4, src.dc(), EFF_FLIP_SWAPSIZE},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc(), 0},
      {dst.dc(), 0x10000, 0x10000, src.dc(), EFF_FLIP_TURN},
      {dst.dc(), 0x40000000, 2, src.dc(), 0},
      {dst.dc(), 4, 4, forged, 0},
      {dst.dc(), 4, 4, nullptr, EFF_MIRRORX},
      {forged, 4, 4, src.dc(), 0},
      {nullptr, 4, 4, src.dc(), EFF_FLIP_TURN},
  };
  for (const auto &c : cases) {
    // ZelFlip returns 0 for a completed flip as well, so the refusal shows only in the unchanged
    // pixels and the steady object count.
    EXPECT_EQ(ZelFlip(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 0, c.flags), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
