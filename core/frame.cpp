/*
 * Brings pixel rectangles from GDI device contexts into memory that a drawing kernel can work on,
 * and puts the result back. Where the platform layer allows it, a bitmap's own rows are taken in
 * place; otherwise the rectangle goes through a scratch surface into an allocated buffer. The
 * frame constructors do all the acquiring and set a success flag last, so a step that fails leaves
 * a frame whose write-back draws nothing. After the kernel has run on the views, write-back copies
 * the buffer out, or does nothing when the rows were held in place.
 */
#include "core/frame.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#ifndef _WIN32
#include "core/device/device.h"
#endif

namespace zw {

// The old block goes back before the new size is checked, so a failed call leaves the object empty
// and the old contents are never carried over. capacity_ is what AcquireBlock granted and must
// return to ReleaseBlock with the pointer; size_ is only what the caller asked for.
bool HeapBlock::Allocate(size_t bytes, bool zero) {
  ReleaseBlock(ptr_, capacity_);
  ptr_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  if (bytes == 0 || bytes > kMaxBufferBytes) return false;
  const Block block = AcquireBlock(bytes, zero);
  if (block.ptr == nullptr) return false;
  ptr_ = block.ptr;
  capacity_ = block.capacity;
  size_ = bytes;
  return true;
}

bool PixelBlock::Allocate(int32_t width, int32_t height, bool zero) {
  // Emptied first, because the block's Allocate releases the old memory even when it then fails,
  // and the view would point into it.
  view_ = PixelBuffer{};
  if (!block_.Allocate(BlockBytes(width, height, 4), zero)) return false;
  view_ = PixelBuffer{static_cast<uint32_t *>(block_.get()), width, height};
  return true;
}

bool PixelBlock24::Allocate(int32_t width, int32_t height, bool zero) {
  view_ = PixelBuffer24{};
  if (!block_.Allocate(Block24Bytes(width, height), zero)) return false;
  view_ = PixelBuffer24{static_cast<uint8_t *>(block_.get()), width, height};
  return true;
}

BITMAPINFO MakeHeader(int32_t width, int32_t height, uint16_t bitCount) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  // Zeroing also sets biSizeImage to 0, which is allowed for BI_RGB. The height stays positive,
  // which makes the buffer bottom-up: with height 3, the first row in memory is the lowest line of
  // the picture.
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bitCount;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

bool ScratchSurface::Create(HDC dcReference, HDC bitmapReference, int32_t width, int32_t height) {
  Release();
  if (BlockBytes(width, height, 4) == 0) return false;
  dc_ = CreateCompatibleDC(dcReference);
  if (dc_ == nullptr) return false;
  // Made from bitmapReference and not from dc_: a new memory DC holds a monochrome bitmap, so a
  // bitmap compatible with it would lose all colour.
  bitmap_ = CreateCompatibleBitmap(bitmapReference, width, height);
  if (bitmap_ == nullptr) {
    Release();
    return false;
  }
  old_ = SelectObject(dc_, bitmap_);
  if (old_ == nullptr) {
    Release();
    return false;
  }
  return true;
}

// The old bitmap is selected back first, since GDI does not delete a bitmap that is still selected
// into a DC. Each handle is tested, so this also cleans up after a Create that stopped halfway,
// and a second call does nothing.
void ScratchSurface::Release() {
  if (dc_ != nullptr && old_ != nullptr) SelectObject(dc_, old_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (dc_ != nullptr) DeleteDC(dc_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  old_ = nullptr;
}

bool Capture(const ScratchSurface &surface, HDC from, int32_t x, int32_t y, int32_t width,
             int32_t height, BITMAPINFO &header, void *out) {
#ifndef _WIN32
  // The device layer reads the rectangle straight into `out`: one pass
  // instead of a blit into the scratch bitmap and a read out of it.
  switch (dev::CaptureRect(surface.dc(), surface.bitmap(), from, x, y, width, height, &header, out)) {
    case dev::CaptureResult::Done: return true;
    // Failed is final; only NotHandled falls through to the two-step copy below.
    case dev::CaptureResult::Failed: return false;
    case dev::CaptureResult::NotHandled: break;
  }
#endif
  if (!BitBlt(surface.dc(), 0, 0, width, height, from, x, y, SRCCOPY)) return false;
  const int rows = GetDIBits(surface.dc(), surface.bitmap(), 0, static_cast<UINT>(height), out,
                             &header, DIB_RGB_COLORS);
  // GetDIBits returns the number of lines copied, so a partial read counts as failure: 99 rows of
  // 100 gives false.
  return rows == height;
}

bool CaptureScaled(const ScratchSurface &surface, HDC from, int32_t x, int32_t y, int32_t fromWidth,
                   int32_t fromHeight, int32_t width, int32_t height, BITMAPINFO &header, void *out) {
  if (fromWidth == width && fromHeight == height)
    return Capture(surface, from, x, y, width, height, header, out);
  // Both signs are checked because StretchBlt takes negative extents as mirroring. The scaling
  // happens on the way into the scratch bitmap, so 200 by 100 drawn into 100 by 50 is read out as
  // only 50 rows.
  if (fromWidth > kMaxStretchSource || fromHeight > kMaxStretchSource || fromWidth < -kMaxStretchSource ||
      fromHeight < -kMaxStretchSource)
    return false;
  if (!StretchBlt(surface.dc(), 0, 0, width, height, from, x, y, fromWidth, fromHeight, SRCCOPY))
    return false;
  const int rows = GetDIBits(surface.dc(), surface.bitmap(), 0, static_cast<UINT>(height), out,
                             &header, DIB_RGB_COLORS);
  return rows == height;
}

void WriteBack(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height,
               const BITMAPINFO &header, const void *buffer) {
  SetDIBitsToDevice(dest, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), buffer, &header, DIB_RGB_COLORS);
}

namespace {

std::atomic<int> &InPlaceSetting() {
  // The environment is read once, on first use, and later changes to it are not seen. Only the
  // exact value "copy" starts with 0; an unset variable or any other text starts with 1.
  static std::atomic<int> setting{[] {
    const char *env = std::getenv("ZELWERK3_FRAME");
    return env != nullptr && std::strcmp(env, "copy") == 0 ? 0 : 1;
  }()};
  return setting;
}

}  // namespace

bool InPlaceRect::Take(HDC dc, HDC bitmapReference, int32_t x, int32_t y, int32_t width, int32_t height,
                       bool overwrite) {
  Drop();
#ifdef _WIN32
  (void)dc, (void)bitmapReference, (void)x, (void)y, (void)width, (void)height, (void)overwrite;
  return false;
#else
  dev::DirectRect d;
  // A false return leaves nothing held, since Drop ran first, and the caller is expected to fall
  // back to copying.
  if (!InPlaceFrames() || dev::CompatibleBitsPerPixel(bitmapReference) != 32 ||
      !dev::DirectRectOf(dc, x, y, width, height, d, overwrite))
    return false;
  rows_ = d.rows;
  step_ = d.step;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  held_ = std::move(d.bitmap);
  return true;
#endif
}

bool InPlaceRect::TakeVisible(HDC dc, HDC bitmapReference, int32_t x, int32_t y, int32_t width, int32_t height) {
  Drop();
#ifdef _WIN32
  (void)dc, (void)bitmapReference, (void)x, (void)y, (void)width, (void)height;
  return false;
#else
  int64_t px = x, py = y, pw = width, ph = height;
  if (width < 1 || height < 1 || !dev::VisiblePart(dc, px, py, pw, ph)) return false;
  // The object records the narrowed rectangle, not the requested one. If x -20 with width 100 is
  // cut to x 0 with width 80, then x_ is 0 and width_ is 80.
  return Take(dc, bitmapReference, static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(pw),
              static_cast<int32_t>(ph));
#endif
}

bool InPlaceRect::TakeBitmap(HDC dc, HBITMAP bitmap, int32_t width, int32_t height, int bitsPerPixel) {
  Drop();
#ifdef _WIN32
  (void)dc, (void)bitmap, (void)width, (void)height, (void)bitsPerPixel;
  return false;
#else
  dev::DirectRect d;
  if (!InPlaceFrames() || !dev::DirectBitmapRectOf(dc, bitmap, 0, 0, width, height, bitsPerPixel, d))
    return false;
  rows_ = d.rows;
  step_ = d.step;
  // x_ and y_ stay at the 0 that Drop gave them, as the rectangle starts at the bitmap's origin.
  width_ = width;
  height_ = height;
  held_ = std::move(d.bitmap);
  return true;
#endif
}

void InPlaceRect::Drop() {
  rows_ = nullptr;
  step_ = 0;
  x_ = y_ = width_ = height_ = 0;
  held_.reset();
}

// True only when both hold the same bitmap and the rectangles share a pixel. Edges that touch do
// not count: x 0 with width 10 against x 10 fails at 10 < 10. The sums are 64-bit so that a
// position near the int32_t limit cannot overflow.
bool InPlaceRect::Overlaps(const InPlaceRect &o) const {
  return held_ != nullptr && held_ == o.held_ && int64_t{x_} < int64_t{o.x_} + o.width_ &&
         int64_t{o.x_} < int64_t{x_} + width_ && int64_t{y_} < int64_t{o.y_} + o.height_ &&
         int64_t{o.y_} < int64_t{y_} + height_;
}

bool EffectRect::Open(HDC dc, HDC reference, int32_t x, int32_t y, int32_t width, int32_t height, bool inPlace,
                     const EffectRect *apart) {
  dc_ = dc;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  if (inPlace && rect_.Take(dc, reference, x, y, width, height)) {
    // Sharing pixels with the other held rectangle would let drawing in one change what is read
    // from the other, so this one is dropped and gets a buffer instead.
    if (apart == nullptr || !rect_.Overlaps(apart->rect_)) return true;
    rect_.Drop();
  }
  header_ = MakeHeader(width, height);
  return surface_.Create(reference, reference, width, height) && buffer_.Allocate(width, height, false);
}

bool EffectRect::Capture() {
  // Held rows already are the live pixels, so there is nothing to read. The zw:: prefix is needed
  // because the member name hides the free function.
  return rect_.held() || zw::Capture(surface_, dc_, x_, y_, width_, height_, header_, buffer_.data());
}

void EffectRect::WriteBack() {
  if (!rect_.held()) zw::WriteBack(dc_, x_, y_, width_, height_, header_, buffer_.data());
}

// Relaxed order is enough because the flag guards no other data. It is consulted when rows are
// taken, so rectangles already held keep their rows after a change.
bool InPlaceFrames() { return InPlaceSetting().load(std::memory_order_relaxed) != 0; }
void SetInPlaceFrames(bool on) { InPlaceSetting().store(on ? 1 : 0, std::memory_order_relaxed); }

RectFrame::RectFrame(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                     HDC src, int32_t xSrc, int32_t ySrc, FrameOptions options)
    : dest_(dest), xDest_(xDest), yDest_(yDest), width_(width), height_(height) {
  if (BlockBytes(width, height, 4) == 0) return;
  HDC dcRef = options.dcReference != nullptr ? options.dcReference : dest;
  HDC bmpRef = options.bitmapReference != nullptr ? options.bitmapReference : dest;
  // Both extents must be positive to count as stretched; otherwise the source is read at the
  // destination's size. A stretched source is never taken in place, since the kernel needs it
  // already scaled.
  const bool stretched = options.srcWidth > 0 && options.srcHeight > 0;
  if (options.inPlace && destRect_.Take(dest, bmpRef, xDest, yDest, width, height)) destView_ = destRect_.view();
  // A rectangle the kernel reads while it draws in place must not be drawn
  // on: overlapping the destination on its bitmap, it is copied.
  auto readInPlace = [&](InPlaceRect &r, HDC dc, int32_t x, int32_t y, PixelBuffer &view) {
    if (!r.Take(dc, bmpRef, x, y, width, height)) return;
    // This needs the destination to have been tried first. If the destination is being copied,
    // destRect_ holds nothing and Overlaps is false, which is right: the kernel then writes to a
    // buffer and cannot disturb these rows.
    if (r.Overlaps(destRect_)) r.Drop();
    else view = r.view();
  };
  if (options.inPlace && !stretched) readInPlace(srcRect_, src, xSrc, ySrc, srcView_);
  if (options.inPlace && options.third != nullptr)
    readInPlace(thirdRect_, options.third, options.xThird, options.yThird, thirdView_);
#ifdef _WIN32
  const bool skipDestCapture = false;
#else
  // On the device layer a destination that cannot be captured cannot be
  // written either, so skipping the capture changes nothing visible.
  const bool skipDestCapture = options.overwritesDest;
#endif
  // When the capture is skipped the buffer is still allocated but keeps arbitrary contents, so the
  // kernel must write every pixel before WriteBack sends the whole rectangle.
  const bool captureDest = !destRect_.held() && !skipDestCapture;
  const bool destInPlace = destRect_.held(), srcInPlace = srcRect_.held(), thirdInPlace = thirdRect_.held();
  if (captureDest && !destSurface_.Create(dcRef, bmpRef, width, height)) return;
  if (!srcInPlace && !srcSurface_.Create(dcRef, bmpRef, width, height)) return;
  // Not cleared even in the zero-filled variant: the buffers reach the
  // kernel only when every capture succeeded, and a capture that succeeds
  // writes every word.  When one fails nothing is drawn, so no word of an
  // uncleared buffer is ever seen.
  if (!destInPlace) {
    if (!destBuf_.Allocate(width, height, false)) return;
    destView_ = destBuf_.view();
  }
  if (!srcInPlace) {
    if (!srcBuf_.Allocate(width, height, false)) return;
    srcView_ = srcBuf_.view();
  }
  if (options.third != nullptr && !thirdInPlace) {
    if (!thirdSurface_.Create(dcRef, bmpRef, width, height)) return;
    if (!thirdBuf_.Allocate(width, height, false)) return;
    thirdView_ = thirdBuf_.view();
  }
  header_ = MakeHeader(width, height);
  if (captureDest &&
      !Capture(destSurface_, dest, xDest, yDest, width, height, header_, destBuf_.data()))
    return;
  if (!srcInPlace &&
      !CaptureScaled(srcSurface_, src, xSrc, ySrc, stretched ? options.srcWidth : width,
                     stretched ? options.srcHeight : height, width, height, header_, srcBuf_.data()))
    return;
  if (options.third != nullptr && !thirdInPlace &&
      !Capture(thirdSurface_, options.third, options.xThird, options.yThird, width, height, header_,
               thirdBuf_.data()))
    return;
  // Allowed only for kernels that do not care which row comes first. All views are turned
  // together, so one row index still means the same line in each of them.
  if (options.anyRowOrder && destInPlace && destView_.Step() < 0) {
    destView_ = UpsideDown(destView_);
    srcView_ = UpsideDown(srcView_);
    if (options.third != nullptr) thirdView_ = UpsideDown(thirdView_);
  }
  ok_ = true;
}

void RectFrame::WriteBack() {
  if (ok_ && !destRect_.held()) zw::WriteBack(dest_, xDest_, yDest_, width_, height_, header_, destBuf_.data());
}

SourceFrame::SourceFrame(HDC reference, int32_t width, int32_t height, HDC src, int32_t xSrc,
                         int32_t ySrc, int32_t srcWidth, int32_t srcHeight, bool)
    : width_(width), height_(height) {
  // Source extents below 1 are refused here, so the mirroring that CaptureScaled accepts through
  // negative extents is not available.
  if (BlockBytes(width, height, 4) == 0 || srcWidth < 1 || srcHeight < 1) return;
  if (!surface_.Create(reference, reference, width, height)) return;
  // Neither buffer is cleared: the source is written whole by a capture that
  // succeeds (nothing is drawn when it fails), the output whole by the kernel.
  if (!outBuf_.Allocate(width, height, false)) return;
  if (!srcBuf_.Allocate(width, height, false)) return;
  header_ = MakeHeader(width, height);
  if (!CaptureScaled(surface_, src, xSrc, ySrc, srcWidth, srcHeight, width, height, header_,
                     srcBuf_.data()))
    return;
  ok_ = true;
}

// Leaves the output buffer as it is, so one finished frame can be drawn to several places.
void SourceFrame::WriteBack(HDC dest, int32_t x, int32_t y) const {
  if (ok_) zw::WriteBack(dest, x, y, width_, height_, header_, outBuf_.data());
}

bool QueryBitmapSize(HDC dc, HBITMAP bitmap, int32_t &width, int32_t &height) {
  struct {
    BITMAPINFOHEADER header;
    // BITMAPINFO itself has room for one colour only; the full table leaves space should GetDIBits
    // write a palette.
    RGBQUAD colours[256];
  } query;
  std::memset(&query, 0, sizeof query);
  query.header.biSize = 40;
  if (GetDIBits(dc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO *>(&query), DIB_RGB_COLORS) == 0)
    return false;
  // Negating INT32_MIN below would overflow. Other negative heights mark a top-down bitmap, so
  // -480 is reported as 480. On failure width and height are left untouched.
  if (query.header.biHeight == INT32_MIN) return false;
  width = query.header.biWidth;
  height = query.header.biHeight < 0 ? -query.header.biHeight : query.header.biHeight;
  return true;
}

SourceRows::SourceRows(PixelBuffer source, EffectFlags flags) : src_(source), flags_(flags) {
  // One row is enough, because Row reverses a single line at a time; without mirroring no buffer
  // is needed.
  if (flags.MirrorX()) ok_ = reversed_.Allocate(source.width, 1, false);
}

const uint32_t *SourceRows::Row(int32_t i) {
  const uint32_t *row = src_.Row(SourceRow(i, src_.height, flags_));
  if (!flags_.MirrorX()) return row;
  uint32_t *out = reversed_.data();
  // Reversed into a separate row so the source stays unchanged: 1, 2, 3 comes out as 3, 2, 1. The
  // next call overwrites the same buffer, so a mirrored row must be used up before another is
  // requested.
  std::reverse_copy(row, row + src_.width, out);
  return out;
}

}  // namespace zw
