// The pixel word, the two buffer layouts, the flag word and the key tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zelwerk3/zelwerk3.h"

namespace zw {

// double -> int32 truncating toward zero.  Values outside the int32 range
// and NaN give INT32_MIN, as the x86 conversion instruction does, instead of
// undefined behaviour.
inline int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Bits 0-23 hold the three channels (blue, green, red as a 32-bit DIB keeps
// them); bits 24-31 carry no colour.
constexpr uint32_t kColourBits = 0xFFFFFFu;

inline uint32_t Invert(uint32_t p) { return p ^ kColourBits; }

// Largest byte count any buffer or bitmap may have: sizes beyond it are
// refused before anything is allocated, identically on 32- and 64-bit builds.
// The fuzz build lowers it (ZW_MAX_BUFFER_BYTES) so that rectangles just below
// and above the limit cost milliseconds, not gigabytes.
#ifdef ZW_MAX_BUFFER_BYTES
constexpr uint64_t kMaxBufferBytes = ZW_MAX_BUFFER_BYTES;
#else
constexpr uint64_t kMaxBufferBytes = 0x7FFFFFFFu;
#endif
static_assert(kMaxBufferBytes <= 0x7FFFFFFFu, "byte counts must fit int32");

// Byte count of a width x height block of `bytesPerPixel`-byte pixels, or 0
// when a size is below 1 or the count would exceed kMaxBufferBytes.
inline size_t BlockBytes(int64_t width, int64_t height, int64_t bytesPerPixel) {
  if (width < 1 || height < 1 || bytesPerPixel < 1) return 0;
  if (width > static_cast<int64_t>(kMaxBufferBytes) || height > static_cast<int64_t>(kMaxBufferBytes))
    return 0;
  const uint64_t row = static_cast<uint64_t>(width) * static_cast<uint64_t>(bytesPerPixel);
  if (row > kMaxBufferBytes) return 0;
  const uint64_t total = row * static_cast<uint64_t>(height);
  if (total > kMaxBufferBytes) return 0;
  return static_cast<size_t>(total);
}

// Row stride of a 24-bit row: 3 x width raised to a multiple of 4.
inline int64_t Stride24(int64_t width) { return (width * 3 + 3) & ~int64_t{3}; }

// Byte count of a 24-bit buffer, 0 when refused (see BlockBytes).
inline size_t Block24Bytes(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > static_cast<int64_t>(kMaxBufferBytes)) return 0;
  return BlockBytes(Stride24(width), height, 1);
}

// width x height pixel words, rows bottom-up.  Row y starts y * Step()
// words after data: `stride` 0 means rows of exactly `width` words one after
// another (a buffer of its own); a view into a bitmap's memory gives its row
// distance, negative when that memory runs top-down.  Code that walks the
// words as one run (Count) needs Contiguous().
struct PixelBuffer {
  uint32_t *data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t stride = 0;

  ptrdiff_t Step() const { return stride != 0 ? stride : width; }
  bool Contiguous() const { return stride == 0 || stride == width; }
  uint32_t *Row(int32_t y) const { return data + static_cast<ptrdiff_t>(y) * Step(); }
  uint32_t &At(int32_t x, int32_t y) const { return Row(y)[x]; }
  size_t Count() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// The same pixels with the rows numbered the other way: row y of the result
// is row height - 1 - y of b.
inline PixelBuffer UpsideDown(PixelBuffer b) {
  if (b.height < 1) return b;
  return {b.Row(b.height - 1), b.width, b.height, -b.Step()};
}

// Calls run(words, count) over every word of b: once when b is contiguous,
// else once per row, in the order the rows lie in memory (the hardware
// prefetcher follows forward walks best).  RunsOf2 walks two buffers of one
// size in step, in the memory order of the first.
template <class Run>
void RunsOf(PixelBuffer b, Run run) {
  if (b.Contiguous()) {
    run(b.data, b.Count());
    return;
  }
  if (b.Step() < 0) {
    for (int32_t i = b.height - 1; i >= 0; --i) run(b.Row(i), static_cast<size_t>(b.width));
    return;
  }
  for (int32_t i = 0; i < b.height; ++i) run(b.Row(i), static_cast<size_t>(b.width));
}
template <class Run>
void RunsOf2(PixelBuffer a, PixelBuffer b, Run run) {
  if (a.Contiguous() && b.Contiguous()) {
    run(a.data, b.data, a.Count());
    return;
  }
  if (a.Step() < 0) {
    for (int32_t i = a.height - 1; i >= 0; --i) run(a.Row(i), b.Row(i), static_cast<size_t>(a.width));
    return;
  }
  for (int32_t i = 0; i < a.height; ++i) run(a.Row(i), b.Row(i), static_cast<size_t>(a.width));
}

// width x height pixels of three bytes (blue, green, red), rows bottom-up.
// Row y starts y * Step() bytes after data: `stride` 0 means rows padded to
// a multiple of 4 bytes one after another (a buffer of its own, Stride()
// bytes a row); a view into a bitmap gives its row distance, negative when
// that memory runs top-down.  Code that addresses the rows as one block
// needs Contiguous().
struct PixelBuffer24 {
  uint8_t *data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t stride = 0;

