// AVX2 twins of the 24/32-bit row conversions (device.cpp holds the
// references); whole groups of eight pixels here, the rest by the reference,
// so the bytes are the reference's.
#include "core/device/device.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zw::dev {

// Each 128-bit lane turns twelve bytes (four pixels) into four words with a
// zero fourth byte: out[4k + c] = in[3k + c] for c < 3, out[4k + 3] = 0.
void Row24To32Avx2(const uint8_t *in, uint8_t *out, int32_t n) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int32_t i = 0;
  // The second lane's load reads 28 bytes from the group's start.
  for (; i + 10 <= n; i += 8, in += 24, out += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12));
    const __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v);
  }
  Row24To32Reference(in, out, n - i);
}

// Each lane packs four words into their first twelve bytes; the lanes are
// stored twelve bytes apart, the second overwriting the first's four spare
// bytes.
void Row32To24Avx2(const uint8_t *in, uint8_t *out, int32_t n) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t i = 0;
  // The second lane's store writes 28 bytes from the group's start.
  for (; i + 10 <= n; i += 8, in += 32, out += 24) {
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), _mm256_extracti128_si256(v, 1));
  }
  Row32To24Reference(in, out, n - i);
}

}  // namespace zw::dev

#elif defined(ZW_HAVE_ROW_AVX2)
// Built without -mavx2: the twins are the references.
namespace zw::dev {
void Row24To32Avx2(const uint8_t *in, uint8_t *out, int32_t n) { Row24To32Reference(in, out, n); }
void Row32To24Avx2(const uint8_t *in, uint8_t *out, int32_t n) { Row32To24Reference(in, out, n); }
}  // namespace zw::dev
#endif
