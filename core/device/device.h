// The in-memory device layer behind the GDI calls on platforms without GDI:
// a thread-safe handle table of DCs and bitmaps, and the pixel rows of a
// bitmap in its own format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "zelwerk3/gdi.h"

namespace zw::dev {

// A bitmap's pixels.  Formats: 1 bit (monochrome, set bit = white), 24 and
// 32 bits.  Device rows count from the top; storage may be either way up.
//
// A new bitmap is all zeros.  The pixels of a device-dependent bitmap live in
// a block that may be recycled (core/block_cache.h) and are cleared lazily:
// while clearPending is set the rows count as zeros, and every call of the
// layer makes them so before it looks at them (Prepare), except a copy that
// is about to write every pixel anyway (PrepareOverwrite), which then skips
// the clearing.  A DIB section, whose memory the caller sees directly, is
// cleared when it is made.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  int bitsPerPixel = 32;
  bool topDown = true;
  bool dibSection = false;
  size_t stride = 0;
  uint8_t *bits = nullptr;
  size_t capacity = 0;  // bytes of the block behind bits
  mutable std::atomic<bool> clearPending{false};

  Bitmap() = default;
  ~Bitmap();
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;

  // Clears the rows if they are still pending; before any read, or any
  // write that may leave pixels as they were.
  void Prepare() const;
  // For a write that is about to set every pixel of every row: drops the
  // pending clear (clearing only the row padding, which no pixel covers).
  // Monochrome rows, whose bits share bytes, are cleared as by Prepare.
  void PrepareOverwrite() const;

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

 private:
  mutable std::mutex clearMutex_;
};

// Row conversions between 24-bit pixels (blue, green, red) and 32-bit words
// (fourth byte 0 on the way in, dropped on the way out); n pixels.  The
// plain names choose the AVX2 twin where the CPU has it (core/cpu.h), the
// others are for tests.
void Row24To32(const uint8_t *in, uint8_t *out, int32_t n);
void Row32To24(const uint8_t *in, uint8_t *out, int32_t n);
void Row24To32Reference(const uint8_t *in, uint8_t *out, int32_t n);
void Row32To24Reference(const uint8_t *in, uint8_t *out, int32_t n);
#if defined(__x86_64__) || defined(__i386__)
#define ZW_HAVE_ROW_AVX2 1
void Row24To32Avx2(const uint8_t *in, uint8_t *out, int32_t n);
void Row32To24Avx2(const uint8_t *in, uint8_t *out, int32_t n);
#endif

// The capture of the effect frame in one pass, for zw::Capture: what
// BitBlt(scratchDc, 0, 0, width, height, from, x, y, SRCCOPY) followed by
// GetDIBits(scratchDc, scratchBitmap, 0, height, out, header) would leave in
// `out`, read straight from the source bitmap (converted through the scratch
// bitmap's format as the blit would) instead of through the scratch bitmap,
// which is left untouched.  NotHandled when the arguments are not the frame's
// plain case (scratchBitmap selected in scratchDc, both of the header's size,
// a header of 24 or 32 bits; where the rectangle leaves the source, a
// scratch bitmap still unused): the caller then makes the two calls.
// Failed when the blit would fail (no such source DC).
enum class CaptureResult { Done, Failed, NotHandled };
CaptureResult CaptureRect(HDC scratchDc, HBITMAP scratchBitmap, HDC from, int32_t x, int32_t y,
                          int32_t width, int32_t height, const BITMAPINFO *header, void *out);

// A rectangle of a bitmap seen in place as the rows of a bottom-up DIB of
// it in the bitmap's own format: `rows` is the first byte of device pixel
// (x, y + height - 1), and `step` counts bytes from one row to the row above
// (negative when the storage runs top-down).  `bitmap` keeps the pixels alive
// while the view is held.
struct DirectRect {
  std::shared_ptr<Bitmap> bitmap;
  uint8_t *rows = nullptr;
  ptrdiff_t step = 0;
};

// True, with `out` filled and the bitmap's pending clear done, when dc is
// valid, draws on a 32-bit bitmap and the rectangle lies wholly on it: words
// read there are what a capture through a 32-bit scratch bitmap would give,
// and words stored there are what a 32-bit write-back would leave.
// With `overwrite` (the caller stores every word of the rectangle before it
// reads any) a pending clear of a bitmap the rectangle covers whole is
// dropped instead of done.
bool DirectRectOf(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, DirectRect &out,
                  bool overwrite = false);
// The part of the rectangle that lies on dc's bitmap: x, y, width and
// height clipped to it.  False when dc is not valid or no part is on it.
bool VisiblePart(HDC dc, int64_t &x, int64_t &y, int64_t &width, int64_t &height);
// The same for a rectangle of a bitmap named by its handle, which must have
// `bitsPerPixel` (24 or 32), as GetDIBits(dc, bitmap, ...) at that bit count
// would read it (so dc must be valid).
bool DirectBitmapRectOf(HDC dc, HBITMAP bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                        int bitsPerPixel, DirectRect &out);

// Bits per pixel of the bitmap CreateCompatibleBitmap(dc, ...) would make;
// 0 for an invalid DC.
int CompatibleBitsPerPixel(HDC dc);

// Allocates a bitmap of zeros (clearing deferred for a device-dependent one,
// see Bitmap); null when the size is refused or memory is short.
std::shared_ptr<Bitmap> NewBitmap(int32_t width, int32_t height, int bitsPerPixel, bool topDown,
                                  bool dibSection);

// Row stride of a DIB row: bits rounded up to 32.
inline size_t DibStride(int64_t width, int bitsPerPixel) {
  return static_cast<size_t>(((width * bitsPerPixel + 31) / 32) * 4);
}

}  // namespace zw::dev
