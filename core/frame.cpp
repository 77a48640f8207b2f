#include "core/frame.h"

#include <algorithm>

namespace zw {

bool HeapBlock::Allocate(size_t bytes, bool zero) {
  std::free(ptr_);
  ptr_ = nullptr;
  size_ = 0;
  if (bytes == 0 || bytes > kMaxBufferBytes) return false;
  ptr_ = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (ptr_ == nullptr) return false;
  size_ = bytes;
  return true;
}

bool PixelBlock::Allocate(int32_t width, int32_t height, bool zero) {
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
  if (!BitBlt(surface.dc(), 0, 0, width, height, from, x, y, SRCCOPY)) return false;
  const int rows = GetDIBits(surface.dc(), surface.bitmap(), 0, static_cast<UINT>(height), out,
                             &header, DIB_RGB_COLORS);
  return rows == height;
}

bool CaptureScaled(const ScratchSurface &surface, HDC from, int32_t x, int32_t y, int32_t fromWidth,
                   int32_t fromHeight, int32_t width, int32_t height, BITMAPINFO &header, void *out) {
  if (fromWidth == width && fromHeight == height)
    return Capture(surface, from, x, y, width, height, header, out);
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

RectFrame::RectFrame(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                     HDC src, int32_t xSrc, int32_t ySrc, FrameOptions options)
    : dest_(dest), xDest_(xDest), yDest_(yDest), width_(width), height_(height) {
  if (BlockBytes(width, height, 4) == 0) return;
  HDC dcRef = options.dcReference != nullptr ? options.dcReference : dest;
  HDC bmpRef = options.bitmapReference != nullptr ? options.bitmapReference : dest;
  if (!destSurface_.Create(dcRef, bmpRef, width, height)) return;
  if (!srcSurface_.Create(dcRef, bmpRef, width, height)) return;
  if (!destBuf_.Allocate(width, height, options.zeroFill)) return;
  if (!srcBuf_.Allocate(width, height, options.zeroFill)) return;
  if (options.third != nullptr) {
    if (!thirdSurface_.Create(dcRef, bmpRef, width, height)) return;
    if (!thirdBuf_.Allocate(width, height, options.zeroFill)) return;
  }
  header_ = MakeHeader(width, height);
  if (!Capture(destSurface_, dest, xDest, yDest, width, height, header_, destBuf_.data())) return;
  const bool stretched = options.srcWidth > 0 && options.srcHeight > 0;
  if (!CaptureScaled(srcSurface_, src, xSrc, ySrc, stretched ? options.srcWidth : width,
                     stretched ? options.srcHeight : height, width, height, header_, srcBuf_.data()))
    return;
  if (options.third != nullptr &&
      !Capture(thirdSurface_, options.third, options.xThird, options.yThird, width, height, header_,
               thirdBuf_.data()))
    return;
  ok_ = true;
}

void RectFrame::WriteBack() {
  if (ok_) zw::WriteBack(dest_, xDest_, yDest_, width_, height_, header_, destBuf_.data());
}

SourceFrame::SourceFrame(HDC reference, int32_t width, int32_t height, HDC src, int32_t xSrc,
                         int32_t ySrc, int32_t srcWidth, int32_t srcHeight, bool zeroFill)
    : width_(width), height_(height) {
  if (BlockBytes(width, height, 4) == 0 || srcWidth < 1 || srcHeight < 1) return;
  if (!surface_.Create(reference, reference, width, height)) return;
  if (!outBuf_.Allocate(width, height, zeroFill)) return;
  if (!srcBuf_.Allocate(width, height, zeroFill)) return;
  header_ = MakeHeader(width, height);
  if (!CaptureScaled(surface_, src, xSrc, ySrc, srcWidth, srcHeight, width, height, header_,
                     srcBuf_.data()))
    return;
  ok_ = true;
}

void SourceFrame::WriteBack(HDC dest, int32_t x, int32_t y) const {
  if (ok_) zw::WriteBack(dest, x, y, width_, height_, header_, outBuf_.data());
}

bool QueryBitmapSize(HDC dc, HBITMAP bitmap, int32_t &width, int32_t &height) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } query;
  std::memset(&query, 0, sizeof query);
  query.header.biSize = 40;
  if (GetDIBits(dc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO *>(&query), DIB_RGB_COLORS) == 0)
    return false;
  if (query.header.biHeight == INT32_MIN) return false;
  width = query.header.biWidth;
  height = query.header.biHeight < 0 ? -query.header.biHeight : query.header.biHeight;
  return true;
}

SourceRows::SourceRows(PixelBuffer source, EffectFlags flags) : src_(source), flags_(flags) {
  if (flags.MirrorX()) ok_ = reversed_.Allocate(source.width, 1, false);
}

const uint32_t *SourceRows::Row(int32_t i) {
  const uint32_t *row = src_.Row(SourceRow(i, src_.height, flags_));
  if (!flags_.MirrorX()) return row;
  uint32_t *out = reversed_.data();
  std::reverse_copy(row, row + src_.width, out);
  return out;
}

}  // namespace zw
