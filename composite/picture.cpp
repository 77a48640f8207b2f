// Creating, measuring and deleting pictures.
#include "composite/picture.h"

#include <cstdlib>
#include <cstring>

#include "core/frame.h"

using namespace zw;

namespace {

void FreePicture(Picture *p) {
  if (p == nullptr) return;
  std::free(p->header);
  std::free(p->pixels);
  std::free(p);
}

// A record of width x height with its header block (filled in for
// `bitCount`) and a cleared pixel block, then a snapshot of (x, y) of `dc`
// when `snapshot` is set.  The pixels stay zero when the snapshot fails, so a
// picture never shows stale heap memory.  Null when a size is refused or a
// block cannot be had.
Picture *NewPicture(HDC dc, bool snapshot, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t bitCount) {
  const size_t bytes = BlockBytes(width, height, 4);
  if (bytes == 0 || !PictureBitCountFits(static_cast<uint32_t>(bitCount) & 0xFFFFu)) return nullptr;
  auto *p = static_cast<Picture *>(std::calloc(1, sizeof(Picture)));
  if (p == nullptr) return nullptr;
  ScratchSurface surface;
  if (snapshot) surface.Create(dc, dc, width, height);
  p->pixels = static_cast<uint32_t *>(std::calloc(bytes, 1));
  p->header = static_cast<BITMAPINFO *>(std::calloc(kPictureHeaderBytes, 1));
  if (p->pixels == nullptr || p->header == nullptr) {
    FreePicture(p);
    return nullptr;
  }
  p->width = width;
  p->height = height;
  p->bitCount = bitCount;
  const BITMAPINFO header = MakeHeader(width, height, static_cast<uint16_t>(bitCount));
  std::memcpy(p->header, &header.bmiHeader, sizeof(BITMAPINFOHEADER));
  if (surface.dc() != nullptr &&
      !Capture(surface, dc, x, y, width, height, *p->header, p->pixels))
    std::memset(p->pixels, 0, bytes);
  return p;
}

}  // namespace

extern "C" {

Picture *ZELAPI ZelxCreatePicture(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height) {
  return NewPicture(dc, dc != nullptr, x, y, width, height, 32);
}

Picture *ZELAPI ZelxCreateCompatiblePicture(const Picture *templ, HDC dc, int32_t x, int32_t y) {
  if (templ == nullptr) return nullptr;
  return NewPicture(dc, true, x, y, templ->width, templ->height, templ->bitCount);
}

int32_t ZELAPI ZelxDeletePicture(Picture *picture) {
  FreePicture(picture);
  return 0;
}

int32_t ZELAPI ZelxPictureWidth(const Picture *picture) { return picture != nullptr ? picture->width : -1; }

int32_t ZELAPI ZelxPictureHeight(const Picture *picture) {
  return picture != nullptr ? picture->height : -1;
}

}  // extern "C"
