// The device layer: DCs and bitmaps, raster operations, clipping, stretch
// modes, DIB reads and writes, and refusal of bad handles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

int BitsPerPixel(HBITMAP bitmap) {
  BITMAP info;
  std::memset(&info, 0, sizeof info);
  if (GetObjectA(bitmap, sizeof info, &info) != static_cast<int>(sizeof info)) return -1;
  return info.bmBitsPixel;
}

TEST(Device, CompatibleBitmapsFollowTheReference) {
  const int before = zwt::LiveObjects();
  HDC fresh = CreateCompatibleDC(nullptr);
  ASSERT_NE(fresh, nullptr);
  HBITMAP mono = CreateCompatibleBitmap(fresh, 4, 4);
  EXPECT_EQ(BitsPerPixel(mono), 1);
  HDC screen = GetDC(nullptr);
  HBITMAP screenBmp = CreateCompatibleBitmap(screen, 4, 4);
  EXPECT_EQ(BitsPerPixel(screenBmp), 32);
  HBITMAP like24 = nullptr;
  {
    Surface s24(3, 3, 24);
    like24 = CreateCompatibleBitmap(s24.dc(), 4, 4);
    EXPECT_EQ(BitsPerPixel(like24), 24);
  }
  // GDI takes the size of a negative extent.
  HBITMAP negative = CreateCompatibleBitmap(screen, -1, 4);
  BITMAP info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(GetObjectA(negative, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmHeight, 4);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 2, 2), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 0x10000, 0x10000), nullptr);
  for (HBITMAP b : {mono, screenBmp, like24, negative}) EXPECT_TRUE(DeleteObject(b));
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(DeleteDC(fresh));
  EXPECT_EQ(zwt::LiveObjects(), before);
}

TEST(Device, SelectionRules) {
  const int before = zwt::LiveObjects();
  HDC screen = GetDC(nullptr);
  HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 2, 2);
  HGDIOBJ stock = SelectObject(a, bmp);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(BitsPerPixel(static_cast<HBITMAP>(stock)), 1);  // the 1 x 1 stock bitmap
  EXPECT_EQ(SelectObject(b, bmp), nullptr);                 // selected elsewhere
  EXPECT_EQ(SelectObject(a, stock), bmp);
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  // Deleting a selected bitmap is deferred until it is deselected.
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_EQ(BitsPerPixel(bmp), 32);
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_EQ(BitsPerPixel(bmp), -1);
  EXPECT_TRUE(DeleteDC(a));
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(zwt::LiveObjects(), before);
}

