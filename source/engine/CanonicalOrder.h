#pragma once

#include "parameters/ModuleParams.h"

#include <array>

namespace hx
{
/** The rack order for the six station positions: stations sorted by position, ascending, equal
    positions keeping the lower station index first. A station whose position is not a number stays
    at its own place and nothing moves past it, so a bad value can never scramble the rack. */
ChainConfig canonicalOrder (const std::array<float, numStations>& positions,
                            const std::array<bool, numStations>& bypassed);
} // namespace hx
