// Effects on several threads at once, each on its own DCs: the shared state
// of the device layer (its handle table) must stay consistent.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

}  // namespace
