// Reading and writing pictures as pixel words (red in bits 16-23, blue in
// bits 0-7), top row first.  PNG through libpng, JPEG through libjpeg, BMP
// through stb_image; the format is told by the file's first bytes on read
// and by its extension on write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zwtool {

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // width * height, top row first

  uint32_t &At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Largest picture the tool accepts, per side (keeps every byte count small).
constexpr int32_t kMaxSide = 16384;

// Empty string on success, else what went wrong (naming the file).
std::string ReadImage(const std::string &path, Image &out);
std::string WriteImage(const std::string &path, const Image &image);
// True when the extension names a format the tool writes.
bool WritableExtension(const std::string &path);

}  // namespace zwtool
