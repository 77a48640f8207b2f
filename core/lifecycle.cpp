// Load entry point, the degree constant and the probe export.
#include "core/lifecycle.h"

#include "zelwerk3/zelwerk3.h"

namespace zw {

const double DegToRad = 3.141592653589793 / 180.0;

}  // namespace zw

extern "C" {

int32_t ZELAPI ZelVar(void) { return 1; }

#ifdef _WIN32
// Accepts every reason (process and thread attach and detach) and does
// nothing else: the library has no per-process or per-thread set-up.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
