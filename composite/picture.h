// Picture records: caller-owned snapshots of a rectangle as bottom-up 32-bit
// pixel words, with the header through which they go to and from devices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pixel.h"

namespace zw {

// Size of the header block a picture owns: a BITMAPINFOHEADER and room for
// the few colour entries a device read may append.
constexpr size_t kPictureHeaderBytes = 80;

// Bit counts a picture's header may carry: those whose rows fit the pixel
// block and whose colour table (if any) fits the header block.
constexpr bool PictureBitCountFits(uint32_t bitCount) {
  return bitCount == 1 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// True when the record can be read safely: both blocks present and a size
// that a pixel block can have.
inline bool PictureUsable(const Picture *p) {
  return p != nullptr && p->header != nullptr && p->pixels != nullptr &&
         BlockBytes(p->width, p->height, 4) != 0;
}

// The picture's pixel words as a buffer view.
inline PixelBuffer PictureView(const Picture &p) { return PixelBuffer{p.pixels, p.width, p.height}; }

}  // namespace zw
