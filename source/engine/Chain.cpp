#include "Chain.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
    constexpr double crossfadeSeconds = 0.02;
    constexpr double crestAveragingSeconds = 0.3;
    constexpr double crestPeakDecay = 0.99999;
    constexpr double delayLineSeconds = 0.06; // longest alignment delay: the largest oversampler and lookahead

    /** The least latency each class reports, so that a host sees the same figure whatever the
        oversampling and lookahead within the class. */
    double minimumLatencySeconds (int latencyClass)
    {
        switch (latencyClass)
        {
            case 0:
                return 0.0;
            case 2:
                return 0.01;
            default:
                return 0.003;
        }
    }

    int classCap (int latencyClass)
    {
        switch (latencyClass)
        {
            case 0:
                return 1;
            case 2:
                return 16;
            default:
                return 4;
        }
    }

    float dbToGain (float db)
    {
        return static_cast<float> (std::pow (10.0, db / 20.0));
    }
} // namespace

Chain::Chain()
{
    for (auto& set : sets)
        for (int station = 0; station < numStations; ++station)
            set[static_cast<size_t> (station)].station = station;
    rackEqFresh.fill (true);
}

void Chain::prepare (double newSampleRate, int newBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    blockSize = std::max (newBlockSize, 1);
    channels = std::clamp (numChannels, 1, 2);

    // Above 96 kHz the audio is already wide enough; 16x there would run at over 3 MHz.
    osFactor = sampleRate > 96000.0 ? std::min (requestedOsFactor, 4) : requestedOsFactor;

    const auto stages =
        static_cast<size_t> (std::max (0, static_cast<int> (std::lround (std::log2 (std::max (osFactor, 1))))));
    oversampler =
        std::make_unique<juce::dsp::Oversampling<float>> (static_cast<size_t> (channels),
                                                          stages,
                                                          juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                          true,
                                                          true);
    oversampler->initProcessing (static_cast<size_t> (blockSize));

    const auto oversampledRate = osFactor * sampleRate;
    for (auto& set : sets)
        for (auto& module : set)
            module.prepare (oversampledRate, osFactor * blockSize, channels);

    for (auto& tap : taps)
        tap.prepare (sampleRate, osFactor);

    const auto crestSmoothing = std::exp (-1.0 / (crestAveragingSeconds * oversampledRate));
    for (auto* followers : { &crestIn, &crestOut })
        for (auto& follower : *followers)
            follower = { 0.0, 0.0, crestSmoothing };

    const auto delaySize = std::max (static_cast<int> (std::ceil (delayLineSeconds * sampleRate)) + 8, 1) + 1;
    for (auto* lines : { &wetDelay, &dryDelay })
        for (auto& line : *lines)
            line.setSize (delaySize);

    fadeLength = static_cast<int> (osFactor * (sampleRate * crossfadeSeconds));

    // A re-preparation in the middle of a crossfade completes it: the set holding the newest order
    // becomes the one heard, so the rack never falls back to an order the user already left.
    if (fadePos >= 0)
        activeSet = 1 - activeSet;

    if (altBuffer.getNumSamples() != osFactor * blockSize + 8)
        altBuffer.setSize (2, osFactor * blockSize + 8);
    if (dryBuffer.getNumSamples() != blockSize + 8)
        dryBuffer.setSize (2, blockSize + 8);

    autoGain.prepare (sampleRate, static_cast<int> (std::ceil (delayLineSeconds * sampleRate)) + 8);

    moduleLatencySum = -1;
    rackEqFresh.fill (true);
    recomputeLatency();
    reset();
}

void Chain::reset() noexcept
{
    crestBackDb.fill (0.0f);
    for (auto* followers : { &crestIn, &crestOut })
        for (auto& follower : *followers)
            follower.peak = follower.meanSquare = 0.0;
    for (auto& tap : taps)
        tap.reset();

    for (auto& set : sets)
        for (auto& module : set)
            module.reset();
    for (auto& channelPairs : rackEq)
        for (auto& pair : channelPairs)
            pair.reset();

    for (auto* lines : { &wetDelay, &dryDelay })
        for (auto& line : *lines)
            line.clear();
    if (oversampler != nullptr)
        oversampler->reset();
    autoGain.reset();

    outputGainNow = dbToGain (outputGainDb);
    inputGainNow = dbToGain (inputGainDb);

    fadePos = -1;
    altBuffer.clear();
    dryBuffer.clear();
}

void Chain::setLatencyClass (LatencyClass newClass)
{
    latencyClass = static_cast<int> (newClass);
    recomputeLatency();
}

void Chain::setOsFactor (int factor)
{
    requestedOsFactor = factor <= 0 ? 1 : std::min (factor, classCap (latencyClass));
    const auto effective = sampleRate > 96000.0 ? std::min (requestedOsFactor, 4) : requestedOsFactor;
    if (effective != osFactor)
        prepare (sampleRate, blockSize, channels);
}