TEST(Device, BadHandlesFail) {
  const int before = zwt::LiveObjects();
  Surface s(4, 4);
  HDC stale = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(stale));
  HBITMAP staleBmp = CreateCompatibleBitmap(s.dc(), 2, 2);
  ASSERT_TRUE(DeleteObject(staleBmp));
  const HDC forged[] = {stale, reinterpret_cast<HDC>(uintptr_t{0x12345}),
                        reinterpret_cast<HDC>(uintptr_t{0xFFFFFFFF}),
                        reinterpret_cast<HDC>(s.bitmap())};  // wrong kind
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = 40;
  uint32_t buf[16] = {};
  for (HDC bad : forged) {
    EXPECT_FALSE(BitBlt(bad, 0, 0, 2, 2, s.dc(), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(s.dc(), 0, 0, 2, 2, bad, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(s.dc(), 0, 0, 2, 2, bad, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(SelectObject(bad, s.bitmap()), nullptr);
    EXPECT_EQ(GetDIBits(bad, s.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(CreateCompatibleDC(bad), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(bad, 2, 2), nullptr);
    EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
    EXPECT_FALSE(DeleteDC(bad));
  }
  const HBITMAP badBitmaps[] = {staleBmp, reinterpret_cast<HBITMAP>(uintptr_t{0x7777}),
                                reinterpret_cast<HBITMAP>(s.dc())};
  for (HBITMAP bad : badBitmaps) {
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = 40;
    EXPECT_EQ(GetDIBits(s.dc(), bad, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    info = BITMAPINFO{};
    info.bmiHeader = {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetDIBits(s.dc(), bad, 0, 2, buf, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(s.dc(), bad, 0, 2, buf, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SelectObject(s.dc(), bad), nullptr);
    EXPECT_EQ(GetObjectA(bad, sizeof(BITMAP), buf), 0);
  }
  EXPECT_EQ(zwt::LiveObjects(), before + 2);  // the surface's DC and bitmap
}

// Raster operations act on all 32 bits.
TEST(Device, RasterOperations) {
  struct Case { DWORD rop; uint32_t want; } cases[] = {
      {SRCCOPY, 0x3C55AAFF}, {SRCAND, 0x3041A00F}, {SRCPAINT, 0xFCD7AFFF}};
  Surface src(1, 1);
  src.Set(0, 0, 0x3C55AAFF);
  for (const auto &c : cases) {
    Surface dst(1, 1);
    dst.Set(0, 0, 0xF0C3A50F);
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop));
    EXPECT_EQ(dst.Get(0, 0), c.want) << std::hex << c.rop;
  }
}

TEST(Device, RefusesOtherRasterOperations) {
#ifdef _WIN32
  GTEST_SKIP() << "GDI implements every raster operation; the device layer only those the effects use";
#endif
  Surface src(1, 1), dst(1, 1);
  EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 0x00660046));  // SRCINVERT
}

// A negative extent counts back from the origin pixel, which it includes.
TEST(Device, BlitWithNegativeExtents) {
  Surface src(6, 3), dst(6, 3);
  src.FillRandom(4);
  dst.FillRandom(5);
  const std::vector<uint32_t> before = dst.Pixels();
  EXPECT_TRUE(BitBlt(dst.dc(), 4, 2, -3, -2, src.dc(), 3, 1, SRCCOPY));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inRect = x >= 2 && x <= 4 && y >= 1 && y <= 2;
      const uint32_t want = inRect ? src.Get(x - 1, y - 1) : before[y * 6 + x];
      ASSERT_EQ(dst.Get(x, y), want) << x << "," << y;
    }
}

// A copy partly or wholly outside either bitmap moves only the overlap.
TEST(Device, BlitClipsToBothBitmaps) {
  struct Case { int x, y, w, h, xs, ys; } cases[] = {
      {0, 0, 5, 4, 0, 0},   {-2, -1, 5, 4, 0, 0}, {6, 4, 5, 4, 0, 0},  {1, 1, 5, 4, -3, -2},
      {2, 1, 5, 4, 2, 2},   {-9, 0, 5, 4, 0, 0},  {0, 9, 5, 4, 0, 0},  {0, 0, 5, 4, 5, 0},
      {3, 2, 9, 9, -1, -1}, {0, 0, 0, 4, 0, 0},   {7, 5, 1, 1, 4, 3},
  };
  for (const auto &c : cases) {
    Surface dst(8, 6), src(5, 4);
    dst.FillRandom(1);
    src.FillRandom(2);
    const std::vector<uint32_t> before = dst.Pixels();
    BitBlt(dst.dc(), c.x, c.y, c.w, c.h, src.dc(), c.xs, c.ys, SRCCOPY);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const int sx = c.xs + x - c.x, sy = c.ys + y - c.y;
        const bool inRect = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const bool inSrc = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
        const uint32_t want = inRect && inSrc ? src.Get(sx, sy) : before[y * 8 + x];
        ASSERT_EQ(dst.Get(x, y), want) << "case " << c.x << "," << c.y << " from " << c.xs << ","
                                       << c.ys << " at " << x << "," << y;
      }
  }
}

TEST(Device, BlitWithinOneBitmapOverlapping) {
  for (int dx : {-2, 0, 2})
    for (int dy : {-1, 1}) {
      Surface s(8, 6);
      s.FillRandom(3);
      const std::vector<uint32_t> before = s.Pixels();
      BitBlt(s.dc(), 2 + dx, 2 + dy, 4, 3, s.dc(), 2, 2, SRCCOPY);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
          ASSERT_EQ(s.Get(2 + dx + x, 2 + dy + y), before[(2 + y) * 8 + 2 + x]);
    }
}

TEST(Device, StretchModes) {
  const uint32_t row[4] = {0xFF8040, 0x40F0FF, 0x102030, 0xFFFFFF};
  Surface src(4, 1);
  for (int x = 0; x < 4; ++x) src.Set(x, 0, row[x]);
  struct Case { int mode; uint32_t a, b; } shrink[] = {
      {BLACKONWHITE, 0x408040, 0x102030},  // dropped pixels ANDed in
      {WHITEONBLACK, 0xFFF0FF, 0xFFFFFF},  // dropped pixels ORed in
      {COLORONCOLOR, 0x40F0FF, 0xFFFFFF},  // one pixel kept
  };
  for (const auto &c : shrink) {
    Surface dst(2, 1);
    EXPECT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE);  // the default
    SetStretchBltMode(dst.dc(), c.mode);
    EXPECT_EQ(GetStretchBltMode(dst.dc()), c.mode);
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(dst.Get(0, 0) & 0xFFFFFF, c.a) << "mode " << c.mode;
    EXPECT_EQ(dst.Get(1, 0) & 0xFFFFFF, c.b) << "mode " << c.mode;
  }
  for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
    Surface dst(4, 2);
    SetStretchBltMode(dst.dc(), mode);
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, y), row[x / 2]) << mode;
  }
  // Extents of opposite signs mirror; x = 3, width = -4 covers 3 down to 0.
  Surface dst(4, 1);
  EXPECT_TRUE(StretchBlt(dst.dc(), 3, 0, -4, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, 0), row[3 - x]);
}

