// The bodies of the blend twins, written once over a vector-ops type O that
// each instruction-set file (alpha_blend_sse2.cpp, alpha_blend_avx2.cpp)
// defines in an anonymous namespace.  Everything here is a template on O, so
// each file's instantiations have internal linkage: code built for AVX2 is
// never merged into the SSE2 path.  Nothing here calls a non-template inline
// function of the library, for the same reason.
//
// O provides, on a vector V of O::kLanes 32-bit lanes: Load, Store,
// LoadReversed (lanes in reverse memory order), Set1, And, Or, Xor, Add16,
// Add32, Sub16, Sub32, Mullo16, MulhiU16, Madd16, CmpEq32, MinU8,
// Avg8 (bytes, rounding up), Srli16/Slli16/Srli32/Slli32<N>, Select(m, a, b)
// (a where m is set, m's lanes all ones or zero), SelectBits(m, a, b) (a in
// the bytes whose top bit is set in m), LowHigh16(lo, hi) (low 16 bits of
// each lane from lo, high 16 from hi), Spread3(g) (g | g << 8 | g << 16 for
// g <= 255) and Spread0 (byte 0 of each lane to all four); the test
// AllZero; TopBits (the bytes' top bits as a word); and kByteShuffle, with
// Shuffle8 and the patterns kPick12 (bytes 1 and 2 of each lane to the low
// bytes of its halves), kPlace12 (the reverse) and kPlace03 (bytes 0 and 3
// to bytes 1 and 2) where it is true; where it is false, Alpha0 (byte 0 of
// each lane to both 16-bit halves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/pixel.h"

// The per-vector steps of the mask blend are large enough that the compiler
// may keep them out of line, which costs a call and spills per vector.
#if defined(__GNUC__)
#define ZW_BLEND_STEP [[gnu::always_inline]] inline
#else
#define ZW_BLEND_STEP inline
#endif

