// Blending pictures: one picture over a device rectangle, and two pictures
// into a third (the cross-fade).  Pure kernels over pixel words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zw {

// dest[k] = BlendColor(dest[k], picture[k], alpha) for every k, words whole;
// picture words matching the key (masked-pixel form, when keyOn) are skipped.
void BlendPictureWords(uint32_t *dest, const uint32_t *picture, size_t count, uint32_t alpha,
                       uint32_t key, bool keyOn);

// out[k] = BlendColor(first[k], second[k], alpha).  `out` may be `first` or
// `second`: each index is read before it is written.
void BlendPictureWords(const uint32_t *first, const uint32_t *second, uint32_t *out, size_t count,
                       uint32_t alpha);

}  // namespace zw
