#pragma once

#include "engine/Module.h"

#include <array>
#include <vector>

namespace hx
{
/** Offline measurement behind the static automatic gain: a fixed probe signal (pink noise with a
    click every 50 ms) run through a private copy of the six stations at the level of the incoming
    material, comparing peaks. Message thread only. */
class ProbeGain
{
public:
    void prepare (double hostRate, int outputChannels, int factor);
    void buildProbe();
    double measureDb (const std::array<ModuleParams, numStations>& params,
                      const std::array<int, numStations>& order,
                      double sourcePeak,
                      const std::array<float, numStations>& stageDb,
                      double inGainDb);

    double rate = 48000.0;
    int channels = 2;
    std::vector<float> probeSignal;
    std::array<Module, numStations> modules;
    std::array<std::vector<float>, 2> work;
};
} // namespace hx