void Chain::recomputeLatency() noexcept
{
    if (oversampler == nullptr)
        return;

    moduleLatencySum = 0;
    for (const auto& module : sets[0])
        moduleLatencySum += module.latency; // a bypassed station still delays by its latency

    const auto processedLatency =
        static_cast<int> (std::lround (oversampler->getLatencyInSamples())) + moduleLatencySum / std::max (osFactor, 1);
    const auto floorSamples = static_cast<int> (std::round (minimumLatencySeconds (latencyClass) * sampleRate));
    latencySamples = std::max (processedLatency, floorSamples);

    for (auto& line : wetDelay)
        line.setDelay (std::max (latencySamples - processedLatency, 0));
    for (auto& line : dryDelay)
        line.setDelay (latencySamples);
    autoGain.setInputDelay (latencySamples);
}

void Chain::setModuleParams (int stationIndex, const ModuleParams& record) noexcept
{
    if (stationIndex < 0 || stationIndex >= numStations)
        return;

    const auto i = static_cast<size_t> (stationIndex);
    for (auto& set : sets)
        set[i].setParams (record);

    const auto active = record.emphOn && record.emphRoute != 0 && record.emphScope == 1;
    const auto eq = active ? record.eq : EqParams {};

    // Designing a pair is cheap but not free; it happens only when a setting really changed.
    if (rackEqFresh[i] || active != rackEqActive[i] || ! (eq == rackEqParams[i]))
    {
        rackEqActive[i] = active;
        rackEqParams[i] = eq;
        for (auto& channelPairs : rackEq)
            channelPairs[i].setParams (eq, osFactor * sampleRate);
        rackEqFresh[i] = false;
    }

    anyRackEq = std::any_of (rackEqActive.begin(), rackEqActive.end(), [] (bool on) { return on; });

    auto sum = 0;
    for (const auto& module : sets[0])
        sum += module.latency;
    if (sum != moduleLatencySum)
        recomputeLatency();
}

void Chain::crossfadeInto (int set, const ChainConfig& config) noexcept
{
    configs[static_cast<size_t> (set)] = config;
    for (auto& module : sets[static_cast<size_t> (set)])
        module.reset();
    fadePos = 0;
}

void Chain::setConfig (const ChainConfig& config) noexcept
{
    const auto other = 1 - activeSet;
    const auto fading = fadePos >= 0;

    // The order being faded in is the newest; a config equal to it is no change.
    if (config == configs[static_cast<size_t> (fading ? other : activeSet)])
        return;

    if (fading && config == configs[static_cast<size_t> (activeSet)])
    {
        // A change undone within the crossfade: turn the fade around instead of restarting it. The
        // raised cosine is symmetric, so the output continues without a step and ends in the set
        // that already runs the wanted order, its state intact.
        activeSet = other;
        fadePos = std::max (fadeLength - fadePos, 0);
        return;
    }

    crossfadeInto (other, config);
}

void Chain::CrestFollower::push (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = samples[i];
        peak = std::max (std::abs (x), crestPeakDecay * peak);
        meanSquare = (1.0 - smoothing) * x * x + smoothing * meanSquare;
    }
}

double Chain::CrestFollower::crestDb() const noexcept
{
    if (! (peak > 1e-9 && meanSquare > 1e-24))
        return 0.0;
    return 20.0 * std::log10 (peak) - 10.0 * std::log10 (meanSquare);
}

void Chain::runSet (int set, float* const* channelData, int numChannels, int numSamples) noexcept
{
    auto& modules = sets[static_cast<size_t> (set)];
    const auto& order = configs[static_cast<size_t> (set)].order;

    if (numSamples <= 0 || set != activeSet)
    {
        for (const auto station : order)
            if (station >= 0 && station < numStations)
                modules[static_cast<size_t> (station)].process (channelData, numChannels, numSamples);
        return;
    }

    // The heard set also measures each station's crest and feeds the analyser's taps.
    for (const auto station : order)
    {
        if (station < 0 || station >= numStations)
            continue;
        const auto j = static_cast<size_t> (station);
        crestIn[j].push (channelData[0], numSamples);
        modules[j].process (channelData, numChannels, numSamples);
        crestOut[j].push (channelData[0], numSamples);
        crestBackDb[j] = static_cast<float> (std::max (crestIn[j].crestDb() - crestOut[j].crestDb(), 0.0));
        taps[j].push (channelData[0], numSamples);
    }
}

void Chain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = std::min (channels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0 || oversampler == nullptr)
        return;

    // Some hosts send more samples than they announced; every buffer here is sized for blockSize.
    std::array<float*, 2> slice {};
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            slice[static_cast<size_t> (channel)] = buffer.getWritePointer (channel) + start;
        processSlice (slice.data(), numChannels, std::min (blockSize, numSamples - start));
    }
}

