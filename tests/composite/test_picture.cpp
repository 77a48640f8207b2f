// Pictures: snapshots, sizes, deletion, and the blends of a picture over a
// device and of two pictures into a third.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zw::BlendColor;
using zwt::Surface;

// Picture word k of a w x h snapshot of (x0, y0): rows bottom-up.
uint32_t DeviceWord(const Surface &s, int x0, int y0, int w, int h, int k) {
  // Word k counts along memory, so k % w is the column and k / w the row counted from the bottom.
  // For the 10 x 5 snapshot of (2, 1), word 0 is device pixel (2, 5) and word 49 is (11, 1).
  return s.Get(x0 + k % w, y0 + h - 1 - k / w);
}

// The surface is larger than the snapshot and the origin is off zero on both axes, so a wrong
// origin or row order gives different random words.
TEST(Picture, SnapshotAndHeader) {
  Surface src(14, 8);
  src.FillRandom(1);
  const int live = zwt::LiveObjects();
  Picture *p = ZelxCreatePicture(src.dc(), 2, 1, 10, 5);
  ASSERT_NE(p, nullptr);
  // The count is compared while the picture still exists: a finished picture may not keep anything
  // that LiveObjects counts.
  EXPECT_EQ(zwt::LiveObjects(), live);
  EXPECT_EQ(ZelxPictureWidth(p), 10);
  EXPECT_EQ(ZelxPictureHeight(p), 5);
  EXPECT_EQ(p->bitCount, 32);
  const BITMAPINFOHEADER &h = p->header->bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 10);
  // A positive biHeight marks a bottom-up bitmap, which is the row order DeviceWord assumes.
  EXPECT_EQ(h.biHeight, 5);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, uint32_t{BI_RGB});
  EXPECT_EQ(h.biClrUsed, 0u);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(p->pixels[k], DeviceWord(src, 2, 1, 10, 5, k)) << k;
  // Drawing on the source later leaves the snapshot as it was.
  const std::vector<uint32_t> kept(p->pixels, p->pixels + 50);
  src.Fill(0x445566);
  EXPECT_EQ(std::vector<uint32_t>(p->pixels, p->pixels + 50), kept);
  EXPECT_EQ(ZelxDeletePicture(p), 0);
}

