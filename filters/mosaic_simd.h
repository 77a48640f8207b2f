// The mosaic on vectors, for the SSE2 and AVX2 twins.  Without the key every
// output row is a function of its source block row alone, so each block row
// is built once and copied to its other rows; block 1 is a masked copy of
// the source row, done a vector at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/pixel.h"
#include "filters/simd_vec.h"

namespace zw::fsimd {
namespace {

// n >= 1 words of v at out: whole vectors, the last one overlapping.
template <class V>
inline void MosaicFill(uint32_t *out, int32_t n, uint32_t v) {
  constexpr int32_t W = V::kWords;
  if (n < W) {
    for (int32_t k = 0; k < n; ++k) out[k] = v;
    return;
  }
  const typename V::T x = V::Set32(v);
  for (int32_t k = 0; k + W < n; k += W) V::Store(out + k, x);
  V::Store(out + n - W, x);
}

// Block 1: out[j] = colour of in[j or mirrored], unless keyed.
template <class V>
inline void MosaicPixelRow(uint32_t *out, const uint32_t *in, int32_t w, uint32_t key, bool keyOn,
                           uint32_t invert, bool mirrorX) {
  using T = typename V::T;
  constexpr int32_t W = V::kWords;
  const T colour = V::Set32(kColourBits), inv = V::Set32(invert), k = V::Set32(key);
  int32_t j = 0;
  for (; j + W <= w; j += W) {
    // Destination words j .. j + W - 1 take source words from s on, reversed
    // under the mirror.
    T v;
    if (mirrorX) v = V::Reverse32(V::Load(in + (w - j - W)));
    else v = V::Load(in + j);
    v = V::Xor(V::And(v, colour), inv);
    if (keyOn) v = V::Select(V::CmpEq32(v, k), v, V::Load(out + j));
    V::Store(out + j, v);
  }
  for (; j < w; ++j) {
    const uint32_t v = (in[mirrorX ? w - 1 - j : j] & kColourBits) ^ invert;
    if (!(keyOn && v == key)) out[j] = v;
  }
}

template <class V>
void MosaicSimd(PixelBuffer dest, PixelBuffer src, int32_t block, uint32_t key, EffectFlags flags) {
  const int32_t w = src.width, h = src.height;
  if (w < 1 || h < 1 || dest.width != w || dest.height != h) return;
  const int32_t b = block < 1 ? 1 : block;
  const bool keyOn = flags.ColourKey(), mirrorX = flags.MirrorX();
  const uint32_t invert = flags.Has(EFF_INVERTSRC) ? kColourBits : 0u;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  int32_t built = -1;  // source block row of the last row built
  const uint32_t *builtRow = nullptr;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t sr = SourceRow(i, h, flags);
    const int32_t blockRow = sr - sr % b;
    uint32_t *out = dest.Row(i);
    if (!keyOn && blockRow == built) {
      std::memcpy(out, builtRow, rowBytes);
      continue;
    }
    const uint32_t *in = src.Row(blockRow);
    if (b == 1) {
      MosaicPixelRow<V>(out, in, w, key, keyOn, invert, mirrorX);
    } else {
      for (int32_t s0 = 0, s1; s0 < w; s0 = s1) {
        s1 = b < w - s0 ? s0 + b : w;
        const uint32_t v = (in[s0] & kColourBits) ^ invert;
        if (keyOn && v == key) continue;
        MosaicFill<V>(out + (mirrorX ? w - s1 : s0), s1 - s0, v);
      }
    }
    built = blockRow;
    builtRow = out;
  }
}

}  // namespace
}  // namespace zw::fsimd
