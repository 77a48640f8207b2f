// The in-memory device layer behind the GDI calls on platforms without GDI:
// a thread-safe handle table of DCs and bitmaps, and the pixel rows of a
// bitmap in its own format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zelwerk3/gdi.h"

namespace zw::dev {

// A bitmap's pixels.  Formats: 1 bit (monochrome, set bit = white), 24 and
// 32 bits.  Device rows count from the top; storage may be either way up.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  int bitsPerPixel = 32;
  bool topDown = true;
  bool dibSection = false;
  size_t stride = 0;
  uint8_t *bits = nullptr;

  ~Bitmap();
  uint8_t *Row(int32_t y) const {
    const size_t r = topDown ? static_cast<size_t>(y) : static_cast<size_t>(height - 1 - y);
    return bits + r * stride;
  }
  // Address of pixel x of device row y; 24- and 32-bit formats only.
  uint8_t *Pixel(int32_t x, int32_t y) const {
    return Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bitsPerPixel / 8);
  }
  // Pixels [x, x + n) of device row y as pixel words (monochrome reads as
  // 0 or 0xFFFFFF, 24-bit with a zero fourth byte), and back.
  void ReadRow(int32_t x, int32_t y, int32_t n, uint32_t *out) const;
  void WriteRow(int32_t x, int32_t y, int32_t n, const uint32_t *in);
};

// Allocates a cleared bitmap; null when the size is refused or memory is short.
std::shared_ptr<Bitmap> NewBitmap(int32_t width, int32_t height, int bitsPerPixel, bool topDown,
                                  bool dibSection);

// Row stride of a DIB row: bits rounded up to 32.
inline size_t DibStride(int64_t width, int bitsPerPixel) {
  return static_cast<size_t>(((width * bitsPerPixel + 31) / 32) * 4);
}

}  // namespace zw::dev
