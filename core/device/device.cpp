/*
 * Holds bitmap pixels in cache blocks and moves rows between 1-, 24- or 32-bit storage and 32-bit
 * words. NewBitmap checks the size, takes a block and, for a device-dependent bitmap, leaves its
 * clearing pending; the destructor gives the block back. ReadRow and WriteRow neither test that
 * flag nor check bounds, so callers clip first and call Prepare or PrepareOverwrite. Their 24-bit
 * case goes through a table of conversions picked once from the CPU's features.
 */
#include "core/device/device.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/block_cache.h"
#include "core/cpu.h"
#include "core/pixel.h"

namespace zw::dev {

Bitmap::~Bitmap() { ReleaseBlock(bits, capacity); }

void Bitmap::Prepare() const {
  if (!clearPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(clearMutex_);
  // Another thread may have cleared the rows while this one waited for the lock; clearing again
  // would wipe pixels drawn since then.
  if (!clearPending.load(std::memory_order_relaxed)) return;
  std::memset(bits, 0, stride * static_cast<size_t>(height));
  // Release pairs with the unlocked acquire load above, so a thread that sees false also sees the
  // zeros.
  clearPending.store(false, std::memory_order_release);
}

void Bitmap::PrepareOverwrite() const {
  if (!clearPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(clearMutex_);
  if (!clearPending.load(std::memory_order_relaxed)) return;
  // WriteRow changes single bits and keeps the rest of each byte, so old block contents would
  // survive in the unused bits of a row's last byte.
  if (bitsPerPixel == 1) {
    std::memset(bits, 0, stride * static_cast<size_t>(height));
  } else {
    // A 24-bit row 5 pixels wide uses 15 bytes of a 16-byte stride, so one byte per row is
    // cleared.
    const size_t used = static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel / 8);
    if (used < stride)
      for (int32_t y = 0; y < height; ++y) std::memset(bits + static_cast<size_t>(y) * stride + used, 0, stride - used);
  }
  clearPending.store(false, std::memory_order_release);
}

// Four pixels at a time as three little-endian words, the rest bytewise.
// Every word is loaded and stored on its own: an 8-byte access spanning two
// 4-byte ones would stall store forwarding.
namespace {
inline uint32_t Load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

void Row24To32Reference(const uint8_t *in, uint8_t *out, int32_t n) {
  int32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || defined(_M_IX86) || defined(_M_X64)
  for (; i + 4 <= n; i += 4, in += 12, out += 16) {
    const uint32_t w0 = Load32(in), w1 = Load32(in + 4), w2 = Load32(in + 8);
    Store32(out, w0 & 0xFFFFFFu);
    // With input bytes 00 to 0B, w0 is 0x03020100 and w1 is 0x07060504, so the second pixel is
    // 0x03 | 0x050400 = 0x050403.
    Store32(out + 4, (w0 >> 24) | ((w1 & 0xFFFFu) << 8));
    Store32(out + 8, (w1 >> 16) | ((w2 & 0xFFu) << 16));
    Store32(out + 12, w2 >> 8);
  }
#endif
  // Takes the last n % 4 pixels, or the whole row where the word loop is not compiled in.
  for (; i < n; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0;
  }
}

void Row32To24Reference(const uint8_t *in, uint8_t *out, int32_t n) {
  int32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || defined(_M_IX86) || defined(_M_X64)
  for (; i + 4 <= n; i += 4, in += 16, out += 12) {
    const uint32_t p0 = Load32(in), p1 = Load32(in + 4), p2 = Load32(in + 8), p3 = Load32(in + 12);
    Store32(out, (p0 & 0xFFFFFFu) | (p1 << 24));
    Store32(out + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
    Store32(out + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
  }
#endif
  for (; i < n; ++i, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

namespace {
using RowConversion = void (*)(const uint8_t *, uint8_t *, int32_t);
struct RowConversions {
  RowConversion to32 = Row24To32Reference;
  RowConversion to24 = Row32To24Reference;
};
const RowConversions &Conversions() {
  static const RowConversions table = [] {
    RowConversions t;
#ifdef ZW_HAVE_ROW_AVX2
    if (UseAvx2()) {
      t.to32 = Row24To32Avx2;
      t.to24 = Row32To24Avx2;
    }
#endif
    return t;
  }();
  return table;
}
}  // namespace

void Row24To32(const uint8_t *in, uint8_t *out, int32_t n) { Conversions().to32(in, out, n); }
void Row32To24(const uint8_t *in, uint8_t *out, int32_t n) { Conversions().to24(in, out, n); }

void Bitmap::ReadRow(int32_t x, int32_t y, int32_t n, uint32_t *out) const {
  const uint8_t *row = Row(y);
  switch (bitsPerPixel) {
    case 32:
      std::memcpy(out, row + 4 * static_cast<size_t>(x), 4 * static_cast<size_t>(n));
      break;
    case 24:
      Row24To32(row + 3 * static_cast<size_t>(x), reinterpret_cast<uint8_t *>(out), n);
      break;
    default:
      for (int32_t i = 0; i < n; ++i) {
        // The leftmost pixel is the high bit: column 10 is in byte 1, shifted down by 5.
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
    case 24:
      Row32To24(reinterpret_cast<const uint8_t *>(in), row + 3 * static_cast<size_t>(x), n);
      break;
    default:
      // Colour to monochrome: the background colour (white) gives a set bit,
      // every other colour a clear one.
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        const uint8_t bit = static_cast<uint8_t>(1u << (7 - (c & 7)));
        // Bits outside kColourBits do not count here; BitBlt has already reduced its words to 0 or
        // 0xFFFFFF by its stricter whole-word test.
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
  const Block block = AcquireBlock(bmp->stride * static_cast<size_t>(height), dibSection);
  // Leaving here destroys bmp while bits is still null and capacity 0, so ReleaseBlock gets those
  // values.
  if (block.ptr == nullptr) return nullptr;
  bmp->bits = static_cast<uint8_t *>(block.ptr);
  bmp->capacity = block.capacity;
  // A DIB section is never marked pending, so its zeros must come with the block. Relaxed is
  // enough because no other thread has the bitmap yet.
  bmp->clearPending.store(!dibSection, std::memory_order_relaxed);
  return bmp;
}

}  // namespace zw::dev
