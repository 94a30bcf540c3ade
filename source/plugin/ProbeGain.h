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
    at 16x and 48 kHz that is 230400 samples through up to six stations, so a measurement is made
    only when something that matters changed. Three things keep its cost down without changing its
    result. The probe is the same on every channel and every station treats its channels alike
    (linked detectors, per-channel filters with equal settings), so one channel measures what the
    host's two would. A bypassed station without latency is not run. And each station starts from
    reset, so its output depends only on its settings and its input: the signal entering the first
    place that changed is kept, and while the user works on that station or a later one the next
    measurement resumes there instead of running the stations before it again. That costs one more
    probe-length buffer.

    Message thread only (the owner guards it against a host preparing on another thread); prepare
    allocates, measureDb does not. */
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
    /** The host's output channels, 1 or 2. Both would carry the same result; one is processed. */
    int channels = 2;
    std::vector<float> probeSignal;
    std::array<Module, numStations> modules;
    /** The channel the probe is processed in, as long as the probe. */
    std::vector<float> work;

private:
    /** What one place of the rack did to the probe depends on these. */
    bool placeMatchesLast (int place,
                           const std::array<ModuleParams, numStations>& params,
                           const std::array<int, numStations>& order,
                           const std::array<float, numStations>& stageDb) const;

    // The last measurement's settings, and the signal that entered its place `resumePlace` (-1: none).
    bool hasLast = false;
    float lastLevel = 0.0f;
    std::array<ModuleParams, numStations> lastParams {};
    std::array<int, numStations> lastOrder {};
    std::array<float, numStations> lastStageDb {};
    int resumePlace = -1;
    std::vector<float> resumeSignal;
};
} // namespace hx