void Chain::processSlice (float* const* channelData, int numChannels, int numSamples) noexcept
{
    // A non-finite input sample is taken as silence here, at the door: past it, the dry path would
    // carry it to the output (0 x NaN is NaN even at full wet) and the oversampling filters and rack
    // emphasis pairs would keep it in their states for good.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (channelData[channel][i]))
                channelData[channel][i] = 0.0f;

    // Dry split before the input trim, so that the dry path and delta compare with the untouched input.
    const auto inputTarget = dbToGain (inputGainDb);
    const auto inputStep = (inputTarget - inputGainNow) / static_cast<float> (numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channelData[channel];
        auto* dry = dryBuffer.getWritePointer (channel);
        auto& line = dryDelay[static_cast<size_t> (channel)];
        for (int i = 0; i < numSamples; ++i)
        {
            dry[i] = line.step (samples[i]);
            autoGain.pushInput (channel, samples[i]);
            samples[i] *= inputGainNow + static_cast<float> (i) * inputStep;
        }
    }
    inputGainNow = inputTarget;

    juce::dsp::AudioBlock<float> block (channelData,
                                        static_cast<size_t> (numChannels),
                                        static_cast<size_t> (numSamples));
    auto oversampled = oversampler->processSamplesUp (block);
    const auto oversampledLength = static_cast<int> (oversampled.getNumSamples());
    std::array<float*, 2> up {};
    for (int channel = 0; channel < numChannels; ++channel)
        up[static_cast<size_t> (channel)] = oversampled.getChannelPointer (static_cast<size_t> (channel));

    if (anyRackEq)
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& pairs = rackEq[static_cast<size_t> (channel)];
            auto* samples = up[static_cast<size_t> (channel)];
            for (int i = 0; i < oversampledLength; ++i)
            {
                double x = samples[i];
                for (size_t station = 0; station < pairs.size(); ++station)
                    if (rackEqActive[station])
                        x = pairs[station].processPre (x);
                samples[i] = static_cast<float> (x);
            }
        }

    if (fadePos < 0)
        runSet (activeSet, up.data(), numChannels, oversampledLength);
    else
    {
        std::array<float*, 2> alt {};
        for (int channel = 0; channel < numChannels; ++channel)
        {
            alt[static_cast<size_t> (channel)] = altBuffer.getWritePointer (channel);
            std::copy_n (up[static_cast<size_t> (channel)], oversampledLength, alt[static_cast<size_t> (channel)]);
        }

        runSet (activeSet, up.data(), numChannels, oversampledLength);
        runSet (1 - activeSet, alt.data(), numChannels, oversampledLength);

        const auto span = static_cast<double> (std::max (fadeLength, 1));
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* heard = up[static_cast<size_t> (channel)];
            const auto* incoming = alt[static_cast<size_t> (channel)];
            for (int i = 0; i < oversampledLength; ++i)
            {
                const auto w =
                    0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::min (fadePos + i, fadeLength) / span);
                heard[i] = static_cast<float> ((1.0 - w) * heard[i] + w * incoming[i]);
            }
        }

        fadePos += oversampledLength;
        if (fadePos >= fadeLength)
        {
            activeSet = 1 - activeSet;
            fadePos = -1;
        }
    }

    if (anyRackEq)
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& pairs = rackEq[static_cast<size_t> (channel)];
            auto* samples = up[static_cast<size_t> (channel)];
            for (int i = 0; i < oversampledLength; ++i)
            {
                double y = samples[i];
                for (auto station = pairs.size(); station-- > 0;)
                    if (rackEqActive[station])
                        y = pairs[station].processPost (y);
                samples[i] = static_cast<float> (y);
            }
        }

    oversampler->processSamplesDown (block);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channelData[channel];
        auto& line = wetDelay[static_cast<size_t> (channel)];
        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] = line.step (samples[i]);
            autoGain.pushOutput (channel, samples[i]);
        }
    }

    // The static trim's live correction waits for every engaged auto stage to find its gain.
    const auto& heard = sets[static_cast<size_t> (activeSet)];
    autoGain.stagesSettled = std::none_of (
        heard.begin(),
        heard.end(),
        [] (const Module& module) { return ! module.params.bypass && module.autoStageOn && ! module.stageSettled; });
    const auto automaticGain = autoGain.updateAndGetGain (numSamples);

    const auto volumeTarget = dbToGain (outputGainDb);
    const auto volumeStep = (volumeTarget - outputGainNow) / static_cast<float> (numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channelData[channel];
        const auto* dry = dryBuffer.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const double volume = outputGainNow + static_cast<float> (i) * volumeStep;
            const auto wet = samples[i] * automaticGain;
            const auto mixed = deltaListen ? wet - dry[i] : (1.0 - wetMix) * dry[i] + wet * wetMix;
            samples[i] = static_cast<float> (mixed * volume);
        }
    }
    outputGainNow = volumeTarget;
}
} // namespace hx
