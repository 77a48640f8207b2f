// The frame every effect export runs in: scratch DCs and bitmaps, heap
// buffers, capture of device rectangles into bottom-up pixel words, write-back,
// and the release of all of it on every path (destructors).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/block_cache.h"
#include "core/pixel.h"
#include "zelwerk3/gdi.h"

namespace zw {

// A heap block that frees itself.  Allocation fails (returns false) for sizes
// that BlockBytes refuses or when the heap says no; nothing throws.  Large
// blocks come from and go back to the block cache (core/block_cache.h), so
// their memory may be recycled: `zero` is what guarantees zeros.
class HeapBlock {
 public:
  HeapBlock() = default;
  ~HeapBlock() { ReleaseBlock(ptr_, capacity_); }
  HeapBlock(const HeapBlock &) = delete;
  HeapBlock &operator=(const HeapBlock &) = delete;

  bool Allocate(size_t bytes, bool zero);
  void *get() const { return ptr_; }
  size_t size() const { return size_; }

 private:
  void *ptr_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A width x height buffer of pixel words.
class PixelBlock {
 public:
  bool Allocate(int32_t width, int32_t height, bool zero);
  PixelBuffer view() const { return view_; }
  uint32_t *data() const { return view_.data; }

 private:
  HeapBlock block_;
  PixelBuffer view_;
};

// A width x height buffer of 24-bit rows.
class PixelBlock24 {
 public:
  bool Allocate(int32_t width, int32_t height, bool zero);
  PixelBuffer24 view() const { return view_; }
  uint8_t *data() const { return view_.data; }

 private:
  HeapBlock block_;
  PixelBuffer24 view_;
};

// The header every capture and write-back uses: 40 bytes, cleared, then the
// size, one plane, the bit count and BI_RGB.  A positive height makes rows
// bottom-up.
BITMAPINFO MakeHeader(int32_t width, int32_t height, uint16_t bitCount = 32);

// A memory DC holding a width x height bitmap.  The destructor selects the
// displaced bitmap back, deletes the scratch bitmap, then the DC.
class ScratchSurface {
 public:
  ScratchSurface() = default;
  ~ScratchSurface() { Release(); }
  ScratchSurface(const ScratchSurface &) = delete;
  ScratchSurface &operator=(const ScratchSurface &) = delete;

