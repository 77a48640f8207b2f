#include "filters/blur.h"

#include "core/colour_kernels.h"
#include "core/frame.h"

namespace zw {

namespace {

// The three bytes of a pixel as one word (byte k in bits 8k..8k+7), so that
// HalfBlend forms the three channel half-sums at once.
inline uint32_t Load3(const uint8_t *p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

inline void Store3(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// S(r) at column j of a row of `width` pixels: h(h(L, R), C), with a missing
// side dropping out.
inline uint32_t RowSum(const uint8_t *row, int32_t j, int32_t width) {
  const uint32_t c = Load3(row + 3 * static_cast<size_t>(j));
  const bool hasL = j > 0, hasR = j + 1 < width;
  if (hasL && hasR)
    return HalfBlend(HalfBlend(Load3(row + 3 * static_cast<size_t>(j - 1)),
                               Load3(row + 3 * static_cast<size_t>(j + 1))),
                     c);
  if (hasL) return HalfBlend(Load3(row + 3 * static_cast<size_t>(j - 1)), c);
  if (hasR) return HalfBlend(Load3(row + 3 * static_cast<size_t>(j + 1)), c);
  return c;
}

// One output row; `below` and `above` are null where that row does not exist.
void BlurRow(const uint8_t *below, const uint8_t *row, const uint8_t *above, uint8_t *out,
             int32_t width, uint32_t key, bool keyOn) {
  const auto pixel = [&](int32_t j) {
    uint8_t *o = out + 3 * static_cast<size_t>(j);
    const uint8_t *c = row + 3 * static_cast<size_t>(j);
    if (keyOn && KeyColorRef24(c, key)) {
      o[0] = c[0];
      o[1] = c[1];
      o[2] = c[2];
      return;
    }
    uint32_t v = RowSum(row, j, width);
    if (below != nullptr && above != nullptr)
      v = HalfBlend(v, HalfBlend(RowSum(below, j, width), RowSum(above, j, width)));
    else if (below != nullptr)
      v = HalfBlend(v, RowSum(below, j, width));
    else if (above != nullptr)
      v = HalfBlend(v, RowSum(above, j, width));
    Store3(o, v);
  };
  if (width < 3 || below == nullptr || above == nullptr) {
    for (int32_t j = 0; j < width; ++j) pixel(j);
    return;
  }
  pixel(0);
  // Interior of a row with both neighbours: a sliding window of the three
  // columns of the three rows.
  uint32_t bl = Load3(below), bc = Load3(below + 3);
  uint32_t cl = Load3(row), cc = Load3(row + 3);
  uint32_t al = Load3(above), ac = Load3(above + 3);
  for (int32_t j = 1; j + 1 < width; ++j) {
    const size_t r = 3 * static_cast<size_t>(j + 1);
    const uint32_t br = Load3(below + r), cr = Load3(row + r), ar = Load3(above + r);
    uint8_t *o = out + 3 * static_cast<size_t>(j);
    if (keyOn && KeyColorRef24(row + 3 * static_cast<size_t>(j), key)) {
      Store3(o, cc);
    } else {
      const uint32_t s = HalfBlend(HalfBlend(cl, cr), cc);
      const uint32_t sb = HalfBlend(HalfBlend(bl, br), bc);
      const uint32_t sa = HalfBlend(HalfBlend(al, ar), ac);
      Store3(o, HalfBlend(s, HalfBlend(sb, sa)));
    }
    bl = bc; bc = br;
    cl = cc; cc = cr;
    al = ac; ac = ar;
  }
  pixel(width - 1);
}

}  // namespace

void BlurBuffer24(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn) {
  const int32_t w = in.width, h = in.height;
  if (w < 1 || h < 1 || out.width != w || out.height != h) return;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t *below = i > 0 ? in.Row(i - 1) : nullptr;
    const uint8_t *above = i + 1 < h ? in.Row(i + 1) : nullptr;
    BlurRow(below, in.Row(i), above, out.Row(i), w, key, keyOn);
  }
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
  BITMAPINFO header = MakeHeader(w, h, 24);
  PixelBlock24 input, output;
  // Both are cleared: a read delivering fewer rows than asked never lets
  // unread bytes into the result, and the row padding handed to GDI is 0.
  if (!input.Allocate(w, h, true) || !output.Allocate(w, h, true)) return 0;
  const int rows =
      GetDIBits(srcDC, srcBitmap, 0, static_cast<UINT>(h), input.data(), &header, DIB_RGB_COLORS);
  if (rows <= 0) return 0;
  BlurBuffer24(input.view(), output.view(), key, EffectFlags(flags).ColourKey());
  SetDIBits(destDC, destBitmap, 0, static_cast<UINT>(h), output.data(), &header, DIB_RGB_COLORS);
  return rows;
}

}  // extern "C"
