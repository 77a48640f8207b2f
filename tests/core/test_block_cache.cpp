// The block cache behind the frame's buffers and the device layer's bitmaps:
// the cap holds, blocks are reused, and recycled memory never shows through
// where a fresh block would have given zeros (buffers asked to be zeroed,
// new bitmaps and DIB sections, on every path that reads or partly writes
// them).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/block_cache.h"
#include "core/frame.h"
#include "support/surfaces.h"

namespace {

using zw::AcquireBlock;
using zw::Block;
using zw::BlockCacheNow;
using zw::ReleaseBlock;

constexpr size_t kMiB = size_t{1} << 20;

// Each test starts from an empty cache with the default cap, whatever the
// environment says, and leaves the cap as it found it.
class BlockCache : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = zw::SetBlockCacheCap(zw::kBlockCacheCapBytes);
    zw::TrimBlockCache();
  }
  void TearDown() override {
    zw::TrimBlockCache();
    zw::SetBlockCacheCap(saved_);
  }

 private:
  size_t saved_ = 0;
};

bool AllBytes(const void *p, size_t n, uint8_t v) {
  const auto *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != v) return false;
  return true;
}

TEST_F(BlockCache, RefusesSizesAndServesSmallBlocksFromTheHeap) {
  EXPECT_EQ(AcquireBlock(0, false).ptr, nullptr);
  EXPECT_EQ(AcquireBlock(size_t{zw::kMaxBufferBytes} + 1, true).ptr, nullptr);
  // Below the threshold: exactly the bytes asked for, never kept.
  Block small = AcquireBlock(1000, true);
  ASSERT_NE(small.ptr, nullptr);
  EXPECT_EQ(small.capacity, 1000u);
  EXPECT_TRUE(AllBytes(small.ptr, 1000, 0));
  ReleaseBlock(small.ptr, small.capacity);
  EXPECT_EQ(BlockCacheNow().blocks, 0u);
  ReleaseBlock(nullptr, 12345);  // ignored
}

TEST_F(BlockCache, ReusesAReleasedBlockAndZeroesItOnRequest) {
  const size_t bytes = 300000;
  Block a = AcquireBlock(bytes, false);
  ASSERT_NE(a.ptr, nullptr);
  EXPECT_GE(a.capacity, bytes);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.ptr) % 64, 0u);
  std::memset(a.ptr, 0xA5, bytes);
  ReleaseBlock(a.ptr, a.capacity);
  EXPECT_EQ(BlockCacheNow().blocks, 1u);
  EXPECT_EQ(BlockCacheNow().bytes, a.capacity);

  Block b = AcquireBlock(bytes, true);
  EXPECT_EQ(b.ptr, a.ptr);  // the same memory, handed out again
  EXPECT_TRUE(AllBytes(b.ptr, bytes, 0));
  EXPECT_EQ(BlockCacheNow().blocks, 0u);
  ReleaseBlock(b.ptr, b.capacity);
}

// A held block serves requests from 8/9 of its size up to its size; smaller
// requests would waste too much of it, larger ones do not fit.
TEST_F(BlockCache, ServesOnlyRequestsThatFit) {
  const size_t bytes = 1 * kMiB;
  const struct Case {
    size_t bytes;
    bool reused;
  } cases[] = {{bytes + 1, false}, {bytes / 2, false}, {bytes - bytes / 16, true}, {bytes, true}};
  for (const Case &c : cases) {
    Block a = AcquireBlock(bytes, false);
    ASSERT_NE(a.ptr, nullptr);
    ReleaseBlock(a.ptr, a.capacity);
    Block b = AcquireBlock(c.bytes, false);
    ASSERT_NE(b.ptr, nullptr);
    EXPECT_EQ(b.ptr == a.ptr, c.reused) << c.bytes;
    EXPECT_GE(b.capacity, c.bytes);
    ReleaseBlock(b.ptr, b.capacity);
    zw::TrimBlockCache();
  }
}

