// AVX2 rows of the wave: unaligned 32-byte moves, eight words at a time.
#include "animate/wave_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zw {

#if defined(__AVX2__)

// Three loops share j, each taking up where the last stopped. For n = 45 the first moves 32 words,
// the second 8 and the last 5. The bounds test j plus the block size, so no load or store passes
// the end of the row.
void WaveCopyRowAvx2(uint32_t *out, const uint32_t *in, int32_t n) {
  int32_t j = 0;
  for (; j + 32 <= n; j += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j + 8));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j + 16));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j + 24));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j + 8), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j + 16), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j + 24), d);
  }
  for (; j + 8 <= n; j += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j)));
  for (; j < n; ++j) out[j] = in[j];
}

// The comparison sets all 32 bits of a matching word, so the byte-wise blend takes four bytes from
// the same side and never mixes two pixels.
void WaveKeyRowAvx2(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    // out = in where in != key, else out.
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + j));
    // Kept words are stored back with their own value, so out must be readable and writable over
    // the whole row.
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j),
                        _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi32(s, k)));
  }
  for (; j < n; ++j)
    if (!KeyWholeWord(in[j], key)) out[j] = in[j];
}

#else  // built without AVX2: the scalar rows

// Keeps the symbol defined for the dispatcher and gives the same result as the vector rows.
void WaveCopyRowAvx2(uint32_t *out, const uint32_t *in, int32_t n) {
  for (int32_t j = 0; j < n; ++j) out[j] = in[j];
}
void WaveKeyRowAvx2(uint32_t *out, const uint32_t *in, int32_t n, uint32_t key) {
  for (int32_t j = 0; j < n; ++j)
    if (!KeyWholeWord(in[j], key)) out[j] = in[j];
}

#endif

}  // namespace zw
