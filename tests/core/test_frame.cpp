// The frame's capture: the device layer's one-pass read of a rectangle
// against the blit into a scratch bitmap and the read out of it (the two GDI
// calls it replaces), for every source, scratch and buffer format, buffer
// orientation and placement of the rectangle; and the 24/32-bit row
// conversions against a bytewise reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/device/device.h"
#include "core/frame.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t kSrcW = 13, kSrcH = 9;

// A memory DC holding a bitmap of kSrcW x kSrcH at `bpp` bits: a DIB section
// for 24 and 32, a device-dependent monochrome bitmap for 1, filled with
// noise (monochrome: random black and white).
class Source {
 public:
  explicit Source(int bpp) {
    if (bpp != 1) {
      surface_ = std::make_unique<zwt::Surface>(kSrcW, kSrcH, bpp);
      surface_->FillRandom(static_cast<uint32_t>(bpp));
      return;
    }
    fresh_ = CreateCompatibleDC(nullptr);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(fresh_, kSrcW, kSrcH);
    old_ = SelectObject(dc_, bitmap_);
    zwt::Rng rng(5);
    std::vector<uint32_t> words(static_cast<size_t>(kSrcW) * kSrcH);
    for (auto &w : words) w = (rng.Next() & 1) ? 0xFFFFFFu : 0x123456u;
    BITMAPINFO info = zw::MakeHeader(kSrcW, kSrcH);
    SetDIBits(dc_, bitmap_, 0, kSrcH, words.data(), &info, DIB_RGB_COLORS);
  }
  ~Source() {
    if (dc_ != nullptr) {
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
      DeleteDC(dc_);
      DeleteDC(fresh_);
    }
  }
  HDC dc() const { return surface_ ? surface_->dc() : dc_; }

 private:
  std::unique_ptr<zwt::Surface> surface_;
  HDC fresh_ = nullptr, dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A DC whose compatible bitmaps have `bpp` bits: a DC holding a DIB section
// of that format, or a fresh memory DC for monochrome.
class Reference {
 public:
  explicit Reference(int bpp) {
    if (bpp == 1) fresh_ = CreateCompatibleDC(nullptr);
    else surface_ = std::make_unique<zwt::Surface>(1, 1, bpp);
  }
  ~Reference() {
    if (fresh_ != nullptr) DeleteDC(fresh_);
  }
  HDC dc() const { return surface_ ? surface_->dc() : fresh_; }

 private:
  std::unique_ptr<zwt::Surface> surface_;
  HDC fresh_ = nullptr;
};

struct Rect {
  int32_t x, y, w, h;
};

const Rect kRects[] = {
    {0, 0, kSrcW, kSrcH},        // the whole source
    {2, 3, 7, 4},                // inside
    {0, 0, 1, 1},                // one pixel
    {-3, -2, 8, 6},              // over the top-left corner
    {9, 6, 7, 5},                // over the bottom-right corner
    {-2, -2, kSrcW + 4, kSrcH + 4},  // larger than the source on all sides
    {kSrcW, 0, 4, 3},            // wholly outside
    {-1, 4, 3, 1},               // one row, over the left edge
};

// The frame's result the long way: a blit into a fresh scratch bitmap, then
// the read out of it.
std::vector<uint8_t> TwoCalls(HDC reference, HDC from, Rect r, const BITMAPINFO &header, size_t bytes,
                              const std::vector<uint8_t> *before = nullptr) {
  zw::ScratchSurface s;
  EXPECT_TRUE(s.Create(reference, reference, r.w, r.h));
  if (before != nullptr) {
    BITMAPINFO h = header;
    SetDIBits(s.dc(), s.bitmap(), 0, static_cast<UINT>(r.h), before->data(), &h, DIB_RGB_COLORS);
  }
  std::vector<uint8_t> out(bytes, 0x5A);
  BITMAPINFO h = header;
  EXPECT_TRUE(BitBlt(s.dc(), 0, 0, r.w, r.h, from, r.x, r.y, SRCCOPY));
  EXPECT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, static_cast<UINT>(r.h), out.data(), &h, DIB_RGB_COLORS), r.h);
  return out;
}

