// FastMask objects: a keyed source cut once into a mask image and a data
// image held in memory DCs that the record owns, then drawn anywhere with two
// raster operations.
#include <cstdlib>

#include "composite/colour_key_mask.h"
#include "core/frame.h"

using namespace zw;

namespace {

// Creates a memory DC compatible with `reference` holding a new width x
// height bitmap; both stay null unless all of it can be had.
void NewImageSurface(HDC reference, int32_t width, int32_t height, HDC &dc, HGDIOBJ &old) {
  dc = CreateCompatibleDC(reference);
  if (dc == nullptr) return;
  HBITMAP bitmap = CreateCompatibleBitmap(reference, width, height);
  old = bitmap != nullptr ? SelectObject(dc, bitmap) : nullptr;
  if (old != nullptr) return;
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(dc);
  dc = nullptr;
}

// Puts the displaced bitmap back, deletes the image bitmap, then the DC.
void ReleaseImageSurface(HDC dc, HGDIOBJ old) {
  if (dc != nullptr && old != nullptr) {
    HGDIOBJ bitmap = SelectObject(dc, old);
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
}

void ReleaseMask(FastMask *m) {
  ReleaseImageSurface(m->dataDC, m->dataOldBitmap);
  ReleaseImageSurface(m->maskDC, m->maskOldBitmap);
  if (m->dataDC != nullptr) DeleteDC(m->dataDC);
  if (m->maskDC != nullptr) DeleteDC(m->maskDC);
  std::free(m);
}

}  // namespace

extern "C" {

FastMask *ZELAPI ZelxCreateFastMask(HDC src, int32_t xSrc, int32_t ySrc, int32_t srcWidth,
                                    int32_t srcHeight, int32_t maskWidth, int32_t maskHeight,
                                    uint32_t key, uint32_t flags) {
  if (srcWidth <= 0 || srcHeight <= 0 || maskWidth < 0 || maskHeight < 0) return nullptr;
  const int32_t w = maskWidth != 0 ? maskWidth : srcWidth;
  const int32_t h = maskHeight != 0 ? maskHeight : srcHeight;
  if (BlockBytes(w, h, 4) == 0) return nullptr;
  auto *m = static_cast<FastMask *>(std::calloc(1, sizeof(FastMask)));
  if (m == nullptr) return nullptr;
  m->width = w;
  m->height = h;
  m->flags = flags;
  // Each image is a memory DC holding a w x h bitmap.  One that cannot be
  // had whole stays null in the record (its DC deleted again, so a DC never
  // stands there with only its stock bitmap): the record is still returned,
  // and drawing it then does nothing.
  NewImageSurface(src, w, h, m->dataDC, m->dataOldBitmap);
  NewImageSurface(src, w, h, m->maskDC, m->maskOldBitmap);
  // The two images are cut straight into their bitmaps where they can be
  // (every word of both is stored), and an unstretched source is read where
  // it lies; the rest goes through buffers.
  InPlaceRect maskRect, dataRect, srcRect;
  if (m->maskDC != nullptr) maskRect.Take(m->maskDC, m->maskDC, 0, 0, w, h, true);
  if (m->dataDC != nullptr) dataRect.Take(m->dataDC, m->dataDC, 0, 0, w, h, true);
  if (srcWidth == w && srcHeight == h) srcRect.Take(src, src, xSrc, ySrc, w, h);
  ScratchSurface scratch;
  PixelBlock source, maskImage, dataImage;
  // The source buffer starts cleared, so a capture that fails cuts black
  // rather than stale heap memory.
  if ((!srcRect.held() && !source.Allocate(w, h, true)) || (!maskRect.held() && !maskImage.Allocate(w, h, false)) ||
      (!dataRect.held() && !dataImage.Allocate(w, h, false))) {
    ReleaseMask(m);
    return nullptr;
  }
  BITMAPINFO header = MakeHeader(w, h);
  if (!srcRect.held() && scratch.Create(src, src, w, h))
    CaptureScaled(scratch, src, xSrc, ySrc, srcWidth, srcHeight, w, h, header, source.data());
  FastMaskPair(maskRect.held() ? maskRect.view() : maskImage.view(),
               dataRect.held() ? dataRect.view() : dataImage.view(),
               srcRect.held() ? srcRect.view() : source.view(), key, EffectFlags(flags));
  if (m->maskDC != nullptr && !maskRect.held()) WriteBack(m->maskDC, 0, 0, w, h, header, maskImage.data());
  if (m->dataDC != nullptr && !dataRect.held()) WriteBack(m->dataDC, 0, 0, w, h, header, dataImage.data());
  return m;
}

int32_t ZELAPI ZelxFastMask(HDC dest, int32_t x, int32_t y, const FastMask *mask, int32_t) {
  if (mask == nullptr || mask->dataDC == nullptr || mask->maskDC == nullptr) return 0;
  if (mask->flags & EFF_REVERSEMASK) {
    BitBlt(dest, x, y, mask->width, mask->height, mask->maskDC, 0, 0, SRCAND);
    BitBlt(dest, x, y, mask->width, mask->height, mask->dataDC, 0, 0, SRCPAINT);
  } else {
    BitBlt(dest, x, y, mask->width, mask->height, mask->maskDC, 0, 0, SRCPAINT);
    BitBlt(dest, x, y, mask->width, mask->height, mask->dataDC, 0, 0, SRCAND);
  }
  return 0;
}

int32_t ZELAPI ZelxDeleteMask(FastMask *mask) {
  if (mask == nullptr) return 0;
  if (mask->maskDC == nullptr) MessageBoxA(nullptr, "Null delete", "", MB_OK);
  ReleaseMask(mask);
  return 0;
}

}  // extern "C"
