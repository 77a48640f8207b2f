// FastMask objects: cut from a keyed source (copied or stretched), drawn
// with two raster operations, deleted without leaving anything behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zw::GreyOf;
using zwt::Surface;

constexpr int kSw = 5, kSh = 4, kXs = 1, kYs = 2;

// A 5 x 4 sprite at (1, 2) of a 7 x 7 source with random fourth bytes, a
// white and a black pixel and the key colour three times.
uint32_t MakeSprite(Surface &src, uint32_t seed) {
  src.FillRandom(seed);
  const uint32_t key = src.Get(kXs + 1, kYs) & 0xFFFFFF;
  src.Set(kXs + 3, kYs + 2, key | 0x33000000u);
  src.Set(kXs + 4, kYs + 3, key);
  src.Set(kXs, kYs + 3, 0xFFFFFF);
  src.Set(kXs + 2, kYs + 1, 0);
  return key;
}

// What a w x h mask drawn at (x0, y0) puts on device pixel (x, y) over the
// background word bg.  The sprite is first scaled to w x h by an integer
// factor (pixel duplication), then mirrored, keyed, inverted and greyed.
uint32_t ModelDraw(const Surface &src, int x, int y, int x0, int y0, int w, int h, uint32_t key,
                   uint32_t flags, uint32_t bg) {
  if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) return bg;
  int mx = x - x0, my = y - y0;
  if (flags & EFF_MIRRORX) mx = w - 1 - mx;
  if (flags & EFF_MIRRORY) my = h - 1 - my;
  uint32_t s = src.Get(kXs + mx * kSw / w, kYs + my * kSh / h) & 0xFFFFFF;
  if ((flags & EFF_COLORKEY) && s == key) return bg;
  if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
  if (flags & EFF_GREYSRC) s = GreyOf(s);
  return s;
}

