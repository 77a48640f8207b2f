// Placement of fitted previews, including positions near the ends of the
// coordinate range where the centring offset must not overflow.
#include <gtest/gtest.h>

#include <cstdint>

#include "composite/draw.h"

namespace {

// Feeds PlacePreview a box position, a box size and a source size, and checks the returned
// placement against a table worked out by hand. A source that fits is centred at its own size, a
// larger one is shrunk in proportion and then centred, and negative sizes or positions pushed out
// of range are not drawn.
TEST(PlacePreview, Cases) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  // For 50 x 200 in a 100 x 100 box the divisor is 200 / 100 = 2, giving 25 x 100, and x = 10 +
  // (100 - 25) / 2 = 47 after truncation.
  struct Case { int32_t x, y, bw, bh, sw, sh; bool draw, stretch; int32_t px, py, pw, ph; } cases[] = {
      {10, 20, 100, 100, 100, 100, true, false, 10, 20, 100, 100},
      {10, 20, 100, 100, 40, 60, true, false, 40, 40, 40, 60},
      {10, 20, 100, 100, 50, 200, true, true, 47, 20, 25, 100},
      {10, 20, 100, 100, 200, 50, true, true, 10, 57, 100, 25},
      {10, 20, 100, 50, 200, 100, true, true, 10, 20, 100, 50},
      {0, 0, 2, 2, 3, 7, true, true, 1, 0, 0, 2},
      {0, 0, 3, 1, 10, 3, true, true, 0, 0, 3, 0},       // height truncates: 3 / (10/3) = 0.9
      {0, 0, -5, 100, 40, 40, false, false, 0, 0, 0, 0},
      {0, 0, 100, 100, 40, -5, false, false, 0, 0, 0, 0},
      {kMin, kMin, 100, 100, 40, 60, true, false, kMin + 30, kMin + 20, 40, 60},
      {kMax - 10, 0, 100, 100, 40, 60, false, false, 0, 0, 0, 0},  // x + 30 leaves the range
      {0, kMax - 5, 100, 100, 40, 60, false, false, 0, 0, 0, 0},
      {kMax - 30, kMax - 20, 100, 100, 40, 60, true, false, kMax, kMax, 40, 60},
      {0, 0, kMax, kMax, 1, kMax, true, false, kMax / 2, 0, 1, kMax},
      {0, 0, kMax, 1, kMax, kMax, true, true, kMax / 2, 0, 1, 1},   // taller than the box: 1 x 1
  };
  for (const auto &c : cases) {
    const zw::PreviewPlacement p = zw::PlacePreview(c.x, c.y, c.bw, c.bh, c.sw, c.sh);
    EXPECT_EQ(p.draw, c.draw) << c.bw << "x" << c.bh << " " << c.sw << "x" << c.sh << " at " << c.x;
    // Placement fields are compared only when drawing is both expected and reported.
    if (!c.draw || !p.draw) continue;
    EXPECT_EQ(p.stretch, c.stretch);
    EXPECT_EQ(p.x, c.px);
    EXPECT_EQ(p.y, c.py);
    EXPECT_EQ(p.width, c.pw);
    EXPECT_EQ(p.height, c.ph);
  }
}

}  // namespace