// Releasing more than the cap allows keeps the most recent blocks only, within
// both the byte cap and the entry count.
TEST_F(BlockCache, TheCapHolds) {
  struct Case {
    size_t cap;
    size_t blockBytes;
    int blocks;
  } cases[] = {
      {zw::kBlockCacheCapBytes, 5 * kMiB, 30},   // bytes bind: 12 of 5 MiB
      {zw::kBlockCacheCapBytes, 128 * 1024, 40},  // entries bind
      {3 * kMiB, 1 * kMiB, 10},
      {512 * 1024, 1 * kMiB, 3},                  // larger than the cap: never kept
      {0, 256 * 1024, 4},                         // nothing kept
  };
  for (const Case &c : cases) {
    zw::SetBlockCacheCap(c.cap);
    std::vector<Block> held;
    for (int k = 0; k < c.blocks; ++k) {
      held.push_back(AcquireBlock(c.blockBytes, false));
      ASSERT_NE(held.back().ptr, nullptr);
    }
    for (const Block &b : held) {
      ReleaseBlock(b.ptr, b.capacity);
      const auto now = BlockCacheNow();
      EXPECT_LE(now.bytes, c.cap);
      EXPECT_LE(now.blocks, zw::kBlockCacheEntries);
    }
    const auto now = BlockCacheNow();
    EXPECT_EQ(now.cap, c.cap);
    const size_t fit = std::min<size_t>({zw::kBlockCacheEntries, c.cap / held[0].capacity,
                                         static_cast<size_t>(c.blocks)});
    EXPECT_EQ(now.blocks, fit) << c.cap << " " << c.blockBytes;
    // The last released are the ones kept.
    for (size_t k = 0; k < fit; ++k) {
      Block b = AcquireBlock(c.blockBytes, false);
      EXPECT_EQ(b.ptr, held[static_cast<size_t>(c.blocks) - 1 - k].ptr);
      held.push_back(b);
    }
    zw::SetBlockCacheCap(0);
    for (size_t k = static_cast<size_t>(c.blocks); k < held.size(); ++k)
      ReleaseBlock(held[k].ptr, held[k].capacity);
    EXPECT_EQ(BlockCacheNow().blocks, 0u);
  }
}

TEST_F(BlockCache, PixelBlocksAskedForZerosGetZeros) {
  for (int round = 0; round < 3; ++round) {
    zw::PixelBlock words;
    ASSERT_TRUE(words.Allocate(300, 200, true));
    EXPECT_TRUE(AllBytes(words.data(), 300 * 200 * 4, 0)) << round;
    std::memset(words.data(), 0x77, 300 * 200 * 4);
    zw::PixelBlock24 rows;
    ASSERT_TRUE(rows.Allocate(301, 200, true));
    EXPECT_TRUE(AllBytes(rows.data(), zw::Block24Bytes(301, 200), 0)) << round;
    std::memset(rows.data(), 0x77, zw::Block24Bytes(301, 200));
  }
  EXPECT_GE(BlockCacheNow().blocks, 2u);
}

#ifndef _WIN32
// Bitmaps on recycled memory (the device layer's): every way of looking at a
// new bitmap shows
// zeros where nothing was drawn, and exactly what was drawn elsewhere.
class RecycledBitmaps : public BlockCache {
 protected:
  static constexpr int32_t kW = 203, kH = 121;  // 24-bit rows padded; cached sizes

