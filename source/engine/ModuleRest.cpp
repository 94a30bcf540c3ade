#include "Module.h"
#include "Silence.h"

#include <algorithm>
#include <cmath>

// Whether a station can sit out a block of silence, and what sitting it out must still do. A module
// rests when a block of zeros would leave every recursive state as it is (all of them positive zeros,
// the downward detectors' last gain at one, the limiter's window at unity, the output gain's approach
// over) and give zeros: then only the positions of its delay lines and of the limiter's window move,
// which passSilence moves.

namespace hx
{
namespace
{
    constexpr int upward = 2, saturation = 3, limiterStation = 4, clipper = 5;

    bool linesHoldSilence (const std::array<DelayLine, 2>& lines, int count) noexcept
    {
        for (int channel = 0; channel < count; ++channel)
            if (! lines[static_cast<size_t> (channel)].holdsSilence())
                return false;
        return true;
    }

    void linesPassSilence (std::array<DelayLine, 2>& lines, int count, int numSamples) noexcept
    {
        for (int channel = 0; channel < count; ++channel)
            lines[static_cast<size_t> (channel)].passSilence (numSamples);
    }
} // namespace

bool Module::shaperHoldsSilence (int numChannels) const noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto c = static_cast<size_t> (channel);
        for (const auto* state : { &prevInput, &dcOut, &adaaPrev, &biasEnv, &kernelEnv, &coreIn, &coreOut })
            if (! isSilent ((*state)[c]))
                return false;
    }
    return true;
}

bool Module::dynamicsHoldSilence (int numChannels) const noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto c = static_cast<size_t> (channel);
        // The downward stations' feedback detectors hear their input through the last gain.
        if (! isSilent (meanSquare[c]) || (station < upward && prevGain[c] != 1.0))
            return false;
    }
    return isSilent (grHold) && isSilent (grSlow) && isSilent (grSmooth) && isSilent (upGainDb);
}

bool Module::restsInSilence (int numChannels, int numSamples) const noexcept
{
    const auto count = std::min (numChannels, channels);
    if (count <= 0 || numSamples <= 0)
        return true; // process does nothing at all

    if (params.bypass)
        return latency == 0 || linesHoldSilence (dryDelay, count);

    if (station <= upward && ! dynamicsHoldSilence (count))
        return false;

    if (static_cast<double> (params.mix) < fullyWetMix && ! linesHoldSilence (dryDelay, count))
        return false;
    for (int channel = 0; channel < count; ++channel)
        if (! emph[static_cast<size_t> (channel)].holdsSilence())
            return false;
    if (station == limiterStation && ! (limiter.holdsUnity() && linesHoldSilence (lookDelay, count)))
        return false;
    if ((station == saturation || station == clipper) && ! shaperHoldsSilence (count))
        return false;

    // applyOutputGain moves the gain on only past this step.
    return std::abs (outputGainAfter (numSamples) - outGainNow) <= 1e-7f;
}

void Module::passSilence (int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numChannels, channels);
    if (count <= 0 || numSamples <= 0)
        return;

    if (params.bypass)
    {
        if (latency > 0)
            linesPassSilence (dryDelay, count, numSamples);
        return;
    }

    if (static_cast<double> (params.mix) < fullyWetMix)
        linesPassSilence (dryDelay, count, numSamples);
    if (station == limiterStation)
    {
        linesPassSilence (lookDelay, count, numSamples);
        // The detector reads zeros, under any ceiling: each run of processLimiter would have
        // advanced the window at unity.
        limiter.advanceAtUnity (numSamples);
    }
}
} // namespace hx
