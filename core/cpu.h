// Which optimised kernels may run: the CPU's features, detected once, as
// limited by the ZELWERK3_SIMD environment variable ("off" or "none": the
// scalar references only; "sse2": no AVX2).  Families fill their function
// tables from this once (thread-safe static initialisation).
#pragma once

#include <cstdint>

namespace zw {

enum CpuFeature : uint32_t {
  kCpuSse2 = 1u << 0,
  kCpuAvx2 = 1u << 1,
};

// The usable features, read once per process.
uint32_t CpuFeatures();

inline bool UseSse2() { return (CpuFeatures() & kCpuSse2) != 0; }
inline bool UseAvx2() { return (CpuFeatures() & kCpuAvx2) != 0; }

// What the CPU has, ignoring the environment (for tests that compare twins).
uint32_t CpuFeaturesDetected();

}  // namespace zw
