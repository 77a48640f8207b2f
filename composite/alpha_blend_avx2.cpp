// AVX2 twins of the blend kernels (bodies in blend_twins.h); this file is
// compiled with -mavx2 and only called where the CPU has AVX2.
#include "composite/blend_simd.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "composite/blend_twins.h"

namespace zw {
namespace {

// The vector operations that the shared kernel templates are written against, eight pixel words at
// a time. Byte shuffles here work within each 128-bit half, which is why their patterns repeat the
// same sixteen entries.
struct Avx2 {
  using V = __m256i;
  static constexpr int32_t kLanes = 8;
  static constexpr bool kByteShuffle = true;

  static V Load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  static void Store(uint32_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
  // Reversal needs a permute that crosses the two 128-bit halves; a shuffle within halves would
  // leave them in their old order.
  static V LoadReversed(const uint32_t *p) {
    return _mm256_permutevar8x32_epi32(Load(p), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  }
  static V Set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  // Keeps the upper 16 bits of each unsigned product: 0x8000 times 4 gives 2.
  static V MulhiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  // Multiplies signed 16-bit values and adds neighbouring products into 32 bits, so a factor of
  // 32768 or more would count as negative.
  static V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  template <int N> static V Srli16(V a) { return _mm256_srli_epi16(a, N); }
  template <int N> static V Slli16(V a) { return _mm256_slli_epi16(a, N); }
  template <int N> static V Srli32(V a) { return _mm256_srli_epi32(a, N); }
  template <int N> static V Slli32(V a) { return _mm256_slli_epi32(a, N); }
  // The blend looks only at the top bit of each mask byte, so m must be all ones or all zeros per
  // lane to choose whole words.
  static V Select(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
  // Decided byte by byte: a mask byte of 0x80 takes a, 0x7F takes b.
  static V SelectBits(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
  // Rounds halves up, so 1 and 2 average to 2.
  static V Avg8(V a, V b) { return _mm256_avg_epu8(a, b); }
  static bool AllZero(V a) { return _mm256_testz_si256(a, a) != 0; }
  static V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
  // Bit k is the top bit of byte k, 32 bits in all.
  static uint32_t TopBits(V a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
  // Byte 0 of each lane to all four bytes.
  static V Spread0(V a) {
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,  //
                                                   0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
  }
  // 0xAA takes the odd 16-bit halves from hi: lo 0x11112222 and hi 0x33334444 give 0x33332222.
  static V LowHigh16(V lo, V hi) { return _mm256_blend_epi16(lo, hi, 0xAA); }
  // Pattern entries index bytes 0 to 15 of their own half; a negative entry writes zero.
  static V Shuffle8(V a, const int8_t (&pattern)[32]) {
    return _mm256_shuffle_epi8(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pattern)));
  }
  // Bytes 1 and 2 of each lane to bytes 0 and 2, the rest zero; and back.
  static constexpr int8_t kPick12[32] = {1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1,
                                         1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1};
  // Undoes kPick12 for the middle bytes: 0xDDCCBBAA is picked as 0x00CC00BB and placed back as
  // 0x00CCBB00.
  static constexpr int8_t kPlace12[32] = {-1, 0, 2, -1, -1, 4, 6, -1, -1, 8, 10, -1, -1, 12, 14, -1,
                                          -1, 0, 2, -1, -1, 4, 6, -1, -1, 8, 10, -1, -1, 12, 14, -1};
  // Bytes 0 and 3 of each lane to bytes 1 and 2, the rest zero.
  static constexpr int8_t kPlace03[32] = {-1, 0, 3, -1, -1, 4, 7, -1, -1, 8, 11, -1, -1, 12, 15, -1,
                                          -1, 0, 3, -1, -1, 4, 7, -1, -1, 8, 11, -1, -1, 12, 15, -1};
  // Turns a grey level into a colour word with a clear fourth byte: 0x55 becomes 0x00555555.
  static V Spread3(V g) {
    const V pattern = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,  //
                                       0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    return _mm256_shuffle_epi8(g, pattern);
  }
};

// Same positional order as the scalar table, so entries must move together.
const BlendKernels kAvx2{&blend_twins::AlphaBlendTwin<Avx2>, &blend_twins::WordsTwin<Avx2>,
                         &blend_twins::AlphaMaskTwin<Avx2>};

}  // namespace

const BlendKernels *BlendKernelsAvx2() { return &kAvx2; }

}  // namespace zw

#else

namespace zw {
// Null tells the chooser to try SSE2 next.
const BlendKernels *BlendKernelsAvx2() { return nullptr; }
}  // namespace zw

#endif
