/*
 * A compile-time table of short keys and display names for the stations, returned by reference.
 */
#include "ModuleDescs.h"

namespace hx
{
const std::array<ModuleDesc, numStations>& moduleDescs()
{
    // Static storage keeps the returned reference valid for the program's whole life.
    static constexpr std::array<ModuleDesc, numStations> descs { {
        { "fast", "Fast Comp" },
        { "slow", "Slow Comp" },
        { "up", "Upward Comp" },
        { "sat", "Saturation" },
        { "lim", "Limiter" },
        { "clip", "Clipper" },
    } };
    return descs;
}
} // namespace hx
