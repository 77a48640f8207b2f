#include "core/device/device.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/pixel.h"

namespace zw::dev {

Bitmap::~Bitmap() { std::free(bits); }

void Bitmap::ReadRow(int32_t x, int32_t y, int32_t n, uint32_t *out) const {
  const uint8_t *row = Row(y);
  switch (bitsPerPixel) {
    case 32:
      std::memcpy(out, row + 4 * static_cast<size_t>(x), 4 * static_cast<size_t>(n));
      break;
    case 24: {
      const uint8_t *p = row + 3 * static_cast<size_t>(x);
      for (int32_t i = 0; i < n; ++i, p += 3)
        out[i] = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
      break;
    }
    default:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        out[i] = ((row[c >> 3] >> (7 - (c & 7))) & 1) ? 0xFFFFFFu : 0u;
      }
      break;
  }
}

void Bitmap::WriteRow(int32_t x, int32_t y, int32_t n, const uint32_t *in) {
  uint8_t *row = Row(y);
  switch (bitsPerPixel) {
    case 32:
      std::memcpy(row + 4 * static_cast<size_t>(x), in, 4 * static_cast<size_t>(n));
      break;
    case 24: {
      uint8_t *p = row + 3 * static_cast<size_t>(x);
      for (int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<uint8_t>(in[i]);
        p[1] = static_cast<uint8_t>(in[i] >> 8);
        p[2] = static_cast<uint8_t>(in[i] >> 16);
      }
      break;
    }
    default:
      // Colour to monochrome: the background colour (white) gives a set bit,
      // every other colour a clear one.
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        const uint8_t bit = static_cast<uint8_t>(1u << (7 - (c & 7)));
        if ((in[i] & kColourBits) == kColourBits)
          row[c >> 3] |= bit;
        else
          row[c >> 3] &= static_cast<uint8_t>(~bit);
      }
      break;
  }
}

std::shared_ptr<Bitmap> NewBitmap(int32_t width, int32_t height, int bitsPerPixel, bool topDown,
                                  bool dibSection) {
  if (width < 1 || height < 1) return nullptr;
  if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  // Every format is held to the byte limit of its 32-bit form, so a bitmap
  // that exists can always be read as 32-bit words.
  if (BlockBytes(width, height, 4) == 0) return nullptr;
  std::shared_ptr<Bitmap> bmp;
  try {
    bmp = std::make_shared<Bitmap>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  bmp->width = width;
  bmp->height = height;
  bmp->bitsPerPixel = bitsPerPixel;
  bmp->topDown = topDown;
  bmp->dibSection = dibSection;
  bmp->stride = DibStride(width, bitsPerPixel);
  bmp->bits = static_cast<uint8_t *>(std::calloc(bmp->stride * static_cast<size_t>(height), 1));
  if (bmp->bits == nullptr) return nullptr;
  return bmp;
}

}  // namespace zw::dev