TEST(Picture, WithoutDeviceAndCompatible) {
  Surface src(16, 9);
  src.FillRandom(2);
  const int live = zwt::LiveObjects();
  // No device context: no device call, a filled-in header, cleared pixels.
  Picture *blank = ZelxCreatePicture(nullptr, 3, 4, 10, 5);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(zwt::LiveObjects(), live);
  EXPECT_EQ(blank->header->bmiHeader.biWidth, 10);
  EXPECT_EQ(blank->header->bmiHeader.biHeight, 5);
  EXPECT_EQ(blank->header->bmiHeader.biBitCount, 32);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(blank->pixels[k], 0u);

  // A compatible picture takes the template's size and bit count and a fresh
  // snapshot; the template's pixels are not read.
  Picture *copy = ZelxCreateCompatiblePicture(blank, src.dc(), 5, 3);
  // The template's pixels are all zero here, so the random words checked below can only come from
  // the surface.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ZelxPictureWidth(copy), 10);
  EXPECT_EQ(ZelxPictureHeight(copy), 5);
  EXPECT_EQ(copy->bitCount, 32);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(copy->pixels[k], DeviceWord(src, 5, 3, 10, 5, k)) << k;
  // A snapshot of a DC that is no DC leaves the pixels cleared.
  Picture *failed = ZelxCreateCompatiblePicture(copy, reinterpret_cast<HDC>(uintptr_t{0x4242}), 0, 0);
  // A failed snapshot still returns a picture that the caller has to delete. Its template holds
  // random pixels, so the zeros also show that nothing was copied from there.
  ASSERT_NE(failed, nullptr);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(failed->pixels[k], 0u);
  Picture *noDc = ZelxCreateCompatiblePicture(copy, nullptr, 0, 0);
  ASSERT_NE(noDc, nullptr);
  EXPECT_EQ(ZelxPictureWidth(noDc), 10);

  EXPECT_EQ(ZelxCreateCompatiblePicture(nullptr, src.dc(), 0, 0), nullptr);
  for (Picture *p : {blank, copy, failed, noDc}) EXPECT_EQ(ZelxDeletePicture(p), 0);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

TEST(Picture, NullAndRefused) {
  // A missing picture reports -1, which no real size can equal, while deleting one is a harmless
  // call that returns 0.
  EXPECT_EQ(ZelxPictureWidth(nullptr), -1);
  EXPECT_EQ(ZelxPictureHeight(nullptr), -1);
  EXPECT_EQ(ZelxDeletePicture(nullptr), 0);
  Surface src(4, 4);
  const int live = zwt::LiveObjects();
  // The last pair multiplies to 2^32, which wraps to 0 in 32 bits, so the size check has to use a
  // wider product. The pair before it stands for sizes near the top of the int range.
  struct Case { int w, h; } sizes[] = {{0, 5}, {5, 0}, {-10, 5}, {10, -5},
                                       {0x7FFFFFFF, 0x7FFFFFFF}, {0x10000, 0x10000}};
  for (const auto &c : sizes) {
    EXPECT_EQ(ZelxCreatePicture(src.dc(), 0, 0, c.w, c.h), nullptr) << c.w << "x" << c.h;
    // Without a device no snapshot can fail, so a null result here must come from the size alone.
    EXPECT_EQ(ZelxCreatePicture(nullptr, 0, 0, c.w, c.h), nullptr);
  }
  // Templates whose size or bit count a picture cannot have.
  Picture forged{};
  // The record is zero-initialised on the stack and has neither header nor pixels, so refusal has
  // to rest on its size and bit count. It must not go to ZelxDeletePicture.
  for (const auto &c : sizes) {
    forged.width = c.w;
    forged.height = c.h;
    forged.bitCount = 32;
    EXPECT_EQ(ZelxCreateCompatiblePicture(&forged, src.dc(), 0, 0), nullptr);
  }
  // The size is now acceptable, which leaves the bit count as the only reason to refuse.
  forged.width = 4;
  forged.height = 4;
  for (int32_t bits : {0, 4, 8, 48, 64}) {
    forged.bitCount = bits;
    EXPECT_EQ(ZelxCreateCompatiblePicture(&forged, src.dc(), 0, 0), nullptr) << bits;
  }
  EXPECT_EQ(zwt::LiveObjects(), live);
}

TEST(Picture, CreateDeleteCyclesLeakNothing) {
  Surface src(16, 16);
  src.FillRandom(3);
  const int live = zwt::LiveObjects();
  // Every fourth picture is made without a device. The largest reach is 6 + 9 = 15 across and 4 +
  // 6 = 10 down, so each snapshot stays inside the 16 x 16 surface.
  for (int k = 0; k < 200; ++k) {
    Picture *p = ZelxCreatePicture(k % 4 ? src.dc() : nullptr, k % 7, k % 5, 1 + k % 9, 1 + k % 6);
    ASSERT_NE(p, nullptr);
    Picture *q = ZelxCreateCompatiblePicture(p, src.dc(), 1, 1);
    ASSERT_NE(q, nullptr);
    // The template goes first: the compatible picture must own its memory and still be deletable
    // afterwards.
    ZelxDeletePicture(p);
    ZelxDeletePicture(q);
  }
  EXPECT_EQ(zwt::LiveObjects(), live);
}

TEST(BlendPicture, AlphaAndKey) {
  // Alpha counts by its low byte: 0 and 0x100 must both leave the device alone, and 0x1FF draws
  // because its low byte is 255. The third flag set adds effects that the expected value ignores,
  // so only the key may matter.
  for (uint32_t flags : {0u, EFF_COLORKEY, EFF_COLORKEY | EFF_MIRRORX | EFF_INVERTSRC | EFF_GREYDEST})
    for (int32_t alpha : {0, 0x100, 1, 64, 100, 128, 192, 255, 0x1FF}) {
      Surface sprite(7, 4), dst(12, 9);
      sprite.FillRandom(static_cast<uint32_t>(alpha) + 10);
      // Taking the key from the sprite guarantees at least one matching pixel, whatever the seed.
      const uint32_t key = sprite.Get(2, 1) & 0xFFFFFF;
      sprite.Set(5, 3, key | 0x77000000u);  // fourth byte set: still the key
      Picture *p = ZelxCreatePicture(sprite.dc(), 0, 0, 7, 4);
      ASSERT_NE(p, nullptr);
      dst.FillRandom(flags + static_cast<uint32_t>(alpha));
      const std::vector<uint32_t> before = dst.Pixels();
      const int live = zwt::LiveObjects();
      EXPECT_EQ(ZelxBlendPicture(dst.dc(), 4, 3, p, alpha, key, flags), 0);
      EXPECT_EQ(zwt::LiveObjects(), live);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
          uint32_t want = before[y * 12 + x];
          if ((alpha & 0xFF) != 0 && x >= 4 && x < 11 && y >= 3 && y < 7) {
            const uint32_t s = sprite.Get(x - 4, y - 3);
            // The key is compared on the low 24 bits and only when EFF_COLORKEY is set; a matching
            // pixel keeps its old device word whole.
            if (!((flags & EFF_COLORKEY) && (s & 0xFFFFFF) == key))
              want = BlendColor(want, s, static_cast<uint32_t>(alpha));
          }
          ASSERT_EQ(dst.Get(x, y), want)
              << "flags " << std::hex << flags << std::dec << " alpha " << alpha << " at " << x << "," << y;
        }
      ZelxDeletePicture(p);
    }
}

