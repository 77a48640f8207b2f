// SSE2 twins of the blend kernels (bodies in blend_twins.h).
#include "composite/blend_simd.h"

#if defined(__SSE2__) || defined(_M_X64)

#include <emmintrin.h>

#include "composite/blend_twins.h"

namespace zw {
namespace {

struct Sse2 {
  using V = __m128i;
  static constexpr int32_t kLanes = 4;
  static constexpr bool kByteShuffle = false;

  static V Load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static void Store(uint32_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
  static V LoadReversed(const uint32_t *p) { return _mm_shuffle_epi32(Load(p), _MM_SHUFFLE(0, 1, 2, 3)); }
  static V Set1(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V MulhiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V Madd16(V a, V b) { return _mm_madd_epi16(a, b); }
  static V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  template <int N> static V Srli16(V a) { return _mm_srli_epi16(a, N); }
  template <int N> static V Slli16(V a) { return _mm_slli_epi16(a, N); }
  template <int N> static V Srli32(V a) { return _mm_srli_epi32(a, N); }
  template <int N> static V Slli32(V a) { return _mm_slli_epi32(a, N); }
  static V Select(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static V LowHigh16(V lo, V hi) { return Select(Set1(0xFFFFu), lo, hi); }
  // a where bit 7 of m's byte is set, byte by byte.
  static V SelectBits(V m, V a, V b) { return Select(_mm_cmpgt_epi8(_mm_setzero_si128(), m), a, b); }
  static V Avg8(V a, V b) { return _mm_avg_epu8(a, b); }
  static bool AllZero(V a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
  static V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
  static uint32_t TopBits(V a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
  // Byte 0 of each lane to all four bytes: 257 times it in the low half,
  // copied to the high one.
  static V Spread0(V a) {
    const V low = Mullo16(And(a, Set1(0xFFu)), Set1(0x0101u));
    return Or(low, Slli32<16>(low));
  }
  // Byte 0 of each lane to both 16-bit halves, the high bytes zero.
  static V Alpha0(V a) {
    return And(_mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)),
               Set1(0x00FF00FFu));
  }
  // g * 0x0101 in the low half (g <= 255), g again in the high one.
  static V Spread3(V g) { return Or(Mullo16(g, Set1(0x0101u)), Slli32<16>(g)); }
};

const BlendKernels kSse2{&blend_twins::AlphaBlendTwin<Sse2>, &blend_twins::WordsTwin<Sse2>,
                         &blend_twins::AlphaMaskTwin<Sse2>};

}  // namespace

const BlendKernels *BlendKernelsSse2() { return &kSse2; }

}  // namespace zw

#else

namespace zw {
const BlendKernels *BlendKernelsSse2() { return nullptr; }
}  // namespace zw

#endif
