#include "ProbeTap.h"

#include "CpuFeatures.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
        std::array<ProbeRing::Writer, N> writers;
        for (int k = 0; k < N; ++k)
        {
            running[static_cast<size_t> (k)] = { taps[k]->stages, taps[k]->decimSum, taps[k]->decimCount };
            writers[static_cast<size_t> (k)].attach (taps[k]->ring);
        }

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
                    writers[static_cast<size_t> (k)].push (static_cast<float> (tap.decimSum / factor));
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
    // The vector of N doubles (an attribute cannot take a template argument).
    template<int N> struct DoubleLanes;
    template<> struct DoubleLanes<2>
    {
        using Type = double __attribute__ ((vector_size (16)));
        using Floats = float __attribute__ ((vector_size (8)));
    };
    template<> struct DoubleLanes<4>
    {
        using Type = double __attribute__ ((vector_size (32)));
        using Floats = float __attribute__ ((vector_size (16)));
    };

    /** Up to N taps of the same design and phase of decimation in one vector of N doubles, lane by
        lane the very arithmetic of Biquad::process and the decimator, for a fraction of the
        instructions. Lanes beyond numTaps run a copy of the first tap and are dropped. */
    template<int N>
    [[gnu::always_inline]] inline void pushPackedLanes (ProbeTap* const* taps,
                                                        const float* const* samples,
                                                        int numTaps,
                                                        int count) noexcept
    {
        using Lanes = typename DoubleLanes<N>::Type;
        using Floats = typename DoubleLanes<N>::Floats;
        struct Stage
        {
            Lanes b0, b1, b2, a1, a2, s1, s2;
        };

        std::array<ProbeTap*, N> lanes;
        std::array<const float*, N> sources;
        for (int j = 0; j < N; ++j)
        {
            lanes[static_cast<size_t> (j)] = taps[j < numTaps ? j : 0];
            sources[static_cast<size_t> (j)] = samples[j < numTaps ? j : 0];
        }

        std::array<Stage, ProbeTap::numStages> stages;
        Lanes decimSum;
        for (size_t k = 0; k < stages.size(); ++k)
            for (int j = 0; j < N; ++j)
            {
                const auto& stage = lanes[static_cast<size_t> (j)]->stages[k];
                stages[k].b0[j] = stage.b0;
                stages[k].b1[j] = stage.b1;
                stages[k].b2[j] = stage.b2;
                stages[k].a1[j] = stage.a1;
                stages[k].a2[j] = stage.a2;
                stages[k].s1[j] = stage.s1;
                stages[k].s2[j] = stage.s2;
            }
        for (int j = 0; j < N; ++j)
            decimSum[j] = lanes[static_cast<size_t> (j)]->decimSum;

        std::array<ProbeRing::Writer, N> writers;
        for (int j = 0; j < numTaps; ++j)
            writers[static_cast<size_t> (j)].attach (taps[j]->ring);

        const auto factor = taps[0]->factor;
        auto decimCount = taps[0]->decimCount;
        for (int i = 0; i < count; ++i)
        {
            // A non-finite sample becomes 0: kept where its magnitude is at most the largest float.
            Floats samplesNow;
            for (int j = 0; j < N; ++j)
                samplesNow[j] = sources[static_cast<size_t> (j)][i];
            const auto isFinite = (samplesNow < 0.0f ? -samplesNow : samplesNow) <= std::numeric_limits<float>::max();
            auto x = __builtin_convertvector((Floats) ((decltype (isFinite)) samplesNow & isFinite), Lanes);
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
                for (int j = 0; j < numTaps; ++j)
                    writers[static_cast<size_t> (j)].push (static_cast<float> (average[j]));
                decimSum = Lanes {};
                decimCount = 0;
            }
        }

        for (int j = 0; j < numTaps; ++j)
        {
            auto& tap = *taps[j];
            for (size_t k = 0; k < stages.size(); ++k)
            {
                tap.stages[k].s1 = stages[k].s1[j];
                tap.stages[k].s2 = stages[k].s2[j];
                flushTiny (tap.stages[k].s1);
                flushTiny (tap.stages[k].s2);
            }
            tap.decimSum = decimSum[j];
            tap.decimCount = decimCount;
        }
    }

    void pushPacked (ProbeTap* const* taps, const float* const* samples, int count) noexcept
    {
        pushPackedLanes<2> (taps, samples, 2, count);
    }

    /** Three or four taps in one vector of four doubles. Only AVX itself is enabled, not FMA, so
        each multiply and add rounds as in the two-lane version. */
    __attribute__ ((target ("avx"))) void pushPackedWide (ProbeTap* const* taps,
                                                          const float* const* samples,
                                                          int numTaps,
                                                          int count) noexcept
    {
        pushPackedLanes<4> (taps, samples, numTaps, count);
    }

    bool sameDesignAndPhase (const ProbeTap& a, const ProbeTap& b)
    {
        const auto sameDesign = [] (const ProbeTap::Biquad& x, const ProbeTap::Biquad& y)
        { return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2; };
        return a.factor == b.factor && a.decimCount == b.decimCount &&
               std::equal (a.stages.begin(), a.stages.end(), b.stages.begin(), sameDesign);
    }

    /** Up to four oversampled taps, each with the result of its own push. */
    void pushGroup (ProbeTap* const* taps, const float* const* samples, int numTaps, int count) noexcept
    {
        if (cpuHasAvx && numTaps >= 3)
        {
            auto alike = true;
            for (int j = 1; j < numTaps; ++j)
                alike = alike && sameDesignAndPhase (*taps[0], *taps[j]);
            if (alike)
            {
                pushPackedWide (taps, samples, numTaps, count);
                return;
            }
        }

        auto k = 0;
        for (; k + 2 <= numTaps; k += 2)
        {
            if (sameDesignAndPhase (*taps[k], *taps[k + 1]))
                pushPacked (taps + k, samples + k, count);
            else if (taps[k]->factor == taps[k + 1]->factor)
                pushTogether<2> (taps + k, samples + k, count);
            else
                for (int g = 0; g < 2; ++g)
                    pushTogether<1> (taps + k + g, samples + k + g, count);
        }
        if (k < numTaps)
            pushTogether<1> (taps + k, samples + k, count);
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
        ProbeRing::Writer writer (taps[k]->ring);
        for (int i = 0; i < count; ++i)
            writer.push (std::isfinite (samples[k][i]) ? samples[k][i] : 0.0f);
    }

    // The oversampled taps in groups of up to four: four or three to a vector where the processor has
    // the width, otherwise in pairs and a last one alone.
    std::array<ProbeTap*, 4> group {};
    std::array<const float*, 4> groupSamples {};
    int grouped = 0;
    for (int k = 0; k < numTaps; ++k)
    {
        if (samples[k] == nullptr || taps[k]->factor <= 1)
            continue;
        group[static_cast<size_t> (grouped)] = taps[k];
        groupSamples[static_cast<size_t> (grouped)] = samples[k];
        if (++grouped == 4)
        {
            pushGroup (group.data(), groupSamples.data(), grouped, count);
            grouped = 0;
        }
    }
    pushGroup (group.data(), groupSamples.data(), grouped, count);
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
    ProbeRing::Writer writer (ring);
    for (int i = count; i > 0; --i)
        writer.push (leader.ring.sampleAt (end - i));
}
} // namespace hx
