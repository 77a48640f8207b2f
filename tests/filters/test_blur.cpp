// The whole-bitmap blur through bitmaps and DCs, against the per-pixel model
// of its rule table.
#include <gtest/gtest.h>

#include <vector>

#include "blur_model.h"
#include "support/surfaces.h"

namespace {

using zwt::Surface;

// Surface words without their fourth byte (a 24-bit read drops it, and what
// a 24-bit write puts there in a 32-bit bitmap is the platform's).
std::vector<uint32_t> Colours(const Surface &s) {
  std::vector<uint32_t> p = s.Pixels();
  for (auto &v : p) v &= 0xFFFFFF;
  return p;
}

TEST(Blur, MatchesModel) {
  struct Case { int w, h, srcBpp, dstBpp; uint32_t flags; } cases[] = {
      {7, 5, 32, 32, 0},            {7, 5, 24, 24, EFF_COLORKEY}, {5, 4, 24, 32, EFF_COLORKEY},
      {4, 6, 32, 24, 0},            {1, 6, 32, 32, EFF_COLORKEY}, {6, 1, 24, 24, 0},
      {1, 1, 32, 32, 0},            {2, 2, 32, 32, 0},            {3, 2, 24, 32, EFF_COLORKEY},
      {9, 7, 32, 32, 0xFFFFFFFEu},  // every bit but the key: no effect
  };
  for (const auto &c : cases) {
    Surface src(c.w, c.h, c.srcBpp), dst(c.w, c.h, c.dstBpp);
    src.FillRandom(static_cast<uint32_t>(c.w * 31 + c.h), false);
    dst.FillRandom(99);
    // Pure red is the key (COLORREF 0x0000FF; the top byte does not count).
    const uint32_t key = 0xAB0000FFu;
    src.Set(0, 0, 0xFF0000);
    src.Set(c.w / 2, c.h / 2, 0xFF0000);
    const std::vector<uint32_t> want =
        blurmodel::Blur(Colours(src), c.w, c.h, key, (c.flags & EFF_COLORKEY) != 0);
    const int live = zwt::LiveObjects();
    EXPECT_EQ(ZelBlur(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), 12345, key, c.flags), c.h);
    EXPECT_EQ(zwt::LiveObjects(), live);
    EXPECT_EQ(Colours(dst), want) << c.w << "x" << c.h << " flags " << std::hex << c.flags;
  }
}

// The key decides nothing without EFF_COLORKEY, and keyed pixels still feed
// their neighbours: a red pixel stays red while the pixel beside it mixes in
// red.
TEST(Blur, KeyedPixelsFeedNeighbours) {
  for (uint32_t flags : {0u, uint32_t{EFF_COLORKEY}}) {
    Surface s(3, 3);
    s.Fill(0);
    s.Set(1, 1, 0xFF0000);
    ZelBlur(s.dc(), s.bitmap(), s.dc(), s.bitmap(), 0, 0x0000FF, flags);
    EXPECT_EQ(s.Get(1, 1) & 0xFFFFFF, flags ? 0xFF0000u : 0x3F0000u);
    EXPECT_EQ(s.Get(0, 1) & 0xFFFFFF, 0x3F0000u);  // left edge: the right neighbour weighs 1/4
    EXPECT_EQ(s.Get(0, 0) & 0xFFFFFF, 0x3F0000u);  // corner: the diagonal weighs 1/4
    EXPECT_EQ(s.Get(1, 0) & 0xFFFFFF, 0x3F0000u);  // top edge: the pixel below weighs 1/4
  }
}

TEST(Blur, SameBitmapInAndOut) {
  Surface s(8, 6, 24);
  s.FillRandom(4);
  const std::vector<uint32_t> want = blurmodel::Blur(Colours(s), 8, 6, 0, false);
  EXPECT_EQ(ZelBlur(s.dc(), s.bitmap(), s.dc(), s.bitmap(), 0, 0, 0), 6);
  EXPECT_EQ(Colours(s), want);
}

// A handle that is not a bitmap (or not a valid DC for the query) gives -1
// and leaves the destination alone.
TEST(Blur, RefusedHandles) {
  Surface src(4, 4), dst(4, 4);
  src.FillRandom(5);
  dst.FillRandom(6);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forgedDC = reinterpret_cast<HDC>(uintptr_t{0x4242});
  const HBITMAP forgedBitmap = reinterpret_cast<HBITMAP>(uintptr_t{0x4242});
  EXPECT_EQ(ZelBlur(dst.dc(), dst.bitmap(), src.dc(), reinterpret_cast<HBITMAP>(src.dc()), 0, 0, 0), -1);
  EXPECT_EQ(ZelBlur(dst.dc(), dst.bitmap(), src.dc(), forgedBitmap, 0, 0, 0), -1);
  EXPECT_EQ(ZelBlur(dst.dc(), dst.bitmap(), src.dc(), nullptr, 0, 0, 0), -1);
  EXPECT_EQ(ZelBlur(dst.dc(), dst.bitmap(), forgedDC, src.bitmap(), 0, 0, 0), -1);
  EXPECT_EQ(ZelBlur(dst.dc(), dst.bitmap(), nullptr, src.bitmap(), 0, 0, 0), -1);
  EXPECT_EQ(dst.Pixels(), before);
  // A bad destination: the pixels are read and blurred, the write goes nowhere.
  EXPECT_EQ(ZelBlur(dst.dc(), forgedBitmap, src.dc(), src.bitmap(), 0, 0, 0), 4);
  EXPECT_EQ(ZelBlur(dst.dc(), nullptr, src.dc(), src.bitmap(), 0, 0, 0), 4);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

// A destination of another size takes what the platform makes fit; the
// call reads and writes inside its buffers all the same.
TEST(Blur, MismatchedDestination) {
  Surface src(6, 5), small(3, 2), large(9, 8, 24);
  src.FillRandom(7);
  const int live = zwt::LiveObjects();
  EXPECT_EQ(ZelBlur(small.dc(), small.bitmap(), src.dc(), src.bitmap(), 0, 0, 0), 5);
  EXPECT_EQ(ZelBlur(large.dc(), large.bitmap(), src.dc(), src.bitmap(), 0, 0, 0), 5);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

}  // namespace
