/*
 * Builds a 32-bit DIB section selected into a memory DC, so GDI drawing and direct pixel access
 * share one buffer. A step that fails in the constructor leaves bits_ null, which ok() reports and
 * Load and Store test first. Pixels enter and leave with their top byte cleared.
 */
#include "tools/canvas.h"

#include <algorithm>
#include <cstring>

namespace zwtool {

Canvas::Canvas(int32_t width, int32_t height) : width_(width), height_(height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The negative height puts row 0 at the top, so y * width_ + x addresses a pixel directly.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_ == nullptr) return;
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) return;
  old_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<uint32_t *>(bits);
  std::memset(bits_, 0, static_cast<size_t>(width) * height * 4);
}

Canvas::Canvas(const Image &image) : Canvas(image.width, image.height) { Load(image); }

Canvas::~Canvas() {
  if (dc_ != nullptr) {
    // A bitmap must not be deleted while selected into a DC, so the old object goes back first.
    if (old_ != nullptr) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void Canvas::Load(const Image &image) {
  if (!ok()) return;
  const int32_t w = std::min(width_, image.width), h = std::min(height_, image.height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bits_[static_cast<size_t>(y) * width_ + x] = image.At(x, y) & 0xFFFFFFu;
}

Image Canvas::Store() const {
  Image out;
  if (!ok()) return out;
  out.width = width_;
  out.height = height_;
  out.pixels.assign(bits_, bits_ + static_cast<size_t>(width_) * height_);
  for (uint32_t &p : out.pixels) p &= 0xFFFFFFu;
  return out;
}

}  // namespace zwtool
