#include "ProbeGain.h"

namespace hx
{
void ProbeGain::prepare (double, int, int) {}
void ProbeGain::buildProbe() {}
double ProbeGain::measureDb (const std::array<ModuleParams, numStations>&,
                             const std::array<int, numStations>&,
                             double,
                             const std::array<float, numStations>&,
                             double)
{
    return 0.0;
}
} // namespace hx
