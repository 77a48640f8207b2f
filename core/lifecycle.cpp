// Load entry point, the degree constant and the probe export.
#include "core/lifecycle.h"

#include "core/block_cache.h"

#include "zelwerk3/zelwerk3.h"

namespace zw {

const double DegToRad = 3.141592653589793 / 180.0;

}  // namespace zw

extern "C" {

int32_t ZELAPI ZelVar(void) { return 1; }

#ifdef _WIN32
// Accepts every reason (process and thread attach and detach): the library
// has no per-process or per-thread set-up.  When it is unloaded from a
// process that goes on running (reserved is null), the spare blocks of the
// block cache go back to the heap, so an unload leaves no memory behind; at
// process exit nothing is done.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) zw::TrimBlockCache();
  return TRUE;
}
#endif

}  // extern "C"
