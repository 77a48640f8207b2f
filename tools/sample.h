// The built-in pictures of the gallery, drawn in code so the tool needs no
// data files: a small landscape with a magenta key patch, a light pattern to
// blend over, and a round alpha mask.
#pragma once

#include "tools/image_io.h"

namespace zwtool {

constexpr uint32_t kSampleKey = 0xFF00FF;  // the magenta patch of the sample
Image SamplePicture(int32_t width = 192, int32_t height = 144);
Image SampleBackground(int32_t width = 192, int32_t height = 144);
Image SampleMask(int32_t width = 192, int32_t height = 144);

}  // namespace zwtool