TEST(BlendPicture, RefusedInput) {
  Surface dst(6, 6);
  dst.FillRandom(20);
  const std::vector<uint32_t> before = dst.Pixels();
  Picture *p = ZelxCreatePicture(nullptr, 0, 0, 4, 4);
  ASSERT_NE(p, nullptr);
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  EXPECT_EQ(ZelxBlendPicture(dst.dc(), 0, 0, nullptr, 255, 0, 0), 0);
  EXPECT_EQ(ZelxBlendPicture(forged, 0, 0, p, 255, 0, 0), 0);
  EXPECT_EQ(ZelxBlendPicture(nullptr, 0, 0, p, 255, 0, 0), 0);
  // A record whose size no longer matches its header, or has no pixels.
  Picture bent = *p;
  // This is a shallow copy that shares header and pixels with p, so only p is deleted. The header
  // still describes 4 columns while the record claims 65536, and reading by the record would run
  // far past the 16 words.
  bent.width = 0x10000;
  EXPECT_EQ(ZelxBlendPicture(dst.dc(), 0, 0, &bent, 255, 0, 0), 0);
  // Starting again from p restores the width, so the null pixel pointer is the only thing wrong.
  bent = *p;
  bent.pixels = nullptr;
  EXPECT_EQ(ZelxBlendPicture(dst.dc(), 0, 0, &bent, 255, 0, 0), 0);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
  ZelxDeletePicture(p);
}

TEST(BlendPictures, CrossFade) {
  Surface a(10, 5), b(10, 5);
  a.FillRandom(30);
  b.FillRandom(31);
  Picture *first = ZelxCreatePicture(a.dc(), 0, 0, 10, 5);
  Picture *second = ZelxCreatePicture(b.dc(), 0, 0, 10, 5);
  Picture *out = ZelxCreatePicture(nullptr, 0, 0, 10, 5);
  ASSERT_TRUE(first && second && out);
  // These copies keep the inputs for later: the in-place blends below overwrite both pictures.
  const std::vector<uint32_t> fa(first->pixels, first->pixels + 50), sb(second->pixels, second->pixels + 50);
  Surface dst(13, 9);
  const int live = zwt::LiveObjects();
  // Unlike ZelxBlendPicture, no alpha skips the work: even at 0 and 256 the output is filled and
  // copied to the device.
  for (int32_t alpha = 0; alpha <= 256; ++alpha) {
    dst.FillRandom(static_cast<uint32_t>(alpha) + 1);
    const std::vector<uint32_t> before = dst.Pixels();
    EXPECT_EQ(ZelxBlendPictures(dst.dc(), 2, 3, first, second, out, alpha), 0);
    for (int k = 0; k < 50; ++k)
      ASSERT_EQ(out->pixels[k], BlendColor(fa[k], sb[k], static_cast<uint32_t>(alpha))) << alpha << " " << k;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        uint32_t want = before[y * 13 + x];
        // Device rows run down and picture rows run up: y = 3 reads from word 40, the last row in
        // memory, and y = 7 reads from word 0.
        if (x >= 2 && x < 12 && y >= 3 && y < 8) want = out->pixels[(7 - y) * 10 + (x - 2)];
        ASSERT_EQ(dst.Get(x, y), want) << alpha << " at " << x << "," << y;
      }
  }
  EXPECT_EQ(std::vector<uint32_t>(first->pixels, first->pixels + 50), fa);
  EXPECT_EQ(std::vector<uint32_t>(second->pixels, second->pixels + 50), sb);
  EXPECT_EQ(zwt::LiveObjects(), live);

  // In place: the output is the first, then the second picture.
  ZelxBlendPictures(dst.dc(), 0, 0, first, second, first, 100);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(first->pixels[k], BlendColor(fa[k], sb[k], 100));
  // The first picture already holds the blend at 100, so the expected value nests two blends, with
  // the second picture's saved words used in both.
  ZelxBlendPictures(dst.dc(), 0, 0, first, second, second, 200);
  for (int k = 0; k < 50; ++k)
    ASSERT_EQ(second->pixels[k], BlendColor(BlendColor(fa[k], sb[k], 100), sb[k], 200));
  for (Picture *p : {first, second, out}) ZelxDeletePicture(p);
}

