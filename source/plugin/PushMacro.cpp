#include "PushMacro.h"

#include <algorithm>
#include <cmath>

namespace hx
{
float pushDepth (float pushRaw)
{
    return std::pow (std::clamp (pushRaw, 0.0f, 1.0f), 1.35f);
}

void applyPush (ModuleParams& params, int station, float depth)
{
    if (! (depth > 0.0f) || params.bypass)
        return;

    switch (station)
    {
        case 0: // fast
        case 1: // slow
            params.threshDb = std::max (params.threshDb - 12.0f * depth, -60.0f);
            break;
        case 2: // up
            params.upMaxDb = std::min (params.upMaxDb + 6.0f * depth, 24.0f);
            break;
        case 3: // sat
            params.driveDb = std::min (params.driveDb + 9.0f * depth, 36.0f);
            break;
        case 5: // clip
            params.driveDb = std::min (params.driveDb + 6.0f * depth, 36.0f);
            break;
        default: // the limiter's ceiling is the user's promise; push never moves it
            break;
    }
}
} // namespace hx
