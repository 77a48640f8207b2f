// A host in miniature: a surface from the GDI layer, one effect, the pixel
// read back.
#include <zelwerk3/zelwerk3.h>

#include <cstdio>
#include <cstring>

int main() {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto *px = static_cast<uint32_t *>(bits);
  px[0] = 0x000000;
  px[1] = 0xFEFEFE;
  // Half of the right pixel over the left one.
  ZelAlphaBlend(dc, 0, 0, 1, 1, dc, 1, 0, 128, 0, 0);
  const bool ok = ZelVar() == 1 && px[0] == 0x7F7F7F;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  std::printf("%s\n", ok ? "ok" : "wrong pixel");
  return ok ? 0 : 1;
}
