// Chrome's twins (colour/chrome_sse2.cpp, colour/chrome_avx2.cpp) run the
// colour cycle's grey shift through the chrome table (core/colour_cycle_simd.h);
// this header gives them the build's vector features (ZW_COLOUR_SSE2,
// ZW_COLOUR_AVX2).
#pragma once

#include "colour/simd_pixels.h"