// Which source pixels each destination pixel takes, as measured on GDI with
// source pixel k = 1 << k: WHITEONBLACK ORs the run, so the result names it;
// COLORONCOLOR keeps the run's last column and its first row.  Walks start
// at each rectangle's origin, so mirrored runs come in the other order.
TEST(Device, StretchRuns) {
  constexpr uint32_t kUntouched = 0xCC000000u;
  struct Case {
    int mode;
    bool vertical;
    int d, nd, s, ns;  // destination and source origin and extent
    std::vector<uint32_t> want;  // destination pixels 0, 1, ...
  } cases[] = {
      {WHITEONBLACK, false, 0, 3, 0, 7, {0x3, 0x1C, 0x60}},
      {WHITEONBLACK, false, 0, 7, 0, 10, {0x1, 0x6, 0x8, 0x30, 0x40, 0x180, 0x200}},
      {WHITEONBLACK, false, 0, 5, 0, 13, {0x7, 0x18, 0xE0, 0x300, 0x1C00}},
      {WHITEONBLACK, false, 0, 7, 0, 4, {1, 1, 2, 2, 4, 8, 8}},
      {WHITEONBLACK, false, 0, 11, 0, 7, {1, 1, 2, 4, 4, 8, 0x10, 0x10, 0x20, 0x40, 0x40}},
      {COLORONCOLOR, false, 0, 3, 0, 7, {0x2, 0x10, 0x40}},
      {COLORONCOLOR, false, 0, 5, 0, 13, {0x4, 0x10, 0x80, 0x200, 0x1000}},
      {COLORONCOLOR, false, 0, 5, 0, 3, {1, 1, 2, 4, 4}},
      {WHITEONBLACK, false, 3, -4, 0, 6, {0x20, 0x18, 0x4, 0x3}},
      {COLORONCOLOR, false, 4, -4, 0, 6, {kUntouched, 0x20, 0x10, 0x4, 0x2, kUntouched}},
      {WHITEONBLACK, false, 0, 4, 5, -6, {0x30, 0x8, 0x6, 0x1}},
      // A source partly beyond its bitmap (6 pixels wide here): runs wholly
      // outside leave the destination as it was.
      {WHITEONBLACK, false, 0, 4, 3, 6, {0x18, 0x20, kUntouched, kUntouched}},
      {WHITEONBLACK, false, 0, 4, -2, 6, {kUntouched, 0x1, 0x6, 0x8}},
      {WHITEONBLACK, true, 0, 4, 0, 6, {0x3, 0x4, 0x18, 0x20}},
      {COLORONCOLOR, true, 0, 5, 0, 13, {0x1, 0x8, 0x20, 0x100, 0x400}},
      {COLORONCOLOR, true, 4, -4, 0, 6, {kUntouched, 0x20, 0x8, 0x4, 0x1}},
  };
  for (const auto &c : cases) {
    // 13 source pixels; 6 for the rows of extent 6, so that a shifted source
    // runs off its bitmap.
    const int srcLen = c.vertical ? 13 : (c.ns == 6 || c.ns == -6 ? 6 : 13);
    const int dstLen = static_cast<int>(c.want.size());
    Surface src(c.vertical ? 1 : srcLen, c.vertical ? srcLen : 1);
    Surface dst(c.vertical ? 1 : dstLen, c.vertical ? dstLen : 1);
    for (int k = 0; k < srcLen; ++k) src.Set(c.vertical ? 0 : k, c.vertical ? k : 0, 1u << k);
    dst.Fill(kUntouched);
    SetStretchBltMode(dst.dc(), c.mode);
    if (c.vertical)
      EXPECT_TRUE(StretchBlt(dst.dc(), 0, c.d, 1, c.nd, src.dc(), 0, c.s, 1, c.ns, SRCCOPY));
    else
      EXPECT_TRUE(StretchBlt(dst.dc(), c.d, 0, c.nd, 1, src.dc(), c.s, 0, c.ns, 1, SRCCOPY));
    for (int i = 0; i < dstLen; ++i)
      EXPECT_EQ(dst.Get(c.vertical ? 0 : i, c.vertical ? i : 0), c.want[static_cast<size_t>(i)])
          << "mode " << c.mode << (c.vertical ? " rows " : " columns ") << c.ns << " -> " << c.nd
          << " from " << c.s << " to " << c.d << ", pixel " << i;
  }
}

