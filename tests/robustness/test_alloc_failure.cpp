// Every allocation the device layer makes through operator new fails in turn
// (the first, then the second, ...) during a fixed sequence of GDI calls
// across formats and raster operations.  Each failure must be reported as a
// failed call: nothing may throw out of the layer, and once every handle that
// was had is released the live-object count is back where it started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "zelwerk3/gdi.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
long g_left = -1;
long g_made = 0;

void *Allocate(size_t n) {
  if (g_left >= 0) {
    if (g_left == 0) {
      g_left = -1;  // one failure per run
      return nullptr;
    }
    --g_left;
  }
  ++g_made;
  return std::malloc(n != 0 ? n : 1);
}

}  // namespace

// The replacements pair malloc with free; GCC cannot see that through them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(size_t n) {
  void *p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return Allocate(n); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return Allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

struct Dc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

BITMAPINFO Header(int w, int h, int bits) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A memory DC with a DIB section (bits 24 or 32) or, for bits 0, a bitmap
// compatible with the screen.
Dc Make(HDC screen, int w, int h, int bits) {
  Dc d;
  d.dc = CreateCompatibleDC(screen);
  if (bits == 0) {
    d.bitmap = CreateCompatibleBitmap(screen, w, h);
  } else {
    const BITMAPINFO info = Header(w, h, bits);
    void *p = nullptr;
    d.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  }
  if (d.dc != nullptr && d.bitmap != nullptr) d.old = SelectObject(d.dc, d.bitmap);
  return d;
}

void Release(Dc &d) {
  if (d.dc != nullptr && d.old != nullptr) SelectObject(d.dc, d.old);
  if (d.bitmap != nullptr) DeleteObject(d.bitmap);
  if (d.dc != nullptr) DeleteDC(d.dc);
}

// The sequence: surfaces of three formats, copies and AND / OR blits between
// formats (row buffers), stretches in both modes, DIB reads and writes in the
// other format, a fresh DC's monochrome bitmap.
void RunSequence() {
  HDC screen = GetDC(nullptr);
  Dc a = Make(screen, 64, 16, 32), b = Make(screen, 48, 20, 24), c = Make(screen, 40, 12, 0);
  Dc mono = Make(nullptr, 30, 10, 0);
  BitBlt(a.dc, 2, 2, 40, 10, b.dc, 0, 0, SRCCOPY);
  BitBlt(a.dc, 0, 0, 48, 16, b.dc, 0, 0, SRCAND);
  BitBlt(b.dc, 0, 0, 48, 16, a.dc, 3, 1, SRCPAINT);
  BitBlt(c.dc, 0, 0, 40, 12, mono.dc, 0, 0, SRCAND);
  BitBlt(a.dc, 5, 0, 30, 16, a.dc, 0, 0, SRCAND);
  SetStretchBltMode(a.dc, COLORONCOLOR);
  StretchBlt(a.dc, 0, 0, 64, 16, b.dc, 0, 0, 24, 10, SRCCOPY);
  StretchBlt(b.dc, 0, 0, 20, 10, c.dc, 0, 0, 40, 12, SRCAND);
  SetStretchBltMode(b.dc, WHITEONBLACK);
  StretchBlt(b.dc, 0, 0, 20, 10, a.dc, 0, 0, -40, 12, SRCPAINT);
  static uint8_t buffer[64 * 4 * 20];  // the test's own memory never fails
  BITMAPINFO h24 = Header(64, 16, 24), h32 = Header(48, -20, 32);
  GetDIBits(a.dc, a.bitmap, 0, 16, buffer, &h24, DIB_RGB_COLORS);
  SetDIBits(b.dc, b.bitmap, 0, 16, buffer, &h24, DIB_RGB_COLORS);
  GetDIBits(b.dc, b.bitmap, 0, 20, buffer, &h32, DIB_RGB_COLORS);
  SetDIBitsToDevice(c.dc, 1, 1, 40, 12, 0, 0, 0, 20, buffer, &h32, DIB_RGB_COLORS);
  Release(mono);
  Release(c);
  Release(b);
  Release(a);
  ReleaseDC(nullptr, screen);
}

// Runs first, while the screen and the stock bitmap do not exist yet: a first
// use that cannot have their memory fails, and the next use makes them.
TEST(AllocationFailure, FirstUseOfSharedBitmapsIsRetried) {
  for (int k = 0; k < 2; ++k) {
    g_left = 0;
    EXPECT_EQ(k == 0 ? GetDC(nullptr) : CreateCompatibleDC(nullptr), nullptr) << k;
    g_left = -1;
  }
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_NE(screen, nullptr);
  EXPECT_NE(memory, nullptr);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(ZelGdiLiveObjects(), 0);
}

TEST(AllocationFailure, EveryDeviceAllocationFailingInTurnIsRefused) {
  RunSequence();
  const int live = ZelGdiLiveObjects();
  g_made = 0;
  RunSequence();
  const long total = g_made;
  RecordProperty("allocations", static_cast<int>(total));
  ASSERT_GT(total, 10) << "the sequence should allocate through operator new";
  for (long k = 0; k <= total; ++k) {
    g_left = k;
    EXPECT_NO_THROW(RunSequence()) << "allocation " << k << " failing";
    g_left = -1;
    EXPECT_EQ(ZelGdiLiveObjects(), live) << "allocation " << k << " failing";
  }
}

}  // namespace
