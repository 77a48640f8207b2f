// A drawing surface as a host makes one: a memory DC holding a 32-bit
// top-down DIB section, filled from and read back into an Image.
#pragma once

#include "tools/image_io.h"
#include "zelwerk3/zelwerk3.h"

namespace zwtool {

class Canvas {
 public:
  Canvas(int32_t width, int32_t height);
  explicit Canvas(const Image &image);
  ~Canvas();
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  bool ok() const { return bits_ != nullptr && dc_ != nullptr; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  void Load(const Image &image);  // the overlap, top-left aligned
  Image Store() const;            // colour bits only

 private:
  int32_t width_, height_;
  uint32_t *bits_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace zwtool
