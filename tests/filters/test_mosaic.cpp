// Block mosaic through real DCs, against a per-pixel model in buffer terms.
#include <gtest/gtest.h>

#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

TEST(Mosaic, MatchesModel) {
  constexpr uint32_t kFlags[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};
  const int w = 10, h = 7, xd = 1, yd = 2, xs = 2, ys = 1;
  for (uint32_t combo = 0; combo < 16; ++combo)
    for (int32_t block : {-5, 0, 1, 3, 4, 7, 20}) {
      uint32_t flags = EFF_GREYSRC | EFF_INVERTDEST;  // not honoured
      for (int b = 0; b < 4; ++b)
        if (combo & (1u << b)) flags |= kFlags[b];
      Surface dst(13, 10), src(13, 10);
      dst.FillRandom(combo * 17 + static_cast<uint32_t>(block + 10));
      src.FillRandom(combo * 19 + static_cast<uint32_t>(block + 10));
      // Buffer pixel (j, i) of a rectangle is device (x + j, y + h - 1 - i).
      const auto S = [&](int j, int i) { return src.Get(xs + j, ys + h - 1 - i); };
      // The key: the (possibly inverted) colour of the block at (0, 0).
      const uint32_t key = (S(0, 0) ^ (flags & EFF_INVERTSRC ? 0xFFFFFFu : 0u)) & 0xFFFFFF;
      const std::vector<uint32_t> before = dst.Pixels();
      EXPECT_EQ(ZelMosaic(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, block, key, flags), 0);
      const int b = block < 1 ? 1 : block;
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
          const int x = xd + j, y = yd + h - 1 - i;
          const int sr = flags & EFF_MIRRORY ? h - 1 - i : i;
          const int sc = flags & EFF_MIRRORX ? w - 1 - j : j;
          uint32_t v = S(sc / b * b, sr / b * b) & 0xFFFFFF;
          if (flags & EFF_INVERTSRC) v ^= 0xFFFFFF;
          const uint32_t want =
              (flags & EFF_COLORKEY) && v == key ? before[static_cast<size_t>(y * 13 + x)] : v;
          ASSERT_EQ(dst.Get(x, y), want) << "flags " << std::hex << flags << std::dec << " block "
                                         << block << " at " << j << "," << i;
        }
    }
}

// W = 10, B = 4: columns 0-3, 4-7, 8-9 show source columns 0, 4, 8, read
// right to left with EFF_MIRRORX; rows count from the bottom, so the short
// block row (7 mod 4 = 3 rows) lies at the top.
TEST(Mosaic, GridAnchoredBottomLeft) {
  Surface src(10, 7), dst(10, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) src.Set(x, y, static_cast<uint32_t>(y << 8 | x));
  const auto column = [&](int x) { return static_cast<int>(dst.Get(x, 6) & 0xFF); };
  const auto row = [&](int y) { return static_cast<int>(dst.Get(0, y) >> 8 & 0xFF); };
  ZelMosaic(dst.dc(), 0, 0, 10, 7, src.dc(), 0, 0, 4, 0, 0);
  const int plain[10] = {0, 0, 0, 0, 4, 4, 4, 4, 8, 8};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(column(x), plain[x]) << x;
  // Device rows 3-6 are buffer rows 0-3 (anchored at device row 6), rows 0-2
  // are buffer rows 4-6 (anchored at device row 2).
  const int rows[7] = {2, 2, 2, 6, 6, 6, 6};
  for (int y = 0; y < 7; ++y) EXPECT_EQ(row(y), rows[y]) << y;
  ZelMosaic(dst.dc(), 0, 0, 10, 7, src.dc(), 0, 0, 4, 0, EFF_MIRRORX);
  const int mirrored[10] = {8, 8, 4, 4, 4, 4, 0, 0, 0, 0};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(column(x), mirrored[x]) << x;
  // One block covering everything: the bottom-left pixel, mirrored or not.
  for (uint32_t flags : {0u, uint32_t{EFF_MIRRORX | EFF_MIRRORY}}) {
    ZelMosaic(dst.dc(), 0, 0, 10, 7, src.dc(), 0, 0, 10, 0, flags);
    for (uint32_t v : dst.Pixels()) EXPECT_EQ(v, 0x000600u);
  }
}

TEST(Mosaic, KeyLeavesWholeBlocks) {
  Surface src(4, 4), dst(4, 4);
  src.Fill(0x000000);
  src.Set(0, 3, 0xFFFFFF);  // representative of the bottom-left block
  dst.Fill(0x445566);
  // Inverted, the white representative matches key 0; the black blocks become white.
  ZelMosaic(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 0x000000, EFF_COLORKEY | EFF_INVERTSRC);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.Get(x, y), x < 2 && y >= 2 ? 0x445566u : 0xFFFFFFu) << x << "," << y;
  // A key with a top bit set never matches.
  ZelMosaic(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 0x01000000, EFF_COLORKEY);
  EXPECT_EQ(dst.Get(0, 3), 0xFFFFFFu);
  EXPECT_EQ(dst.Get(3, 0), 0x000000u);
}

TEST(Mosaic, RefusedInput) {
  Surface dst(5, 5), src(5, 5);
  dst.FillRandom(8);
  src.FillRandom(9);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 3, src.dc()},          {dst.dc(), 3, 0, src.dc()},
      {dst.dc(), -3, 3, src.dc()},         {dst.dc(), 3, -3, src.dc()},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()}, {dst.dc(), 0x10000, 0x10000, src.dc()},
      {dst.dc(), 3, 3, forged},            {dst.dc(), 3, 3, nullptr},
      {forged, 3, 3, src.dc()},            {nullptr, 3, 3, src.dc()},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelMosaic(c.d, 1, 1, c.w, c.h, c.s, 0, 0, 2, 0, 0), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
