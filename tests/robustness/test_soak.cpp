// 10^6 mixed export calls on a few small surfaces.  Leaks of GDI objects,
// heap or records show up as a live-object count or resident memory that
// grows; both are compared at the end, after a warm-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "support/surfaces.h"

#ifdef _WIN32
#include <psapi.h>
#endif

namespace {

using zwt::Surface;

// Resident memory in bytes, 0 where it cannot be read.
size_t ResidentBytes() {
#ifdef _WIN32
  // Windows path: the process's working set stands in for resident memory, and a failed query
  // gives 0, which the test takes as "not measured".
  PROCESS_MEMORY_COUNTERS pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return pmc.WorkingSetSize;
#else
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  // The second field of statm is the resident set counted in pages, so both fields must parse
  // before the value is used; a short read gives 0.
  const int n = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  // Pages become bytes at 4096 each, so 2560 resident pages give 10485760.
  return n == 2 ? resident * 4096ul : 0;
#endif
}

// Picks random operations from a table, runs them on four shared surfaces, and compares the
// live-object count and resident memory with earlier baselines. Results of the drawing calls are
// ignored; what counts is that nothing accumulates.
TEST(Soak, MillionMixedCallsStayFlat) {
  // ZW_SOAK_CALLS shortens or lengthens the run. Text that is not a number reads as 0, so the loop
  // never runs and, with no warm-up sample, the memory comparison is skipped.
  const long calls = std::getenv("ZW_SOAK_CALLS") ? std::atol(std::getenv("ZW_SOAK_CALLS")) : 1000000;
  Surface a(24, 20), b(24, 20), c(20, 20, 24), mask(24, 20);
  a.FillRandom(1);
  b.FillRandom(2);
  c.FillRandom(3);
  mask.FillRandom(4);
  zwt::NoticeCapture quiet;
  zwt::Rng rng(5);
  // Each entry derives its arguments from one random word: a mask such as r & 0xC3301 lets only
  // those flag bits vary, and r % 7 - 3 gives offsets from -3 to 3. An entry must release whatever
  // it creates, or the final live count is off.
  const std::vector<std::function<void(uint32_t)>> ops = {
      [&](uint32_t r) { ZelAlphaBlend(a.dc(), int32_t(r % 7) - 3, 1, 16, 12, b.dc(), 2, 3, int32_t(r & 0xFF), 0, r & 0xC3301); },
      [&](uint32_t r) { ZelBlendIn(b.dc(), 3, 2, c.dc(), c.bitmap(), int32_t(r & 0xFF), r & 0xFFFFFF, int32_t(r & 1)); },
      [&](uint32_t r) { ZelAlphaMask(a.dc(), 0, 0, 20, 18, b.dc(), 1, 1, mask.dc(), 0, 0, 0, r & 0xC3701); },
      [&](uint32_t r) { ZelCreateFastMask(b.dc(), 0, 0, 12, 12, a.dc(), 2, 2, r & 0xFFFFFF, r & 0xC0401); },
      [&](uint32_t r) { ZelCreateFastData(b.dc(), 0, 0, 12, 12, a.dc(), 2, 2, r & 0xFFFFFF, r & 0xC0401); },
      [&](uint32_t r) { ZelFastMask(a.dc(), 2, 2, 12, 12, b.dc(), 0, 0, mask.dc(), 0, 0, r & 0x400); },
      [&](uint32_t r) {
        Picture *p = ZelxCreatePicture(a.dc(), 0, 0, 10, 8);
        Picture *q = ZelxCreateCompatiblePicture(p, b.dc(), 4, 4);
        ZelxBlendPicture(b.dc(), 1, 1, p, int32_t(r & 0xFF), 0, r & 1);
        // ADD_FAILURE records the mismatch without leaving the lambda, so both records are still
        // deleted. The second picture's expected height, 8, comes from the first, as its own call
        // passes only a position.
        if (ZelxPictureWidth(p) != 10 || ZelxPictureHeight(q) != 8) ADD_FAILURE() << "picture size";
        ZelxBlendPictures(a.dc(), 3, 3, p, q, q, int32_t(r & 0xFF));
        ZelxDeletePicture(q);
        ZelxDeletePicture(p);
      },
      [&](uint32_t r) {
        FastMask *m = ZelxCreateFastMask(b.dc(), 0, 0, 16, 16, int32_t(r % 20), int32_t(r % 9), 0, r & 0xC1501);
        ZelxFastMask(a.dc(), 1, 1, m, 0);
        ZelxDeleteMask(m);
        // Deleting a null mask has to be harmless here, since this runs on every pass.
        ZelxDeleteMask(nullptr);
      },
      [&](uint32_t r) { ZelDraw(a.dc(), 0, 0, 20, 10, b.dc(), 0, 0, 7, 9, 0, 0, 0, r & 0xFFFFFF, r & 1); },
      [&](uint32_t r) { ZelDrawPreview(a.dc(), 0, 0, 20, 17, b.dc(), 1, 1, int32_t(r % 23), int32_t(r % 19), 0); },
      [&](uint32_t r) { ZelInvert(a.dc(), 0, 0, 20, 20, b.dc(), 0, 0, 0, r & 0xC0001); },
      [&](uint32_t r) { ZelGreyScale(b.dc(), 2, 2, 10, 10, a.dc(), 0, 0, 0, r & 0xC0101); },
      [&](uint32_t r) { ZelMonochrome(a.dc(), 0, 0, 20, 20, a.dc(), 1, 1, int32_t(r & 0xFF), 0, 0); },
      [&](uint32_t r) { ZelBrightness(b.dc(), b.bitmap(), c.dc(), c.bitmap(), int32_t(r % 511) - 255, 0, r & 0xC0101); },
      [&](uint32_t r) { ZelChrome(a.dc(), 0, 0, 20, 20, b.dc(), 0, 0, int32_t(r & 0xFF), 0, r & 0xC0105); },
      [&](uint32_t r) { ZelHSL(a.dc(), 0, 0, 16, 16, b.dc(), 0, 0, float(r % 360), float(r % 50) - 25, 10.0f, 0, r & 0xC1101); },
      [&](uint32_t r) { ZelHSLRGB(b.dc(), 0, 0, 16, 16, a.dc(), 0, 0, 30.0f, 5.0f, 1, 2, 3, 1.1f, 0.9f, 1.0f, 0, r & 0x1101); },
      [&](uint32_t r) { ZelBlur(a.dc(), a.bitmap(), b.dc(), b.bitmap(), 0, r & 0xFFFFFF, r & 1); },
      [&](uint32_t r) { ZelOutline(a.dc(), 1, 1, 18, 16, b.dc(), 0, 0, 0xFF, r & 0xFFFFFF, r & 0xC0001); },
      [&](uint32_t r) { ZelRelief(b.dc(), 0, 0, 20, 20, a.dc(), 0, 0, 1, 0, r & 0xF1); },
      [&](uint32_t r) { ZelBumpMap(a.dc(), 0, 0, 20, 20, b.dc(), 0, 0, 0, r & 1); },
      [&](uint32_t r) { ZelMosaic(a.dc(), 0, 0, 20, 20, b.dc(), 0, 0, int32_t(r % 9), 0, r & 0xC0101); },
      [&](uint32_t r) { ZelFlip(b.dc(), 0, 0, 12, 12, a.dc(), 3, 3, 0, r & 0xF1301); },
      [&](uint32_t r) { ZelRotate(a.dc(), 10, 10, 12, 9, b.dc(), 0, 0, double(r % 720), r & 0xFFFFFF, r & 0xC0103); },
      [&](uint32_t r) { ZelRotate2(b.dc(), 12, 10, c.dc(), c.bitmap(), double(r % 360) - 180, 0, r & 3); },
      [&](uint32_t r) { ZelScale(a.dc(), 0, 0, 20, 15, b.dc(), 1, 1, int32_t(r % 30) + 1, 9, 0, r & 1); },
      [&](uint32_t r) { ZelWave(a.dc(), 0, 0, 20, 20, b.dc(), 0, 0, int32_t(r % 9), 5, float(r % 40), 0.5, 0, r & 1); },
      [&](uint32_t r) { ZelShift(b.dc(), 0, 0, 20, 20, a.dc(), 0, 0, int32_t(r & 0xFF), int32_t(r >> 8), 0, r & 0xC1101); },
      [&](uint32_t r) { ZelPsycho(a.dc(), 0, 0, 20, 20, b.dc(), 0, 0, 3, int32_t(r & 0xFF), int32_t(r % 3), 0, r & 0xC1101); },
      [&](uint32_t r) {
        ZelVar();
        ZelTime(r & 1);
        ZelTimer(r % 50, r & 2);
        ZelCounter(r & 3);
      },
  };
  // Taken after the surfaces exist, so they count in the baseline.
  const int live = zwt::LiveObjects();
  size_t warm = 0;
  for (long k = 0; k < calls; ++k) {
    const uint32_t r = rng.Next();
    // The table has 30 entries, an even number, so r's lowest bit is fixed for any given entry;
    // shifting by 5 drops it, letting flags like r & 1 vary. For r = 100, entry 10 (ZelInvert)
    // runs with argument 3.
    ops[r % ops.size()](r >> 5);
    if (k == calls / 10) warm = ResidentBytes();
    // With fewer than 10 calls the interval would be 0, so 1 replaces it to avoid a modulo by
    // zero.
    if (k % (calls / 10 > 0 ? calls / 10 : 1) == 0) std::fprintf(stderr, "soak: %ld of %ld calls\n", k, calls);
  }
  EXPECT_EQ(zwt::LiveObjects(), live);
  // Under valgrind the resident size is the tool's (freed blocks are held
  // back on purpose), so the memcheck run sets ZW_SOAK_RSS=0 and relies on
  // the tool's own leak report.
  const char *rss = std::getenv("ZW_SOAK_RSS");
  // Only the memory comparison is skipped; the live-object check has already run.
  if (rss != nullptr && std::strcmp(rss, "0") == 0) return;
  const size_t end = ResidentBytes();
  std::fprintf(stderr, "soak: %ld calls, %d live objects before and %d after, resident %zu KiB "
               "after warm-up, %zu KiB at the end\n", calls, live, zwt::LiveObjects(), warm / 1024, end / 1024);
  if (warm != 0 && end != 0) {
    // The allowance is 4194304 bytes. In a default run, 5 bytes kept per call over the last 900000
    // calls would come to 4500000 and exceed it.
    EXPECT_LE(end, warm + (4u << 20)) << "resident memory grew from " << warm << " to " << end;
  }
}

}  // namespace
