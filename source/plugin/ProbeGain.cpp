#include "ProbeGain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hx
{
namespace
{
    constexpr double probeSeconds = 0.3;
    constexpr double clickPeriodSeconds = 0.05;
    // Filters and envelopes settle over the first 50 ms; the peaks are compared after that.
    constexpr double settleSeconds = 0.05;

    // A 32-bit linear congruential generator (the classic Numerical Recipes constants) from a fixed
    // seed: the probe, and so the trim, is the same on every run and every platform.
    constexpr std::uint32_t noiseSeed = 0x01234567u;
    constexpr std::uint32_t lcgMultiplier = 1664525u;
    constexpr std::uint32_t lcgIncrement = 1013904223u;

    // Each click is a 64-sample tone of 0.7 radians per sample decaying with a time constant of 12
    // samples: a transient whose peak the noise alone would not show the stations.
    constexpr int clickLength = 64;
    constexpr double clickAmplitude = 0.9;
    constexpr double clickDecaySamples = 12.0;
    constexpr double clickRadiansPerSample = 0.7;

    // The probe plays at the source peak, never below -80 dBFS, and through the input trim, never
    // above +24 dBFS; the trim itself stays within ±24 dB.
    constexpr double smallestSourcePeak = 1e-4;
    constexpr double largestProbeLevel = 16.0;
    constexpr double inputTrimLimitDb = 24.0;
    constexpr double trimLimitDb = 24.0;
    constexpr double audiblePeak = 1e-9; // below this either side is silent and the trim means nothing

    constexpr double unityTolerance = 1e-7; // a stage gain this close to 1 changes nothing worth a pass

    std::array<float, clickLength> makeClick()
    {
        std::array<float, clickLength> click {};
        for (int i = 0; i < clickLength; ++i)
            click[static_cast<size_t> (i)] = static_cast<float> (clickAmplitude * std::exp (-i / clickDecaySamples) *
                                                                 std::sin (clickRadiansPerSample * i));
        return click;
    }

    float largestMagnitude (const float* samples, size_t count)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak;
    }
} // namespace

ProbeGain::ProbeGain()
{
    for (int station = 0; station < numStations; ++station)
        modules[static_cast<size_t> (station)].station = station;
}

void ProbeGain::prepare (double hostRate, int outputChannels, int factor)
{
    rate = std::max (factor, 1) * hostRate;
    channels = std::clamp (outputChannels, 1, 2);

    const auto length = static_cast<size_t> (probeSeconds * rate);
    probeSignal.assign (length, 0.0f);
    buildProbe();

    // The whole probe goes through each station as one block, in one channel (see the class note).
    for (auto& module : modules)
        module.prepare (rate, static_cast<int> (length), 1);
    work.assign (length, 0.0f);
    resumeSignal.assign (length, 0.0f);
    hasLast = false; // another rate: nothing kept applies
    resumePlace = -1;
}

void ProbeGain::buildProbe()
{
    const auto length = probeSignal.size();
    if (length == 0)
        return;

    // Pink noise: white noise through the economy three-pole pink filter (within about 0.5 dB of
    // -3 dB per octave across the audio band), so every station hears energy at every frequency.
    auto state = noiseSeed;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (auto& sample : probeSignal)
    {
        state = state * lcgMultiplier + lcgIncrement;
        const auto white = static_cast<double> (state >> 8) * 0x1.0p-23 - 1.0; // 24 bits onto [-1, 1)
        b0 = 0.99765 * b0 + 0.099046 * white;
        b1 = 0.963 * b1 + 0.2965164 * white;
        b2 = 0.57 * b2 + 1.0526913 * white;
        sample = static_cast<float> ((0.1848 * white + b0 + b1 + b2) * 0.22);
    }

    // A click every 50 ms, the first half a period in; the last one is cut at the end of the probe.
    const auto click = makeClick();
    const auto period = std::max (static_cast<size_t> (clickPeriodSeconds * rate), size_t { 1 });
    for (auto start = period / 2; start < length; start += period)
        for (size_t i = 0; i < click.size() && start + i < length; ++i)
            probeSignal[start + i] += click[i];

    const auto peak = largestMagnitude (probeSignal.data(), length);
    if (peak > 0.0f)
        for (auto& sample : probeSignal)
            sample /= peak;
}

