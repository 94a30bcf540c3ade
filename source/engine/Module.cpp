#include "Module.h"

#include "Finite.h"
#include "RestoreBudget.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>

namespace hx
{
namespace
{
    constexpr double autoStageMeasureSeconds = 0.15;
    constexpr double autoStageSettleSeconds = 3.0;
    constexpr double autoStageLimitDb = 36.0;
    constexpr double outputSmoothingSeconds = 0.25;
} // namespace

void Module::prepare (double newRate, int maxBlock, int numChannels)
{
    rate = newRate;
    channels = std::clamp (numChannels, 1, 2);

    // 10 ms and a little more: room for the longest lookahead the limiter can ask for.
    const auto delaySize = static_cast<int> (std::ceil (0.01 * rate)) + 17;
    for (auto* lines : { &dryDelay, &lookDelay })
        for (auto& line : *lines)
            line.setSize (delaySize);
    limiter.prepare (static_cast<int> (std::ceil (0.01 * rate)) + 8, 0);
    scratchStride = static_cast<size_t> (std::max (maxBlock, 1));
    dryScratch.assign (static_cast<size_t> (channels) * scratchStride, 0.0f);

    prepareShaper();
    if (initialised)
    {
        const auto record = params;
        initialised = false; // coefficients and the limiter follow the new rate
        setParams (record);
    }
    setLatency (latency);
    reset();
}

void Module::reset() noexcept
{
    meanSquare = {};
    grHold = grSlow = grSmooth = 0.0;
    upGainDb = 0.0;
    prevGain = { 1.0, 1.0 };
    for (auto& pair : emph)
        pair.reset();
    for (auto& line : dryDelay)
        line.clear();
    resetShaper();
    resetLimiter();
    grDb = 0.0f;
    settleOutputGain();
}

void Module::settleOutputGain() noexcept
{
    outGainNow = static_cast<float> (std::pow (10.0, (params.outGainDb + (autoStageOn ? autoStageDb : 0.0f)) / 20.0));
}

void Module::forgetAutoStage() noexcept
{
    stageSettled = stageHasValue = false;
    stageSumIn = stageSumOut = 0.0;
    stageCount = 0;
    autoStageDb = 0.0f;
}

void Module::setParams (const ModuleParams& record) noexcept
{
    const auto limiterChanged = ! initialised || record.lookaheadMs != params.lookaheadMs ||
                                record.model != params.model || record.attackShape != params.attackShape;

    const auto changed = ! initialised || ! (record == params);
    if (changed)
    {
        // Any change measures afresh; the last value stays in force until the new one is ready.
        stageSettled = false;
        stageSumIn = stageSumOut = 0.0;
        stageCount = 0;
        if (! stageHasValue)
            autoStageDb = 0.0f;
    }

    autoStageOn = record.autoStage;
    params = record;
    initialised = true;

    // The coefficients and the emphasis design follow from the record and the rate alone (prepare
    // applies the record afresh at a new rate), so an unchanged record keeps them as they are.
    if (changed)
    {
        updateDynamicsCoefficients();
        const auto stationEq = record.emphOn && record.emphScope == 0;
        designEmphasis (stationEq ? record.eq : EqParams {});
    }

    if (station == 4)
        setUpLimiter (limiterChanged);
    else
        setLatency (0);

    shaperTrimDb = station == 3 ? -record.driveDb : 0.0f;
}

void Module::designEmphasis (const EqParams& settings) noexcept
{
    for (auto& pair : emph)
        pair.setParams (settings, rate);

    // The limiter's pair, and a compressor's on the detector-only route, colour only what a detector
    // hears: nothing is restored, so nothing is lifted.
    const auto restoresAudio =
        station != 4 && (params.emphRoute == 2 || (params.emphRoute == 1 && (station == 3 || station == 5)));
    if (! restoresAudio)
        return;

    const EmphasisEq* measured[] { &emph[0] }; // both channels are designed alike
    fitRestoreLift (measured,
                    1,
                    [&] (double factor)
                    {
                        const auto scaled = withGainsScaled (settings, factor);
                        for (auto& pair : emph)
                            pair.setParams (scaled, rate);
                    });
}

void Module::setLatency (int samples) noexcept
{
    for (auto* lines : { &dryDelay, &lookDelay })
        for (auto& line : *lines)
            line.setDelay (samples);
    latency = dryDelay[0].getDelay();
}

bool Module::process (float* const* channelData, int numChannels, int numSamples, bool inputIsFinite) noexcept
{
    const auto count = std::min (numChannels, channels); // the storage holds what prepare was told
    if (count <= 0 || numSamples <= 0)
        return true;

    // A non-finite sample from a misbehaving host or plug-in would stay in every recursive state of
    // the station for good; it is taken as silence instead, so the station recovers at once. Only a
    // channel the vectorised look finds one in is rewritten.
    auto allFinite = true;
    if (! inputIsFinite)
        for (int channel = 0; channel < count; ++channel)
        {
            auto* samples = channelData[channel];
            if (hx::allFinite (samples, numSamples))
                continue;
            allFinite = false;
            for (int i = 0; i < numSamples; ++i)
                samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
        }

    if (params.bypass)
    {
        // Its line holds only what passed the check above, so what leaves is finite too.
        if (latency > 0)
            for (int channel = 0; channel < count; ++channel)
                dryDelay[static_cast<size_t> (channel)].process (channelData[channel], numSamples);
        grDb = 0.0f;
        return latency <= 0 && allFinite;
    }

    const auto measuring = autoStageOn && ! stageSettled;
    double energyIn = 0.0;
    if (measuring)
        for (int i = 0; i < numSamples; ++i)
            energyIn += static_cast<double> (channelData[0][i]) * channelData[0][i];

    const auto mix = static_cast<double> (params.mix);
    const auto withDry = mix < fullyWetMix;
    if (withDry)
        for (int channel = 0; channel < count; ++channel)
        {
            auto& line = dryDelay[static_cast<size_t> (channel)];
            auto* dry = dryScratch.data() + static_cast<size_t> (channel) * scratchStride;
            for (int i = 0; i < numSamples; ++i)
                dry[i] = line.step (channelData[channel][i]);
        }

    switch (station)
    {
        case 0:
        case 1:
            processDynamics (channelData, count, numSamples, false);
            break;
        case 2:
            processDynamics (channelData, count, numSamples, true);
            break;
        case 3:
            processShaper (channelData, count, numSamples);
            break;
        case 4:
            processLimiter (channelData, count, numSamples);
            break;
        default:
            processClipper (channelData, count, numSamples);
            break;
    }

    if (withDry)
        for (int channel = 0; channel < count; ++channel)
        {
            const auto* dry = dryScratch.data() + static_cast<size_t> (channel) * scratchStride;
            auto* samples = channelData[channel];
            for (int i = 0; i < numSamples; ++i)
                samples[i] = static_cast<float> (mix * samples[i] + (1.0 - mix) * dry[i]);
        }

    if (measuring)
        runAutoStage (energyIn, channelData[0], numSamples);

    applyOutputGain (channelData, count, numSamples);
    return false;
}

void Module::runAutoStage (double energyIn, const float* output, int numSamples) noexcept
{
    double energyOut = 0.0;
    for (int i = 0; i < numSamples; ++i)
        energyOut += static_cast<double> (output[i]) * output[i];

    // Practically silent blocks say nothing about the station's level change.
    if (! (energyIn > numSamples * 1e-8 && energyOut > 1e-12))
        return;

    stageSumIn += energyIn;
    stageSumOut += energyOut;
    stageCount += numSamples;

    if (stageCount > static_cast<std::int64_t> (autoStageMeasureSeconds * rate))
    {
        const auto changeDb = 10.0 * std::log10 (stageSumIn / std::max (stageSumOut, 1e-24));
        autoStageDb = static_cast<float> (std::clamp (changeDb, -autoStageLimitDb, autoStageLimitDb));
        stageHasValue = true;
        if (stageCount > static_cast<std::int64_t> (autoStageSettleSeconds * rate))
            stageSettled = true;
    }
}

float Module::outputGainAfter (int numSamples) const noexcept
{
    // Single precision, as the gain is: a 250 ms approach applied once per block as a ramp.
    const auto target = static_cast<float> (outGainTarget ((params.outGainDb + (autoStageOn ? autoStageDb : 0.0f)) / 20.0));
    const auto k = static_cast<float> (outGainApproach (-numSamples / (outputSmoothingSeconds * rate)));
    return k * outGainNow + (1.0f - k) * target;
}

void Module::applyOutputGain (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto g = outputGainAfter (numSamples);
    if (std::abs (g - outGainNow) > 1e-7f)
    {
        const auto step = (g - outGainNow) / static_cast<float> (numSamples);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channelData[channel][i] *= outGainNow + step * static_cast<float> (i);
        outGainNow = g;
    }
    else if (std::abs (g - 1.0f) > 1e-7f)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channelData[channel][i] *= g;
    }
}

} // namespace hx
