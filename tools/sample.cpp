/*
 * Draws three pictures by evaluating formulas at every pixel, from the width and height alone, so
 * the same size gives the same picture. Each starts as a zeroed image from Blank and is filled in
 * one pass. The landscape and the striped background mix their colours through Rgb, while the mask
 * repeats one grey level in all three channels.
 */
#include "tools/sample.h"

#include <cmath>

namespace zwtool {
namespace {

uint32_t Rgb(double r, double g, double b) {
  // Clamps before the cast, because converting a negative double to unsigned is undefined;
  // fractions are dropped.
  auto c = [](double v) { return static_cast<uint32_t>(std::fmin(255.0, std::fmax(0.0, v))); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

Image Blank(int32_t w, int32_t h) {
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<size_t>(w) * h, 0);
  return img;
}

}  // namespace

Image SamplePicture(int32_t w, int32_t h) {
  Image img = Blank(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      // Painted back to front: each later test that holds overwrites p, so the order decides what
      // hides what.
      uint32_t p = Rgb(70 + 120 * v, 130 + 90 * v, 235 - 40 * v);  // sky
      const double sun = std::hypot(u - 0.75, v - 0.25);
      if (sun < 0.12) p = Rgb(255, 220 - 300 * sun, 60);
      const double hill1 = 0.62 + 0.08 * std::sin(u * 7.0), hill2 = 0.75 + 0.06 * std::cos(u * 11.0 + 1.0);
      if (v > hill1) p = Rgb(60 + 80 * u, 150 - 60 * (v - hill1), 60);
      if (v > hill2) p = Rgb(150 - 40 * v, 100 + 30 * u, 40);
      // A house with a checkered roof.
      if (u > 0.15 && u < 0.38 && v > 0.45 && v < 0.72) p = Rgb(220, 210, 190);
      if (u > 0.22 && u < 0.29 && v > 0.58 && v < 0.72) p = Rgb(110, 60, 30);
      if (u > 0.13 && u < 0.40 && v > 0.32 && v <= 0.45 && std::fabs(u - 0.265) < (v - 0.32) * 1.1)
        p = ((x / 4 + y / 4) % 2) ? Rgb(190, 40, 40) : Rgb(120, 20, 30);
      // Colour bars along the bottom.
      if (v > 0.9) {
        static const uint32_t bars[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
        // u stays below 1, so the index runs from 0 to 7; at width 192 each bar is 24 pixels wide.
        p = bars[static_cast<int>(u * 8) % 8];
      }
      // The key patch: a magenta disc that keyed effects leave out.
      if (std::hypot(u - 0.55, v - 0.55) < 0.07) p = kSampleKey;
      img.At(x, y) = p;
    }
  return img;
}

Image SampleBackground(int32_t w, int32_t h) {
  Image img = Blank(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool stripe = ((x + y) / 12) % 2 == 0;
      img.At(x, y) = stripe ? Rgb(250, 240 - y / 2, 200) : Rgb(40 + x / 2, 60, 110);
    }
  return img;
}

Image SampleMask(int32_t w, int32_t h) {
  Image img = Blank(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double d = std::hypot((x - w / 2.0) / (w / 2.0), (y - h / 2.0) / (h / 2.0));
      // Full up to d = 0.3, zero from d = 1.3 on; the middle of the left edge has d = 1 and gets
      // 76.
      const uint32_t a = static_cast<uint32_t>(std::fmax(0.0, std::fmin(1.0, 1.3 - d)) * 255.0);
      img.At(x, y) = a * 0x010101u;
    }
  return img;
}

}  // namespace zwtool
