#include "OutputGuard.h"

#include "Silence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hx
{
namespace
{
    constexpr double holdSeconds = 0.02;
    constexpr double releaseSeconds = 0.2;
    constexpr double dcCornerHz = 5.0;
    // The DC comes out in proportion to how far the gain is down, all of it from 1 dB down: so it goes
    // as smoothly as the gain returns.
    constexpr double oneDbDown = 0.8912509381337456; // 10^(−1/20)
    constexpr double dcRemovalPerReduction = 1.0 / (1.0 - oneDbDown);
    // Within this of 1 the gain is 1 again, and the audio passes untouched.
    constexpr double unityMargin = 1e-6;
    constexpr double tiny = 1e-30; // the DC tracker's state below this becomes an exact zero
} // namespace

void OutputGuard::prepare (double sampleRate) noexcept
{
    holdSamples = std::max (1, static_cast<int> (std::lround (holdSeconds * sampleRate)));
    releaseCoefficient = std::exp (-1.0 / (releaseSeconds * sampleRate));
    dcCoefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * dcCornerHz / sampleRate);
    for (size_t n = 0; n < dcRetention.size(); ++n)
        dcRetention[n] = std::pow (1.0 - dcCoefficient, static_cast<double> (n));
    reset();
}

void OutputGuard::reset() noexcept
{
    gain = 1.0;
    holdLeft = 0;
    dc.fill (0.0);
}

int OutputGuard::firstOverOrNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Channel by channel, eight samples at a time without a branch, which the compiler puts in
    // vectors; from the earliest group that holds one, sample by sample over both channels.
    constexpr int group = 8;
    auto searchFrom = numSamples - numSamples % group;
    for (int c = 0; c < numChannels; ++c)
        for (int start = 0; start < searchFrom; start += group)
        {
            auto allUnder = true;
            for (int i = start; i < start + group; ++i)
                allUnder &= std::abs (channels[c][i]) <= bound; // false for NaN and infinities too
            if (! allUnder)
            {
                searchFrom = start;
                break;
            }
        }
    for (int i = searchFrom; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            if (! (std::abs (channels[c][i]) <= bound))
                return i;
    return numSamples;
}

void OutputGuard::trackDcAtRest (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // A group at a time, each group taken as its mean: the tracker's exact response to a constant is
    // level ← mean + (level − mean) (1 − c)^n. Over a group this short the average weighs its samples
    // almost alike (within 2 %), so what it lets through differently is some 40 dB under the tracker's
    // own ripple; the additions of a group do not wait on each other, unlike the recursion's steps.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& level = dc[static_cast<size_t> (c)];
        for (int start = 0; start < numSamples; start += dcGroup)
        {
            const auto length = std::min (dcGroup, numSamples - start);
            const auto* samples = channels[c] + start;
            std::array<double, 4> partial {};
            auto i = 0;
            for (; i + 4 <= length; i += 4)
                for (int k = 0; k < 4; ++k)
                    partial[static_cast<size_t> (k)] += samples[i + k];
            auto sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
            for (; i < length; ++i)
                sum += samples[i];

            const auto mean = sum / length;
            level = mean + (level - mean) * dcRetention[static_cast<size_t> (length)];
            level = std::abs (level) < tiny ? 0.0 : level;
        }
    }
}

void OutputGuard::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto count = std::clamp (numChannels, 0, maxChannels);

    // Silence through a guard at rest (unity gain, the DC tracker at zero) changes nothing at all.
    auto resting = gain == 1.0;
    for (int c = 0; c < count && resting; ++c)
        resting = isSilent (dc[static_cast<size_t> (c)]) && isSilent (channels[c], numSamples);
    if (resting)
        return;

    // Standing aside, the guard leaves the samples as they are and only tracks the DC, in groups, up to
    // the first sample it must act on.
    auto start = 0;
    if (gain == 1.0)
    {
        start = firstOverOrNonFinite (channels, count, numSamples);
        if (start > 0)
            trackDcAtRest (channels, count, start);
    }

    for (int i = start; i < numSamples; ++i)
    {
        auto peak = 0.0f;
        for (int c = 0; c < count; ++c)
        {
            auto& x = channels[c][i];
            if (! std::isfinite (x))
                x = 0.0f;
            auto& level = dc[static_cast<size_t> (c)];
            level += dcCoefficient * (x - level);
            level = std::abs (level) < tiny ? 0.0 : level;
            peak = std::max (peak, std::abs (x));
        }

        if (gain == 1.0 && peak <= bound)
            continue;

        const auto dcShare = std::min ((1.0 - gain) * dcRemovalPerReduction, 1.0);
        std::array<double, maxChannels> v {};
        auto acPeak = 0.0;
        for (int c = 0; c < count; ++c)
        {
            v[static_cast<size_t> (c)] = channels[c][i] - dcShare * dc[static_cast<size_t> (c)];
            acPeak = std::max (acPeak, std::abs (v[static_cast<size_t> (c)]));
        }

        if (acPeak * gain > bound)
        {
            gain = bound / acPeak;
            holdLeft = holdSamples;
        }
        else if (holdLeft > 0)
            --holdLeft;
        else
        {
            gain = 1.0 - (1.0 - gain) * releaseCoefficient;
            if (1.0 - gain < unityMargin)
                gain = 1.0;
        }

        // Rounding could leave a product a hair over the bound.
        for (int c = 0; c < count; ++c)
            channels[c][i] = std::clamp (static_cast<float> (v[static_cast<size_t> (c)] * gain), -bound, bound);
    }
}
} // namespace hx
