#include "composite/picture_blend.h"

#include <cstring>

#include "composite/blend_simd.h"
#include "composite/picture.h"
#include "core/colour_kernels.h"
#include "core/frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zw {
namespace {

// Frames at least this large are copied to the destination with streaming
// stores: with both pictures and the output already filling the cache, a
// destination nobody reads here would only evict them (and cost a read of
// every line it writes).  Smaller frames keep memcpy and stay cached for the
// host's next blit.
constexpr size_t kStreamBytes = size_t{2} << 20;

void StreamRow(uint32_t *to, const uint32_t *from, size_t n) {
#if defined(__SSE2__)
  size_t k = 0;
  for (; k < n && (reinterpret_cast<uintptr_t>(to + k) & 15u) != 0; ++k) to[k] = from[k];
  for (; k + 4 <= n; k += 4)
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + k)));
  for (; k < n; ++k) to[k] = from[k];
#else
  std::memcpy(to, from, n * sizeof(uint32_t));
#endif
}

}  // namespace

void BlendPictureWordsReference(uint32_t *dest, const uint32_t *picture, size_t count, uint32_t alpha,
                                uint32_t key, bool keyOn) {
  for (size_t k = 0; k < count; ++k) {
    const uint32_t p = picture[k];
    if (keyOn && KeyMaskedPixel(p, key)) continue;
    dest[k] = BlendColor(dest[k], p, alpha);
  }
}

void BlendPictureWordsReference(const uint32_t *first, const uint32_t *second, uint32_t *out,
                                size_t count, uint32_t alpha) {
  for (size_t k = 0; k < count; ++k) out[k] = BlendColor(first[k], second[k], alpha);
}

void BlendPictureWords(uint32_t *dest, const uint32_t *picture, size_t count, uint32_t alpha,
                       uint32_t key, bool keyOn) {
  ActiveBlendKernels().words(dest, picture, dest, count, alpha, key, keyOn);
}

void BlendPictureWords(const uint32_t *first, const uint32_t *second, uint32_t *out, size_t count,
                       uint32_t alpha) {
  ActiveBlendKernels().words(first, second, out, count, alpha, 0, false);
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelxBlendPicture(HDC dest, int32_t xDest, int32_t yDest, const Picture *picture,
                                int32_t alpha, uint32_t key, uint32_t flags) {
  if ((static_cast<uint32_t>(alpha) & 0xFFu) == 0 || !PictureUsable(picture)) return 0;
  const int32_t w = picture->width, h = picture->height;
  // A private copy of the picture's header: the device calls may write into
  // it, and a picture may be the input of several blends at once.
  struct {
    BITMAPINFO info;
    uint8_t rest[kPictureHeaderBytes - sizeof(BITMAPINFO)];
  } header;
  static_assert(sizeof header == kPictureHeaderBytes);
  std::memcpy(&header, picture->header, kPictureHeaderBytes);
  const BITMAPINFOHEADER &bih = header.info.bmiHeader;
  if (bih.biWidth != w || bih.biHeight != h || bih.biCompression != BI_RGB ||
      !PictureBitCountFits(bih.biBitCount))
    return 0;
  const bool keyOn = (flags & EFF_COLORKEY) != 0;
  // A bottom-up 32-bit picture is blended straight onto the bitmap's rows.
  InPlaceRect rect;
  if (bih.biBitCount == 32 && bih.biHeight > 0 && rect.Take(dest, dest, xDest, yDest, w, h)) {
    const PixelBuffer d = rect.view();
    for (int32_t i = 0; i < h; ++i)
      BlendPictureWords(d.Row(i), picture->pixels + static_cast<size_t>(i) * static_cast<size_t>(w),
                        static_cast<size_t>(w), static_cast<uint32_t>(alpha), key, keyOn);
    return 0;
  }
  ScratchSurface surface;
  if (!surface.Create(dest, dest, w, h)) return 0;
  PixelBlock buffer;
  // A narrower format fills only part of the buffer: clear it so the loop
  // never reads unwritten words.
  if (!buffer.Allocate(w, h, bih.biBitCount != 32)) return 0;
  if (!Capture(surface, dest, xDest, yDest, w, h, header.info, buffer.data())) return 0;
  BlendPictureWords(buffer.data(), picture->pixels, buffer.view().Count(), static_cast<uint32_t>(alpha),
                    key, keyOn);
  WriteBack(dest, xDest, yDest, w, h, header.info, buffer.data());
  return 0;
}

int32_t ZELAPI ZelxBlendPictures(HDC dest, int32_t xDest, int32_t yDest, const Picture *first,
                                 const Picture *second, Picture *output, int32_t alpha) {
  if (!PictureUsable(first) || !PictureUsable(second) || !PictureUsable(output)) return 0;
  const int32_t w = first->width, h = first->height;
  if (second->width != w || second->height != h || output->width != w || output->height != h)
    return 0;
  // On a bitmap drawn in place each blended row is copied over while it is
  // still in cache.
  InPlaceRect rect;
  if (rect.Take(dest, dest, xDest, yDest, w, h)) {
    const PixelBuffer d = rect.view();
    const bool stream = static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(uint32_t) >= kStreamBytes;
    for (int32_t i = 0; i < h; ++i) {
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(w);
      BlendPictureWords(first->pixels + at, second->pixels + at, output->pixels + at, static_cast<size_t>(w),
                        static_cast<uint32_t>(alpha));
      if (stream) StreamRow(d.Row(i), output->pixels + at, static_cast<size_t>(w));
      else std::memcpy(d.Row(i), output->pixels + at, static_cast<size_t>(w) * sizeof(uint32_t));
    }
#if defined(__SSE2__)
    if (stream) _mm_sfence();  // the streamed rows visible before the host reads them
#endif
    return 0;
  }
  const BITMAPINFO header = MakeHeader(w, h);
  BlendPictureWords(first->pixels, second->pixels, output->pixels, PictureView(*output).Count(),
                    static_cast<uint32_t>(alpha));
  WriteBack(dest, xDest, yDest, w, h, header, output->pixels);
  return 0;
}

}  // extern "C"
