/*
 * Blends source pixels over a destination with one alpha, over a flat run of words, or with an
 * alpha per pixel taken from a mask. The exported calls check sizes, open the pixels behind the
 * device contexts, run a buffer kernel and write the result back last. The buffer kernels dispatch
 * through a table of function pointers chosen on first use: AVX2, then SSE2, then the scalar
 * loops. Those scalar loops define the result, so a change to one has to be carried into its
 * vector twins.
 */
#include "composite/alpha_blend.h"

#include "composite/blend_simd.h"
#include "composite/picture_blend.h"
#include "core/colour_kernels.h"
#include "core/cpu.h"
#include "core/frame.h"

namespace zw {

void AlphaBlendBufferReference(PixelBuffer dest, PixelBuffer src, uint32_t alpha, uint32_t key,
                               EffectFlags flags) {
  // Inversion becomes an XOR mask fixed before the loop; a mask of 0 leaves the colour alone, so
  // the loop needs no branch for it.
  const uint32_t flipS = flags.Has(EFF_INVERTSRC) ? kColourBits : 0;
  const uint32_t flipD = flags.Has(EFF_INVERTDEST) ? kColourBits : 0;
  const bool greyS = flags.Has(EFF_GREYSRC), greyD = flags.Has(EFF_GREYDEST);
  ForEachSourcePixel(dest, src, key, flags, [&](uint32_t s, uint32_t &out) {
    // The destination's fourth byte is dropped before blending: 0xFF102030 enters as 0x102030, or
    // as 0xEFDFCF under EFF_INVERTDEST. Inversion comes before grey on both sides, and swapping
    // them could change the rounding of the grey level.
    uint32_t d = (out & kColourBits) ^ flipD;
    s ^= flipS;
    if (greyS) s = GreyOf(s);
    if (greyD) d = GreyOf(d);
    out = BlendColor(d, s, alpha);
  });
}

void BlendInBufferReference(uint32_t *dest, const uint32_t *src, size_t count, uint32_t alpha,
                            uint32_t key, bool keyOn) {
  // Only the low byte counts, so an alpha of 256 also leaves the run untouched.
  if ((alpha & 0xFFu) == 0) return;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t s = src[k];
    if (keyOn && KeyMaskedPixel(s, key)) continue;
    dest[k] = BlendColor(dest[k], s, alpha);
  }
}

void AlphaMaskBufferReference(PixelBuffer dest, PixelBuffer src, PixelBuffer mask, uint32_t key,
                              EffectFlags flags) {
  const bool keyed = flags.ColourKey();
  const bool invS = flags.Has(EFF_INVERTSRC), invD = flags.Has(EFF_INVERTDEST);
  const bool reverse = flags.Has(EFF_REVERSEMASK);
  const bool greyS = flags.Has(EFF_GREYSRC), greyD = flags.Has(EFF_GREYDEST);
  for (int32_t i = 0; i < dest.height; ++i) {
    uint32_t *out = dest.Row(i);
    const int32_t si = SourceRow(i, src.height, flags);
    const uint32_t *in = src.Row(si);
    // The mask row uses the mirrored source index, as the column does below, so each mask value
    // stays with its source pixel when the image is flipped. The mask must therefore cover every
    // source position read.
    const uint32_t *alphaRow = mask.Row(si);
    for (int32_t j = 0; j < dest.width; ++j) {
      const int32_t sj = SourceColumn(j, src.width, flags);
      uint32_t s = in[sj];
      // The key is tested on the word as read; testing after inversion or grey would match
      // different pixels.
      if (keyed && KeyMaskedKey(s, key)) continue;
      uint32_t d = out[j];
      uint32_t m = alphaRow[sj] & 0xFFu;
      if (invS) s = Invert(s);
      if (invD) d = Invert(d);
      // A mask value of 200 becomes 55, swapping the weights of source and destination.
      if (reverse) m = 255u - m;
      if (greyS) s = GreyOf(s);
      if (greyD) d = GreyOf(d);
      out[j] = BlendColor(d, s, m);
    }
  }
}

namespace {

// The references behind the table's word blend (see BlendKernels::words).
void WordsReference(const uint32_t *first, const uint32_t *second, uint32_t *out, size_t count,
                    uint32_t alpha, uint32_t key, bool keyOn) {
  // The keyed form blends into out in place and does not read first, so out must already hold the
  // destination words. Skipped pixels then keep their value.
  if (keyOn) BlendPictureWordsReference(out, second, count, alpha, key, true);
  else BlendPictureWordsReference(first, second, out, count, alpha);
}

// The initialiser is positional: single alpha, word run, mask. All three share the table's calling
// conventions, which is why WordsReference adapts two loops to one signature.
const BlendKernels kReference{&AlphaBlendBufferReference, &WordsReference, &AlphaMaskBufferReference};

// A null table means that twin was not built, so the choice falls through to the next one even
// when the CPU has the instructions.
const BlendKernels &Choose() {
  if (UseAvx2())
    if (const BlendKernels *k = BlendKernelsAvx2()) return *k;
  if (UseSse2())
    if (const BlendKernels *k = BlendKernelsSse2()) return *k;
  return kReference;
}

}  // namespace

