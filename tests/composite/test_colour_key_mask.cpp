// Mask and data images cut from a keyed source, and the two-operation draw
// through them.  Expected images come from a per-pixel model of the two
// conventions in device coordinates; the drawn sprite is also compared with
// the keyed copy that ZelAlphaBlend makes.
#include <gtest/gtest.h>

#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zw::GreyOf;
using zwt::Surface;

constexpr uint32_t kImageFlags[] = {EFF_COLORKEY, EFF_REVERSEMASK, EFF_INVERTSRC,
                                    EFF_GREYSRC,  EFF_MIRRORX,     EFF_MIRRORY};

uint32_t FlagsOf(uint32_t combo) {
  uint32_t flags = 0;
  for (int b = 0; b < 6; ++b)
    if (combo & (1u << b)) flags |= kImageFlags[b];
  return flags;
}

// The mask and data words that output pixel (x, y) of a w x h image gets
// from the source rectangle at (xs, ys).
struct ImagePixel {
  uint32_t mask, data;
  bool keyed;
};
ImagePixel ModelPixel(const Surface &src, int xs, int ys, int x, int y, int w, int h, uint32_t key,
                      uint32_t flags) {
  const int sx = flags & EFF_MIRRORX ? w - 1 - x : x;
  const int sy = flags & EFF_MIRRORY ? h - 1 - y : y;
  uint32_t s = src.Get(xs + sx, ys + sy) & 0xFFFFFF;
  const bool reversed = flags & EFF_REVERSEMASK;
  if ((flags & EFF_COLORKEY) && s == key)
    return {reversed ? 0xFFFFFFu : 0u, reversed ? 0u : 0xFFFFFFu, true};
  if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
  if (flags & EFF_GREYSRC) s = GreyOf(s);
  return {reversed ? 0u : 0xFFFFFFu, s, false};
}

// A 6 x 5 sprite at (2, 1) of a 9 x 7 source, with random fourth bytes, a
// white and a black pixel, and the key colour in three places (one with a
// fourth byte, which still matches).
constexpr int kW = 6, kH = 5, kXs = 2, kYs = 1;
uint32_t MakeSprite(Surface &src, uint32_t seed) {
  src.FillRandom(seed);
  const uint32_t key = src.Get(kXs + 1, kYs + 1) & 0xFFFFFF;
  src.Set(kXs + 4, kYs + 2, key | 0x5A000000u);
  src.Set(kXs + 5, kYs + 4, key);
  src.Set(kXs + 0, kYs + 3, 0xFFFFFF);
  src.Set(kXs + 3, kYs + 0, 0x000000);
  return key;
}

