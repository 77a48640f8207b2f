// 4 x 4 single-precision colour matrices: a colour is the row vector
// (c0, c1, c2, 1) of the channels in bits 0-7, 8-15 and 16-23, and output
// channel k is c0 m[0][k] + c1 m[1][k] + c2 m[2][k] + m[3][k].
//
// Every builder post-multiplies (M = M x Op), so operations act on a colour
// in the order they were applied.  Elements and named intermediates are
// stored as floats; the arithmetic between two stores runs in double and
// rounds once, to nearest, on the store.  Sums go left to right.
#pragma once

#include <cstdint>

namespace zw {

struct ColorMatrix {
  float m[4][4];
};

// Luminance weights of the channels in bits 0-7, 8-15 and 16-23 (the grey
// weights of GreyOf).
constexpr float kLumaW0 = 0.3086f;
constexpr float kLumaW1 = 0.6094f;
constexpr float kLumaW2 = 0.0820f;

void MatIdentity(ColorMatrix &m);
// C = B x A (B on the left); C may be A or B.
void MatMultiply(const ColorMatrix &a, const ColorMatrix &b, ColorMatrix &c);
void MatScaleChannels(ColorMatrix &m, float s0, float s1, float s2);
void MatOffsetChannels(ColorMatrix &m, float o0, float o1, float o2);
void MatRotateX(ColorMatrix &m, float sine, float cosine);
void MatRotateY(ColorMatrix &m, float sine, float cosine);
void MatRotateZ(ColorMatrix &m, float sine, float cosine);
void MatShearZ(ColorMatrix &m, float dx, float dy);
// Saturation about the luminance weights: 1 keeps colours, 0 gives grey.
void MatSaturate(ColorMatrix &m, float s);
// Luminance-preserving hue rotation about the grey axis, in degrees.
void MatRotateHue(ColorMatrix &m, float degrees);

struct Point3 {
  float x, y, z;
};
Point3 MatTransformPoint(const ColorMatrix &m, float x, float y, float z);

// The three channels of p through m, each truncated toward zero and clamped
// to 0..255 (sums beyond the int32 range saturate first, NaN gives 0); bits
// 24-31 of p are kept.
uint32_t MatApplyToPixel(uint32_t p, const ColorMatrix &m);

// The columns 0-2 of a matrix widened to double once (exactly), for loops
// that apply one matrix to many pixels; Apply equals MatApplyToPixel.
class PixelMap {
 public:
  explicit PixelMap(const ColorMatrix &m) {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 3; ++k) d_[y][k] = static_cast<double>(m.m[y][k]);
  }

  uint32_t Apply(uint32_t p) const {
    const double c0 = static_cast<double>(p & 0xFF);
    const double c1 = static_cast<double>((p >> 8) & 0xFF);
    const double c2 = static_cast<double>((p >> 16) & 0xFF);
    uint32_t out = p & 0xFF000000u;
    for (int k = 0; k < 3; ++k)
      out |= Channel(c0 * d_[0][k] + c1 * d_[1][k] + c2 * d_[2][k] + d_[3][k]) << (8 * k);
    return out;
  }

 private:
  // Truncation toward zero, saturated to 0..255; NaN counts as 0.  Sums
  // outside the int32 range take the rare branch; the clamp of the common
  // case is done on integers, where it compiles to conditional moves.
  static uint32_t Channel(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0.0 ? 255u : 0u;
    int32_t i = static_cast<int32_t>(v);
    i = i < 0 ? 0 : i;
    i = i > 255 ? 255 : i;
    return static_cast<uint32_t>(i);
  }

  double d_[4][3];
};

}  // namespace zw
