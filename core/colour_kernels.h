// The shared colour kernels: the 50 % average, the alpha blend and the grey.
#pragma once

#include <cstdint>

namespace zw {

// Per-channel average of a and b, each half truncated; bits 24-31 are 0.
constexpr uint32_t HalfBlend(uint32_t a, uint32_t b) {
  return ((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu);
}

// Exact floor(x / 255) for every 32-bit x.
constexpr uint32_t Div255(uint32_t x) {
  return static_cast<uint32_t>((static_cast<uint64_t>(x) * 0x80808081u) >> 39);
}

// Blend of b (weight alpha) over a (weight 255 - alpha), alpha's low byte
// only.  0 and 255 return an operand whole; 64, 128 and 192 are truncating
// halvings.  Otherwise each channel is weighted in place (not shifted down),
// so the fractions below channels 1 and 2 may carry into them.
constexpr uint32_t BlendColor(uint32_t a, uint32_t b, uint32_t alpha) {
  const uint32_t al = alpha & 0xFFu;
  switch (al) {
    case 0: return a;
    case 64: return HalfBlend(a, HalfBlend(a, b));
    case 128: return HalfBlend(b, a);
    case 192: return HalfBlend(b, HalfBlend(b, a));
    case 255: return b;
    default: break;
  }
  const uint32_t inv = 255u - al;
  uint32_t out = 0;
  for (uint32_t m = 0xFFu; m <= 0xFF0000u; m <<= 8) {
    const uint32_t tb = Div255((b & m) * al);
    const uint32_t ta = Div255((a & m) * inv);
    out |= (tb + ta) & m;
  }
  return out;
}

// Weighted grey of p in all three channels, bits 24-31 zero.  The weights are
// the floats nearest 0.3086 (bits 0-7), 0.6094 (bits 8-15) and 0.0820
// (bits 16-23); in double every product and sum is exact.
inline uint32_t GreyOf(uint32_t p) {
  constexpr double w0 = static_cast<double>(0.3086f);
  constexpr double w1 = static_cast<double>(0.6094f);
  constexpr double w2 = static_cast<double>(0.0820f);
  const double y = (static_cast<double>(p & 0xFF) * w0 + static_cast<double>((p >> 8) & 0xFF) * w1) +
                   static_cast<double>((p >> 16) & 0xFF) * w2;
  const uint32_t g = static_cast<uint32_t>(y);
  return g | (g << 8) | (g << 16);
}

}  // namespace zw
