// Drawing surfaces for tests and benchmarks, made only through the GDI calls
// of zelwerk3/gdi.h so the same code runs on the device layer and on GDI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelwerk3/zelwerk3.h"

namespace zwt {

// A memory DC holding a DIB section of 32 or 24 bits per pixel, top-down
// unless bottomUp.
// Pixel words use the library's layout (blue in bits 0-7); a 24-bit surface
// reads back with a zero fourth byte.
class Surface {
 public:
  Surface(int32_t width, int32_t height, int bitsPerPixel = 32, bool bottomUp = false);
  ~Surface();
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  bool ok() const { return dc_ != nullptr && bits_ != nullptr; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  uint32_t Get(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, uint32_t pixel);
  void Fill(uint32_t pixel);
  // Deterministic noise; fourth bytes random too unless colourOnly.
  void FillRandom(uint32_t seed, bool colourOnly = false);
  // All pixels, top row first.
  std::vector<uint32_t> Pixels() const;
  void SetPixels(const std::vector<uint32_t> &pixels);

 private:
  uint8_t *Address(int32_t x, int32_t y) const;
  int32_t width_, height_;
  int bpp_;
  bool bottomUp_;
  size_t stride_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint8_t *bits_ = nullptr;
};

// A small deterministic generator (xorshift32) for test data.
struct Rng {
  uint32_t state;
  explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// GDI objects alive in this process, for leak checks (stock objects excluded).
int LiveObjects();

// While alive, the library's notices ("Null delete") are recorded here
// instead of being shown.  One instance at a time.
class NoticeCapture {
 public:
  NoticeCapture();
  ~NoticeCapture();
  NoticeCapture(const NoticeCapture &) = delete;
  NoticeCapture &operator=(const NoticeCapture &) = delete;
  // Texts and captions of the notices seen so far, in order.
  std::vector<std::string> texts() const;
  std::vector<std::string> captions() const;
};

// While alive, the library's millisecond tick count is `now` (set it freely)
// instead of the system's.  One instance at a time.
class TickOverride {
 public:
  TickOverride();
  ~TickOverride();
  TickOverride(const TickOverride &) = delete;
  TickOverride &operator=(const TickOverride &) = delete;
  static void Set(uint32_t now);
};

// A 40-byte BI_RGB header of w x h (height as given: negative is top-down)
// at `bits` per pixel, every other field zero.
BITMAPINFO DibHeader(int32_t w, int32_t h, int bits);

}  // namespace zwt
