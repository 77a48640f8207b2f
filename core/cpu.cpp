/*
 * Asks the CPU for its SIMD features, lets an environment variable take some away, and keeps the
 * result for the whole process.
 */
#include "core/cpu.h"

#include <cstdlib>
#include <cstring>

namespace zw {

uint32_t CpuFeaturesDetected() {
  uint32_t f = 0;
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) f |= kCpuSse2;
  if (__builtin_cpu_supports("avx2")) f |= kCpuAvx2;
#endif
  return f;
}

namespace {

uint32_t Limited() {
  uint32_t f = CpuFeaturesDetected();
  const char *env = std::getenv("ZELWERK3_SIMD");
  if (env != nullptr) {
    // Any other value, such as a misspelt one, leaves the detected features as they are.
    if (std::strcmp(env, "off") == 0 || std::strcmp(env, "none") == 0 || std::strcmp(env, "0") == 0) f = 0;
    else if (std::strcmp(env, "sse2") == 0) f &= kCpuSse2;
  }
  return f;
}

}  // namespace

uint32_t CpuFeatures() {
  static const uint32_t features = Limited();
  return features;
}

}  // namespace zw
