#pragma once

#include <array>

namespace hx
{
/** Number of stations in the rack. Station index 0..5 = fast, slow, up, sat, lim, clip everywhere. */
inline constexpr int numStations = 6;

/** A station's parameter ID prefix ("sat") and display name ("Saturation"). */
struct ModuleDesc
{
    const char* prefix;
    const char* name;
};

/** The six stations, indexed by station index. */
const std::array<ModuleDesc, numStations>& moduleDescs();
} // namespace hx
