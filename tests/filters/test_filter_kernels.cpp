// The pure kernels of the neighbourhood filters: the relief grey, the
// channel scaling of bump lighting, and the blur on 24-bit buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "blur_model.h"
#include "filters/blur.h"
#include "filters/edge.h"

namespace {

TEST(ReliefGrey, Cases) {
  struct Case { uint32_t x, y, want; } cases[] = {
      {0, 0, 0},
      {0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {0x123456, 0x123456 ^ 0xFFFFFF, 0x7F7F7F},   // 765 / 6 = 127
      {0x010203, 0, 0x010101},                     // 6 / 6
      {0x010202, 0, 0},                            // 5 / 6 truncates
      {0xFF000000, 0xAB000000, 0},                 // bits 24-31 ignored
      {0x00FF00, 0x0000FF, 0x555555},              // 510 / 6 = 85
  };
  for (const auto &c : cases) {
    EXPECT_EQ(zw::ReliefGrey(c.x, c.y), c.want) << std::hex << c.x << " " << c.y;
    EXPECT_EQ(zw::ReliefGrey(c.y, c.x), c.want);
  }
}

TEST(ChannelScale, PerChannelInEveryPosition) {
  struct Case { uint32_t p, f, want; } cases[] = {
      {200, 64, 100}, {100, 192, 179}, {77, 128, 77}, {255, 127, 253}, {0, 129, 4},
      {10, 200, 150}, {200, 0, 0},     {13, 255, 255}, {255, 255, 255}, {0, 127, 0},
  };
  for (const auto &c : cases)
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      // The other channels scale 0 by 0 and stay 0; bits 24-31 are dropped.
      EXPECT_EQ(zw::ChannelScale((c.p << shift) | 0xFF000000u, (c.f << shift) | 0x7F000000u),
                c.want << shift)
          << "p " << c.p << " f " << c.f << " shift " << shift;
    }
  // Three channels at once do not interfere.
  EXPECT_EQ(zw::ChannelScale(200 | 100 << 8 | 10 << 16, 64 | 192 << 8 | 200 << 16),
            100u | 179u << 8 | 150u << 16);
}

// Buffers of every small size and a few long rows against the per-pixel
// model.  The output's padding must survive untouched.
TEST(BlurBuffer24, MatchesModel) {
  uint32_t state = 12345;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::vector<std::pair<int, int>> sizes;
  for (int w = 1; w <= 7; ++w)
    for (int h = 1; h <= 6; ++h) sizes.emplace_back(w, h);
  for (int w : {255, 256, 257, 511, 513, 700})
    for (int h : {1, 2, 4}) sizes.emplace_back(w, h);
  for (const auto &[w, h] : sizes)
    for (bool keyOn : {false, true}) {
      const size_t stride = static_cast<size_t>((3 * w + 3) & ~3);
      std::vector<uint8_t> in(stride * static_cast<size_t>(h)), out(in.size(), 0xCD);
      for (auto &b : in) b = static_cast<uint8_t>(next());
      // Every fifth pixel repeats the colour of pixel (0, 0), the key.
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
          if ((i * w + j) % 5 == 0)
            std::memcpy(&in[static_cast<size_t>(i) * stride + 3 * static_cast<size_t>(j)], in.data(), 3);
      // Device-order words (top row first) for the model.
      std::vector<uint32_t> words(static_cast<size_t>(w * h));
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
          const uint8_t *p = &in[static_cast<size_t>(i) * stride + 3 * static_cast<size_t>(j)];
          words[static_cast<size_t>((h - 1 - i) * w + j)] = p[0] | p[1] << 8 | p[2] << 16;
        }
      // Key: the colour of pixel (0, 0), in COLORREF order.
      const uint32_t key = in[2] | in[1] << 8 | in[0] << 16 | 0xEE000000u;
      zw::BlurBuffer24({in.data(), w, h}, {out.data(), w, h}, key, keyOn);
      const std::vector<uint32_t> want = blurmodel::Blur(words, w, h, key, keyOn);
      for (int i = 0; i < h; ++i) {
        const uint8_t *row = &out[static_cast<size_t>(i) * stride];
        for (int j = 0; j < w; ++j) {
          const uint8_t *p = row + 3 * j;
          ASSERT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), want[static_cast<size_t>((h - 1 - i) * w + j)])
              << w << "x" << h << " key " << keyOn << " at " << j << "," << i;
        }
        for (size_t k = 3 * static_cast<size_t>(w); k < stride; ++k) ASSERT_EQ(row[k], 0xCD) << "padding";
      }
    }
}

// Hand-computed numbers: an impulse of 255 on 0 inside and in the bottom-left
// corner; uniform values lose their lowest bit.
TEST(BlurBuffer24, ImpulsesAndUniformValues) {
  constexpr int w = 5, h = 5;
  constexpr size_t stride = 16;  // 15 bytes raised to a multiple of 4
  const auto run = [](int cj, int ci) {
    std::vector<uint8_t> in(stride * h, 0), out(stride * h, 0xCD);
    in[static_cast<size_t>(ci) * stride + 3 * static_cast<size_t>(cj) + 1] = 255;
    zw::BlurBuffer24({in.data(), w, h}, {out.data(), w, h}, 0, false);
    return out;
  };
  const auto at = [](const std::vector<uint8_t> &b, int j, int i, int k) {
    return b[static_cast<size_t>(i) * stride + 3 * static_cast<size_t>(j) + static_cast<size_t>(k)];
  };
  const std::vector<uint8_t> mid = run(2, 2);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const int d = std::abs(i - 2) + std::abs(j - 2), far = std::max(std::abs(i - 2), std::abs(j - 2));
      const int want = far > 1 ? 0 : d == 0 ? 63 : d == 1 ? 31 : 15;
      EXPECT_EQ(at(mid, j, i, 1), want) << j << "," << i;
      EXPECT_EQ(at(mid, j, i, 0), 0);
      EXPECT_EQ(at(mid, j, i, 2), 0);
    }
  const std::vector<uint8_t> corner = run(0, 0);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const int want = i == 0 && j == 0 ? 63 : (i + j == 1) ? 31 : (i == 1 && j == 1) ? 15 : 0;
      EXPECT_EQ(at(corner, j, i, 1), want) << j << "," << i;
    }
  for (int v : {0, 1, 100, 101, 254, 255}) {
    for (int size : {1, 2, 3}) {
      const size_t s = static_cast<size_t>((3 * size + 3) & ~3);
      std::vector<uint8_t> in(s * static_cast<size_t>(size), static_cast<uint8_t>(v)), out(in.size());
      zw::BlurBuffer24({in.data(), size, size}, {out.data(), size, size}, 0, false);
      const int want = size == 1 ? v : v & ~1;  // a 1 x 1 bitmap is copied
      for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
          for (int k = 0; k < 3; ++k) EXPECT_EQ(out[static_cast<size_t>(i) * s + 3 * j + k], want) << v;
    }
  }
}

}  // namespace
