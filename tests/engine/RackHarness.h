/*
 * Builds a six-station chain for tests, and a plain by-hand version of the same rack to compare it
 * against. Rack prepares a Chain with the given latency class, oversampling factor, records and
 * order, turns automatic gain off, and runs two channels through it in blocks. rackWithoutCeiling
 * rebuilds the rack from its own oversampler, modules and emphasis pairs, with one set of pairs
 * per channel. It then pads its output with zeros up to the latency the caller passes, so both
 * outputs line up sample for sample.
 */
#pragma once

#include "engine/Chain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

namespace hx::test
{
using Channels = std::array<std::vector<float>, 2>;
using Records = std::array<ModuleParams, numStations>;
using Order = std::array<int, numStations>;

constexpr int rackBlockSize = 512;
// Entries are station indices: they pick both the module and its record.
constexpr Order defaultOrder { 0, 1, 2, 3, 4, 5 };

/** A chain with these records in this order, automatic gain off, fed two channels in blocks. */
struct Rack
{
    Chain chain;

    Rack (double sampleRate,
          LatencyClass latencyClass,
          int osFactor,
          const Records& records,
          Order order = defaultOrder)
    {
        chain.setLatencyClass (latencyClass);
        chain.setOsFactor (osFactor);
        chain.prepare (sampleRate, rackBlockSize, 2);
        ChainConfig config;
        config.order = order;
        chain.setConfig (config);
        // The order change is completed here, before any block is processed.
        chain.completeCrossfade();
        for (int station = 0; station < numStations; ++station)
            chain.setModuleParams (station, records[static_cast<size_t> (station)]);
        chain.autoGain.handOver (AutoGain::off, 0.0f, 0);
    }

    Channels run (Channels audio)
    {
        const auto length = static_cast<int> (audio[0].size());
        // The last block may be short: 1200 samples run as 512, 512 and 176. The buffer wraps the
        // vectors' memory, so processing happens in place and the returned copy holds the output.
        for (int start = 0; start < length; start += rackBlockSize)
        {
            float* channels[] { audio[0].data() + start, audio[1].data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, std::min (rackBlockSize, length - start));
            chain.process (buffer);
        }
        return audio;
    }
};

/** True for a station whose emphasis pair wraps the whole rack. */
inline bool onWholeRack (const ModuleParams& record)
{
    // Route 0 is off and scope 1 is the whole rack; any other scope leaves the pair to its
    // station.
    return record.emphOn && record.emphRoute != 0 && record.emphScope == 1;
}

/** The rack as it was without an output ceiling, plainly: upsampling, the whole-rack pairs' pre sides
    sample by sample in station order, the six stations in the given order, the restore sides in the
    reverse station order, downsampling, then the delay that brings it to the chain's reported latency. */
inline Channels rackWithoutCeiling (double sampleRate,
                                    int osFactor,
                                    const Records& records,
                                    int latency,
                                    Channels audio,
                                    Order order = defaultOrder)
{
    PolyphaseOversampler oversampler;
    // The stage count is log2 of the factor, so a factor of 4 gives 2 stages.
    oversampler.prepare (static_cast<int> (std::lround (std::log2 (osFactor))), rackBlockSize);
    std::array<Module, numStations> modules;
    std::array<std::array<EmphasisEq, numStations>, 2> pairs;
    for (int station = 0; station < numStations; ++station)
    {
        const auto s = static_cast<size_t> (station);
        modules[s].station = station;
        // Modules run at the oversampled rate and block size.
        modules[s].prepare (osFactor * sampleRate, osFactor * rackBlockSize, 2);
        modules[s].setParams (records[s]);
        for (auto& channelPairs : pairs)
            channelPairs[s].setParams (records[s].eq, osFactor * sampleRate);
    }

    // Works per sample in double. Pre sides run in station order 0 to 5 and restore sides run 5 to
    // 0, so the pairs nest. Stations not on the whole rack are skipped.
    const auto throughPairs = [&] (float* samples, int numSamples, int channel, bool restore)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double x = samples[i];
            for (int k = 0; k < numStations; ++k)
            {
                const auto s = static_cast<size_t> (restore ? numStations - 1 - k : k);
                auto& pair = pairs[static_cast<size_t> (channel)][s];
                if (onWholeRack (records[s]))
                    x = restore ? pair.processPost (x) : pair.processPre (x);
            }
            samples[i] = static_cast<float> (x);
        }
    };

    const auto length = static_cast<int> (audio[0].size());
    for (int start = 0; start < length; start += rackBlockSize)
    {
        const auto n = std::min (rackBlockSize, length - start);
        float* channels[] { audio[0].data() + start, audio[1].data() + start };
        auto up = oversampler.up (channels, 2, n);
        for (int channel = 0; channel < 2; ++channel)
            throughPairs (up[static_cast<size_t> (channel)], n * osFactor, channel, false);
        // The given order applies only to the modules; the pairs keep station order.
        for (const auto station : order)
            modules[static_cast<size_t> (station)].process (up.data(), 2, n * osFactor);
        for (int channel = 0; channel < 2; ++channel)
            throughPairs (up[static_cast<size_t> (channel)], n * osFactor, channel, true);
        // Writes the downsampled result back into audio.
        oversampler.down (channels, 2, n);
    }

    auto moduleLatency = 0;
    for (const auto& module : modules)
        moduleLatency += module.latency;
    // Module latencies count oversampled samples, so they are divided by the factor. Integer
    // division truncates, so 6 at factor 4 gives 1.
    const auto processed =
        static_cast<int> (std::lround (oversampler.getLatencyInSamples())) + moduleLatency / osFactor;
    for (auto& channel : audio)
    {
        // Prepends the gap between the reported latency and this path's own delay: 40 against 32
        // gives 8 zeros. The resize then drops the tail to keep the length.
        channel.insert (channel.begin(), static_cast<size_t> (latency - processed), 0.0f);
        channel.resize (static_cast<size_t> (length));
    }
    return audio;
}
} // namespace hx::test