TEST(FastMaskObject, CreateDrawDelete) {
  constexpr uint32_t kAll = EFF_COLORKEY | EFF_INVERTSRC | EFF_GREYSRC | EFF_MIRRORX | EFF_MIRRORY;
  struct Case { int mw, mh; uint32_t flags; } cases[] = {
      {0, 0, EFF_COLORKEY},
      {0, 0, EFF_COLORKEY | EFF_REVERSEMASK},
      {0, 0, 0},  // no key: an opaque rectangle
      {0, 0, EFF_COLORKEY | EFF_MIRRORX},
      {0, 0, EFF_COLORKEY | EFF_REVERSEMASK | EFF_MIRRORY},
      {0, 0, kAll},
      {0, 0, kAll | EFF_REVERSEMASK},
      {kSw, kSh, EFF_COLORKEY},          // mask size equal to the source: a plain copy
      {2 * kSw, 2 * kSh, EFF_COLORKEY},  // twice the size: keyed after stretching
      {2 * kSw, 2 * kSh, kAll | EFF_REVERSEMASK},
      {3 * kSw, 0, EFF_COLORKEY | EFF_MIRRORX},
      {0, 2 * kSh, EFF_COLORKEY | EFF_REVERSEMASK | EFF_MIRRORY},
  };
  for (const auto &c : cases) {
    Surface src(7, 7), dst(20, 12), viaMask(7, 6), viaBlend(7, 6);
    const uint32_t key = MakeSprite(src, c.flags + static_cast<uint32_t>(c.mw) + 1);
    const int live = zwt::LiveObjects();
    FastMask *m = ZelxCreateFastMask(src.dc(), kXs, kYs, kSw, kSh, c.mw, c.mh, key, c.flags);
    ASSERT_NE(m, nullptr);
    const int w = c.mw ? c.mw : kSw, h = c.mh ? c.mh : kSh;
    EXPECT_EQ(m->width, w);
    EXPECT_EQ(m->height, h);
    EXPECT_EQ(m->flags, c.flags);
    ASSERT_NE(m->dataDC, nullptr);
    ASSERT_NE(m->maskDC, nullptr);

    dst.FillRandom(c.flags + 7, true);
    const std::vector<uint32_t> bg = dst.Pixels();
    // Drawn twice at different places, with different ignored fifth arguments.
    EXPECT_EQ(ZelxFastMask(dst.dc(), 2, 1, m, 0), 0);
    EXPECT_EQ(ZelxFastMask(dst.dc(), -3, 11 - h, m, 0x7FFFFFFF), 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x) {
        uint32_t want = ModelDraw(src, x, y, 2, 1, w, h, key, c.flags, bg[y * 20 + x]);
        want = ModelDraw(src, x, y, -3, 11 - h, w, h, key, c.flags, want);
        ASSERT_EQ(dst.Get(x, y), want) << "flags " << std::hex << c.flags << std::dec << " size " << w
                                       << "x" << h << " at " << x << "," << y;
      }
    // Unscaled, the object draws what ZelAlphaBlend's keyed copy draws.
    if (w == kSw && h == kSh) {
      viaMask.FillRandom(3, true);
      viaBlend.SetPixels(viaMask.Pixels());
      ZelxFastMask(viaMask.dc(), 1, 1, m, 0);
      ZelAlphaBlend(viaBlend.dc(), 1, 1, kSw, kSh, src.dc(), kXs, kYs, 255, key, c.flags);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
          ASSERT_EQ(viaMask.Get(x, y) & 0xFFFFFF, viaBlend.Get(x, y) & 0xFFFFFF) << x << "," << y;
    }
    EXPECT_EQ(ZelxDeleteMask(m), 0);
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

// Images live in the object: drawing the source afterwards changes nothing.
TEST(FastMaskObject, KeepsItsImages) {
  Surface src(7, 7);
  const uint32_t key = MakeSprite(src, 9);
  Surface copy(7, 7);
  copy.SetPixels(src.Pixels());
  FastMask *m = ZelxCreateFastMask(src.dc(), kXs, kYs, kSw, kSh, 0, 0, key, EFF_COLORKEY);
  ASSERT_NE(m, nullptr);
  src.Fill(0x123456);
  Surface dst(6, 5);
  dst.Fill(0x00ABCDEF);
  ZelxFastMask(dst.dc(), 0, 0, m, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(dst.Get(x, y), ModelDraw(copy, x, y, 0, 0, kSw, kSh, key, EFF_COLORKEY, 0x00ABCDEF));
  ZelxDeleteMask(m);
}

TEST(FastMaskObject, RefusedSizes) {
  Surface src(7, 7);
  src.FillRandom(4);
  const int live = zwt::LiveObjects();
  struct Case { int sw, sh, mw, mh; } cases[] = {
      {0, 4, 0, 0},  {5, 0, 0, 0},      {0, 0, 5, 4},           {-5, 4, 0, 0},
      {5, -4, 0, 0}, {5, 4, -5, 0},     {5, 4, 0, -4},          {5, 4, 0x7FFFFFFF, 0x7FFFFFFF},
      {5, 4, 0x10000, 0x10000},         {0x7FFFFFFF, 0x7FFFFFFF, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelxCreateFastMask(src.dc(), 0, 0, c.sw, c.sh, c.mw, c.mh, 0, EFF_COLORKEY), nullptr)
        << c.sw << "x" << c.sh << " " << c.mw << "x" << c.mh;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

TEST(FastMaskObject, NullMaskAndNullDelete) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(5);
  src.FillRandom(6);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  zwt::NoticeCapture notices;
  EXPECT_EQ(ZelxFastMask(dst.dc(), 0, 0, nullptr, 0), 0);
  EXPECT_EQ(ZelxDeleteMask(nullptr), 0);
  EXPECT_TRUE(notices.texts().empty());

  // A source DC that is no DC: the record comes back without images, draws
  // nothing, and its delete shows the notice once.
  FastMask *m = ZelxCreateFastMask(reinterpret_cast<HDC>(uintptr_t{0x4242}), 0, 0, 4, 4, 0, 0, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->dataDC, nullptr);
  EXPECT_EQ(m->maskDC, nullptr);
  EXPECT_EQ(ZelxFastMask(dst.dc(), 0, 0, m, 0), 0);
  EXPECT_EQ(ZelxDeleteMask(m), 0);
  EXPECT_EQ(notices.texts(), std::vector<std::string>{"Null delete"});
  EXPECT_EQ(notices.captions(), std::vector<std::string>{""});

  // A record whose mask DC went missing: notice, and the data image is
  // still released.
  m = ZelxCreateFastMask(src.dc(), 0, 0, 4, 4, 0, 0, 0, 0);
  ASSERT_NE(m, nullptr);
  const HDC maskDC = m->maskDC;
  const HGDIOBJ maskOld = m->maskOldBitmap;
  m->maskDC = nullptr;
  EXPECT_EQ(ZelxFastMask(dst.dc(), 0, 0, m, 0), 0);
  EXPECT_EQ(ZelxDeleteMask(m), 0);
  EXPECT_EQ(notices.texts().size(), 2u);
  DeleteObject(SelectObject(maskDC, maskOld));
  DeleteDC(maskDC);

  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

TEST(FastMaskObject, CreateDeleteCyclesLeakNothing) {
  Surface src(16, 16);
  src.FillRandom(8);
  const int live = zwt::LiveObjects();
  for (int k = 0; k < 200; ++k) {
    FastMask *m = ZelxCreateFastMask(src.dc(), k % 5, k % 3, 8 + k % 4, 6, k % 2 ? 0 : 12, 0,
                                     src.Get(1, 1) & 0xFFFFFF, EFF_COLORKEY | (k % 3 ? EFF_REVERSEMASK : 0));
    ASSERT_NE(m, nullptr);
    ZelxDeleteMask(m);
  }
  EXPECT_EQ(zwt::LiveObjects(), live);
}

}  // namespace
