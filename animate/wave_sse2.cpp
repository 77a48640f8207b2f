// SSE2 rows of the wave: unaligned 16-byte moves, four words at a time.
#include "animate/wave_simd.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
// Marks that the intrinsics are available, so the long test is written once. Visual C++ does not
// define __SSE2__, hence the checks for x64 and for 32-bit builds with SSE2 enabled.
#define ZW_WAVE_SSE2 1
#endif

namespace zw {

#ifdef ZW_WAVE_SSE2

// For n = 45, two blocks move 32 words, three single vectors move 12 and the last loop moves 1.
void WaveCopyRowSse2(uint32_t *out, const uint32_t *in, int32_t n) {
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), a);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j + 12), d);
  }
  for (; j + 4 <= n; j += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j)));
  for (; j < n; ++j) out[j] = in[j];
}

void WaveKeyRowSse2(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key) {
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    // out = in where in != key, else out: (m & out) | (~m & in), m = (in == key).
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + j));
    // Compares all 32 bits: with key 0x00FF00FF a source word 0xFFFF00FF does not match and is
    // copied.
    const __m128i m = _mm_cmpeq_epi32(s, k);
    // andnot complements its first operand, so m must come first; swapped, it would yield zero for
    // unmatched words. The byte blend used by the AVX2 row has no SSE2 counterpart.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                     _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, s)));
  }
  for (; j < n; ++j)
    if (!KeyWholeWord(in[j], key)) out[j] = in[j];
}

#else  // no SSE2: the scalar rows

// Defined under the same names so that WaveBufferSse2 links in builds without SSE2.
void WaveCopyRowSse2(uint32_t *out, const uint32_t *in, int32_t n) {
  for (int32_t j = 0; j < n; ++j) out[j] = in[j];
}
void WaveKeyRowSse2(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key) {
  for (int32_t j = 0; j < n; ++j)
    if (!KeyWholeWord(in[j], key)) out[j] = in[j];
}

#endif

}  // namespace zw
