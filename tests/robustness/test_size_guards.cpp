// Sizes whose byte counts overflow or pass the 2^31 - 1 byte limit are
// refused before anything is allocated: every export that takes a size draws
// nothing, returns what it returns for a refusal and keeps no object.  The
// sizes are chosen at the edges: 2^31 bytes exactly (one past the limit),
// 23171^2 words (just past it), 2^32 words (0 when wrapped to 32 bits), and
// the largest int32 both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

struct Size {
  int32_t w, h;
};
constexpr Size kOverLimit[] = {
    {0x10000, 0x8000},          // 4 * w * h = 2^31
    {23171, 23171},             // 4 * w * h = 2147580964
    {0x40000000, 4},            // 4 * w * h = 2^34, 0 in 32 bits
    {0x7FFFFFFF, 0x7FFFFFFF},
    {0x7FFFFFFF, 1},            // one row of 2^33 bytes
    {1, 0x20000000},            // one column of 2^31 bytes
};

TEST(SizeGuards, EveryExportRefusesOversizedRectangles) {
  Surface dst(16, 12), src(16, 12), mask(16, 12);
  src.FillRandom(1);
  mask.FillRandom(2);
  zwt::NoticeCapture quiet;
  const HDC d = dst.dc(), s = src.dc(), m = mask.dc();
  using Call = std::function<int32_t(int32_t, int32_t)>;
  const struct {
    const char *name;
    Call call;
  } exports[] = {
      {"AlphaBlend copy", [&](int32_t w, int32_t h) { return ZelAlphaBlend(d, 0, 0, w, h, s, 0, 0, 255, 0, 0); }},
      {"AlphaBlend", [&](int32_t w, int32_t h) { return ZelAlphaBlend(d, 0, 0, w, h, s, 0, 0, 128, 0, 0); }},
      {"AlphaMask", [&](int32_t w, int32_t h) { return ZelAlphaMask(d, 0, 0, w, h, s, 0, 0, m, 0, 0, 0, 0); }},
      {"CreateFastMask", [&](int32_t w, int32_t h) { return ZelCreateFastMask(d, 0, 0, w, h, s, 0, 0, 0, 1); }},
      {"CreateFastData", [&](int32_t w, int32_t h) { return ZelCreateFastData(d, 0, 0, w, h, s, 0, 0, 0, 1); }},
      {"Draw", [&](int32_t w, int32_t h) { return ZelDraw(d, 0, 0, w, h, s, 0, 0, 8, 8, 0, 0, 0, 0, 0); }},
      {"Invert", [&](int32_t w, int32_t h) { return ZelInvert(d, 0, 0, w, h, s, 0, 0, 0, 0); }},
      {"GreyScale", [&](int32_t w, int32_t h) { return ZelGreyScale(d, 0, 0, w, h, s, 0, 0, 0, 0); }},
      {"Monochrome", [&](int32_t w, int32_t h) { return ZelMonochrome(d, 0, 0, w, h, s, 0, 0, 128, 0, 0); }},
      {"Chrome", [&](int32_t w, int32_t h) { return ZelChrome(d, 0, 0, w, h, s, 0, 0, 4, 0, 0); }},
      {"HSL copy", [&](int32_t w, int32_t h) { return ZelHSL(d, 0, 0, w, h, s, 0, 0, 0.0f, 1.0f, 0.0f, 0, 0); }},
      {"HSL", [&](int32_t w, int32_t h) { return ZelHSL(d, 0, 0, w, h, s, 0, 0, 30.0f, 1.0f, 0.0f, 0, 0); }},
      {"HSLRGB", [&](int32_t w, int32_t h) {
         return ZelHSLRGB(d, 0, 0, w, h, s, 0, 0, 10.0f, 1.0f, 0, 0, 0, 1, 1, 1, 0, 0);
       }},
      {"Outline", [&](int32_t w, int32_t h) { return ZelOutline(d, 1, 1, w, h, s, 0, 0, 0xFF, 0, 0); }},
      {"Relief", [&](int32_t w, int32_t h) { return ZelRelief(d, 0, 0, w, h, s, 0, 0, 1, 0, 0); }},
      {"BumpMap", [&](int32_t w, int32_t h) { return ZelBumpMap(d, 0, 0, w, h, s, 0, 0, 0, 0); }},
      {"Mosaic", [&](int32_t w, int32_t h) { return ZelMosaic(d, 0, 0, w, h, s, 0, 0, 3, 0, 0); }},
      {"Flip", [&](int32_t w, int32_t h) { return ZelFlip(d, 0, 0, w, h, s, 0, 0, 0, EFF_FLIP_TURN); }},
      {"Rotate", [&](int32_t w, int32_t h) { return ZelRotate(d, 8, 6, w, h, s, 0, 0, 30.0, 0, 0); }},
      {"Scale dest", [&](int32_t w, int32_t h) { return ZelScale(d, 0, 0, w, h, s, 0, 0, 8, 8, 0, 0); }},
      {"Scale source", [&](int32_t w, int32_t h) { return ZelScale(d, 0, 0, 8, 8, s, 0, 0, w, h, 0, 0); }},
      {"Wave", [&](int32_t w, int32_t h) { return ZelWave(d, 0, 0, w, h, s, 0, 0, 4, 2, 0.0f, 1.0, 0, 0); }},
      {"Shift", [&](int32_t w, int32_t h) { return ZelShift(d, 0, 0, w, h, s, 0, 0, 3, 1, 0, 0); }},
      {"Psycho", [&](int32_t w, int32_t h) { return ZelPsycho(d, 0, 0, w, h, s, 0, 0, 3, 1, 1, 0, 0); }},
  };
  dst.FillRandom(3);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  for (const auto &e : exports)
    for (const Size &z : kOverLimit) {
      EXPECT_EQ(e.call(z.w, z.h), 0) << e.name << " " << z.w << "x" << z.h;
      EXPECT_EQ(dst.Pixels(), before) << e.name << " " << z.w << "x" << z.h;
      EXPECT_EQ(zwt::LiveObjects(), live) << e.name;
    }
  // Records: none is made for such a size, whichever size field carries it.
  for (const Size &z : kOverLimit) {
    EXPECT_EQ(ZelxCreatePicture(s, 0, 0, z.w, z.h), nullptr) << z.w << "x" << z.h;
    EXPECT_EQ(ZelxCreatePicture(nullptr, 0, 0, z.w, z.h), nullptr) << z.w << "x" << z.h;
    EXPECT_EQ(ZelxCreateFastMask(s, 0, 0, z.w, z.h, 0, 0, 0, 1), nullptr) << z.w << "x" << z.h;
    EXPECT_EQ(ZelxCreateFastMask(s, 0, 0, 8, 8, z.w, z.h, 0, 1), nullptr) << z.w << "x" << z.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
  // A picture record whose size fields a host has overwritten is not read.
  Picture *p = ZelxCreatePicture(s, 0, 0, 4, 4);
  ASSERT_NE(p, nullptr);
  for (const Size &z : kOverLimit) {
    p->width = z.w;
    p->height = z.h;
    EXPECT_EQ(ZelxBlendPicture(d, 0, 0, p, 128, 0, 0), 0);
    EXPECT_EQ(ZelxBlendPictures(d, 0, 0, p, p, p, 128), 0);
    EXPECT_EQ(ZelxCreateCompatiblePicture(p, s, 0, 0), nullptr);
    EXPECT_EQ(dst.Pixels(), before);
  }
  p->width = 4;
  p->height = 4;
  ZelxDeletePicture(p);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

#ifndef _WIN32

// The in-memory device layer holds every bitmap, whatever its format, to the
// limit of its 32-bit form, so a bitmap that exists can always be read as
// words (a real GDI has limits of its own).  The header of a DIB call is held
// to the same limit, so a header that claims a huge image never lets a call
// touch the caller's small buffer.
TEST(SizeGuards, DeviceRefusesOversizedBitmapsAndHeaders) {
  const int live = zwt::LiveObjects();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(nullptr);  // holds the monochrome stock bitmap
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(memory, nullptr);
  std::vector<Size> sizes(std::begin(kOverLimit), std::end(kOverLimit));
  // 24-bit bytes fit (3 * w * h = 1610711040), 32-bit ones do not.
  sizes.push_back({0x8000, 0x4001});
  for (const Size &z : sizes) {
    const std::string at = std::to_string(z.w) + "x" + std::to_string(z.h);
    EXPECT_EQ(CreateCompatibleBitmap(screen, z.w, z.h), nullptr) << at;
    EXPECT_EQ(CreateCompatibleBitmap(memory, z.w, z.h), nullptr) << "1 bit " << at;
    for (int bits : {24, 32})
      for (int32_t h : {z.h, -z.h}) {
        const BITMAPINFO info = zwt::DibHeader(z.w, h, bits);
        void *p = reinterpret_cast<void *>(uintptr_t{1});
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0), nullptr) << bits << " " << at;
        EXPECT_EQ(p, nullptr);
      }
  }
  EXPECT_EQ(zwt::LiveObjects(), live + 2);

  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(zwt::LiveObjects(), live);

  // Reads and writes through an oversized header: refused, buffer untouched.
  Surface surface(8, 8);
  surface.FillRandom(4);
  const std::vector<uint32_t> before = surface.Pixels();
  uint8_t buffer[64];
  for (const Size &z : sizes)
    for (int bits : {24, 32}) {
      BITMAPINFO info = zwt::DibHeader(z.w, z.h, bits);
      std::memset(buffer, 0xA5, sizeof buffer);
      EXPECT_EQ(GetDIBits(surface.dc(), surface.bitmap(), 0, 8, buffer, &info, DIB_RGB_COLORS), 0);
      for (uint8_t b : buffer) ASSERT_EQ(b, 0xA5);
      EXPECT_EQ(SetDIBits(surface.dc(), surface.bitmap(), 0, 8, buffer, &info, DIB_RGB_COLORS), 0);
      EXPECT_EQ(SetDIBitsToDevice(surface.dc(), 0, 0, 8, 8, 0, 0, 0, 8, buffer, &info, DIB_RGB_COLORS), 0);
      EXPECT_EQ(surface.Pixels(), before);
      // A size query reports the image size, saturated rather than wrapped.
      BITMAPINFO query = zwt::DibHeader(z.w, z.h, bits);
      EXPECT_EQ(GetDIBits(surface.dc(), surface.bitmap(), 0, 0, nullptr, &query, DIB_RGB_COLORS), 8);
      const uint64_t stride = ((uint64_t(z.w) * uint64_t(bits) + 31) / 32) * 4;
      const uint64_t want = std::min<uint64_t>(stride * uint64_t(z.h), 0xFFFFFFFFu);
      EXPECT_EQ(query.bmiHeader.biSizeImage, want) << bits << " " << z.w << "x" << z.h;
    }
}
#endif

}  // namespace
