// Load-time constant shared by every effect that turns degrees into radians.
#pragma once

namespace zw {

// pi / 180 as one double division, fixed before any export can run.
extern const double DegToRad;

}  // namespace zw