// Both axes shrinking at once: destination (j, i) combines the source block
// of column run j and row run i, the runs being the one-axis runs measured
// above (13 -> 5 columns, 6 -> 4 rows, as bit sets of source pixels);
// COLORONCOLOR keeps the block's last column and first row.  Random words,
// 24- and 32-bit on either side, and the destination mirrored.
TEST(Device, StretchRunsInBothAxes) {
  const uint32_t columns[5] = {0x7, 0x18, 0xE0, 0x300, 0x1C00};
  const uint32_t rows[4] = {0x3, 0x4, 0x18, 0x20};
  for (int srcBpp : {32, 24})
    for (int dstBpp : {32, 24})
      for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR})
        for (bool mirrored : {false, true}) {
          Surface src(13, 6, srcBpp), dst(5, 4, dstBpp);
          src.FillRandom(static_cast<uint32_t>(srcBpp + mode));
          SetStretchBltMode(dst.dc(), mode);
          if (mirrored)
            EXPECT_TRUE(StretchBlt(dst.dc(), 4, 0, -5, 4, src.dc(), 0, 0, 13, 6, SRCCOPY));
          else
            EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 5, 4, src.dc(), 0, 0, 13, 6, SRCCOPY));
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 5; ++j) {
              bool any = false;
              uint32_t want = 0;
              for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 13; ++x) {
                  if ((rows[i] >> y & 1) == 0 || (columns[j] >> x & 1) == 0) continue;
                  if (mode == COLORONCOLOR && (x != 31 - __builtin_clz(columns[j]) || y != __builtin_ctz(rows[i])))
                    continue;
                  const uint32_t v = src.Get(x, y);
                  want = !any ? v : mode == BLACKONWHITE ? (want & v) : (want | v);
                  any = true;
                }
              if (dstBpp == 24) want &= 0xFFFFFF;
              const int dx = mirrored ? 4 - j : j;
              EXPECT_EQ(dst.Get(dx, i), want) << srcBpp << " -> " << dstBpp << " bits, mode " << mode
                                              << (mirrored ? " mirrored" : "") << ", pixel " << j << ", " << i;
            }
        }
}

