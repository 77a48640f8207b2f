#include "filters/blur.h"

#include <cstring>

#include "core/colour_kernels.h"
#include "core/cpu.h"
#include "core/frame.h"
#include "filters/blur_pixel.h"

namespace zw {

namespace {

// One output row; `below` and `above` are null where that row does not exist.
void BlurRow(const uint8_t *below, const uint8_t *row, const uint8_t *above, uint8_t *out,
             int32_t width, uint32_t key, bool keyOn) {
  const auto pixel = [&](int32_t j) { BlurPixel(below, row, above, out, j, width, key, keyOn); };
  if (width < 3 || below == nullptr || above == nullptr) {
    for (int32_t j = 0; j < width; ++j) pixel(j);
    return;
  }
  pixel(0);
  // Interior of a row with both neighbours: a sliding window of the three
  // columns of the three rows.
  uint32_t bl = BlurLoad3(below), bc = BlurLoad3(below + 3);
  uint32_t cl = BlurLoad3(row), cc = BlurLoad3(row + 3);
  uint32_t al = BlurLoad3(above), ac = BlurLoad3(above + 3);
  for (int32_t j = 1; j + 1 < width; ++j) {
    const size_t r = 3 * static_cast<size_t>(j + 1);
    const uint32_t br = BlurLoad3(below + r), cr = BlurLoad3(row + r), ar = BlurLoad3(above + r);
    uint8_t *o = out + 3 * static_cast<size_t>(j);
    if (keyOn && KeyColorRef24(row + 3 * static_cast<size_t>(j), key)) {
      BlurStore3(o, cc);
    } else {
      const uint32_t s = HalfBlend(HalfBlend(cl, cr), cc);
      const uint32_t sb = HalfBlend(HalfBlend(bl, br), bc);
      const uint32_t sa = HalfBlend(HalfBlend(al, ar), ac);
      BlurStore3(o, HalfBlend(s, HalfBlend(sb, sa)));
    }
    bl = bc; bc = br;
    cl = cc; cc = cr;
    al = ac; ac = ar;
  }
  pixel(width - 1);
}

}  // namespace

void BlurBuffer24Reference(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn) {
  const int32_t w = in.width, h = in.height;
  if (w < 1 || h < 1 || out.width != w || out.height != h) return;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t *below = i > 0 ? in.Row(i - 1) : nullptr;
    const uint8_t *above = i + 1 < h ? in.Row(i + 1) : nullptr;
    BlurRow(below, in.Row(i), above, out.Row(i), w, key, keyOn);
  }
}

void BlurBuffer24(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn) {
  using Fn = void (*)(PixelBuffer24, PixelBuffer24, uint32_t, bool);
  static const Fn fn = UseAvx2()   ? BlurBuffer24Avx2
                       : UseSse2() ? BlurBuffer24Sse2
                                   : BlurBuffer24Reference;
  fn(in, out, key, keyOn);
}

}  // namespace zw

using namespace zw;

extern "C" {

// Blurs the whole source bitmap into the destination bitmap (which may be
// the same one): -1 when the source bitmap cannot be queried, 0 when its
// pixels cannot be read, else the number of rows read.
int32_t ZELAPI ZelBlur(HDC destDC, HBITMAP destBitmap, HDC srcDC, HBITMAP srcBitmap,
                       int32_t /*unused*/, uint32_t key, uint32_t flags) {
  int32_t w = 0, h = 0;
  if (!QueryBitmapSize(srcDC, srcBitmap, w, h)) return -1;
  // A 24-bit source is read where it lies, and the blur drawn straight into
  // a 24-bit destination of the same size, unless that is the source itself
  // (the blur reads neighbours the output would already have replaced).
  InPlaceRect inRect, outRect;
  if (inRect.TakeBitmap(srcDC, srcBitmap, w, h, 24)) {
    int32_t dw = 0, dh = 0;
    if (QueryBitmapSize(destDC, destBitmap, dw, dh) && dw == w && dh == h &&
        outRect.TakeBitmap(destDC, destBitmap, w, h, 24) && outRect.Overlaps(inRect))
      outRect.Drop();
    if (outRect.held()) {
      BlurBuffer24(inRect.view24(), outRect.view24(), key, EffectFlags(flags).ColourKey());
      return h;
    }
  }
  BITMAPINFO header = MakeHeader(w, h, 24);
  PixelBlock24 input, output;
  // Neither buffer is cleared up front.  A read delivering fewer rows than
  // asked has copied the scan lines from the first one on; the rows after
  // them are cleared, so unread bytes never reach the result.  The kernel
  // writes every pixel of the output; only its row padding, handed to GDI,
  // is cleared here.
  if ((!inRect.held() && !input.Allocate(w, h, false)) || !output.Allocate(w, h, false)) return 0;
  const int rows = inRect.held() ? h
                                 : GetDIBits(srcDC, srcBitmap, 0, static_cast<UINT>(h), input.data(), &header,
                                             DIB_RGB_COLORS);
  if (rows <= 0) return 0;
  const PixelBuffer24 in = inRect.held() ? inRect.view24() : input.view(), out = output.view();
  if (rows < h)
    std::memset(in.Row(rows), 0, in.Stride() * static_cast<size_t>(h - rows));
  const size_t used = 3 * static_cast<size_t>(w), pad = out.Stride() - used;
  if (pad != 0)
    for (int32_t i = 0; i < h; ++i) std::memset(out.Row(i) + used, 0, pad);
  BlurBuffer24(in, out, key, EffectFlags(flags).ColourKey());
  SetDIBits(destDC, destBitmap, 0, static_cast<UINT>(h), output.data(), &header, DIB_RGB_COLORS);
  return rows;
}

}  // extern "C"
