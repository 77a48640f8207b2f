// The 24-bit blur on vectors of bytes, for the SSE2 and AVX2 twins.  The
// three channels of a pixel are consecutive bytes, so the left and right
// neighbours of every byte lie 3 bytes away and the half-sum works byte by
// byte: h(x, y) = (x >> 1) + (y >> 1) = avg(x, y) - ((x | y) & 1), where avg
// rounds up.  Row interiors run on vectors; the first and last pixel of each
// row, and rows too short for one vector, take the per-pixel rule.
#pragma once

#include <cstdint>

#include "core/colour_kernels.h"
#include "core/pixel.h"
#include "filters/blur_pixel.h"
#include "filters/simd_vec.h"

namespace zw::fsimd {
namespace {

template <class V>
inline typename V::T BlurHalf(typename V::T a, typename V::T b) {
  return V::Sub8(V::Avg8(a, b), V::And(V::Or(a, b), V::Set8(1)));
}

// S of a row on the bytes at p.
template <class V>
inline typename V::T BlurSum(const uint8_t *p) {
  return BlurHalf<V>(BlurHalf<V>(V::Load(p - 3), V::Load(p + 3)), V::Load(p));
}

// The key as bytes in pixel order (blue, green, red) repeated with period 3,
// one vector per phase, and for each phase the bits b of a window whose byte
// b starts a pixel.
template <class V>
struct BlurKeyTables {
  typename V::T bytes[3];
  uint64_t starts[3];