// Frames of 2 MiB and more reach the destination through streaming stores:
// rows that start off a 16-byte boundary and widths that leave a tail.
TEST(BlendPictures, LargeFrameReachesEveryDestinationPixel) {
  // The frame takes 731 * 719 * 4 = 2102356 bytes, just over the 2097152 of 2 MiB. A width of 731
  // leaves three pixels after groups of four, and a device row of 2948 bytes is 4 more than a
  // multiple of 16, so the starting alignment shifts from row to row.
  constexpr int32_t w = 731, h = 719, dw = 737, dh = 723, x0 = 3, y0 = 2;
  // Stops the build if the sizes are ever cut below the threshold, where the test would no longer
  // reach the streaming path.
  static_assert(int64_t{w} * h * 4 >= (int64_t{2} << 20));
  Surface a(w, h), b(w, h), dst(dw, dh);
  a.FillRandom(40);
  b.FillRandom(41);
  dst.FillRandom(42);
  Picture *first = ZelxCreatePicture(a.dc(), 0, 0, w, h);
  Picture *second = ZelxCreatePicture(b.dc(), 0, 0, w, h);
  Picture *out = ZelxCreatePicture(nullptr, 0, 0, w, h);
  ASSERT_TRUE(first && second && out);
  const std::vector<uint32_t> before = dst.Pixels();
  EXPECT_EQ(ZelxBlendPictures(dst.dc(), x0, y0, first, second, out, 77), 0);
  const std::vector<uint32_t> after = dst.Pixels();
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x) {
      const size_t at = static_cast<size_t>(y) * dw + x;
      const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      // Outside the frame this index wraps to a meaningless value, so it may be used only when
      // inside is true.
      const size_t k = static_cast<size_t>(h - 1 - (y - y0)) * w + static_cast<size_t>(x - x0);
      const uint32_t want = inside ? BlendColor(first->pixels[k], second->pixels[k], 77) : before[at];
      ASSERT_EQ(after[at], want) << x << "," << y;
      if (inside) {
        ASSERT_EQ(out->pixels[k], want) << x << "," << y;
      }
    }
  for (Picture *p : {first, second, out}) ZelxDeletePicture(p);
}

TEST(BlendPictures, UnequalOrMissingPictures) {
  Picture *a = ZelxCreatePicture(nullptr, 0, 0, 10, 5);
  Picture *b = ZelxCreatePicture(nullptr, 0, 0, 10, 5);
  Picture *c = ZelxCreatePicture(nullptr, 0, 0, 10, 6);
  Picture *d = ZelxCreatePicture(nullptr, 0, 0, 9, 5);
  ASSERT_TRUE(a && b && c && d);
  // Word k becomes 0x010203 * (k + 1), so every word is nonzero and differs from its neighbours,
  // and a stray write shows. Even at k = 59 no byte carries into the next.
  for (Picture *p : {a, b, c, d}) {
    const size_t n = static_cast<size_t>(p->width) * static_cast<size_t>(p->height);
    for (size_t k = 0; k < n; ++k) p->pixels[k] = 0x010203u * static_cast<uint32_t>(k + 1);
  }
  Surface dst(12, 8);
  dst.FillRandom(40);
  const std::vector<uint32_t> before = dst.Pixels();
  const std::vector<uint32_t> a0(a->pixels, a->pixels + 50), c0(c->pixels, c->pixels + 60);
  // Picture c is one row taller and d one column narrower than a and b. The odd one takes
  // different positions, so comparing only two of the three sizes is not enough; the last three
  // cases leave out one picture each.
  struct Case { Picture *first, *second, *out; } cases[] = {
      {a, b, c}, {a, c, b}, {c, a, b}, {a, b, d}, {d, a, b},
      {nullptr, b, a}, {a, nullptr, a}, {a, b, nullptr},
  };
  for (const auto &k : cases) {
    EXPECT_EQ(ZelxBlendPictures(dst.dc(), 0, 0, k.first, k.second, k.out, 100), 0);
    EXPECT_EQ(dst.Pixels(), before);
    EXPECT_EQ(std::vector<uint32_t>(a->pixels, a->pixels + 50), a0);
    EXPECT_EQ(std::vector<uint32_t>(c->pixels, c->pixels + 60), c0);
  }
  // Records of sizes below 1 are refused as well.
  Picture zero = *a;
  // Passing the same record three times makes the sizes equal, so only a check for sizes below 1
  // can refuse it.
  zero.width = 0;
  EXPECT_EQ(ZelxBlendPictures(dst.dc(), 0, 0, &zero, &zero, &zero, 100), 0);
  zero.width = -10;
  EXPECT_EQ(ZelxBlendPictures(dst.dc(), 0, 0, &zero, &zero, &zero, 100), 0);
  EXPECT_EQ(dst.Pixels(), before);
  for (Picture *p : {a, b, c, d}) ZelxDeletePicture(p);
}

}  // namespace
