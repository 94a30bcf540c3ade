#include "ProbeTap.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
    // The design depends only on the ratio of cut-off to rate; a rate that is not a positive number
    // designs as this one rather than giving NaN coefficients.
    constexpr double fallbackRate = 48000.0;

    // 0.42 of the base rate: 20.2 kHz at 48 kHz, as high as a sixth-order slope allows while keeping
    // the alias of a tone at 1.5 times the Nyquist frequency around 40 dB down. At 2x and more this
    // is at most 0.21 of the rate the filter runs at, well inside its range.
    constexpr double cutoffOfBaseRate = 0.42;

    // Recursive states this small are silence; clearing them after each block keeps denormals out
    // of the filters when the station goes quiet.
    constexpr double stateFloor = 1e-30;

    void flushTiny (double& state) noexcept
    {
        if (std::abs (state) < stateFloor)
            state = 0.0;
    }
} // namespace

void ProbeTap::Biquad::setLowPass (double freqHz, double sampleRate, double q) noexcept
{
    const auto w0 = juce::MathConstants<double>::twoPi * freqHz / sampleRate;
    const auto cosW0 = std::cos (w0);
    const auto alpha = std::sin (w0) / (2.0 * q);
    const auto a0 = 1.0 + alpha;

    b0 = (1.0 - cosW0) / 2.0 / a0;
    b1 = (1.0 - cosW0) / a0;
    b2 = b0;
    a1 = -2.0 * cosW0 / a0;
    a2 = (1.0 - alpha) / a0;
    s1 = 0.0;
    s2 = 0.0;
}

void ProbeTap::prepare (double baseRate, int oversamplingFactor) noexcept
{
    factor = std::max (oversamplingFactor, 1);

    const auto rate = std::isfinite (baseRate) && baseRate > 0.0 ? baseRate : fallbackRate;
    const auto oversampledRate = factor * rate;
    const auto cutoffHz = cutoffOfBaseRate * rate;

    // A sixth-order Butterworth as three second-order sections: section k takes the pole pair at
    // angle (2k + 1) pi / 12 from the real axis, Q = 1 / (2 cos angle) = 0.51764, 0.70711, 1.93185.
    for (int k = 0; k < numStages; ++k)
    {
        const auto poleAngle = (2 * k + 1) * juce::MathConstants<double>::pi / (4 * numStages);
        stages[static_cast<size_t> (k)].setLowPass (cutoffHz, oversampledRate, 1.0 / (2.0 * std::cos (poleAngle)));
    }

    reset();
}

void ProbeTap::reset() noexcept
{
    ring.clear();
    for (auto& stage : stages)
    {
        stage.s1 = 0.0;
        stage.s2 = 0.0;
    }
    decimSum = 0.0;
    decimCount = 0;
}

void ProbeTap::push (const float* samples, int count) noexcept
{
    ProbeTap* const self[] { this };
    pushEach (self, &samples, 1, count);
}

namespace
{
    /** Filters and decimates N taps side by side; their running state lives in locals meanwhile, so
        that it stays in registers. */
    template<int N> void pushTogether (ProbeTap* const* taps, const float* const* samples, int count) noexcept
    {
        struct Running
        {
            std::array<ProbeTap::Biquad, ProbeTap::numStages> stages;
            double decimSum;
            int decimCount;
        };

        const auto factor = taps[0]->factor;
        std::array<Running, N> running;
        for (int k = 0; k < N; ++k)
            running[static_cast<size_t> (k)] = { taps[k]->stages, taps[k]->decimSum, taps[k]->decimCount };

        for (int i = 0; i < count; ++i)
        {
            for (int k = 0; k < N; ++k)
            {
                auto& tap = running[static_cast<size_t> (k)];
                const auto sample = samples[k][i];
                double x = std::isfinite (sample) ? sample : 0.0;
                for (auto& stage : tap.stages)
                    x = stage.process (x);

                // Averaging the last `factor` filtered samples rather than keeping one adds 4 to 10 dB
                // of rejection above the base-rate Nyquist frequency, and nulls at the multiples of the
                // base rate, which would fold onto 0 Hz, for one addition per sample.
                tap.decimSum += x;
                if (++tap.decimCount >= factor)
                {
                    taps[k]->ring.push (static_cast<float> (tap.decimSum / factor));
                    tap.decimSum = 0.0;
                    tap.decimCount = 0;
                }
            }
        }

        for (int k = 0; k < N; ++k)
        {
            auto& tap = *taps[k];
            const auto& state = running[static_cast<size_t> (k)];
            tap.stages = state.stages;
            tap.decimSum = state.decimSum;
            tap.decimCount = state.decimCount;
            for (auto& stage : tap.stages)
            {
                flushTiny (stage.s1);
                flushTiny (stage.s2);
            }
        }
    }
} // namespace

void ProbeTap::pushEach (ProbeTap* const* taps, const float* const* samples, int numTaps, int count) noexcept
{
    if (count <= 0)
        return;

    for (int k = 0; k < numTaps; ++k)
    {
        if (samples[k] == nullptr || taps[k]->factor > 1)
            continue;
        for (int i = 0; i < count; ++i)
            taps[k]->ring.push (std::isfinite (samples[k][i]) ? samples[k][i] : 0.0f);
    }

    // The oversampled taps in pairs, and a last one alone.
    std::array<ProbeTap*, 2> group {};
    std::array<const float*, 2> groupSamples {};
    int grouped = 0;
    for (int k = 0; k < numTaps; ++k)
    {
        if (samples[k] == nullptr || taps[k]->factor <= 1)
            continue;
        group[static_cast<size_t> (grouped)] = taps[k];
        groupSamples[static_cast<size_t> (grouped)] = samples[k];
        if (++grouped == 2)
        {
            if (group[0]->factor == group[1]->factor)
                pushTogether<2> (group.data(), groupSamples.data(), count);
            else
                for (int g = 0; g < 2; ++g)
                    pushTogether<1> (group.data() + g, groupSamples.data() + g, count);
            grouped = 0;
        }
    }
    if (grouped == 1)
        pushTogether<1> (group.data(), groupSamples.data(), count);
}
} // namespace hx
