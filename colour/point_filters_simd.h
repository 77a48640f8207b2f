// The point filters written once over the vector traits of
// colour/simd_pixels.h; point_filters_sse2.cpp and point_filters_avx2.cpp
// instantiate them.
#pragma once

#include "colour/simd_pixels.h"

namespace zw::colour_simd {
namespace {

template <class Isa>
void InvertT(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  const typename Isa::V colour = Isa::Set1(kColourBits);
  PointRows<Isa>(dest, src, key, flags, [colour](typename Isa::V s) { return Isa::Xor(s, colour); });
}

template <class Isa>
void GreyScaleT(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  const typename Isa::V flip = Isa::Set1((flags.bits & EFF_INVERTSRC) != 0 ? kColourBits : 0u);
  PointRowsRaw<Isa>(dest, src, key, flags,
                    [flip](typename Isa::V s) { return Isa::Replicate(Isa::GreyLevels(Isa::Xor(s, flip))); });
}

// Bytes 0-2: 0xFF where below the threshold, else 0; byte 3 kept.
template <class Isa>
typename Isa::V Threshold(typename Isa::V w, typename Isa::V t, typename Isa::V colour) {
  return Isa::Or(Isa::AndNot(Isa::AtLeast8(w, t), colour), Isa::AndNot(colour, w));
}

template <class Isa>
void MonochromeT(PixelBuffer buf, uint32_t threshold) {
  using V = typename Isa::V;
  constexpr ptrdiff_t N = Isa::kLanes;
  const uint32_t t = threshold & 0xFFu;
  // The threshold in bytes 0-2; byte 3 (0) always counts as at or above.
  const V tv = Isa::Set1(t * 0x010101u);
  const V colour = Isa::Set1(kColourBits);
  RunsOf(buf, [&](uint32_t *p, size_t count) {
    const auto n = static_cast<ptrdiff_t>(count);
    ptrdiff_t k = 0;
    for (; k + N <= n; k += N) Isa::Store(p + k, Threshold<Isa>(Isa::Load(p + k), tv, colour));
    if (k < n) {
      alignas(32) uint32_t part[N] = {};
      for (ptrdiff_t q = 0; q < n - k; ++q) part[q] = p[k + q];
      Isa::Store(part, Threshold<Isa>(Isa::Load(part), tv, colour));
      for (ptrdiff_t q = 0; q < n - k; ++q) p[k + q] = part[q];
    }
  });
}

}  // namespace
}  // namespace zw::colour_simd