  size_t Stride() const { return static_cast<size_t>(Stride24(width)); }
  ptrdiff_t Step() const { return stride != 0 ? stride : static_cast<ptrdiff_t>(Stride24(width)); }
  bool Contiguous() const { return stride == 0 || stride == static_cast<ptrdiff_t>(Stride24(width)); }
  uint8_t *Row(int32_t y) const { return data + static_cast<ptrdiff_t>(y) * Step(); }
  uint8_t *At(int32_t x, int32_t y) const { return Row(y) + 3 * static_cast<size_t>(x); }
};

// The flag word most effects take last.
struct EffectFlags {
  uint32_t bits = 0;

  constexpr explicit EffectFlags(uint32_t b = 0) : bits(b) {}
  constexpr bool Has(uint32_t flag) const { return (bits & flag) != 0; }
  constexpr bool ColourKey() const { return Has(EFF_COLORKEY); }
  constexpr bool MirrorX() const { return Has(EFF_MIRRORX); }
  constexpr bool MirrorY() const { return Has(EFF_MIRRORY); }
};

// Source index of output (column j, row i) under the mirror bits.
inline int32_t SourceRow(int32_t i, int32_t height, EffectFlags f) {
  return f.MirrorY() ? height - 1 - i : i;
}
inline int32_t SourceColumn(int32_t j, int32_t width, EffectFlags f) {
  return f.MirrorX() ? width - 1 - j : j;
}

// The loop of the point effects: for every output word, the source word
// picked through the mirror bits, its colour bits only; a source equal to
// the key (with EFF_COLORKEY) leaves the output word as it is, every other
// calls op(source, output word).
template <class Op>
void ForEachSourcePixel(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags, Op op) {
  const bool keyed = flags.ColourKey();
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const uint32_t *in = src.Row(SourceRow(i, src.height, flags));
    for (int32_t j = 0; j < dest.width; ++j) {
      const uint32_t s = in[SourceColumn(j, src.width, flags)] & kColourBits;
      if (keyed && s == key) continue;
      op(s, out[j]);
    }
  }
}

// Key tests on pixel words.
// Masked pixel: the pixel's colour bits against the whole key, so a key with
// any of bits 24-31 set never matches.
constexpr bool KeyMaskedPixel(uint32_t pixel, uint32_t key) { return (pixel & kColourBits) == key; }
// Masked key: the whole pixel against the key's colour bits, so a pixel with
// any of bits 24-31 set never matches.
constexpr bool KeyMaskedKey(uint32_t pixel, uint32_t key) { return pixel == (key & kColourBits); }
// Whole word: all 32 bits of both.
constexpr bool KeyWholeWord(uint32_t pixel, uint32_t key) { return pixel == key; }

// Key test on a 24-bit pixel (bytes blue, green, red) against a COLORREF
// (red in bits 0-7); bits 24-31 of the key are ignored.
inline bool KeyColorRef24(const uint8_t *p, uint32_t key) {
  return p[0] == ((key >> 16) & 0xFF) && p[1] == ((key >> 8) & 0xFF) && p[2] == (key & 0xFF);
}

}  // namespace zw
