#pragma once

#include "engine/Module.h"

#include <array>
#include <vector>

namespace hx
{
/** Offline measurement behind the static automatic gain: a fixed probe signal (pink noise with a
    click every 50 ms) run through a private copy of the six stations at the level of the incoming
    material, comparing peaks.

    The probe lasts 300 ms at the chain's oversampled rate and is processed as one block per station:
    at 16x and 48 kHz that is 230400 samples per channel through up to six stations, so a measurement
    costs tens of milliseconds and is made only when something that matters changed. Message thread
    only (the owner guards it against a host preparing on another thread); prepare allocates,
    measureDb does not. */
class ProbeGain
{
public:
    ProbeGain();

    /** factor is the chain's oversampling factor: the probe runs at the rate the stations run at. */
    void prepare (double hostRate, int outputChannels, int factor);

    /** Fills probeSignal: the same samples on every run for a given rate, peak 1. */
    void buildProbe();

    /** The trim, in dB within ±24, that brings the rack's output peak back to the input's peak. The
        probe plays at the source peak (at least −80 dBFS) through the input trim; the reference is
        the probe at the source peak alone, so the trim undoes the input trim too. 0 when unprepared. */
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