BITMAPINFO Header(Rect r, int dibBpp, bool topDown) {
  return zw::MakeHeader(r.w, topDown ? -r.h : r.h, static_cast<uint16_t>(dibBpp));
}

size_t DibBytes(Rect r, int dibBpp) { return zw::dev::DibStride(r.w, dibBpp) * static_cast<size_t>(r.h); }

TEST(FrameCapture, OnePassEqualsBlitAndRead) {
  const int before = zwt::LiveObjects();
  for (int srcBpp : {32, 24, 1}) {
    const Source src(srcBpp);
    for (int scratchBpp : {32, 24, 1}) {
      const Reference ref(scratchBpp);
      for (int dibBpp : {32, 24}) {
        for (bool topDown : {false, true}) {
          for (const Rect &r : kRects) {
            SCOPED_TRACE(::testing::Message() << "src " << srcBpp << " scratch " << scratchBpp << " dib "
                                              << dibBpp << " topDown " << topDown << " rect " << r.x
                                              << "," << r.y << " " << r.w << "x" << r.h);
            const BITMAPINFO header = Header(r, dibBpp, topDown);
            const size_t bytes = DibBytes(r, dibBpp);
            const std::vector<uint8_t> want = TwoCalls(ref.dc(), src.dc(), r, header, bytes);
            zw::ScratchSurface s;
            ASSERT_TRUE(s.Create(ref.dc(), ref.dc(), r.w, r.h));
            std::vector<uint8_t> got(bytes, 0xA5);
            EXPECT_EQ(zw::dev::CaptureRect(s.dc(), s.bitmap(), src.dc(), r.x, r.y, r.w, r.h, &header,
                                           got.data()),
                      zw::dev::CaptureResult::Done);
            EXPECT_EQ(got, want);
            // And through the frame's entry point.
            std::vector<uint8_t> viaFrame(bytes, 0x3C);
            BITMAPINFO h = header;
            zw::ScratchSurface s2;
            ASSERT_TRUE(s2.Create(ref.dc(), ref.dc(), r.w, r.h));
            EXPECT_TRUE(zw::Capture(s2, src.dc(), r.x, r.y, r.w, r.h, h, viaFrame.data()));
            EXPECT_EQ(viaFrame, want);
          }
        }
      }
    }
  }
  EXPECT_EQ(zwt::LiveObjects(), before);
}

// Hand-worked: a 2 x 1 source (fourth bytes set) read one pixel to the left
// of its origin, 3 x 1, bottom-up 32-bit words.  The column off the source is
// 0; a 32-bit scratch keeps the fourth byte, a 24-bit one drops it, a
// monochrome one keeps white only.
TEST(FrameCapture, WorkedExample) {
  zwt::Surface src(2, 1);
  src.Set(0, 0, 0xAB102030u);
  src.Set(1, 0, 0xCDFFFFFFu);
  const struct {
    int scratchBpp;
    uint32_t want[3];
  } cases[] = {{32, {0, 0xAB102030u, 0xCDFFFFFFu}},
               {24, {0, 0x102030u, 0xFFFFFFu}},
               {1, {0, 0, 0xFFFFFFu}}};
  for (const auto &c : cases) {
    const Reference ref(c.scratchBpp);
    zw::ScratchSurface s;
    ASSERT_TRUE(s.Create(ref.dc(), ref.dc(), 3, 1));
    BITMAPINFO header = zw::MakeHeader(3, 1);
    uint32_t got[3] = {1, 1, 1};
    EXPECT_TRUE(zw::Capture(s, src.dc(), -1, 0, 3, 1, header, got));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], c.want[i]) << c.scratchBpp << " " << i;
  }
}

