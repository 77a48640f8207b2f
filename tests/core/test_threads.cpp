// Effects on several threads at once, each on its own DCs: the shared state
// of the device layer (its handle table) and the block cache behind frames
// and bitmaps must stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/block_cache.h"
#include "support/surfaces.h"

namespace {

std::vector<uint32_t> BlendRounds(uint32_t seed, int rounds) {
  zwt::Surface dst(37, 23), src(37, 23);
  dst.FillRandom(seed);
  src.FillRandom(seed + 1);
  for (int r = 0; r < rounds; ++r) {
    ZelAlphaBlend(dst.dc(), 0, 0, 37, 23, src.dc(), 0, 0, 77 + r, 0, EFF_MIRRORX | EFF_GREYSRC);
    // Churn the handle table alongside.
    HDC dc = CreateCompatibleDC(dst.dc());
    HBITMAP bmp = CreateCompatibleBitmap(dst.dc(), 5, 5);
    HGDIOBJ old = SelectObject(dc, bmp);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  return dst.Pixels();
}

TEST(Threads, EffectsOnSeparateSurfacesAgree) {
  constexpr int kThreads = 4, kRounds = 60;
  std::vector<std::vector<uint32_t>> want;
  for (int t = 0; t < kThreads; ++t) want.push_back(BlendRounds(100 + t, kRounds));
  const int before = zwt::LiveObjects();
  std::vector<std::vector<uint32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { got[t] = BlendRounds(100 + t, kRounds); });
  for (auto &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], want[t]) << "thread " << t;
  EXPECT_EQ(zwt::LiveObjects(), before);
}

// Frames large enough that their buffers and bitmaps go through the block
// cache, of a size per thread (so blocks of several sizes meet in the cache),
// alternating two effects so one thread's recycled blocks carry another's
// pixels.
std::vector<uint32_t> CachedFrameRounds(int32_t width, int32_t height, uint32_t seed, int rounds) {
  zwt::Surface dst(width, height), src(width, height);
  dst.FillRandom(seed);
  src.FillRandom(seed + 1);
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0)
      ZelAlphaBlend(dst.dc(), 0, 0, width, height, src.dc(), 0, 0, 60 + r, 0, EFF_MIRRORY);
    else
      ZelInvert(dst.dc(), 1, 2, width - 3, height - 1, src.dc(), -2, 1, 0, EFF_MIRRORX);
    // A new bitmap on recycled memory, partly drawn: zeros elsewhere.
    HDC dc = CreateCompatibleDC(dst.dc());
    HBITMAP bmp = CreateCompatibleBitmap(dst.dc(), width, height);
    HGDIOBJ old = SelectObject(dc, bmp);
    BitBlt(dc, 3, 0, width, height, src.dc(), 0, 0, SRCCOPY);
    std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
    BITMAPINFO info{};
    info.bmiHeader = {40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetDIBits(dc, bmp, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS), height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (rows[y * width + x] != (x < 3 ? 0u : src.Get(x - 3, y))) {
          ADD_FAILURE() << "bitmap pixel " << x << "," << y;
          y = height;
          break;
        }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  return dst.Pixels();
}

TEST(Threads, FramesThroughTheBlockCacheAgree) {
  const size_t saved = zw::SetBlockCacheCap(zw::kBlockCacheCapBytes);
  constexpr int kThreads = 4, kRounds = 12;
  const int32_t sizes[kThreads][2] = {{160, 120}, {161, 120}, {200, 90}, {128, 140}};
  std::vector<std::vector<uint32_t>> want;
  for (int t = 0; t < kThreads; ++t) want.push_back(CachedFrameRounds(sizes[t][0], sizes[t][1], 300 + t, kRounds));
  const int before = zwt::LiveObjects();

  // Alongside: a thread that takes blocks asking for zeros, checks them and
  // dirties them before giving them back, and one that moves the cap.
  std::atomic<bool> stop{false};
  std::atomic<int> dirtyZeros{0};
  std::thread churn([&] {
    while (!stop.load()) {
      for (size_t bytes : {size_t{76800}, size_t{77280}, size_t{72000}}) {
        zw::Block b = zw::AcquireBlock(bytes, true);
        if (b.ptr == nullptr) continue;
        const auto *p = static_cast<const uint8_t *>(b.ptr);
        for (size_t k = 0; k < bytes; ++k)
          if (p[k] != 0) {
            dirtyZeros.fetch_add(1);
            break;
          }
        std::memset(b.ptr, 0x99, bytes);
        zw::ReleaseBlock(b.ptr, b.capacity);
      }
    }
  });
  std::thread capper([&] {
    for (int k = 0; !stop.load(); ++k) {
      zw::SetBlockCacheCap(k % 2 ? size_t{300} << 10 : zw::kBlockCacheCapBytes);
      const zw::BlockCacheState now = zw::BlockCacheNow();
      EXPECT_LE(now.blocks, zw::kBlockCacheEntries);
      std::this_thread::yield();
    }
  });

  std::vector<std::vector<uint32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { got[t] = CachedFrameRounds(sizes[t][0], sizes[t][1], 300 + t, kRounds); });
  for (auto &th : threads) th.join();
  stop.store(true);
  churn.join();
  capper.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], want[t]) << "thread " << t;
  EXPECT_EQ(dirtyZeros.load(), 0);
  EXPECT_EQ(zwt::LiveObjects(), before);
  zw::SetBlockCacheCap(zw::kBlockCacheCapBytes);
  const zw::BlockCacheState now = zw::BlockCacheNow();
  EXPECT_LE(now.bytes, now.cap);
  EXPECT_LE(now.blocks, zw::kBlockCacheEntries);
  zw::SetBlockCacheCap(saved);
}

}  // namespace
