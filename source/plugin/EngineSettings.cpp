/*
 * Maps the raw latency-class and oversampling choices to engine settings, capping the oversampling
 * factor by latency class.
 */
#include "EngineSettings.h"

#include <algorithm>

namespace hx
{
EngineSettings engineSettingsFor (float latencyClassRaw, float osFactorRaw)
{
    EngineSettings settings;
    settings.latencyClass = static_cast<int> (latencyClassRaw);
    settings.osChoice = static_cast<int> (osFactorRaw);

    const auto requested = 1 << std::clamp (settings.osChoice, 0, 4);
    // For example, Normal with 16x chosen gives min (16, 4) = 4.
    const auto cap = settings.latencyClass == 0 ? 1 : (settings.latencyClass == 2 ? 16 : 4);
    settings.osFactor = std::min (requested, cap);
    return settings;
}
} // namespace hx
