#include "ProbeTap.h"

#include "Silence.h"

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
    const auto b1 = (1.0 - cosW0) / a0;
    const auto b2 = b0;
    a1 = -2.0 * cosW0 / a0;
    a2 = (1.0 - alpha) / a0;
    c1 = b1 - a1 * b0;
    c2 = b2 - a2 * b0;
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

bool ProbeTap::holdsSilence() const noexcept
{
    return isSilent (decimSum) && std::all_of (stages.begin(),
                                              stages.end(),
                                              [] (const Biquad& stage) { return isSilent (stage.s1) && isSilent (stage.s2); });
}

void ProbeTap::passSilence (int count) noexcept
{
    // At 1x a sample goes to the ring as it comes; above, one per `factor`, the average of a group
    // whose sum starts at a positive zero, so silence writes positive zeros either way.
    const auto step = std::max (factor, 1);
    const auto written = (decimCount + count) / step;
    decimCount = (decimCount + count) % step;
    ring.pushSilence (written);
}

void ProbeTap::push (const float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    // The running state lives in locals over the block, so that it stays in registers.
    auto running = stages;
    auto sum = decimSum;
    auto counted = decimCount;
    const auto inverseFactor = 1.0 / factor; // for the chain's factors, powers of two, exactly the quotient
    ProbeRing::Writer writer (ring);
    for (int i = 0; i < count; ++i)
    {
        const auto sample = samples[i];
        if (factor <= 1)
        {
            writer.push (std::isfinite (sample) ? sample : 0.0f);
            continue;
        }

        double x = std::isfinite (sample) ? sample : 0.0;
        for (auto& stage : running)
            x = stage.process (x);

        // Averaging the last `factor` filtered samples rather than keeping one adds 4 to 10 dB of
        // rejection above the base-rate Nyquist frequency, and nulls at the multiples of the base
        // rate, which would fold onto 0 Hz, for one addition per sample.
        sum += x;
        if (++counted >= factor)
        {
            writer.push (static_cast<float> (sum * inverseFactor));
            sum = 0.0;
            counted = 0;
        }
    }

    stages = running;
    decimSum = sum;
    decimCount = counted;
    for (auto& stage : stages)
    {
        flushTiny (stage.s1);
        flushTiny (stage.s2);
    }
}
} // namespace hx