const BlendKernels &BlendKernelsReference() { return kReference; }

// The static local runs Choose once, on the first call, and C++ makes that initialisation safe
// between threads. Later calls only read the reference.
const BlendKernels &ActiveBlendKernels() {
  static const BlendKernels &active = Choose();
  return active;
}

void AlphaBlendBuffer(PixelBuffer dest, PixelBuffer src, uint32_t alpha, uint32_t key, EffectFlags flags) {
  ActiveBlendKernels().alphaBlend(dest, src, alpha, key, flags);
}

void BlendInBuffer(uint32_t *dest, const uint32_t *src, size_t count, uint32_t alpha, uint32_t key,
                   bool keyOn) {
  if ((alpha & 0xFFu) == 0) return;
  // Passing dest as both first input and output meets the keyed path's need for out to hold the
  // destination beforehand.
  ActiveBlendKernels().words(dest, src, dest, count, alpha, key, keyOn);
}

void AlphaMaskBuffer(PixelBuffer dest, PixelBuffer src, PixelBuffer mask, uint32_t key, EffectFlags flags) {
  ActiveBlendKernels().alphaMask(dest, src, mask, key, flags);
}

}  // namespace zw

using namespace zw;

extern "C" {

int32_t ZELAPI ZelAlphaBlend(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                             HDC src, int32_t xSrc, int32_t ySrc, int32_t alpha, uint32_t key,
                             uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // Sizes the buffered path would refuse draw nothing on the copy path too.
  if (BlockBytes(width, height, 4) == 0) return 0;
  // With no flags and full alpha the blend reduces to a plain copy, so no frame is opened. An
  // alpha of -1 also takes this path, since its low byte is 255.
  if (flags == 0 && (static_cast<uint32_t>(alpha) & 0xFFu) == 255u) {
    BitBlt(dest, xDest, yDest, width, height, src, xSrc, ySrc, SRCCOPY);
    return 0;
  }
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc, {.zeroFill = true, .inPlace = true, .anyRowOrder = true});
  if (!frame.ok()) return 0;
  AlphaBlendBuffer(frame.dest(), frame.source(), static_cast<uint32_t>(alpha), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

// Returns -1 only when the bitmap's size cannot be read; every later failure draws nothing and
// returns 0.
int32_t ZELAPI ZelBlendIn(HDC dest, int32_t xDest, int32_t yDest, HDC src, HBITMAP bitmap,
                          int32_t alpha, uint32_t key, int32_t keyOn) {
  int32_t w = 0, h = 0;
  if (!QueryBitmapSize(src, bitmap, w, h)) return -1;
  // In place where they can be: the destination drawn on its bitmap, the
  // bitmap read where it lies unless it is that bitmap under the rectangle.
  // Both buffers are filled whole by the checked reads below.
  EffectRect out;
  if (!out.Open(dest, src, xDest, yDest, w, h)) return 0;
  InPlaceRect bitmapRect;
  // The destination has to be opened first, since the overlap test needs its in-place rectangle.
  // Dropping the bitmap's rectangle makes held() false, which sends the code below to a separate
  // copy.
  if (bitmapRect.TakeBitmap(src, bitmap, w, h) && bitmapRect.Overlaps(out.inPlace())) bitmapRect.Drop();
  PixelBlock bitmapBuf;
  if (!bitmapRect.held() && !bitmapBuf.Allocate(w, h, false)) return 0;
  // A read that fails would blend stale memory over the host's picture:
  // draw nothing instead.
  BITMAPINFO header = MakeHeader(w, h);
  // Anything short of all h scan lines counts as failure, so a partly filled buffer is never
  // blended.
  if (!bitmapRect.held() &&
      GetDIBits(src, bitmap, 0, static_cast<UINT>(h), bitmapBuf.data(), &header, DIB_RGB_COLORS) != h)
    return 0;
  if (!out.Capture()) return 0;
  // The blend is run by run, so the two views need not be one contiguous block each.
  RunsOf2(out.view(), bitmapRect.held() ? bitmapRect.view() : bitmapBuf.view(),
          [&](uint32_t *dw, const uint32_t *bw, size_t n) {
            BlendInBuffer(dw, bw, n, static_cast<uint32_t>(alpha), key, keyOn != 0);
          });
  out.WriteBack();
  return 0;
}

int32_t ZELAPI ZelAlphaMask(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
                            HDC src, int32_t xSrc, int32_t ySrc, HDC mask, int32_t xMask,
                            int32_t yMask, uint32_t key, uint32_t flags) {
  if (width <= 0 || height <= 0) return 0;
  // The mask supplies every alpha here, so without one there is nothing to blend.
  if (mask == nullptr) return 0;
  RectFrame frame(dest, xDest, yDest, width, height, src, xSrc, ySrc,
                  {.zeroFill = false, .dcReference = src, .bitmapReference = dest, .third = mask,
                   .xThird = xMask, .yThird = yMask, .inPlace = true, .anyRowOrder = true});
  if (!frame.ok()) return 0;
  AlphaMaskBuffer(frame.dest(), frame.source(), frame.third(), key, EffectFlags(flags));
  frame.WriteBack();
  return 0;
}

}  // extern "C"
