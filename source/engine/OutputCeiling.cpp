#include "OutputCeiling.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
    // Long enough for a smooth dip into an overshoot, short enough that the latency floors of the
    // Normal and Mastering classes take it in at the limiter's default lookahead.
    constexpr double lookaheadSeconds = 0.001;
    constexpr int boxes = 3;              // the S-shaped ramp of the limiter's "Clean" model
    constexpr double glideSeconds = 0.02; // as long as the rack's crossfade between orders
    constexpr int runLength = 256;

    /** The larger magnitude of the channels at each sample. */
    void samplePeaks (const float* const* channels, int numChannels, int numSamples, float* levels) noexcept
    {
        std::fill_n (levels, numSamples, 0.0f);
        for (int channel = 0; channel < numChannels; ++channel)
            for (int n = 0; n < numSamples; ++n)
                levels[n] = std::max (levels[n], std::abs (channels[channel][n]));
    }
} // namespace

void OutputCeiling::prepare (double sampleRate, bool readsTruePeaks)
{
    truePeaks = readsTruePeaks;
    lookaheadSamples = std::max (1, static_cast<int> (std::lround (lookaheadSeconds * sampleRate)));
    gainComputer.prepare (lookaheadSamples, 0);
    gainComputer.setLookahead (lookaheadSamples, boxes);
    for (auto& line : delays)
    {
        line.setSize (latencySamples() + 1);
        line.setDelay (latencySamples());
    }
    engagementStep = 1.0f / static_cast<float> (std::max (1L, std::lround (glideSeconds * sampleRate)));
    reset();
}

void OutputCeiling::reset() noexcept
{
    detector.reset();
    gainComputer.reset();
    for (auto& line : delays)
        line.clear();
    engagement = 0.0f;
    engagementKnown = false;
}

bool OutputCeiling::restsInSilence (bool engaged) const noexcept
{
    const auto acting = engaged || engagement != 0.0f;
    return engagementKnown && engagement == (engaged ? 1.0f : 0.0f) && detector.holdsSilence() &&
           (! acting || gainComputer.holdsUnity()) &&
           std::all_of (delays.begin(), delays.end(), [] (const DelayLine& line) { return line.holdsSilence(); });
}

void OutputCeiling::passSilence (int numChannels, int numSamples, bool engaged) noexcept
{
    // The detector's history only takes in more zeros. Acting, the gain computer sees levels of
    // zero, under any ceiling, so each run of process would have advanced it at unity.
    if (engaged || engagement != 0.0f)
        gainComputer.advanceAtUnity (numSamples);
    for (int channel = 0; channel < std::clamp (numChannels, 0, maxChannels); ++channel)
        delays[static_cast<size_t> (channel)].passSilence (numSamples);
}

void OutputCeiling::process (float* const* channels,
                             int numChannels,
                             int numSamples,
                             bool engaged,
                             float ceiling) noexcept
{
    const auto count = std::clamp (numChannels, 0, maxChannels);
    const auto target = engaged ? 1.0f : 0.0f;
    if (! engagementKnown)
    {
        engagement = target;
        engagementKnown = true;
    }

    if (engagement == 0.0f && ! engaged)
    {
        if (truePeaks)
            detector.follow (channels, count, numSamples);
        for (int channel = 0; channel < count; ++channel)
            delays[static_cast<size_t> (channel)].process (channels[channel], numSamples);
        return;
    }
    if (engagement == 0.0f)
        gainComputer.reset(); // it heard nothing while the stage stood aside

    std::array<float, runLength> levels, gains;
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);
        std::array<const float*, maxChannels> run {};
        for (int channel = 0; channel < count; ++channel)
            run[static_cast<size_t> (channel)] = channels[channel] + start;

        if (truePeaks)
            detector.process (run.data(), count, length, levels.data(), ceiling);
        else
            samplePeaks (run.data(), count, length, levels.data());
        gainComputer.processRun (levels.data(), ceiling, gains.data(), length);

        // Taking over or letting go: each gain lies between 1 and the computed one, as far as the
        // stage acts by then.
        if (engagement != target)
            for (int n = 0; n < length; ++n)
            {
                engagement = engaged ? std::min (engagement + engagementStep, 1.0f)
                                     : std::max (engagement - engagementStep, 0.0f);
                auto& gain = gains[static_cast<size_t> (n)];
                if (engagement < 1.0f)
                    gain = 1.0f - engagement * (1.0f - gain);
            }

        for (int channel = 0; channel < count; ++channel)
        {
            auto* samples = channels[channel] + start;
            delays[static_cast<size_t> (channel)].process (samples, length);
            for (int n = 0; n < length; ++n)
                samples[n] *= gains[static_cast<size_t> (n)];
        }
    }
}
} // namespace hx
