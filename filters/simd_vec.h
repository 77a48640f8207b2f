// Thin wrappers over SSE2 (V128) and AVX2 (V256) integer vectors, so one
// kernel template serves both widths.  Everything here has internal linkage:
// each twin file compiles its own copy with its own instruction set, and no
// AVX2-compiled inline function can stand in for an SSE2 one at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// x64 compilers define _M_X64 and that platform always has SSE2, while 32-bit MSVC reports it
// through _M_IX86_FP. The twin files test this macro to choose between the template and their
// fallback.
#define ZW_FILTERS_HAVE_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
// Depends on the flags of the including file, so mosaic_avx2.cpp built without AVX2 sees no V256
// and forwards to the SSE2 twin.
#define ZW_FILTERS_HAVE_AVX2 1
#include <immintrin.h>
#endif

namespace zw::fsimd {
namespace {

#if defined(ZW_FILTERS_HAVE_SSE2)
// A stateless set of names that kernels receive as their parameter V. A member used by a kernel
// must exist in both structs with the same meaning.
struct V128 {
  using T = __m128i;
  static constexpr int kBytes = 16;
  // Pixels per vector, which is also the step of the kernel loops; it must stay kBytes / 4.
  static constexpr int kWords = 4;

  // Unaligned, because kernels load from addresses such as in + (w - j - W). All 16 bytes are
  // read, so four words must be there.
  static T Load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
  static void Store(void *p, T v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }
  static T Zero() { return _mm_setzero_si128(); }
  static T Set8(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static T Set16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static T Set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  // Bytes b[(phase + j) % 3] for j = 0 .. 15.
  static T Period3(const uint8_t b[3], int phase) {
    uint8_t t[16];
    // The phase must not be negative, or the index would be. Since 16 % 3 is 1, the next vector of
    // a run needs phase + 1.
    for (int j = 0; j < 16; ++j) t[j] = b[(phase + j) % 3];
    return Load(t);
  }

  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static T Add8(T a, T b) { return _mm_add_epi8(a, b); }
  static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
  // Rounds up: 1 and 2 give 2.
  static T Avg8(T a, T b) { return _mm_avg_epu8(a, b); }
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T MulLo16(T a, T b) { return _mm_mullo_epi16(a, b); }
  // The upper half of the product whose lower half MulLo16 returns: 300 * 300 = 90000 gives 1 here
  // and 24464 there.
  static T MulHiU16(T a, T b) { return _mm_mulhi_epu16(a, b); }
  static T Madd16(T a, T b) { return _mm_madd_epi16(a, b); }
  // The count is a template argument because the intrinsic wants a compile-time constant.
  template <int n> static T Srli16(T v) { return _mm_srli_epi16(v, n); }
  template <int n> static T Srli32(T v) { return _mm_srli_epi32(v, n); }
  template <int n> static T Slli32(T v) { return _mm_slli_epi32(v, n); }
  static T CmpEq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
  static T CmpEq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
  // Signed: byte 0x80 counts as -128 and ranks below 0x7F.
  static T CmpGtS8(T a, T b) { return _mm_cmpgt_epi8(a, b); }
  static uint32_t MoveMask8(T v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
  static T UnpackLo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
  static T UnpackHi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
  // Reads the words as signed and clamps them: 300 becomes 255, -5 becomes 0.
  static T PackUs16(T a, T b) { return _mm_packus_epi16(a, b); }
  // Where mask bytes are all ones b, elsewhere a.
  static T Select(T mask, T a, T b) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
  // Byte j all ones where bit j of `bits` is set.
  static T ExpandBits(uint32_t bits) {
    const T v = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(bits & 0xFF)),
                                   _mm_set1_epi8(static_cast<char>((bits >> 8) & 0xFF)));
    // Each byte tests one bit, so bits = 5 turns on bytes 0 and 2. The -128 is 0x80 as a signed
    // char.
    const T sel = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(v, sel), sel);
  }
  // The words in reverse order.
  static T Reverse32(T v) { return _mm_shuffle_epi32(v, 0x1B); }
};
#endif

#if defined(ZW_FILTERS_HAVE_AVX2)
struct V256 {
  using T = __m256i;
  static constexpr int kBytes = 32;
  static constexpr int kWords = 8;

  static T Load(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
  static void Store(void *p, T v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }
  static T Zero() { return _mm256_setzero_si256(); }
  static T Set8(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static T Set16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static T Set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static T Period3(const uint8_t b[3], int phase) {
    uint8_t t[32];
    // Here 32 % 3 is 2, so the next vector of a run needs phase + 2.
    for (int j = 0; j < 32; ++j) t[j] = b[(phase + j) % 3];
    return Load(t);
  }

  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }
  static T Add8(T a, T b) { return _mm256_add_epi8(a, b); }
  static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
  static T Avg8(T a, T b) { return _mm256_avg_epu8(a, b); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T MulLo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  static T MulHiU16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
  static T Madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
  template <int n> static T Srli16(T v) { return _mm256_srli_epi16(v, n); }
  template <int n> static T Srli32(T v) { return _mm256_srli_epi32(v, n); }
  template <int n> static T Slli32(T v) { return _mm256_slli_epi32(v, n); }
  static T CmpEq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
  static T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
  static T CmpGtS8(T a, T b) { return _mm256_cmpgt_epi8(a, b); }
  // All 32 bits are used, so a full match is 0xFFFFFFFF, against 0xFFFF in V128.
  static uint32_t MoveMask8(T v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
  // Within each 128-bit lane, as the pack below undoes.
  static T UnpackLo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
  static T UnpackHi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
  static T PackUs16(T a, T b) { return _mm256_packus_epi16(a, b); }
  // Looks only at the top bit of each mask byte, where V128 mixes bit by bit. The two agree only
  // for mask bytes of 0x00 or 0xFF, as the compares produce.
  static T Select(T mask, T a, T b) { return _mm256_blendv_epi8(a, b, mask); }
  static T ExpandBits(uint32_t bits) {
    // The shuffle cannot cross 128-bit lanes. Repeating the word everywhere puts all four bytes in
    // both lanes, so indices 2 and 3 work in the upper one.
    const T v = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3,
                         3, 3, 3, 3, 3, 3));
    const T sel = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(v, sel), sel);
  }
  // A permute across lanes; the 32-bit shuffle used in V128 would reverse each half separately.
  static T Reverse32(T v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
};
#endif

}  // namespace
}  // namespace zw::fsimd
