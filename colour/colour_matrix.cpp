/*
 * Builds 4 x 4 matrices that transform colours as row vectors, with the offsets in row 3. A
 * channel operation takes an identity, sets a few entries and multiplies it in from the right
 * through PostMultiply, so it acts after what the matrix already holds. MatRotateHue chains such
 * steps in a matrix of its own before it changes the caller's.
 */
#include "colour/colour_matrix.h"

#include <cmath>

#include "core/lifecycle.h"

namespace zw {

namespace {

// Products and sums run in double and are rounded to float when stored; dropping a conversion can
// change the last bits of a result.
constexpr double D(float v) { return static_cast<double>(v); }
constexpr float F(double v) { return static_cast<float>(v); }

ColorMatrix Identity() {
  ColorMatrix m;
  MatIdentity(m);
  return m;
}

// M = M x op.
void PostMultiply(ColorMatrix &m, const ColorMatrix &op) { MatMultiply(op, m, m); }

}  // namespace

void MatIdentity(ColorMatrix &m) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) m.m[y][x] = y == x ? 1.0f : 0.0f;
}

void MatMultiply(const ColorMatrix &a, const ColorMatrix &b, ColorMatrix &c) {
  // The product is b x a, the reverse of the argument order. The temporary lets c be the same
  // object as a or b, which PostMultiply and MatRotateHue rely on.
  ColorMatrix t;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      t.m[y][x] = F(D(b.m[y][0]) * D(a.m[0][x]) + D(b.m[y][1]) * D(a.m[1][x]) +
                    D(b.m[y][2]) * D(a.m[2][x]) + D(b.m[y][3]) * D(a.m[3][x]));
  c = t;
}

void MatScaleChannels(ColorMatrix &m, float s0, float s1, float s2) {
  ColorMatrix op = Identity();
  op.m[0][0] = s0;
  op.m[1][1] = s1;
  op.m[2][2] = s2;
  PostMultiply(m, op);
}

void MatOffsetChannels(ColorMatrix &m, float o0, float o1, float o2) {
  ColorMatrix op = Identity();
  op.m[3][0] = o0;
  op.m[3][1] = o1;
  op.m[3][2] = o2;
  PostMultiply(m, op);
}

void MatRotateX(ColorMatrix &m, float sine, float cosine) {
  ColorMatrix op = Identity();
  op.m[1][1] = cosine;
  op.m[1][2] = sine;
  op.m[2][1] = -sine;
  op.m[2][2] = cosine;
  PostMultiply(m, op);
}

void MatRotateY(ColorMatrix &m, float sine, float cosine) {
  ColorMatrix op = Identity();
  op.m[0][0] = cosine;
  op.m[0][2] = -sine;
  op.m[2][0] = sine;
  op.m[2][2] = cosine;
  PostMultiply(m, op);
}

void MatRotateZ(ColorMatrix &m, float sine, float cosine) {
  ColorMatrix op = Identity();
  op.m[0][0] = cosine;
  op.m[0][1] = sine;
  op.m[1][0] = -sine;
  op.m[1][1] = cosine;
  PostMultiply(m, op);
}

void MatShearZ(ColorMatrix &m, float dx, float dy) {
  ColorMatrix op = Identity();
  op.m[0][2] = dx;
  op.m[1][2] = dy;
  PostMultiply(m, op);
}

void MatSaturate(ColorMatrix &m, float s) {
  const double t = 1.0 - D(s);
  const double w[3] = {D(kLumaW0), D(kLumaW1), D(kLumaW2)};
  ColorMatrix op = Identity();
  // Output x becomes t * luma + s * input x: s = 1 gives the identity, s = 0 puts the luma in all
  // three channels.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) op.m[y][x] = F(y == x ? t * w[y] + D(s) : t * w[y]);
  PostMultiply(m, op);
}

Point3 MatTransformPoint(const ColorMatrix &m, float x, float y, float z) {
  Point3 p;
  p.x = F(D(x) * D(m.m[0][0]) + D(y) * D(m.m[1][0]) + D(z) * D(m.m[2][0]) + D(m.m[3][0]));
  p.y = F(D(x) * D(m.m[0][1]) + D(y) * D(m.m[1][1]) + D(z) * D(m.m[2][1]) + D(m.m[3][1]));
  p.z = F(D(x) * D(m.m[0][2]) + D(y) * D(m.m[1][2]) + D(z) * D(m.m[2][2]) + D(m.m[3][2]));
  return p;
}

// Turns the grey axis onto the third axis, shears the plane of constant
// luminance flat, rotates about that axis, and undoes shear and turn.
void MatRotateHue(ColorMatrix &m, float degrees) {
  ColorMatrix r = Identity();

  float mag = F(std::sqrt(2.0));
  const float xs = F(1.0 / D(mag));
  const float xc = F(1.0 / D(mag));
  // This turn takes the grey (1, 1, 1) to (1, 0, sqrt 2); the next one takes that to (0, 0, sqrt
  // 3).
  MatRotateX(r, xs, xc);

  mag = F(std::sqrt(3.0));
  const float ys = F(-1.0 / D(mag));
  const float yc = F(std::sqrt(2.0) / D(mag));
  MatRotateY(r, ys, yc);

  const Point3 l = MatTransformPoint(r, kLumaW0, kLumaW1, kLumaW2);
  // Luma in the turned space is l.z * (z + zsx * x + zsy * y), so after this shear the third
  // coordinate depends on luma alone and the rotation about it leaves luma unchanged.
  const float zsx = F(D(l.x) / D(l.z));
  const float zsy = F(D(l.y) / D(l.z));
  MatShearZ(r, zsx, zsy);

  const double a = D(degrees) * DegToRad;
  const float zs = F(std::sin(a));
  const float zc = F(std::cos(a));
  MatRotateZ(r, zs, zc);

  // The inverse steps must run in reverse order; negating the sine inverts a rotation, negating
  // the offsets a shear.
  MatShearZ(r, -zsx, -zsy);
  MatRotateY(r, -ys, yc);
  MatRotateX(r, -xs, xc);

  MatMultiply(r, m, m);
}

uint32_t MatApplyToPixel(uint32_t p, const ColorMatrix &m) { return PixelMap(m).Apply(p); }

}  // namespace zw
