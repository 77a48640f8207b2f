#include "support/surfaces.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace zwt {

Surface::Surface(int32_t width, int32_t height, int bitsPerPixel)
    : width_(width), height_(height), bpp_(bitsPerPixel) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  stride_ = ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
  void *bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_ == nullptr) return;
  bits_ = static_cast<uint8_t *>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_ != nullptr) old_ = SelectObject(dc_, bitmap_);
}

Surface::~Surface() {
  if (dc_ != nullptr) {
    if (old_ != nullptr) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

uint8_t *Surface::Address(int32_t x, int32_t y) const {
  return bits_ + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * static_cast<size_t>(bpp_ / 8);
}

uint32_t Surface::Get(int32_t x, int32_t y) const {
  const uint8_t *p = Address(x, y);
  if (bpp_ == 32) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

void Surface::Set(int32_t x, int32_t y, uint32_t pixel) {
  uint8_t *p = Address(x, y);
  if (bpp_ == 32) {
    std::memcpy(p, &pixel, 4);
    return;
  }
  p[0] = static_cast<uint8_t>(pixel);
  p[1] = static_cast<uint8_t>(pixel >> 8);
  p[2] = static_cast<uint8_t>(pixel >> 16);
}

void Surface::Fill(uint32_t pixel) {
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) Set(x, y, pixel);
}

void Surface::FillRandom(uint32_t seed, bool colourOnly) {
  Rng rng(seed);
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      const uint32_t v = rng.Next();
      Set(x, y, colourOnly ? (v & 0xFFFFFFu) : v);
    }
}

std::vector<uint32_t> Surface::Pixels() const {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) out.push_back(Get(x, y));
  return out;
}

void Surface::SetPixels(const std::vector<uint32_t> &pixels) {
  size_t k = 0;
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) Set(x, y, pixels[k++]);
}

namespace {
std::mutex g_noticeMutex;
std::vector<std::string> g_texts, g_captions;
std::atomic<uint32_t> g_now{0};

[[maybe_unused]] void RecordNotice(const char *text, const char *caption) {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  g_texts.emplace_back(text != nullptr ? text : "");
  g_captions.emplace_back(caption != nullptr ? caption : "");
}
[[maybe_unused]] uint32_t FakeTicks() { return g_now.load(); }
}  // namespace

std::vector<std::string> NoticeCapture::texts() const {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  return g_texts;
}
std::vector<std::string> NoticeCapture::captions() const {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  return g_captions;
}
void TickOverride::Set(uint32_t now) { g_now.store(now); }

#ifndef _WIN32
int LiveObjects() { return ZelGdiLiveObjects(); }

NoticeCapture::NoticeCapture() {
  {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_texts.clear();
    g_captions.clear();
  }
  ZelGdiSetNoticeSink(RecordNotice);
}
NoticeCapture::~NoticeCapture() { ZelGdiSetNoticeSink(nullptr); }

TickOverride::TickOverride() { ZelGdiSetTickSource(FakeTicks); }
TickOverride::~TickOverride() { ZelGdiSetTickSource(nullptr); }
#endif

}  // namespace zwt