TEST(FastMaskImages, EveryFlagCombinationAndDraw) {
  for (uint32_t combo = 0; combo < 64; ++combo)
    for (uint32_t keyTop : {0u, 0x01000000u}) {  // a key with bits 24-31 set never matches
      const uint32_t flags = FlagsOf(combo);
      Surface src(9, 7), mask(8, 7), data(8, 6);
      const uint32_t key = MakeSprite(src, combo + 1) | keyTop;
      mask.FillRandom(combo + 100);
      data.FillRandom(combo + 200);
      const std::vector<uint32_t> mask0 = mask.Pixels(), data0 = data.Pixels();
      const int live = zwt::LiveObjects();
      EXPECT_EQ(ZelCreateFastMask(mask.dc(), 1, 2, kW, kH, src.dc(), kXs, kYs, key, flags), 0);
      EXPECT_EQ(ZelCreateFastData(data.dc(), 0, 1, kW, kH, src.dc(), kXs, kYs, key, flags), 0);
      EXPECT_EQ(zwt::LiveObjects(), live);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
          uint32_t wantMask = mask0[y * 8 + x];
          if (x >= 1 && x < 1 + kW && y >= 2 && y < 2 + kH)
            wantMask = ModelPixel(src, kXs, kYs, x - 1, y - 2, kW, kH, key, flags).mask;
          ASSERT_EQ(mask.Get(x, y), wantMask) << "flags " << std::hex << flags << std::dec << " mask at "
                                              << x << "," << y;
          if (y >= 6) continue;
          uint32_t wantData = data0[y * 8 + x];
          if (x < kW && y >= 1) wantData = ModelPixel(src, kXs, kYs, x, y - 1, kW, kH, key, flags).data;
          ASSERT_EQ(data.Get(x, y), wantData) << "flags " << std::hex << flags << std::dec << " data at "
                                              << x << "," << y;
        }

      // Drawn over a background: keyed pixels keep it, all others show the
      // data colour; the same as ZelAlphaBlend's keyed copy at alpha 255.
      Surface viaMask(10, 8), viaBlend(10, 8);
      viaMask.FillRandom(combo + 300, true);
      viaBlend.SetPixels(viaMask.Pixels());
      const std::vector<uint32_t> bg = viaMask.Pixels();
      EXPECT_EQ(ZelFastMask(viaMask.dc(), 3, 1, kW, kH, data.dc(), 0, 1, mask.dc(), 1, 2, flags), 0);
      ZelAlphaBlend(viaBlend.dc(), 3, 1, kW, kH, src.dc(), kXs, kYs, 255, key, flags);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
          uint32_t want = bg[y * 10 + x];
          if (x >= 3 && x < 3 + kW && y >= 1 && y < 1 + kH) {
            const ImagePixel p = ModelPixel(src, kXs, kYs, x - 3, y - 1, kW, kH, key, flags);
            if (!p.keyed) want = p.data;
          }
          ASSERT_EQ(viaMask.Get(x, y), want) << "flags " << std::hex << flags << std::dec << " at " << x
                                             << "," << y;
          ASSERT_EQ(viaMask.Get(x, y) & 0xFFFFFF, viaBlend.Get(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
}

// Source and image in one DC, overlapping: the image is cut from the source
// as it was before the call.
TEST(FastMaskImages, OverlappingSourceAndImage) {
  Surface s(9, 7);
  const uint32_t key = MakeSprite(s, 7);
  const std::vector<uint32_t> before = s.Pixels();
  Surface copy(9, 7);
  copy.SetPixels(before);
  ZelCreateFastData(s.dc(), kXs + 1, kYs + 1, kW, kH, s.dc(), kXs, kYs, key, EFF_COLORKEY | EFF_MIRRORX);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(s.Get(kXs + 1 + x, kYs + 1 + y),
                ModelPixel(copy, kXs, kYs, x, y, kW, kH, key, EFF_COLORKEY | EFF_MIRRORX).data)
          << x << "," << y;
}

TEST(FastMaskImages, RefusedInput) {
  Surface dst(6, 5), src(6, 5);
  dst.FillRandom(40);
  src.FillRandom(41);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 5, src.dc()},          {dst.dc(), 6, 0, src.dc()},
      {dst.dc(), -6, 5, src.dc()},         {dst.dc(), 6, -5, src.dc()},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()}, {dst.dc(), 0x10000, 0x10000, src.dc()},
      {dst.dc(), 6, 5, forged},            {dst.dc(), 6, 5, nullptr},
      {forged, 6, 5, src.dc()},            {nullptr, 6, 5, src.dc()},
  };
  for (const auto &c : cases)
    for (uint32_t flags : {0u, EFF_COLORKEY | EFF_REVERSEMASK | EFF_MIRRORX}) {
      EXPECT_EQ(ZelCreateFastMask(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 0, flags), 0);
      EXPECT_EQ(ZelCreateFastData(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 0, flags), 0);
      EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
      EXPECT_EQ(zwt::LiveObjects(), live);
    }
  for (int w : {0, -6})
    for (uint32_t flags : {0u, EFF_REVERSEMASK}) {
      EXPECT_EQ(ZelFastMask(dst.dc(), 0, 0, w, 5, src.dc(), 0, 0, src.dc(), 0, 0, flags), 0);
      EXPECT_EQ(ZelFastMask(dst.dc(), 0, 0, 5, w, src.dc(), 0, 0, src.dc(), 0, 0, flags), 0);
    }
  EXPECT_EQ(ZelFastMask(dst.dc(), 0, 0, 6, 5, forged, 0, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

}  // namespace
