// AVX2 scaling.  Where the fractions of both axes are multiples of 1/64 (2x,
// 0.5x and every other ratio whose positions fall on 64ths) the blend runs
// on exact integers, four output words at a time; every other word takes
// the reference's per-pixel step.
#include "transform/scale.h"
#include "transform/scale_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zw {

namespace {

// Four output columns whose neighbours lie in the source words base ..
// base + 7 of a row: `perm` gathers them as a0 c0 a1 c1 | a2 c2 a3 c3 (a the
// lower column, c the upper), `weights` holds the byte pairs (Gx, F) for
// blue, green and red of each (0 for the fourth byte).
struct Group {
  __m256i perm;
  __m256i weights;
  int32_t base;
  bool fast;
};

}  // namespace

void ScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) {
  const double kx = static_cast<double>(src.width) / static_cast<double>(dest.width);
  const double ky = static_cast<double>(src.height) / static_cast<double>(dest.height);
  int64_t x0[kScaleStrip];
  double fx[kScaleStrip];
  Group groups[kScaleStrip / 4];
  const __m256i keys = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  // Byte pairs (a_k, c_k) of the first and second pixel of each lane.
  const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                         0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  for (int32_t j0 = 0; j0 < dest.width; j0 += kScaleStrip) {
    const int32_t n = dest.width - j0 < kScaleStrip ? dest.width - j0 : kScaleStrip;
    for (int32_t j = 0; j < n; ++j) ScaleSplit(static_cast<double>(j0 + j) * kx - 0.5, x0[j], fx[j]);
    const int32_t groupCount = n / 4;
    for (int32_t g = 0; g < groupCount; ++g) {
      Group &gr = groups[g];
      const int64_t base = x0[4 * g];
      gr.fast = base >= 0 && base + 8 <= src.width;
      gr.base = gr.fast ? static_cast<int32_t>(base) : 0;
      alignas(32) int32_t perm[8];
      alignas(32) int8_t weights[32] = {};
      for (int k = 0; k < 4 && gr.fast; ++k) {
        const int64_t d = x0[4 * g + k] - base;
        const int32_t f = ScaleWeight64(fx[4 * g + k]);
        if (d < 0 || d + 1 > 7 || f < 0) {
          gr.fast = false;
          break;
        }
        perm[2 * k] = static_cast<int32_t>(d);
        perm[2 * k + 1] = static_cast<int32_t>(d + 1);
        for (int ch = 0; ch < 3; ++ch) {
          weights[8 * k + 2 * ch] = static_cast<int8_t>(64 - f);
          weights[8 * k + 2 * ch + 1] = static_cast<int8_t>(f);
        }
      }
      if (gr.fast) {
        gr.perm = _mm256_load_si256(reinterpret_cast<const __m256i *>(perm));
        gr.weights = _mm256_load_si256(reinterpret_cast<const __m256i *>(weights));
      }
    }
    for (int32_t i = 0; i < dest.height; ++i) {
      int64_t y0;
      double fy;
      ScaleSplit(static_cast<double>(i) * ky - 0.5, y0, fy);
      const int32_t e = ScaleWeight64(fy);
      const bool rowFast = y0 >= 0 && y0 + 1 < src.height && e >= 0;
      uint32_t *out = dest.Row(i) + j0;
      const uint32_t *row0 = rowFast ? src.Row(static_cast<int32_t>(y0)) : nullptr;
      const uint32_t *row1 = rowFast ? src.Row(static_cast<int32_t>(y0 + 1)) : nullptr;
      const __m256i wy = _mm256_set1_epi32((64 - e) | (e << 16));
      for (int32_t g = 0; g < groupCount; ++g) {
        uint32_t *o = out + 4 * g;
        const Group &gr = groups[g];
        if (!(rowFast && gr.fast)) {
          for (int k = 0; k < 4; ++k) o[k] = ScalePixel(src, key, x0[4 * g + k], fx[4 * g + k], y0, fy, o[k]);
          continue;
        }
        const __m256i own = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(o))), twice);
        // Neighbours a c (row y0) and b d (row y0 + 1); keyed ones become own.
        __m256i ac = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row0 + gr.base)), gr.perm);
        __m256i bd = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row1 + gr.base)), gr.perm);
        ac = _mm256_blendv_epi8(ac, own, _mm256_cmpeq_epi32(ac, keys));
        bd = _mm256_blendv_epi8(bd, own, _mm256_cmpeq_epi32(bd, keys));
        // a Gx + c F and b Gx + d F per channel, 16 bits.
        const __m256i h0 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(ac, pairs), gr.weights);
        const __m256i h1 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bd, pairs), gr.weights);
        // Gy h0 + E h1, then >> 12: pixels 0 and 2, then 1 and 3.
        const __m256i s02 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(h0, h1), wy), 12);
        const __m256i s13 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(h0, h1), wy), 12);
        __m256i p = _mm256_packs_epi32(s02, s13);                  // 0 1 | 2 3, 16-bit channels
        p = _mm256_permute4x64_epi64(_mm256_packus_epi16(p, p), 0x08);  // bytes 0 1 2 3
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm256_castsi256_si128(p));
      }
      for (int32_t j = 4 * groupCount; j < n; ++j) out[j] = ScalePixel(src, key, x0[j], fx[j], y0, fy, out[j]);
    }
  }
}

}  // namespace zw

#else

namespace zw {
void ScaleBufferAvx2(PixelBuffer dest, PixelBuffer src, uint32_t key) { ScaleBufferReference(dest, src, key); }
}  // namespace zw

#endif