  explicit BlurKeyTables(uint32_t key) {
    const uint8_t k[3] = {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                          static_cast<uint8_t>(key)};
    for (int ph = 0; ph < 3; ++ph) {
      bytes[ph] = V::Period3(k, ph);
      starts[ph] = 0;
      for (int b = 0; b < 64; ++b)
        if ((ph + b) % 3 == 0) starts[ph] |= uint64_t{1} << b;
    }
  }
};

// v with the bytes of keyed pixels replaced by those of c, the row bytes at
// o; cl and cr are the bytes at o - 3 and o + 3.
template <class V>
inline typename V::T BlurKeep(typename V::T v, typename V::T c, typename V::T cl, typename V::T cr,
                              size_t o, const BlurKeyTables<V> &kt) {
  // Bit b of `eq` for byte o - 3 + b equal to the key's byte of its channel
  // (the period-3 pattern is the same at o - 3, o and o + 3).
  const int ph = static_cast<int>(o % 3);
  const uint64_t eq = V::MoveMask8(V::CmpEq8(cl, kt.bytes[ph])) |
                      (uint64_t{V::MoveMask8(V::CmpEq8(cr, kt.bytes[ph]))} << 6);
  // Pixels whose three bytes all match, then all their bytes.
  const uint64_t start = eq & (eq >> 1) & (eq >> 2) & kt.starts[ph];
  const auto bits = static_cast<uint32_t>((start | (start << 1) | (start << 2)) >> 3);
  return bits != 0 ? V::Select(V::ExpandBits(bits), v, c) : v;
}

// kMode 2: both neighbour rows; 1: the one of below / above that is not
// null; 0: neither.
template <class V, int kMode>
void BlurRowSimd(const uint8_t *below, const uint8_t *row, const uint8_t *above, uint8_t *out,
                 int32_t width, uint32_t key, bool keyOn, const BlurKeyTables<V> &kt) {
  using T = typename V::T;
  constexpr size_t K = V::kBytes;
  const size_t w = static_cast<size_t>(width);
  // Bytes 3 .. end - 1 are the interior pixels 1 .. width - 2; a vector at o
  // reads bytes o - 3 .. o + K + 2.
  if (w < 3 || 3 * w - 6 < K) {
    for (int32_t j = 0; j < width; ++j) BlurPixel(below, row, above, out, j, width, key, keyOn);
    return;
  }
  const uint8_t *other = below != nullptr ? below : above;
  const size_t end = 3 * w - 3;
  for (size_t o = 3;; o += K) {
    // The last vector ends at `end`, overlapping the one before.
    if (o + K > end) o = end - K;
    const T c = V::Load(row + o), cl = V::Load(row + o - 3), cr = V::Load(row + o + 3);
    T v = BlurHalf<V>(BlurHalf<V>(cl, cr), c);
    if constexpr (kMode == 2)
      v = BlurHalf<V>(v, BlurHalf<V>(BlurSum<V>(below + o), BlurSum<V>(above + o)));
    else if constexpr (kMode == 1)
      v = BlurHalf<V>(v, BlurSum<V>(other + o));
    if (keyOn) v = BlurKeep<V>(v, c, cl, cr, o, kt);
    V::Store(out + o, v);
    if (o + K >= end) break;
  }
  BlurPixel(below, row, above, out, 0, width, key, keyOn);
  BlurPixel(below, row, above, out, width - 1, width, key, keyOn);
}

// Output rows r1 and r2 (into out1, out2) from the four rows r0 .. r3, all
// present: the row sums of r1 and r2 serve both outputs.
template <class V>
void BlurRowPairSimd(const uint8_t *r0, const uint8_t *r1, const uint8_t *r2, const uint8_t *r3,
                     uint8_t *out1, uint8_t *out2, int32_t width, uint32_t key, bool keyOn,
                     const BlurKeyTables<V> &kt) {
  using T = typename V::T;
  constexpr size_t K = V::kBytes;
  const size_t w = static_cast<size_t>(width);
  if (w < 3 || 3 * w - 6 < K) {
    BlurRowSimd<V, 2>(r0, r1, r2, out1, width, key, keyOn, kt);
    BlurRowSimd<V, 2>(r1, r2, r3, out2, width, key, keyOn, kt);
    return;
  }
  const size_t end = 3 * w - 3;
  for (size_t o = 3;; o += K) {
    if (o + K > end) o = end - K;
    const T c1 = V::Load(r1 + o), c1l = V::Load(r1 + o - 3), c1r = V::Load(r1 + o + 3);
    const T c2 = V::Load(r2 + o), c2l = V::Load(r2 + o - 3), c2r = V::Load(r2 + o + 3);
    const T s1 = BlurHalf<V>(BlurHalf<V>(c1l, c1r), c1), s2 = BlurHalf<V>(BlurHalf<V>(c2l, c2r), c2);
    T v1 = BlurHalf<V>(s1, BlurHalf<V>(BlurSum<V>(r0 + o), s2));
    T v2 = BlurHalf<V>(s2, BlurHalf<V>(s1, BlurSum<V>(r3 + o)));
    if (keyOn) {
      v1 = BlurKeep<V>(v1, c1, c1l, c1r, o, kt);
      v2 = BlurKeep<V>(v2, c2, c2l, c2r, o, kt);
    }
    V::Store(out1 + o, v1);
    V::Store(out2 + o, v2);
    if (o + K >= end) break;
  }
  BlurPixel(r0, r1, r2, out1, 0, width, key, keyOn);
  BlurPixel(r0, r1, r2, out1, width - 1, width, key, keyOn);
  BlurPixel(r1, r2, r3, out2, 0, width, key, keyOn);
  BlurPixel(r1, r2, r3, out2, width - 1, width, key, keyOn);
}

template <class V>
void BlurBufferSimd(PixelBuffer24 in, PixelBuffer24 out, uint32_t key, bool keyOn) {
  const int32_t w = in.width, h = in.height;
  if (w < 1 || h < 1 || out.width != w || out.height != h) return;
  const BlurKeyTables<V> kt(key);
  // Rows with both neighbours go in pairs, the others one by one.
  for (int32_t i = 0; i < h; ++i) {
    if (i >= 1 && i + 2 < h) {
      BlurRowPairSimd<V>(in.Row(i - 1), in.Row(i), in.Row(i + 1), in.Row(i + 2), out.Row(i),
                         out.Row(i + 1), w, key, keyOn, kt);
      ++i;
      continue;
    }
    const uint8_t *below = i > 0 ? in.Row(i - 1) : nullptr;
    const uint8_t *above = i + 1 < h ? in.Row(i + 1) : nullptr;
    if (below != nullptr && above != nullptr)
      BlurRowSimd<V, 2>(below, in.Row(i), above, out.Row(i), w, key, keyOn, kt);
    else if (below != nullptr || above != nullptr)
      BlurRowSimd<V, 1>(below, in.Row(i), above, out.Row(i), w, key, keyOn, kt);
    else
      BlurRowSimd<V, 0>(below, in.Row(i), above, out.Row(i), w, key, keyOn, kt);
  }
}

}  // namespace
}  // namespace zw::fsimd