  // Creates a kW x kH bitmap compatible with `reference`, selected in a new
  // memory DC, after dirtying the memory a previous one of the same size had.
  void Make(HDC reference) {
    for (int k = 0; k < 2; ++k) {
      Open(reference);
      std::vector<uint8_t> junk(static_cast<size_t>(kW) * kH * 4, 0xE7);
      BITMAPINFO info = zw::MakeHeader(kW, kH);
      ASSERT_EQ(SetDIBits(dc_, bitmap_, 0, kH, junk.data(), &info, DIB_RGB_COLORS), kH);
      if (k == 0) Close();
    }
    Close();
    ASSERT_GE(BlockCacheNow().blocks, 1u);
    Open(reference);
  }
  void Open(HDC reference) {
    dc_ = CreateCompatibleDC(reference);
    bitmap_ = CreateCompatibleBitmap(reference, kW, kH);
    old_ = SelectObject(dc_, bitmap_);
  }
  void Close() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // The bitmap's pixels, top row first, read as 32-bit words.
  std::vector<uint32_t> Read() {
    std::vector<uint32_t> bottomUp(static_cast<size_t>(kW) * kH, 0xDEADBEEF);
    BITMAPINFO info = zw::MakeHeader(kW, kH);
    EXPECT_EQ(GetDIBits(dc_, bitmap_, 0, kH, bottomUp.data(), &info, DIB_RGB_COLORS), kH);
    std::vector<uint32_t> out;
    for (int32_t y = kH - 1; y >= 0; --y)
      out.insert(out.end(), bottomUp.begin() + y * kW, bottomUp.begin() + (y + 1) * kW);
    return out;
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(RecycledBitmaps, ReadAsZerosUntilDrawn) {
  const int before = zwt::LiveObjects();
  {
    zwt::Surface ref32(2, 2), ref24(2, 2, 24);
    zwt::Surface small(40, 30);
    small.FillRandom(9, true);
    const int32_t xs = 7, ys = 5;  // where `small` lands
    enum class First { Read, PixelRead, PartBlit, WholeBlit, PartDib, WholeDib, PartDevice, WholeDevice, Stretch };
    for (HDC reference : {ref32.dc(), ref24.dc()}) {
      for (First first : {First::Read, First::PixelRead, First::PartBlit, First::WholeBlit, First::PartDib,
                          First::WholeDib, First::PartDevice, First::WholeDevice, First::Stretch}) {
        SCOPED_TRACE(static_cast<int>(first));
        Make(reference);
        std::vector<uint32_t> want(static_cast<size_t>(kW) * kH, 0);
        // A full-size picture for the whole-bitmap writes, bottom-up words.
        zwt::Surface whole(kW, kH);
        whole.FillRandom(3, true);
        std::vector<uint32_t> bottomUp = whole.Pixels();
        for (int32_t y = 0; y < kH / 2; ++y)
          std::swap_ranges(bottomUp.begin() + y * kW, bottomUp.begin() + (y + 1) * kW,
                           bottomUp.begin() + (kH - 1 - y) * kW);
        BITMAPINFO info = zw::MakeHeader(kW, kH);
        switch (first) {
          case First::Read:
            break;
          case First::PixelRead:
            EXPECT_EQ(GetPixel(dc_, kW - 1, kH - 1), 0u);
            break;
          case First::PartBlit:
            ASSERT_TRUE(BitBlt(dc_, xs, ys, 40, 30, small.dc(), 0, 0, SRCCOPY));
            for (int32_t y = 0; y < 30; ++y)
              for (int32_t x = 0; x < 40; ++x) want[(ys + y) * kW + xs + x] = small.Get(x, y);
            break;
          case First::WholeBlit:
            // The source is larger than the bitmap: every pixel is written.
            ASSERT_TRUE(BitBlt(dc_, 0, 0, kW, kH, whole.dc(), 0, 0, SRCCOPY));
            want = whole.Pixels();
            break;
          case First::PartDib:
            // The bottom 50 scan lines only.
            ASSERT_EQ(SetDIBits(dc_, bitmap_, 0, 50, bottomUp.data(), &info, DIB_RGB_COLORS), 50);
            for (int32_t y = kH - 50; y < kH; ++y)
              for (int32_t x = 0; x < kW; ++x) want[y * kW + x] = whole.Get(x, y);
            break;
          case First::WholeDib:
            ASSERT_EQ(SetDIBits(dc_, bitmap_, 0, kH, bottomUp.data(), &info, DIB_RGB_COLORS), kH);
            want = whole.Pixels();
            break;
          case First::PartDevice:
            // One column short of the right edge.
            ASSERT_EQ(SetDIBitsToDevice(dc_, 0, 0, kW - 1, kH, 0, 0, 0, kH, bottomUp.data(), &info,
                                        DIB_RGB_COLORS),
                      kH);
            for (int32_t y = 0; y < kH; ++y)
              for (int32_t x = 0; x < kW - 1; ++x) want[y * kW + x] = whole.Get(x, y);
            break;
          case First::WholeDevice:
            ASSERT_EQ(SetDIBitsToDevice(dc_, 0, 0, kW, kH, 0, 0, 0, kH, bottomUp.data(), &info,
                                        DIB_RGB_COLORS),
                      kH);
            want = whole.Pixels();
            break;
          case First::Stretch:
            // Doubled into the top-left quarter.
            SetStretchBltMode(dc_, COLORONCOLOR);
            ASSERT_TRUE(StretchBlt(dc_, 0, 0, 80, 60, small.dc(), 0, 0, 40, 30, SRCCOPY));
            for (int32_t y = 0; y < 60; ++y)
              for (int32_t x = 0; x < 80; ++x) want[y * kW + x] = small.Get(x / 2, y / 2);
            break;
        }
        EXPECT_EQ(Read(), want);
        Close();
      }
    }
  }
  EXPECT_EQ(zwt::LiveObjects(), before);
}

TEST_F(RecycledBitmaps, DibSectionsStartAsZeros) {
  const int before = zwt::LiveObjects();
  for (int bpp : {32, 24}) {
    BITMAPINFO info = zw::MakeHeader(kW, -kH, static_cast<uint16_t>(bpp));
    const size_t bytes = static_cast<size_t>((kW * bpp + 31) / 32 * 4) * kH;
    void *first = nullptr;
    for (int round = 0; round < 3; ++round) {
      void *bits = nullptr;
      HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(b, nullptr);
      if (round == 0) first = bits;
      else EXPECT_EQ(bits, first);  // recycled
      EXPECT_TRUE(AllBytes(bits, bytes, 0)) << bpp << " " << round;
      std::memset(bits, 0xC3, bytes);
      DeleteObject(b);
    }
  }
  EXPECT_EQ(zwt::LiveObjects(), before);
}

#endif  // _WIN32

}  // namespace
