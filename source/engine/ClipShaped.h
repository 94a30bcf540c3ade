#pragma once

#include "parameters/ModuleParams.h"

namespace hx
{
/** The clipper's transfer curve for a sample already scaled to the ceiling (1 = the ceiling). */
double clipShaped (double x, ClipMode mode, double hardness, double asymmetry) noexcept;
} // namespace hx
