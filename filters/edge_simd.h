// Relief, bump lighting and contour on vectors of pixel words, for the SSE2
// and AVX2 twins.  Columns whose samples would leave the row, and row tails
// shorter than a vector, take the per-pixel rule.
#pragma once

#include <cstdint>

#include "core/pixel.h"
#include "filters/edge.h"
#include "filters/simd_vec.h"

namespace zw::fsimd {
namespace {

// ReliefGrey of words p and n ^ 0xFFFFFF: the six channel bytes summed in
// two 16-bit halves per word (bytes 0 + 1 low, byte 2 high), the halves
// added by a multiply-add with ones, and sum / 6 for sums up to 1530 as
// (sum * 10923) >> 16.
template <class V>
inline typename V::T ReliefGreyV(typename V::T p, typename V::T n) {
  using T = typename V::T;
  const T m02 = V::Set32(0x00FF00FFu), m1 = V::Set32(0xFFu);
  const T q = V::Xor(n, V::Set32(kColourBits));
  const T t = V::Add16(V::Add16(V::And(p, m02), V::And(V::template Srli32<8>(p), m1)),
                       V::Add16(V::And(q, m02), V::And(V::template Srli32<8>(q), m1)));
  const T sum = V::Madd16(t, V::Set16(1));
  const T g = V::MulHiU16(sum, V::Set32(10923));
  return V::Or(g, V::Or(V::template Slli32<8>(g), V::template Slli32<16>(g)));
}

template <class V>
void ReliefSimd(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  using T = typename V::T;
  constexpr int32_t W = V::kWords;
  const int32_t w = src.width, h = src.height;
  if (w < 1 || h < 1 || dest.width != w || dest.height != h) return;
  const bool keyOn = flags.ColourKey();
  const int32_t dy = flags.Has(EFF_RELIEF_BELOW_ABOVE) ? -1 : flags.Has(EFF_RELIEF_ABOVE_BELOW) ? 1 : 0;
  const int32_t dx = flags.Has(EFF_RELIEF_LEFT_RIGHT) ? -1 : flags.Has(EFF_RELIEF_RIGHT_LEFT) ? 1 : 0;
  const auto clampRow = [h](int32_t y, int32_t i) { return y < 0 || y >= h ? i : y; };
  const auto clampCol = [w](int32_t x, int32_t j) { return x < 0 || x >= w ? j : x; };
  // Columns lo .. hi - 1 have both samples inside the row.
  const int32_t lo = dx != 0 ? 1 : 0, hi = dx != 0 ? w - 1 : w;
  const T colour = V::Set32(kColourBits), k = V::Set32(key);
  for (int32_t i = 0; i < h; ++i) {
    const uint32_t *pos = src.Row(clampRow(i + dy, i));
    const uint32_t *neg = src.Row(clampRow(i - dy, i));
    const uint32_t *own = src.Row(i);
    uint32_t *out = dest.Row(i);
    const auto pixel = [&](int32_t j) {
      if (keyOn && KeyMaskedPixel(own[j], key)) return;
      out[j] = ReliefGrey(pos[clampCol(j + dx, j)], Invert(neg[clampCol(j - dx, j)]));
    };
    int32_t j = 0;
    for (; j < lo && j < w; ++j) pixel(j);
    for (; j + W <= hi; j += W) {
      T g = ReliefGreyV<V>(V::Load(pos + j + dx), V::Load(neg + j - dx));
      if (keyOn) g = V::Select(V::CmpEq32(V::And(V::Load(own + j), colour), k), g, V::Load(out + j));
      V::Store(out + j, g);
    }
    for (; j < w; ++j) pixel(j);
  }
}

// ChannelScale on every byte: with s all ones where f > 128, (p ^ s) *
// (f ^ s) >> 7, xored with s again, is p * f / 128 for f <= 128 (p itself
// at 128) and 255 - (255 - p) * (255 - f) / 128 above.
template <class V>
inline typename V::T ChannelScaleV(typename V::T p, typename V::T f) {
  using T = typename V::T;
  const T zero = V::Zero();
  const T s = V::CmpGtS8(V::Xor(f, V::Set8(0x80)), zero);
  const T a = V::Xor(p, s), b = V::Xor(f, s);
  const T lo = V::template Srli16<7>(V::MulLo16(V::UnpackLo8(a, zero), V::UnpackLo8(b, zero)));
  const T hi = V::template Srli16<7>(V::MulLo16(V::UnpackHi8(a, zero), V::UnpackHi8(b, zero)));
  return V::And(V::Xor(V::PackUs16(lo, hi), s), V::Set32(kColourBits));
}

template <class V>
void BumpMapSimd(PixelBuffer dest, PixelBuffer src, uint32_t key, EffectFlags flags) {
  using T = typename V::T;
  constexpr int32_t W = V::kWords;
  if (dest.width != src.width || dest.height != src.height) return;
  const bool keyOn = flags.ColourKey();
  const T colour = V::Set32(kColourBits), k = V::Set32(key);
  for (int32_t i = 0; i < dest.height; ++i) {
    const uint32_t *in = src.Row(i);
    uint32_t *out = dest.Row(i);
    int32_t j = 0;
    for (; j + W <= dest.width; j += W) {
      const T f = V::Load(in + j), p = V::Load(out + j);
      T r = ChannelScaleV<V>(p, f);
      if (keyOn) r = V::Select(V::CmpEq32(V::And(f, colour), k), r, p);
      V::Store(out + j, r);
    }
    for (; j < dest.width; ++j) {
      if (keyOn && KeyMaskedPixel(in[j], key)) continue;
      out[j] = ChannelScale(out[j], in[j]);
    }
  }
}

template <class V>
void OutlineSimd(PixelBuffer dest, PixelBuffer src, uint32_t colour, uint32_t key, EffectFlags flags) {
  using T = typename V::T;
  constexpr int32_t W = V::kWords;
  const int32_t w = src.width, h = src.height;
  if (w < 1 || h < 1 || dest.width != w + 2 || dest.height != h + 2) return;
  if (!flags.ColourKey()) {
    // The whole ring and nothing else; the mirrors map it onto itself.
    for (int32_t c = 0; c <= w + 1; ++c) dest.At(c, 0) = dest.At(c, h + 1) = colour;
    for (int32_t r = 1; r <= h; ++r) dest.At(0, r) = dest.At(w + 1, r) = colour;
    return;
  }
  const bool mx = flags.MirrorX(), my = flags.MirrorY();
  const auto keyed = [&](int32_t x, int32_t y) { return KeyWholeWord(src.At(x, y), key); };
  const auto paint = [&](int32_t c, int32_t r) {
    dest.At(mx ? w + 1 - c : c, my ? h + 1 - r : r) = colour;
  };
  // The ring: beside each non-keyed edge pixel; the corners stay.
  for (int32_t c = 1; c <= w; ++c) {
    if (!keyed(c - 1, 0)) paint(c, 0);
    if (!keyed(c - 1, h - 1)) paint(c, h + 1);
  }
  for (int32_t r = 1; r <= h; ++r) {
    if (!keyed(0, r - 1)) paint(0, r);
    if (!keyed(w - 1, r - 1)) paint(w + 1, r);
  }
  // Inside: a keyed pixel with a non-keyed edge neighbour.
  const auto inner = [&](int32_t x, int32_t y) {
    if (keyed(x, y) && ((x >= 1 && !keyed(x - 1, y)) || (x + 1 < w && !keyed(x + 1, y)) ||
                        (y >= 1 && !keyed(x, y - 1)) || (y + 1 < h && !keyed(x, y + 1))))
      paint(x + 1, y + 1);
  };
  const T k = V::Set32(key), c = V::Set32(colour);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t *row = src.Row(y);
    const uint32_t *down = y >= 1 ? src.Row(y - 1) : nullptr;
    const uint32_t *up = y + 1 < h ? src.Row(y + 1) : nullptr;
    uint32_t *out = dest.Row(my ? h - y : y + 1);
    int32_t x = 0;
    inner(x++, y);
    // Columns 1 .. w - 2 have both side neighbours.
    for (; x + W <= w - 1; x += W) {
      const T self = V::CmpEq32(V::Load(row + x), k);
      T open = V::AndNot(V::CmpEq32(V::Load(row + x - 1), k), self);
      open = V::Or(open, V::AndNot(V::CmpEq32(V::Load(row + x + 1), k), self));
      if (down != nullptr) open = V::Or(open, V::AndNot(V::CmpEq32(V::Load(down + x), k), self));
      if (up != nullptr) open = V::Or(open, V::AndNot(V::CmpEq32(V::Load(up + x), k), self));
      if (V::MoveMask8(open) == 0) continue;
      // Source column x lands on destination column x + 1, or w - x mirrored.
      if (mx) {
        uint32_t *o = out + (w - x - W + 1);
        V::Store(o, V::Select(V::Reverse32(open), V::Load(o), c));
      } else {
        uint32_t *o = out + x + 1;
        V::Store(o, V::Select(open, V::Load(o), c));
      }
    }
    for (; x < w; ++x) inner(x, y);
  }
}

}  // namespace
}  // namespace zw::fsimd