namespace zw::blend_twins {

// ---------------------------------------------------------------------------
// BlendColor's general path.  Per channel c (K = 1, 256, 65536 for c = 0, 1,
// 2) with xb = b_c * alpha and xa = a_c * (255 - alpha), the reference takes
// the channel byte of floor(K xb / 255) + floor(K xa / 255).  Since K / 255 =
// (K - 1) / 255 + 1 / 255 with (K - 1) / 255 = 0, 1, 257 whole,
//   floor(K y / 255) = y (K - 1) / 255 + floor(y / 255).
// With x = xa + xb (<= 255 * 255) and q = floor(xa / 255) + floor(xb / 255):
//   channel 0: q
//   channel 1: floor((x + q) / 256)
//   channel 2: floor((257 x + q) / 65536) = floor((x + floor((x + q) / 256)) / 256)
// Every intermediate is at most 65280, so 16-bit lanes hold them.  Each
// 32-bit pixel is split into an "even" vector with channels 0 and 2 in its
// 16-bit halves and an "odd" one with channel 1 (and byte 3, weighted 0);
// with a byte shuffle (O::kByteShuffle), into one with channels 1 and 2 and
// one with channel 0, which needs q alone.
// ---------------------------------------------------------------------------

// The terms of q are floor(y w / 255) for bytes y and weights w: each is
// (y * S) >> 16 with S = ceil(w * 65536 / 255), exact for y <= 255 and
// w <= 254 (the error y (S - w 65536 / 255) / 65536 stays below the 1/255 gap
// to the next integer).  For 1 <= w <= 254, S = 257 w + 1, and
// S(255 - w) = 65536 - 257 w.  Alphas 0 and 255 (an S of 65536) never reach
// the general path.
//
// Per-lane weights: even lanes (w, w), odd lanes (w, 0) so that byte 3
// contributes nothing; the scale factors likewise.
template <class O>
struct Weights {
  typename O::V alphaEven, invEven, alphaOdd, invOdd;
  typename O::V scaleAlphaEven, scaleInvEven, scaleAlphaOdd, scaleInvOdd;
};

template <class O>
constexpr uint32_t ScaleFactor(uint32_t w) {
  return w == 0 ? 0 : (w * 65536u + 254u) / 255u;
}

// One alpha.  Only the general path (1..254 but the halvings) reads the
// weights; S(255) would not fit 16 bits.
//
// Without a byte shuffle the even products' weights are (0, w): channel 0
// needs q alone, and with x = 0 in the low halves t and u are 0 there too.
template <class O>
Weights<O> ConstantWeights(uint32_t alpha) {
  const uint32_t al = alpha & 0xFFu, inv = 255u - al;
  const uint32_t sa = ScaleFactor<O>(al), si = ScaleFactor<O>(inv);
  const uint32_t evenLow = O::kByteShuffle ? 0xFFFFu : 0u;
  return {O::Set1((al & evenLow) | al << 16), O::Set1((inv & evenLow) | inv << 16), O::Set1(al), O::Set1(inv),
          O::Set1(sa | sa << 16), O::Set1(si | si << 16), O::Set1(sa), O::Set1(si)};
}

// even: the alpha (0..255) of each pixel in both halves of its lane.  Lanes
// with alpha 0 or 255 get unusable scale factors; their results are replaced.
template <class O>
Weights<O> LaneWeights(typename O::V even) {
  using V = typename O::V;
  const V t = O::Add16(even, O::template Slli16<8>(even));  // 257 alpha
  const V scaleAlpha = O::Add16(t, O::Set1(0x00010001u)), scaleInv = O::Sub16(V(), t);
  const V lowHalf = O::Set1(0xFFFFu);
  const V invEven = O::Sub32(O::Set1(0x00FF00FFu), even);
  return {even, invEven, O::And(even, lowHalf), O::And(invEven, lowHalf),
          scaleAlpha, scaleInv, O::And(scaleAlpha, lowHalf), O::And(scaleInv, lowHalf)};
}

template <class O>
typename O::V FirstSum(typename O::V b, typename O::V a, typename O::V scaleAlpha, typename O::V scaleInv) {
  return O::Add16(O::MulhiU16(b, scaleAlpha), O::MulhiU16(a, scaleInv));
}

template <class O>
typename O::V BlendGeneral(typename O::V a, typename O::V b, const Weights<O> &w) {
  using V = typename O::V;
  if constexpr (O::kByteShuffle) {
    // Channels 1 and 2 as the 16-bit halves of each lane (t and u both
    // wanted), channel 0 alone (q only).
    const V bA = O::Shuffle8(b, O::kPick12), aA = O::Shuffle8(a, O::kPick12);
    const V xbA = O::Mullo16(bA, w.alphaEven), xaA = O::Mullo16(aA, w.invEven);
    const V qA = FirstSum<O>(bA, aA, w.scaleAlphaEven, w.scaleInvEven);
    const V xA = O::Add16(xbA, xaA);
    const V tA = O::template Srli16<8>(O::Add16(xA, qA));
    const V uA = O::template Srli16<8>(O::Add16(xA, tA));
    const V low = O::Set1(0xFFu);
    const V b0 = O::And(b, low), a0 = O::And(a, low);
    // b0 and a0 have zero high halves: the even scale factors serve.
    const V q0 = FirstSum<O>(b0, a0, w.scaleAlphaEven, w.scaleInvEven);
    return O::Or(q0, O::Shuffle8(O::LowHigh16(tA, uA), O::kPlace12));
  } else {
    const V lowBytes = O::Set1(0x00FF00FFu);
    // Channels 0 and 2.  The products' weights are (0, w) (ConstantWeights),
    // so x, t and u are 0 in the low halves and q's low half is channel 0.
    const V bE = O::And(b, lowBytes), aE = O::And(a, lowBytes);
    const V xE = O::Add16(O::Mullo16(bE, w.alphaEven), O::Mullo16(aE, w.invEven));
    const V qE = FirstSum<O>(bE, aE, w.scaleAlphaEven, w.scaleInvEven);
    const V tE = O::template Srli16<8>(O::Add16(xE, qE));
    const V uE = O::template Srli16<8>(O::Add16(xE, tE));
    // Channel 1 in the low halves; the odd weights (w, 0) leave the high
    // halves 0.  x1 + q1 has channel 1 in its high byte already.
    const V bO = O::template Srli16<8>(b), aO = O::template Srli16<8>(a);
    const V xO = O::Add16(O::Mullo16(bO, w.alphaOdd), O::Mullo16(aO, w.invOdd));
    const V sumO = O::Add16(xO, FirstSum<O>(bO, aO, w.scaleAlphaOdd, w.scaleInvOdd));
    return O::Or(O::Or(O::And(qE, O::Set1(0xFFFFu)), uE), O::And(sumO, O::Set1(0xFF00u)));
  }
}

// HalfBlend: per-channel average, halves truncated, byte 3 zero.
template <class O>
typename O::V Half(typename O::V a, typename O::V b) {
  const typename O::V m = O::Set1(0x7F7F7Fu);
  return O::Add32(O::And(O::template Srli32<1>(a), m), O::And(O::template Srli32<1>(b), m));
}

// The alpha classes of BlendColor with one alpha for every pixel.
enum Kind : int { kAlpha0, kAlpha64, kAlpha128, kAlpha192, kAlpha255, kGeneral, kKinds };

template <class O>
constexpr int KindOf(uint32_t alpha) {
  switch (alpha & 0xFFu) {
    case 0: return kAlpha0;
    case 64: return kAlpha64;
    case 128: return kAlpha128;
    case 192: return kAlpha192;
    case 255: return kAlpha255;
    default: return kGeneral;
  }
}

// BlendColor(a, b, alpha) for an alpha of class K.
template <class O, int K>
typename O::V BlendConstant(typename O::V a, typename O::V b, const Weights<O> &w) {
  if constexpr (K == kAlpha0) return a;
  else if constexpr (K == kAlpha64) return Half<O>(a, Half<O>(a, b));
  else if constexpr (K == kAlpha128) return Half<O>(b, a);
  else if constexpr (K == kAlpha192) return Half<O>(b, Half<O>(b, a));
  else if constexpr (K == kAlpha255) return b;
  else return BlendGeneral<O>(a, b, w);
}

// GreyOf.  Its weights (floats) times 2^27 are whole numbers W; split as
// W = 4096 A + B, the grey floor((p0 W0 + p1 W1 + p2 W2) / 2^27) equals
// floor((SA + floor(SB / 4096)) / 2^15) with SA = sum p A, SB = sum p B,
// both well inside 32 bits.
inline constexpr uint32_t kGreyW0 = 41419592u, kGreyW1 = 81792280u, kGreyW2 = 11005854u;
static_assert(static_cast<double>(0.3086f) * 134217728.0 == static_cast<double>(kGreyW0));
static_assert(static_cast<double>(0.6094f) * 134217728.0 == static_cast<double>(kGreyW1));
static_assert(static_cast<double>(0.0820f) * 134217728.0 == static_cast<double>(kGreyW2));

template <class O>
typename O::V Grey(typename O::V p) {
  using V = typename O::V;
  constexpr uint32_t a0 = kGreyW0 >> 12, a1 = kGreyW1 >> 12, a2 = kGreyW2 >> 12;
  constexpr uint32_t b0 = kGreyW0 & 4095u, b1 = kGreyW1 & 4095u, b2 = kGreyW2 & 4095u;
  const V even = O::And(p, O::Set1(0x00FF00FFu));  // bytes 0 and 2
  const V odd = O::template Srli16<8>(p);          // bytes 1 and 3 (weight 0)
  const V sa = O::Add32(O::Madd16(even, O::Set1(a0 | a2 << 16)), O::Madd16(odd, O::Set1(a1)));
  const V sb = O::Add32(O::Madd16(even, O::Set1(b0 | b2 << 16)), O::Madd16(odd, O::Set1(b1)));
  return O::Spread3(O::template Srli32<15>(O::Add32(sa, O::template Srli32<12>(sb))));
}

// ---------------------------------------------------------------------------
// Row drivers.  Full vectors run in place; a row's last width % kLanes pixels
// go through the same vector step on a small copy, so tails give the same
// bits as the body.
// ---------------------------------------------------------------------------

struct ImageJob {
  PixelBuffer dest;
  int32_t width, height;
  PixelBuffer src;
  int32_t srcWidth, srcHeight;
  PixelBuffer mask;  // AlphaMask only
  int32_t maskWidth;
  bool mirrorY;
  uint32_t alpha, key;
  uint32_t flipS, flipD;  // 0xFFFFFF to invert the source, the destination
};

// For every row: step(source, [mask,] dest) over the source words picked
// through the mirror bits.
template <class O, bool MirrorX, bool WithMask, class Step>
void ForEachRow(const ImageJob &job, Step step) {
  using V = typename O::V;
  constexpr int32_t W = O::kLanes;
  // Locals, so that the stores through out cannot make the loop reload them.
  const int32_t width = job.width, height = job.height, srcWidth = job.srcWidth;
  for (int32_t i = 0; i < height; ++i) {
    uint32_t *out = job.dest.Row(i);
    const int32_t si = job.mirrorY ? job.srcHeight - 1 - i : i;
    const uint32_t *in = job.src.Row(si);
    const uint32_t *alphas = WithMask ? job.mask.Row(si) : nullptr;
    int32_t j = 0;
    for (; j + W <= width; j += W) {
      V s, m = V();
      if constexpr (MirrorX) {
        const int32_t first = srcWidth - W - j;
        s = O::LoadReversed(in + first);
        if constexpr (WithMask) m = O::LoadReversed(alphas + first);
      } else {
        s = O::Load(in + j);
        if constexpr (WithMask) m = O::Load(alphas + j);
      }
      O::Store(out + j, step(s, m, O::Load(out + j)));
    }
    if (j < width) {
      uint32_t st[W] = {}, mt[W] = {}, dt[W] = {};
      const int32_t rest = width - j;
      for (int32_t k = 0; k < rest; ++k) {
        const int32_t sj = MirrorX ? srcWidth - 1 - (j + k) : j + k;
        st[k] = in[sj];
        if constexpr (WithMask) mt[k] = alphas[sj];
        dt[k] = out[j + k];
      }
      O::Store(dt, step(O::Load(st), O::Load(mt), O::Load(dt)));
      for (int32_t k = 0; k < rest; ++k) out[j + k] = dt[k];
    }
  }
}

// AlphaBlendBuffer: colour bits only, key (masked-pixel form, so a key with
// bits 24-31 never matches), inversion, grey, one alpha.
template <class O, int K, bool Keyed, bool MirrorX, bool GreyS, bool GreyD, bool Invert>
void AlphaBlendRows(const ImageJob &job) {
  using V = typename O::V;
  const Weights<O> w = ConstantWeights<O>(job.alpha);
  const V colour = O::Set1(0xFFFFFFu), key = O::Set1(job.key);
  const V flipS = O::Set1(job.flipS), flipD = O::Set1(job.flipD);
  ForEachRow<O, MirrorX, false>(job, [&](V sraw, V, V draw) {
    const V keep = Keyed ? O::CmpEq32(O::And(sraw, colour), key) : V();
    // Byte 3 of either operand reaches only the results of alpha 0 and 255
    // (every other path and the grey ignore it), which drop it here.
    V s = sraw, d = draw;
    if constexpr (Invert) {
      s = O::Xor(s, flipS);
      d = O::Xor(d, flipD);
    }
    if constexpr (GreyS) s = Grey<O>(s);
    if constexpr (GreyD) d = Grey<O>(d);
    V r = BlendConstant<O, K>(d, s, w);
    if constexpr (K == kAlpha0 || K == kAlpha255) r = O::And(r, colour);
    if constexpr (Keyed) return O::Select(keep, draw, r);
    else return r;
  });
}

// ---------------------------------------------------------------------------
// AlphaMaskBuffer.  Each pixel's alpha is broadcast to all four bytes of its
// lane ("spread"): as 16-bit halves that is 257 alpha, the base of both
// scale factors, and bit 7 of every byte carries alpha's bit 7, which a
// byte-wise select (SelectBits) reads directly; adding spread to itself
// moves bit 6 there.
// ---------------------------------------------------------------------------

// BlendGeneralSpread without a byte shuffle, with the lanes' alpha in both
// 16-bit halves (spread & 0x00FF00FF) given.
template <class O>
ZW_BLEND_STEP typename O::V BlendGeneralHalves(typename O::V a, typename O::V b, typename O::V alpha,
                                               typename O::V spread) {
  using V = typename O::V;
  const V lowBytes = O::Set1(0x00FF00FFu);
  const V inv = O::Xor(alpha, lowBytes);
  const V scaleAlpha = O::Sub16(spread, O::Set1(0xFFFFFFFFu)), scaleInv = O::Sub16(V(), spread);
  // Channels 0 and 2.
  const V bE = O::And(b, lowBytes), aE = O::And(a, lowBytes);
  const V xE = O::Add16(O::Mullo16(bE, alpha), O::Mullo16(aE, inv));
  const V qE = FirstSum<O>(bE, aE, scaleAlpha, scaleInv);
  const V tE = O::template Srli16<8>(O::Add16(xE, qE));
  const V uE = O::template Srli16<8>(O::Add16(xE, tE));
  // Channel 1 in the low halves; byte 3 in the high ones goes through the
  // same steps and is dropped with them.  x1 + q1 has channel 1 in its
  // high byte already.
  const V bO = O::template Srli16<8>(b), aO = O::template Srli16<8>(a);
  const V xO = O::Add16(O::Mullo16(bO, alpha), O::Mullo16(aO, inv));
  const V sumO = O::Add16(xO, FirstSum<O>(bO, aO, scaleAlpha, scaleInv));
  return O::Or(O::Or(O::And(qE, O::Set1(0xFFu)), O::And(sumO, O::Set1(0xFF00u))),
               O::And(uE, O::Set1(0xFF0000u)));
}

// BlendColor's general path with per-lane weights made from spread:
// alpha = spread & 0x00FF00FF, 255 - alpha its complement, scale factors
// 257 alpha + 1 and 65536 - 257 alpha (see ScaleFactor).  Alphas 0 and 255
// give unusable factors; their results are replaced.
template <class O>
ZW_BLEND_STEP typename O::V BlendGeneralSpread(typename O::V a, typename O::V b, typename O::V spread) {
  using V = typename O::V;
  const V lowBytes = O::Set1(0x00FF00FFu);
  const V alpha = O::And(spread, lowBytes), inv = O::Xor(alpha, lowBytes);
  // spread + 1 written as spread - (-1), as in AlphaMaskRows' special-lane
  // test, which shares it.
  const V scaleAlpha = O::Sub16(spread, O::Set1(0xFFFFFFFFu)), scaleInv = O::Sub16(V(), spread);
  if constexpr (O::kByteShuffle) {
    // Channels 1 and 2 as the halves of each lane, channel 0 alone.
    const V bA = O::Shuffle8(b, O::kPick12), aA = O::Shuffle8(a, O::kPick12);
    const V xA = O::Add16(O::Mullo16(bA, alpha), O::Mullo16(aA, inv));
    // Low half x1 + q1 (its high byte is channel 1), high half x2 + q2.
    const V sum = O::Add16(xA, FirstSum<O>(bA, aA, scaleAlpha, scaleInv));
    // One 32-bit shift gives t1 in byte 0 and t2 as the high half, so
    // x2 + t2 (channel 2 in its high byte, byte 3 of the lane) needs no
    // second shift: the final byte shuffle picks bytes 0 and 3.
    const V t = O::template Srli32<8>(sum);
    const V u = O::Add16(xA, t);
    const V low = O::Set1(0xFFu);
    const V q0 = FirstSum<O>(O::And(b, low), O::And(a, low), scaleAlpha, scaleInv);
    return O::Or(q0, O::Shuffle8(O::LowHigh16(t, u), O::kPlace03));
  } else {
    return BlendGeneralHalves<O>(a, b, alpha, spread);
  }
}

// BlendColor(d, s, alpha) per lane, spread as above.  The special alphas:
//   0 d, 64 HalfBlend(d, h), 128 h = HalfBlend(s, d), 192 HalfBlend(s, h),
//   255 s.
// HalfBlend(x, y) is the byte average of x & 0xFEFEFE and y & 0xFEFEFE (both
// halves truncated, so their sum is even and the average's rounding never
// applies; byte 3 stays zero).  With x = s where bit 7 is set, else d:
//   halved = bit 6 ? HalfBlend(x, h) : (bit 7 ? h : d)
// is right for 0, 64, 128 and 192, whose low six bits are zero; 255 is s.
template <class O>
ZW_BLEND_STEP typename O::V WithSpecials(typename O::V r, typename O::V d, typename O::V s, typename O::V spread) {
  using V = typename O::V;
  const V even = O::Set1(0xFEFEFEu);
  const V se = O::And(s, even), de = O::And(d, even);
  const V h = O::Avg8(se, de);
  const V x = O::SelectBits(spread, se, de);
  const V quarter = O::Avg8(x, O::And(h, even));
  const V halved = O::SelectBits(O::Add32(spread, spread), quarter, O::SelectBits(spread, h, d));
  // Low six bits zero: shifted out of the lane with nothing left.
  const V out = O::Select(O::CmpEq32(O::template Slli32<26>(spread), V()), halved, r);
  return O::Select(O::CmpEq32(spread, O::Set1(0xFFFFFFFFu)), s, out);
}

template <class O>
ZW_BLEND_STEP typename O::V BlendSpread(typename O::V d, typename O::V s, typename O::V spread) {
  return WithSpecials<O>(BlendGeneralSpread<O>(d, s, spread), d, s, spread);
}

// AlphaMaskBuffer: words whole, key in the masked-key form, per-pixel alpha
// from the mask's bits 0-7 (reversed on request).
//
// Vectors whose alphas are all 0 or all 255 (the inside and outside of most
// real masks) take the operand without the blend; an all-0 vector without a
// destination transform leaves the destination as it is.
//
// Other vectors take the general path alone.  The special alphas (0, 64,
// 128, 192, 255) are rare among mixed alphas (with random alphas about one
// vector of eight lanes in seven holds one), and a branch on them
// mispredicts too often to pay, so the special lanes of every such vector
// are stored holding their destination operand (transformed), the vector is
// noted, and its special lanes are put in once the chunk of the row is
// through: source and mask are still there.
//
// Wide ops (a byte shuffle, eight lanes) carry each lane's alpha as spread;
// narrow ones (SSE2) take it to both 16-bit halves from the mask word
// (O::Alpha0) and make spread from it by one multiply, which measured
// faster on them.
template <class O, bool Keyed, bool MirrorX, bool GreyS, bool GreyD, bool Invert, bool Reverse>
void AlphaMaskRows(const ImageJob &job) {
  using V = typename O::V;
  constexpr bool kWide = O::kByteShuffle;
  constexpr int32_t W = O::kLanes;
  constexpr int32_t kChunk = 128;  // vectors between fix-ups
  const V key = O::Set1(job.key & 0xFFFFFFu), ones = O::Set1(0xFFFFFFFFu), lowBytes = O::Set1(0x00FF00FFu);
  const V flipS = O::Set1(job.flipS), flipD = O::Set1(job.flipD);
  const bool destKept = !GreyD && job.flipD == 0;
  // The mask words' alphas as the general step takes them (wide: spread;
  // narrow: in both halves), reversed on request; and spread from that.
  auto alphaOf = [&](V mraw) {
    if constexpr (kWide) {
      const V spread = O::Spread0(mraw);
      if constexpr (Reverse) return O::Xor(spread, ones);
      else return spread;
    } else {
      const V alpha = O::Alpha0(mraw);
      if constexpr (Reverse) return O::Xor(alpha, lowBytes);
      else return alpha;
    }
  };
  auto spreadOf = [&](V alpha) {
    if constexpr (kWide) return alpha;
    else return O::Mullo16(alpha, O::Set1(0x01010101u));
  };
  auto general = [&](V d, V s, V alpha, V spread) {
    if constexpr (kWide) return BlendGeneralSpread<O>(d, s, spread);
    else return BlendGeneralHalves<O>(d, s, alpha, spread);
  };
  auto transformS = [&](V s) {
    if constexpr (Invert) s = O::Xor(s, flipS);
    if constexpr (GreyS) s = Grey<O>(s);
    return s;
  };
  auto transformD = [&](V d) {
    if constexpr (Invert) d = O::Xor(d, flipD);
    if constexpr (GreyD) d = Grey<O>(d);
    return d;
  };
  auto keyed = [&](V r, V sraw, V draw) {
    if constexpr (Keyed) return O::Select(O::CmpEq32(sraw, key), draw, r);
    else return r;
  };
  // The whole blend of one vector, specials included.
  auto whole = [&](V sraw, V mraw, V draw) {
    return keyed(BlendSpread<O>(transformD(draw), transformS(sraw), spreadOf(alphaOf(mraw))), sraw, draw);
  };
  // The lanes with one of the special alphas, all ones: shifted left by 26,
  // spread keeps alpha's low six bits in byte 3 (the other bytes are zero);
  // the high byte of the scale factor 257 alpha + 1 (16 bits) is zero only
  // for alphas 0 and 255.  The smaller of the two is zero just for the
  // specials.
  auto specialLanes = [&](V spread) {
    return O::CmpEq32(O::MinU8(O::template Slli32<26>(spread), O::Sub16(spread, ones)), V());
  };
  constexpr uint32_t kAllLanes = static_cast<uint32_t>((uint64_t{1} << (4 * W)) - 1);  // TopBits of all ones
  // The places of a chunk's vectors with special lanes.  Such a vector's
  // special lanes are stored holding their destination operand (transformed)
  // and are put in once the chunk is through: source and mask are still
  // there.  Every vector is written at the end of the list and kept by
  // counting it only when it has special lanes: no branch, one store.
  int32_t notedAt[kChunk];
  const int32_t width = job.width, height = job.height, srcWidth = job.srcWidth;
  const bool mirrorY = job.mirrorY;
  for (int32_t i = 0; i < height; ++i) {
    uint32_t *out = job.dest.Row(i);
    const int32_t si = mirrorY ? job.srcHeight - 1 - i : i;
    const uint32_t *in = job.src.Row(si);
    const uint32_t *alphas = job.mask.Row(si);
    // The next row's source and mask, fetched a row ahead: with the mirror
    // in y they lie below this row in memory, where the hardware's stream
    // detection does not look.
    const int32_t sn = i + 1 < height ? (mirrorY ? si - 1 : si + 1) : si;
    const char *nextIn = reinterpret_cast<const char *>(job.src.Row(sn));
    const char *nextAlphas = reinterpret_cast<const char *>(job.mask.Row(sn));
    auto sourceAt = [&](int32_t j) { return MirrorX ? O::LoadReversed(in + (srcWidth - W - j)) : O::Load(in + j); };
    auto maskAt = [&](int32_t j) {
      return MirrorX ? O::LoadReversed(alphas + (srcWidth - W - j)) : O::Load(alphas + j);
    };
    const int32_t full = width - width % W;
    // The vectors [chunk, end) of the row, then the noted ones fixed up.
    // fetchAhead: whether to prefetch, a type so that the test is out of
    // the loop.
    auto run = [&](int32_t chunk, int32_t end, auto fetchAhead) {
      ptrdiff_t count = 0;
      for (int32_t j = chunk; j < end; j += W) {
        if constexpr (decltype(fetchAhead)::value) {
          __builtin_prefetch(nextIn + 4 * static_cast<ptrdiff_t>(j));
          __builtin_prefetch(nextAlphas + 4 * static_cast<ptrdiff_t>(j));
        }
        const V sraw = sourceAt(j), draw = O::Load(out + j), alpha = alphaOf(maskAt(j));
        const V spread = spreadOf(alpha);
        const V specials = specialLanes(spread);
        const uint32_t which = O::TopBits(specials);
        V r;
        if (which != kAllLanes) [[likely]] {
          const V d = transformD(draw);
          r = O::Select(specials, d, general(d, transformS(sraw), alpha, spread));
          notedAt[count] = j;
          count += which != 0 ? 1 : 0;
        } else if (O::AllZero(spread)) {
          if (destKept) continue;
          r = transformD(draw);
        } else if (O::AllZero(O::Xor(spread, ones))) {
          r = transformS(sraw);
        } else {
          const V d = transformD(draw);
          r = WithSpecials<O>(d, d, transformS(sraw), spread);
        }
        O::Store(out + j, keyed(r, sraw, draw));
      }
      for (ptrdiff_t k = 0; k < count; ++k) {
        const int32_t j = notedAt[k];
        const V sraw = sourceAt(j), r = O::Load(out + j);
        // Keyed lanes hold the destination already.
        const V fixed = WithSpecials<O>(r, r, transformS(sraw), spreadOf(alphaOf(maskAt(j))));
        O::Store(out + j, keyed(fixed, sraw, r));
      }
    };
    for (int32_t chunk = 0; chunk < full; chunk += kChunk * W) {
      const int32_t end = full - chunk > kChunk * W ? chunk + kChunk * W : full;
      if (mirrorY) run(chunk, end, std::true_type());
      else run(chunk, end, std::false_type());
    }
    if (full < width) {
      // The last width % W pixels through the whole blend on a small copy.
      uint32_t st[W] = {}, mt[W] = {}, dt[W] = {};
      const int32_t rest = width - full;
      for (int32_t k = 0; k < rest; ++k) {
        const int32_t sj = MirrorX ? srcWidth - 1 - (full + k) : full + k;
        st[k] = in[sj];
        mt[k] = alphas[sj];
        dt[k] = out[full + k];
      }
      O::Store(dt, whole(O::Load(st), O::Load(mt), O::Load(dt)));
      for (int32_t k = 0; k < rest; ++k) out[full + k] = dt[k];
    }
  }
}

// The whole-word blend of BlendInBuffer and BlendPictureWords.
template <class O, int K, bool Keyed>
void WordsRun(const uint32_t *first, const uint32_t *second, uint32_t *out, size_t count, uint32_t alpha,
              uint32_t keyValue) {
  using V = typename O::V;
  constexpr size_t W = O::kLanes;
  if (K == kAlpha0 && out == first) return;
  const Weights<O> w = ConstantWeights<O>(alpha);
  const V colour = O::Set1(0xFFFFFFu), key = O::Set1(keyValue);
  auto step = [&](V a, V b) {
    const V r = BlendConstant<O, K>(a, b, w);
    if constexpr (Keyed) return O::Select(O::CmpEq32(O::And(b, colour), key), a, r);
    else return r;
  };
  size_t k = 0;
  for (; k + W <= count; k += W) O::Store(out + k, step(O::Load(first + k), O::Load(second + k)));
  if (k < count) {
    uint32_t at[W] = {}, bt[W] = {};
    const size_t rest = count - k;
    for (size_t i = 0; i < rest; ++i) {
      at[i] = first[k + i];
      bt[i] = second[k + i];
    }
    O::Store(at, step(O::Load(at), O::Load(bt)));
    for (size_t i = 0; i < rest; ++i) out[k + i] = at[i];
  }
}

// ---------------------------------------------------------------------------
// Entry tables: one instantiation per flag combination, picked by index.
// ---------------------------------------------------------------------------

using ImageRun = void (*)(const ImageJob &);
using WordsFn = void (*)(const uint32_t *, const uint32_t *, uint32_t *, size_t, uint32_t, uint32_t);

// Index bits: 0 keyed, 1 mirror x, 2 grey source, 3 grey dest, 4 either
// inversion; AlphaMask adds 5 reversed mask, AlphaBlend the alpha class
// times 32.
template <class O, int I>
void AlphaBlendAt(const ImageJob &job) {
  AlphaBlendRows<O, I / 32, (I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0, (I & 16) != 0>(job);
}
template <class O, int I>
void AlphaMaskAt(const ImageJob &job) {
  AlphaMaskRows<O, (I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0, (I & 16) != 0, (I & 32) != 0>(job);
}
template <class O, int I>
void WordsAt(const uint32_t *a, const uint32_t *b, uint32_t *out, size_t n, uint32_t alpha, uint32_t key) {
  WordsRun<O, I / 2, (I & 1) != 0>(a, b, out, n, alpha, key);
}

template <class O, int... I>
ImageRun PickAlphaBlend(int index, std::integer_sequence<int, I...>) {
  static constexpr ImageRun table[] = {&AlphaBlendAt<O, I>...};
  return table[index];
}
template <class O, int... I>
ImageRun PickAlphaMask(int index, std::integer_sequence<int, I...>) {
  static constexpr ImageRun table[] = {&AlphaMaskAt<O, I>...};
  return table[index];
}
template <class O, int... I>
WordsFn PickWords(int index, std::integer_sequence<int, I...>) {
  static constexpr WordsFn table[] = {&WordsAt<O, I>...};
  return table[index];
}

// The twins' entry points, with the references' signatures.  Flags are read
// from the bits directly (no member calls, see the top of the file).
template <class O>
void AlphaBlendTwin(PixelBuffer dest, PixelBuffer src, uint32_t alpha, uint32_t key, EffectFlags flags) {
  const uint32_t f = flags.bits;
  const ImageJob job{dest, dest.width, dest.height, src, src.width, src.height, PixelBuffer{}, 0,
                     (f & EFF_MIRRORY) != 0, alpha, key,
                     (f & EFF_INVERTSRC) != 0 ? 0xFFFFFFu : 0u, (f & EFF_INVERTDEST) != 0 ? 0xFFFFFFu : 0u};
  const int index = KindOf<O>(alpha) * 32 + ((f & EFF_COLORKEY) != 0 ? 1 : 0) + ((f & EFF_MIRRORX) != 0 ? 2 : 0) +
                    ((f & EFF_GREYSRC) != 0 ? 4 : 0) + ((f & EFF_GREYDEST) != 0 ? 8 : 0) +
                    ((f & (EFF_INVERTSRC | EFF_INVERTDEST)) != 0 ? 16 : 0);
  PickAlphaBlend<O>(index, std::make_integer_sequence<int, kKinds * 32>())(job);
}

template <class O>
void AlphaMaskTwin(PixelBuffer dest, PixelBuffer src, PixelBuffer mask, uint32_t key, EffectFlags flags) {
  const uint32_t f = flags.bits;
  const ImageJob job{dest, dest.width, dest.height, src, src.width, src.height, mask, mask.width,
                     (f & EFF_MIRRORY) != 0, 0, key,
                     (f & EFF_INVERTSRC) != 0 ? 0xFFFFFFu : 0u, (f & EFF_INVERTDEST) != 0 ? 0xFFFFFFu : 0u};
  const int index = ((f & EFF_COLORKEY) != 0 ? 1 : 0) + ((f & EFF_MIRRORX) != 0 ? 2 : 0) +
                    ((f & EFF_GREYSRC) != 0 ? 4 : 0) + ((f & EFF_GREYDEST) != 0 ? 8 : 0) +
                    ((f & (EFF_INVERTSRC | EFF_INVERTDEST)) != 0 ? 16 : 0) + ((f & EFF_REVERSEMASK) != 0 ? 32 : 0);
  PickAlphaMask<O>(index, std::make_integer_sequence<int, 64>())(job);
}

template <class O>
void WordsTwin(const uint32_t *first, const uint32_t *second, uint32_t *out, size_t count, uint32_t alpha,
               uint32_t key, bool keyOn) {
  const int index = KindOf<O>(alpha) * 2 + (keyOn ? 1 : 0);
  PickWords<O>(index, std::make_integer_sequence<int, kKinds * 2>())(first, second, out, count, alpha, key);
}

}  // namespace zw::blend_twins