double ProbeGain::measureDb (const std::array<ModuleParams, numStations>& params,
                             const std::array<int, numStations>& order,
                             double sourcePeak,
                             const std::array<float, numStations>& stageDb,
                             double inGainDb)
{
    const auto length = probeSignal.size();
    if (length == 0)
        return 0.0;

    for (size_t station = 0; station < modules.size(); ++station)
    {
        // The probe stands in the live chain's auto stage gains for its own (below).
        auto record = params[station];
        record.autoStage = false;

        // Settings before the reset: reset starts each output gain at its target, so a changed
        // station output is measured in full rather than 70 % of the way through its 250 ms glide.
        auto& module = modules[station];
        module.setParams (record);
        module.reset();
    }

    const auto peak = std::clamp (sourcePeak, smallestSourcePeak, 1.0);
    const auto inputGain = std::pow (10.0, std::clamp (inGainDb, -inputTrimLimitDb, inputTrimLimitDb) / 20.0);
    const auto level = static_cast<float> (std::clamp (inputGain * peak, smallestSourcePeak, largestProbeLevel));

    // The first place whose station, settings or auto stage gain differ from the last measurement's
    // (all of them when the level changed), and where this measurement may start.
    auto firstChanged = 0;
    if (hasLast && level == lastLevel)
        while (firstChanged < numStations && placeMatchesLast (firstChanged, params, order, stageDb))
            ++firstChanged;
    const auto start = resumePlace >= 0 && resumePlace <= firstChanged ? resumePlace : 0;

    if (start > 0)
        std::copy (resumeSignal.begin(), resumeSignal.end(), work.begin());
    else
        std::transform (probeSignal.begin(), probeSignal.end(), work.begin(), [level] (float x) { return x * level; });

    auto* const channelData = work.data();
    const auto numSamples = static_cast<int> (length);
    for (auto place = start; place < numStations; ++place)
    {
        if (place == firstChanged)
        {
            std::copy (work.begin(), work.end(), resumeSignal.begin());
            resumePlace = place;
        }

        const auto station = order[static_cast<size_t> (place)];
        if (station < 0 || station >= numStations)
            continue;
        const auto index = static_cast<size_t> (station);
        auto& module = modules[index];
        const auto& record = params[index];

        // A bypassed station without latency passes the probe untouched.
        if (record.bypass && module.latency == 0)
            continue;
        module.process (&channelData, 1, numSamples);

        // The live chain's auto stage gain of this station. A bypassed station applies none in the
        // chain, whatever value its auto stage still holds from before.
        if (! record.autoStage || record.bypass)
            continue;
        const auto stageGain = std::pow (10.0, stageDb[index] / 20.0);
        if (std::abs (stageGain - 1.0) > unityTolerance)
            for (auto& sample : work)
                sample *= static_cast<float> (stageGain);
    }

    hasLast = true;
    lastLevel = level;
    lastParams = params;
    lastOrder = order;
    lastStageDb = stageDb;

    const auto skip = std::min (length / 3, static_cast<size_t> (settleSeconds * rate));
    const auto outPeak = largestMagnitude (work.data() + skip, length - skip);
    const auto inPeak = static_cast<double> (largestMagnitude (probeSignal.data() + skip, length - skip)) * peak;

    if (inPeak < audiblePeak || outPeak < audiblePeak)
        return 0.0;
    const auto trimDb = 20.0 * std::log10 (std::max (inPeak, 1e-12)) -
                        20.0 * std::log10 (std::max (static_cast<double> (outPeak), 1e-12));
    return std::clamp (trimDb, -trimLimitDb, trimLimitDb);
}

bool ProbeGain::placeMatchesLast (int place,
                                  const std::array<ModuleParams, numStations>& params,
                                  const std::array<int, numStations>& order,
                                  const std::array<float, numStations>& stageDb) const
{
    const auto p = static_cast<size_t> (place);
    if (order[p] != lastOrder[p])
        return false;
    if (order[p] < 0 || order[p] >= numStations)
        return true; // an empty place does nothing either way
    const auto station = static_cast<size_t> (order[p]);
    return params[station] == lastParams[station] && stageDb[station] == lastStageDb[station];
}
} // namespace hx
