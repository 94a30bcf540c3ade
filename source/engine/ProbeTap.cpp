#include "ProbeTap.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace
{
    /** Two taps of the same design and phase of decimation in one vector of two doubles, lane by lane
        the very arithmetic of Biquad::process and the decimator, for half the instructions. */
    void pushPacked (ProbeTap& first,
                     const float* firstSamples,
                     ProbeTap& second,
                     const float* secondSamples,
                     int count)
    {
        using Lanes = double __attribute__ ((vector_size (16)));
        struct Stage
        {
            Lanes b0, b1, b2, a1, a2, s1, s2;
        };

        std::array<Stage, ProbeTap::numStages> stages;
        for (size_t k = 0; k < stages.size(); ++k)
        {
            const auto& a = first.stages[k];
            const auto& b = second.stages[k];
            stages[k] = { Lanes { a.b0, b.b0 }, Lanes { a.b1, b.b1 }, Lanes { a.b2, b.b2 }, Lanes { a.a1, b.a1 },
                          Lanes { a.a2, b.a2 }, Lanes { a.s1, b.s1 }, Lanes { a.s2, b.s2 } };
        }

        const auto factor = first.factor;
        Lanes decimSum { first.decimSum, second.decimSum };
        auto decimCount = first.decimCount;
        const auto finiteOrZero = [] (float sample)
        { return std::isfinite (sample) ? static_cast<double> (sample) : 0.0; };
        for (int i = 0; i < count; ++i)
        {
            Lanes x { finiteOrZero (firstSamples[i]), finiteOrZero (secondSamples[i]) };
            for (auto& stage : stages)
            {
                const auto y = stage.b0 * x + stage.s1;
                stage.s1 = stage.b1 * x - stage.a1 * y + stage.s2;
                stage.s2 = stage.b2 * x - stage.a2 * y;
                x = y;
            }

            decimSum += x;
            if (++decimCount >= factor)
            {
                const auto average = decimSum / static_cast<double> (factor);
                first.ring.push (static_cast<float> (average[0]));
                second.ring.push (static_cast<float> (average[1]));
                decimSum = Lanes {};
                decimCount = 0;
            }
        }

        for (size_t k = 0; k < stages.size(); ++k)
        {
            first.stages[k].s1 = stages[k].s1[0];
            first.stages[k].s2 = stages[k].s2[0];
            second.stages[k].s1 = stages[k].s1[1];
            second.stages[k].s2 = stages[k].s2[1];
            for (auto* stage : { &first.stages[k], &second.stages[k] })
            {
                flushTiny (stage->s1);
                flushTiny (stage->s2);
            }
        }
        first.decimSum = decimSum[0];
        second.decimSum = decimSum[1];
        first.decimCount = second.decimCount = decimCount;
    }

    bool sameDesignAndPhase (const ProbeTap& a, const ProbeTap& b)
    {
        const auto sameDesign = [] (const ProbeTap::Biquad& x, const ProbeTap::Biquad& y)
        { return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2; };
        return a.factor == b.factor && a.decimCount == b.decimCount &&
               std::equal (a.stages.begin(), a.stages.end(), b.stages.begin(), sameDesign);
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
            if (sameDesignAndPhase (*group[0], *group[1]))
                pushPacked (*group[0], groupSamples[0], *group[1], groupSamples[1], count);
            else if (group[0]->factor == group[1]->factor)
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
bool ProbeTap::recordsLike (const ProbeTap& other) const noexcept
{
    // Bit for bit: equal values of opposite zero sign could still record differently signed zeros.
    return factor == other.factor && decimCount == other.decimCount &&
           std::memcmp (&decimSum, &other.decimSum, sizeof (decimSum)) == 0 &&
           std::memcmp (stages.data(), other.stages.data(), sizeof (stages)) == 0;
}

void ProbeTap::recordAlong (const ProbeTap& leader, int count) noexcept
{
    stages = leader.stages;
    decimSum = leader.decimSum;
    decimCount = leader.decimCount;
    const auto end = leader.ring.writeIndex();
    for (int i = count; i > 0; --i)
        ring.push (leader.ring.sampleAt (end - i));
}
} // namespace hx