// Colour to monochrome: a blit makes only the exact word 0x00FFFFFF (the
// background colour) white, and converts before a stretch combines; a DIB
// write takes the nearer of black and white.
TEST(Device, MonochromeConversions) {
  const uint32_t colours[] = {0x00FFFFFF, 0xFFFFFFFF, 0x00000000, 0x00FEFFFF,
                              0x00808080, 0x007F7F7F, 0x00FF8000, 0x00FF7F00};
  const uint32_t blitWhite[] = {1, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t dibWhite[] = {1, 1, 0, 1, 1, 0, 1, 0};
  Surface src(8, 1);
  for (int x = 0; x < 8; ++x) src.Set(x, 0, colours[x]);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(dc, 8, 1);
  HGDIOBJ old = SelectObject(dc, mono);
  Surface back(8, 1);
  EXPECT_TRUE(BitBlt(dc, 0, 0, 8, 1, src.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(back.dc(), 0, 0, 8, 1, dc, 0, 0, SRCCOPY));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(back.Get(x, 0), blitWhite[x] ? 0x00FFFFFFu : 0u) << "blit of " << std::hex << colours[x];

  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader = {40, 8, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBits(dc, mono, 0, 1, colours, &info, DIB_RGB_COLORS), 1);
  uint32_t words[8];
  EXPECT_EQ(GetDIBits(dc, mono, 0, 1, words, &info, DIB_RGB_COLORS), 1);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(words[x], dibWhite[x] ? 0x00FFFFFFu : 0u) << "DIB write of " << std::hex << colours[x];

  // Shrinking pairs onto the monochrome bitmap: white and white stay white;
  // 0x00FFFFFF with 0xFFFFFFFF is black, since the second converts to black.
  const uint32_t pairs[] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0, 0x00808080, 0x00FFFFFF,
                            0x00FFFFFF, 0xFFFFFFFF};
  for (int x = 0; x < 8; ++x) src.Set(x, 0, pairs[x]);
  EXPECT_TRUE(StretchBlt(dc, 0, 0, 4, 1, src.dc(), 0, 0, 8, 1, SRCCOPY));  // BLACKONWHITE
  EXPECT_TRUE(BitBlt(back.dc(), 0, 0, 4, 1, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(back.Get(0, 0), 0x00FFFFFFu);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(back.Get(x, 0), 0u) << x;
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteDC(dc);
}

// A 3 x 2 bitmap read at 24 and 32 bits: rows bottom-up, 24-bit rows padded
// with zeros to 4 bytes, the fourth byte carried at 32 bits.
TEST(Device, DibReadsAndWrites) {
  Surface s(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) s.Set(x, y, 0xAB102030u + uint32_t(y * 3 + x));
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = 40;
  EXPECT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.biWidth, 3);
  EXPECT_EQ(info.bmiHeader.biHeight, 2);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);

  info.bmiHeader = {40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t rows24[24];
  std::memset(rows24, 0xCC, sizeof rows24);
  EXPECT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 2, rows24, &info, DIB_RGB_COLORS), 2);
  for (int r = 0; r < 2; ++r) {
    const int y = 1 - r;  // buffer row 0 is the bottom row
    for (int x = 0; x < 3; ++x) {
      const uint32_t p = s.Get(x, y);
      EXPECT_EQ(rows24[r * 12 + 3 * x + 0], p & 0xFF);
      EXPECT_EQ(rows24[r * 12 + 3 * x + 1], (p >> 8) & 0xFF);
      EXPECT_EQ(rows24[r * 12 + 3 * x + 2], (p >> 16) & 0xFF);
    }
    for (int k = 9; k < 12; ++k) EXPECT_EQ(rows24[r * 12 + k], 0);
  }
  info.bmiHeader.biBitCount = 32;
  uint32_t words[6];
  EXPECT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 2, words, &info, DIB_RGB_COLORS), 2);
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(words[r * 3 + x], s.Get(x, 1 - r));

  // 24-bit round trip through SetDIBits, then a 32-bit write to the device
  // that keeps the fourth byte.
  Surface t(3, 2);
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(SetDIBits(t.dc(), t.bitmap(), 0, 2, rows24, &info, DIB_RGB_COLORS), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.Get(x, y), s.Get(x, y) & 0xFFFFFF);
  info.bmiHeader.biBitCount = 32;
  EXPECT_EQ(SetDIBitsToDevice(t.dc(), 0, 0, 3, 2, 0, 0, 0, 2, words, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(t.Pixels(), s.Pixels());
}

// A DIB write partly outside the bitmap lands only where it overlaps.
TEST(Device, DibWriteToDeviceClips) {
  Surface s(4, 3);
  s.Fill(0x111111);
  uint32_t words[4] = {1, 2, 3, 4};  // 2 x 2, bottom-up
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader = {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBitsToDevice(s.dc(), 3, -1, 2, 2, 0, 0, 0, 2, words, &info, DIB_RGB_COLORS);
  EXPECT_EQ(s.Get(3, 0), 1u);  // the bottom-left word, at device row 0
  EXPECT_EQ(s.Get(2, 0), 0x111111u);
  EXPECT_EQ(s.Get(3, 1), 0x111111u);
}

TEST(Device, PixelsAsColorRef) {
  Surface s(2, 1);
  s.Set(0, 0, 0xAB123456);
  EXPECT_EQ(GetPixel(s.dc(), 0, 0), 0x563412u);
  SetPixel(s.dc(), 1, 0, 0x0000FF);  // red
  EXPECT_EQ(s.Get(1, 0), 0xFF0000u);
  EXPECT_EQ(GetPixel(s.dc(), 5, 0), CLR_INVALID);
}

}  // namespace