  // The DC is made compatible with dcReference, the bitmap with
  // bitmapReference.  False when either cannot be had (nothing is kept).
  bool Create(HDC dcReference, HDC bitmapReference, int32_t width, int32_t height);
  void Release();

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Copies the rectangle (x, y, w, h) of `from` into the surface at (0, 0) and
// reads the surface's h rows into `out` through `header` (32 or 24 bits).
// False when the copy or the read fails; `out` then holds what it held.
// The surface is only the conduit: on the device layer the rows go straight
// into `out` in one pass (same result) and the surface's bitmap may be left
// as it was, so nothing may read the rectangle back from the surface.
bool Capture(const ScratchSurface &surface, HDC from, int32_t x, int32_t y, int32_t width,
             int32_t height, BITMAPINFO &header, void *out);

// Largest source extent handed to StretchBlt.  GDI's stretch walks the whole
// source rectangle, so its cost grows with the extent asked for, not with the
// bitmap (Wine's takes minutes at 2^20 and corrupts its heap near 2^31);
// larger source rectangles are refused.
constexpr int32_t kMaxStretchSource = 1 << 16;

// As Capture, but the rectangle (x, y, fromWidth, fromHeight) of `from` is
// stretched onto the surface's (0, 0, width, height) with StretchBlt, in the
// surface DC's stretch mode, when its size differs; equal sizes copy.  A
// source extent beyond kMaxStretchSource fails.
bool CaptureScaled(const ScratchSurface &surface, HDC from, int32_t x, int32_t y, int32_t fromWidth,
                   int32_t fromHeight, int32_t width, int32_t height, BITMAPINFO &header, void *out);

// Draws the buffer (described by `header`) into `dest` at (x, y), w x h.
void WriteBack(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height,
               const BITMAPINFO &header, const void *buffer);

// The common two-buffer frame: the destination rectangle and an equally sized
// source rectangle captured into pixel words (destination first, so source and
// destination may overlap), the destination buffer written back.
//
//   RectFrame frame(dest, xd, yd, w, h, src, xs, ys, {.zeroFill = true});
//   if (!frame.ok()) return 0;
//   ... kernel on frame.dest(), frame.source() ...
//   frame.WriteBack();
//
// ok() is false for sizes below 1 or too large, and when a DC, bitmap, buffer
// or capture cannot be had: the export then draws nothing.  The buffers are
// views for the kernel only while ok() holds.
struct FrameOptions {
  // The zero-filled variant.  It needs no clearing pass here: the buffers
  // are seen only after every capture succeeded, and each such capture
  // overwrites every word, so the result is the same either way.
  bool zeroFill = false;
  HDC dcReference = nullptr;      // default: the destination DC
  HDC bitmapReference = nullptr;  // default: the destination DC
  // A third rectangle of the same size (a mask), captured after the source.
  HDC third = nullptr;
  int32_t xThird = 0;
  int32_t yThird = 0;
  // When both are above 0: the source rectangle has this size and is
  // stretched onto the frame's size (CaptureScaled).
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  // Set by an effect whose kernel stores every word of dest() without
  // reading it first (no key, no blend with the destination): on the device
  // layer the destination rectangle is then not captured, since nothing of
  // it could reach the result, and dest() starts undefined.  Elsewhere (real
  // GDI, where a capture can fail while the write-back succeeds) it is
  // captured all the same.
  bool overwritesDest = false;
  // Set by an effect whose kernels reach rows only through PixelBuffer::Row
  // (never walking a buffer as one run) and that writes nothing once its
  // kernel has begun unless it goes on to WriteBack.  On the device layer a
  // rectangle lying wholly on a 32-bit bitmap is then handed to the kernel
  // as a view of the bitmap's own rows instead of being copied: the
  // destination is drawn in place (WriteBack has nothing left to do) and
  // the source and mask are read in place, unless they share the
  // destination's bitmap and overlap its rectangle.  Same words either way.
  bool inPlace = false;
  // Set by an effect whose kernels draw each row from the source (and mask)
  // row of the same number, or of the mirrored number with EFF_MIRRORY,
  // and use the row number for nothing else.  A destination drawn in place
  // on a top-down bitmap then gets its views, and the source's and mask's
  // with it, numbered the other way, so that the kernel walks memory
  // forwards (the hardware prefetcher follows forward walks best).  Same
  // words either way.
  bool anyRowOrder = false;
};

// Whether frames may draw in place (FrameOptions::inPlace).  On unless the
// environment says ZELWERK3_FRAME=copy; the setter is for tests that compare
// the two ways.
bool InPlaceFrames();
void SetInPlaceFrames(bool on);

// One rectangle seen in place, for effects whose kernels allow it (the
// conditions of FrameOptions::inPlace).  Take succeeds on the device layer
// when in-place frames are on, the bitmap reference's compatible format is
// 32-bit (so a capture would carry every word unchanged), and the rectangle
// lies wholly on a 32-bit bitmap; the view is then the bitmap's own rows,
// kept alive until Drop or destruction.  Otherwise it fails and the caller
// copies.
class InPlaceRect {
 public:
  // `overwrite`: the kernel stores every word of the view before reading
  // any (see dev::DirectRectOf).
  bool Take(HDC dc, HDC bitmapReference, int32_t x, int32_t y, int32_t width, int32_t height,
            bool overwrite = false);
  // The part of the rectangle that lies on the bitmap, held as Take would
  // hold it; its place on the bitmap from x(), y(), width(), height().
  // False when no part is on it (or Take would fail).
  bool TakeVisible(HDC dc, HDC bitmapReference, int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The whole width x height bitmap of `bitsPerPixel` (32: view(), 24:
  // view24()), where GetDIBits(dc, bitmap, ...) at that bit count would read
  // it and SetDIBits would write it.
  bool TakeBitmap(HDC dc, HBITMAP bitmap, int32_t width, int32_t height, int bitsPerPixel = 32);
  void Drop();
  bool held() const { return held_ != nullptr; }
  PixelBuffer view() const {
    return PixelBuffer{reinterpret_cast<uint32_t *>(rows_), width_, height_, step_ / 4};
  }
  PixelBuffer24 view24() const { return PixelBuffer24{rows_, width_, height_, step_}; }
  // Whether both are held on one bitmap and share a pixel.
  bool Overlaps(const InPlaceRect &other) const;

 private:
  uint8_t *rows_ = nullptr;
  ptrdiff_t step_ = 0;  // bytes
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  std::shared_ptr<void> held_;
};

// One rectangle of an export whose kernel allows in-place views, for shapes
// RectFrame does not serve: the rectangle of `dc` in place where InPlaceRect
// can have it, else through a scratch surface compatible with `reference`
// into a buffer of its own, which Capture fills and WriteBack draws back.
//
//   EffectRect out, in;
//   if (!out.Open(dest, dest, xd, yd, ow, oh) || !in.Open(src, dest, xs, ys, w, h, true, &out)) return 0;
//   if (!in.Capture() || !out.Capture()) return 0;
//   ... kernel on out.view(), in.view() ...
//   out.WriteBack();
class EffectRect {
 public:
  // False when a copied rectangle's surface or buffer cannot be had.
  // `inPlace` false always copies; so does overlapping `apart` where that is
  // drawn in place (the kernel reads this rectangle while it draws there).
  bool Open(HDC dc, HDC reference, int32_t x, int32_t y, int32_t width, int32_t height, bool inPlace = true,
            const EffectRect *apart = nullptr);
  // Fills a copied rectangle's buffer; false when the capture fails.
  bool Capture();
  // Draws a copied rectangle's buffer back into the rectangle.
  void WriteBack();
  PixelBuffer view() const { return rect_.held() ? rect_.view() : buffer_.view(); }
  // The in-place part, for overlap tests with other rectangles.
  const InPlaceRect &inPlace() const { return rect_; }

 private:
  HDC dc_ = nullptr;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  BITMAPINFO header_{};
  InPlaceRect rect_;
  ScratchSurface surface_;
  PixelBlock buffer_;
};

class RectFrame {
 public:
  RectFrame(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height, HDC src,
            int32_t xSrc, int32_t ySrc, FrameOptions options = {});
  RectFrame(const RectFrame &) = delete;
  RectFrame &operator=(const RectFrame &) = delete;

  bool ok() const { return ok_; }
  PixelBuffer dest() const { return destView_; }
  PixelBuffer source() const { return srcView_; }
  PixelBuffer third() const { return thirdView_; }
  const BITMAPINFO &header() const { return header_; }
  void WriteBack();

 private:
  HDC dest_;
  int32_t xDest_, yDest_, width_, height_;
  BITMAPINFO header_{};
  // Declared in release order reversed: buffers go first, then surfaces.
  ScratchSurface destSurface_, srcSurface_, thirdSurface_;
  PixelBlock destBuf_, srcBuf_, thirdBuf_;
  // The views the kernel gets: the blocks above, or bitmap rows (inPlace).
  PixelBuffer destView_, srcView_, thirdView_;
  InPlaceRect destRect_, srcRect_, thirdRect_;
  bool ok_ = false;
};

// The source-only frame: one source rectangle captured into pixel words
// (stretched when its size differs from the frame's), and an output buffer of
// the frame's size that the kernel fills completely and that is written back.
//
//   SourceFrame frame(dest, w, h, src, xs, ys, w, h, true);
//   if (!frame.ok()) return 0;
//   ... kernel fills frame.output() from frame.source() ...
//   frame.WriteBack(dest, xd, yd);
//
// The scratch DC and bitmap are compatible with `reference`.  ok() is false
// for sizes below 1 or too large, and when a DC, bitmap, buffer or the
// capture cannot be had.  The output buffer starts uncleared (it may be
// recycled memory), so the kernel must write every word of it; zeroFill
// needs no pass, as in RectFrame.
class SourceFrame {
 public:
  SourceFrame(HDC reference, int32_t width, int32_t height, HDC src, int32_t xSrc, int32_t ySrc,
              int32_t srcWidth, int32_t srcHeight, bool zeroFill);
  SourceFrame(const SourceFrame &) = delete;
  SourceFrame &operator=(const SourceFrame &) = delete;

  bool ok() const { return ok_; }
  PixelBuffer source() const { return srcBuf_.view(); }
  PixelBuffer output() const { return outBuf_.view(); }
  const BITMAPINFO &header() const { return header_; }
  void WriteBack(HDC dest, int32_t x, int32_t y) const;

 private:
  int32_t width_, height_;
  BITMAPINFO header_{};
  ScratchSurface surface_;
  PixelBlock srcBuf_, outBuf_;
  bool ok_ = false;
};

// Size of a bitmap as GDI reports it through a header query on `dc`.
// Returns false when the query fails; the height is made positive (a
// top-down bitmap reports a negative one).  The query writes into a buffer
// with room for a full colour table, since GDI may append masks or colours.
bool QueryBitmapSize(HDC dc, HBITMAP bitmap, int32_t &width, int32_t &height);

// Source rows for a row-wise pixel loop under the mirror bits: Row(i) is the
// source row that output row i reads, already reversed when EFF_MIRRORX is
// set (into one row of scratch), so kernels always walk forwards.
class SourceRows {
 public:
  SourceRows(PixelBuffer source, EffectFlags flags);
  bool ok() const { return ok_; }
  const uint32_t *Row(int32_t i);

 private:
  PixelBuffer src_;
  EffectFlags flags_;
  PixelBlock reversed_;
  bool ok_ = true;
};

}  // namespace zw