// Cases the one pass leaves to the two calls, and failures.
TEST(FrameCapture, FallsBackOrFailsLikeTheTwoCalls) {
  const int before = zwt::LiveObjects();
  {
    zwt::Surface src(kSrcW, kSrcH);
    src.FillRandom(8);
    const Reference ref(32);
    const Rect r{-3, -2, 8, 6};
    const BITMAPINFO header = Header(r, 32, false);
    const size_t bytes = DibBytes(r, 32);
    // A scratch bitmap that already holds pixels keeps them where the
    // rectangle leaves the source: only the two calls know them.
    std::vector<uint8_t> earlier(bytes);
    for (size_t k = 0; k < bytes; ++k) earlier[k] = static_cast<uint8_t>(k * 7 + 1);
    const std::vector<uint8_t> want = TwoCalls(ref.dc(), src.dc(), r, header, bytes, &earlier);
    zw::ScratchSurface s;
    ASSERT_TRUE(s.Create(ref.dc(), ref.dc(), r.w, r.h));
    BITMAPINFO h = header;
    SetDIBits(s.dc(), s.bitmap(), 0, static_cast<UINT>(r.h), earlier.data(), &h, DIB_RGB_COLORS);
    std::vector<uint8_t> got(bytes, 0xA5);
    EXPECT_EQ(zw::dev::CaptureRect(s.dc(), s.bitmap(), src.dc(), r.x, r.y, r.w, r.h, &header, got.data()),
              zw::dev::CaptureResult::NotHandled);
    EXPECT_TRUE(zw::Capture(s, src.dc(), r.x, r.y, r.w, r.h, h, got.data()));
    EXPECT_EQ(got, want);

    // A header or rectangle of another size than the scratch bitmap.
    const BITMAPINFO wide = zw::MakeHeader(r.w + 1, r.h);
    EXPECT_EQ(zw::dev::CaptureRect(s.dc(), s.bitmap(), src.dc(), 0, 0, r.w + 1, r.h, &wide, got.data()),
              zw::dev::CaptureResult::NotHandled);
    // The wrong bitmap for the DC, and a source that is the scratch itself.
    zw::ScratchSurface other;
    ASSERT_TRUE(other.Create(ref.dc(), ref.dc(), r.w, r.h));
    EXPECT_EQ(zw::dev::CaptureRect(s.dc(), other.bitmap(), src.dc(), 0, 0, r.w, r.h, &header, got.data()),
              zw::dev::CaptureResult::NotHandled);
    EXPECT_EQ(zw::dev::CaptureRect(s.dc(), s.bitmap(), s.dc(), 0, 0, r.w, r.h, &header, got.data()),
              zw::dev::CaptureResult::NotHandled);

    // A source DC that does not exist: the blit fails, so does the capture,
    // and the buffer is untouched.
    zw::ScratchSurface fresh;
    ASSERT_TRUE(fresh.Create(ref.dc(), ref.dc(), r.w, r.h));
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    std::vector<uint8_t> untouched(bytes, 0xA5);
    EXPECT_EQ(zw::dev::CaptureRect(fresh.dc(), fresh.bitmap(), gone, 0, 0, r.w, r.h, &header, untouched.data()),
              zw::dev::CaptureResult::Failed);
    EXPECT_FALSE(zw::Capture(fresh, gone, 0, 0, r.w, r.h, h, untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(bytes, 0xA5));
  }
  EXPECT_EQ(zwt::LiveObjects(), before);
}

// A kernel that stores every destination word gives the same picture
// whether or not the frame captured the destination first; a destination
// that cannot be had still makes the frame fail.
TEST(FrameRect, OverwrittenDestinationNeedsNoCapture) {
  const int before = zwt::LiveObjects();
  {
    zwt::Surface src(37, 23);
    src.FillRandom(31);
    std::vector<uint32_t> results[2];
    for (int skip = 0; skip < 2; ++skip) {
      zwt::Surface dst(41, 29);
      dst.FillRandom(32);
      zw::FrameOptions options;
      options.overwritesDest = skip != 0;
      zw::RectFrame frame(dst.dc(), 3, 2, 30, 20, src.dc(), -2, 4, options);
      ASSERT_TRUE(frame.ok());
      const zw::PixelBuffer d = frame.dest(), s = frame.source();
      for (int32_t i = 0; i < d.height; ++i)
        for (int32_t j = 0; j < d.width; ++j) d.At(j, i) = zw::Invert(s.At(d.width - 1 - j, i));
      frame.WriteBack();
      results[skip] = dst.Pixels();
    }
    EXPECT_EQ(results[1], results[0]);
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    zw::FrameOptions options;
    options.overwritesDest = true;
    zw::RectFrame frame(gone, 0, 0, 30, 20, src.dc(), 0, 0, options);
    EXPECT_FALSE(frame.ok());
  }
  EXPECT_EQ(zwt::LiveObjects(), before);
}

// In-place frames against copying ones.  The kernel reads the source and
// mask at mirrored positions and the destination at its own, so a source
// read in place while the destination is drawn on the same pixels would
// show.  Whether a view is in place shows before WriteBack: drawn in place,
// the surface has the new words already.
struct InPlaceCase {
  const char *name;
  int destBpp;
  bool destBottomUp;
  int srcKind;  // 0 another surface, 1 the destination's own DC
  int32_t xd, yd, xs, ys, w, h;
  int refBpp;        // bits of the bitmap reference (0: the destination)
  bool expectInPlace;  // destination drawn in place
};
const InPlaceCase kInPlaceCases[] = {
    {"top-down", 32, false, 0, 3, 2, 1, 4, 20, 11, 0, true},
    {"bottom-up", 32, true, 0, 3, 2, 1, 4, 20, 11, 0, true},
    {"whole bitmap", 32, false, 0, 0, 0, 0, 0, 29, 17, 0, true},
    {"own DC, overlapping", 32, false, 1, 3, 2, 6, 5, 20, 11, 0, true},
    {"own DC, overlapping, bottom-up", 32, true, 1, 6, 5, 3, 2, 20, 11, 0, true},
    {"own DC, apart", 32, false, 1, 0, 0, 14, 8, 14, 8, 0, true},
    {"24-bit destination", 24, false, 0, 3, 2, 1, 4, 20, 11, 0, false},
    {"partly off the bitmap", 32, false, 0, 15, 10, 1, 4, 20, 11, 0, false},
    {"source partly off", 32, false, 0, 3, 2, -2, 4, 20, 11, 0, true},
    {"24-bit reference", 32, false, 0, 3, 2, 1, 4, 20, 11, 24, false},
};

// With anyRowOrder, a destination drawn in place walks memory forwards, its
// rows and those of the source and mask numbered alike (the kernel above
// reads rows of the mirrored number, as EFF_MIRRORY does).
TEST(FrameRect, InPlaceDrawsWhatCopyingDraws) {
  const int before = zwt::LiveObjects();
  for (const bool anyRowOrder : {false, true})
    for (const InPlaceCase &c : kInPlaceCases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(anyRowOrder ? "any row order" : "rows in order");
      std::vector<uint32_t> results[2];
      for (int inPlace = 0; inPlace < 2; ++inPlace) {
        zw::SetInPlaceFrames(inPlace != 0);
        zwt::Surface dst(29, 17, c.destBpp, c.destBottomUp), other(25, 19), mask(23, 16, 32, true);
        zwt::Surface ref(1, 1, c.refBpp != 0 ? c.refBpp : 32);
        dst.FillRandom(41);
        other.FillRandom(42);
        mask.FillRandom(43);
        HDC src = c.srcKind == 1 ? dst.dc() : other.dc();
        zw::FrameOptions options;
        options.inPlace = true;
        options.anyRowOrder = anyRowOrder;
        options.third = c.srcKind == 1 ? dst.dc() : mask.dc();
        options.xThird = c.xs + 1;
        options.yThird = c.ys;
        if (c.refBpp != 0) options.bitmapReference = ref.dc();
        zw::RectFrame frame(dst.dc(), c.xd, c.yd, c.w, c.h, src, c.xs, c.ys, options);
        ASSERT_TRUE(frame.ok());
        const zw::PixelBuffer d = frame.dest(), s = frame.source(), m = frame.third();
        ASSERT_EQ(d.width, c.w);
        ASSERT_EQ(d.height, c.h);
        for (int32_t i = 0; i < c.h; ++i)
          for (int32_t j = 0; j < c.w; ++j)
            d.At(j, i) = d.At(j, i) * 3u + s.At(c.w - 1 - j, c.h - 1 - i) + (m.At(j, c.h - 1 - i) >> 1);
        if (inPlace != 0 && anyRowOrder && c.expectInPlace) {
          EXPECT_GT(d.Row(1) - d.Row(0), 0);
        }
        if (inPlace != 0 && !anyRowOrder) {
          // Device row c.yd is the frame's top row, c.h - 1.
          EXPECT_EQ(dst.Get(c.xd, c.yd) == d.At(0, c.h - 1), c.expectInPlace);
        }
        frame.WriteBack();
        results[inPlace] = dst.Pixels();
      }
      EXPECT_EQ(results[1], results[0]);
    }
  zw::SetInPlaceFrames(true);
  EXPECT_EQ(zwt::LiveObjects(), before);
}

// The conversions under test: the reference, the dispatched one and the
// AVX2 twin (where the CPU has it).
struct Conversion {
  const char *name;
  void (*to24)(const uint8_t *, uint8_t *, int32_t);
  void (*to32)(const uint8_t *, uint8_t *, int32_t);
  bool needsAvx2;
};
const Conversion kConversions[] = {
    {"reference", zw::dev::Row32To24Reference, zw::dev::Row24To32Reference, false},
    {"dispatched", zw::dev::Row32To24, zw::dev::Row24To32, false},
#ifdef ZW_HAVE_ROW_AVX2
    {"avx2", zw::dev::Row32To24Avx2, zw::dev::Row24To32Avx2, true},
#endif
};

// Widths 0..67 (whole groups of four and of eight and every tail), at every
// byte offset, against bytewise conversions; nothing past the row is
// written.
TEST(FrameRows, ConversionsMatchBytewise) {
  for (const Conversion &c : kConversions) {
    if (c.needsAvx2 && (zw::CpuFeaturesDetected() & zw::kCpuAvx2) == 0) continue;
    SCOPED_TRACE(c.name);
    zwt::Rng rng(77);
    for (int32_t n = 0; n <= 67; ++n) {
      for (size_t offset = 0; offset < 4; ++offset) {
        const size_t n3 = 3 * static_cast<size_t>(n), n4 = 4 * static_cast<size_t>(n);
        std::vector<uint8_t> in32(offset + n4), in24(offset + n3);
        for (auto &b : in32) b = static_cast<uint8_t>(rng.Next());
        for (auto &b : in24) b = static_cast<uint8_t>(rng.Next());
        std::vector<uint8_t> out24(offset + n3 + 8, 0xEE), want24 = out24;
        std::vector<uint8_t> out32(offset + n4 + 8, 0xEE), want32 = out32;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
          for (size_t k = 0; k < 3; ++k) {
            want24[offset + 3 * i + k] = in32[offset + 4 * i + k];
            want32[offset + 4 * i + k] = in24[offset + 3 * i + k];
          }
          want32[offset + 4 * i + 3] = 0;
        }
        c.to24(in32.data() + offset, out24.data() + offset, n);
        c.to32(in24.data() + offset, out32.data() + offset, n);
        EXPECT_EQ(out24, want24) << n << " " << offset;
        EXPECT_EQ(out32, want32) << n << " " << offset;
      }
    }
  }
}

}  // namespace
