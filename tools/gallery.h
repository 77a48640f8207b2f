// Renders every effect with representative settings into a folder of PNGs
// and an index.html contact sheet.
#pragma once

#include <string>

#include "tools/image_io.h"

namespace zwtool {

// Returns 0 on success, 1 on failure (message on standard error).
int RenderGallery(const Image &input, const std::string &outDir);

}  // namespace zwtool
