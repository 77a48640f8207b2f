// The blend kernels' implementations side by side: the scalar references
// (the oracle) and the SSE2 and AVX2 twins, which give exactly the
// references' bits.  The public kernels call through the table chosen once
// per process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pixel.h"

namespace zw {

struct BlendKernels {
  // AlphaBlendBuffer's contract.
  void (*alphaBlend)(PixelBuffer dest, PixelBuffer src, uint32_t alpha, uint32_t key, EffectFlags flags);
  // out[k] = BlendColor(first[k], second[k], alpha), words whole.  With keyOn
  // the blend is in place (out == first) and a second word matching the key
  // in the masked-pixel form leaves first[k].  Without it out may be first,
  // second or a third buffer.
  void (*words)(const uint32_t *first, const uint32_t *second, uint32_t *out, size_t count,
                uint32_t alpha, uint32_t key, bool keyOn);
  // AlphaMaskBuffer's contract.
  void (*alphaMask)(PixelBuffer dest, PixelBuffer src, PixelBuffer mask, uint32_t key, EffectFlags flags);
};

// The scalar references.
const BlendKernels &BlendKernelsReference();

// The twins, or null where this build has no code for the instruction set
// (a non-x86 target).  Callers check the CPU first (core/cpu.h).
const BlendKernels *BlendKernelsSse2();
const BlendKernels *BlendKernelsAvx2();

// What the public kernels use: the widest twin core/cpu.h allows, else the
// references; chosen on first use.
const BlendKernels &ActiveBlendKernels();

}  // namespace zw
