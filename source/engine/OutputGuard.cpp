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
    reset();
}

void OutputGuard::reset() noexcept
{
    gain = 1.0;
    holdLeft = 0;
    dc.fill (0.0);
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

    for (int i = 0; i < numSamples; ++i)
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
