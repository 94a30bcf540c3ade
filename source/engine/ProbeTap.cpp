#include "ProbeTap.h"

#include "CpuFeatures.h"
#include "Silence.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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
        const auto inverseFactor = 1.0 / factor; // for the chain's factors, powers of two, exactly the quotient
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
                    writers[static_cast<size_t> (k)].push (static_cast<float> (tap.decimSum * inverseFactor));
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

    /** A section's coefficients in every lane of a vector. */
    template<typename Lanes> struct PackedDesign
    {
        Lanes b0, a1, a2, c1, c2;
    };

    /** One sample of a section, lane by lane Biquad::process. (The sample in and out through x: a
        wide vector returned from code not built for AVX would change the calling convention.) */
    template<typename Lanes>
    [[gnu::always_inline]] inline void section (const PackedDesign<Lanes>& d, Lanes& x, Lanes& s1, Lanes& s2) noexcept
    {
        const auto y = d.b0 * x + s1;
        const auto s1Before = s1;
        s1 = (d.c1 * x + s2) - d.a1 * s1Before;
        s2 = d.c2 * x - d.a2 * s1Before;
        x = y;
    }

    /** Up to N taps of the same design and phase of decimation in one vector of N doubles, lane by
        lane the very arithmetic of Biquad::process and the decimator, for a fraction of the
        instructions. Lanes beyond numTaps run a copy of the first tap and are dropped. The states
        are named locals rather than an array, so that they stay in registers over the loop. */
    template<int N, bool checkFinite>
    [[gnu::always_inline]] inline void pushPackedLanes (ProbeTap* const* taps,
                                                        const std::array<const float*, N>& sources,
                                                        int numTaps,
                                                        int count) noexcept
    {
        using Lanes = typename DoubleLanes<N>::Type;
        using Floats = typename DoubleLanes<N>::Floats;
        static_assert (ProbeTap::numStages == 3);

        std::array<ProbeTap*, N> lanes;
        for (int j = 0; j < N; ++j)
            lanes[static_cast<size_t> (j)] = taps[j < numTaps ? j : 0];

        std::array<PackedDesign<Lanes>, ProbeTap::numStages> design;
        std::array<std::array<Lanes, 2>, ProbeTap::numStages> states;
        Lanes decimSum;
        for (size_t k = 0; k < design.size(); ++k)
            for (int j = 0; j < N; ++j)
            {
                const auto& stage = lanes[static_cast<size_t> (j)]->stages[k];
                design[k].b0[j] = stage.b0;
                design[k].a1[j] = stage.a1;
                design[k].a2[j] = stage.a2;
                design[k].c1[j] = stage.c1;
                design[k].c2[j] = stage.c2;
                states[k][0][j] = stage.s1;
                states[k][1][j] = stage.s2;
            }
        for (int j = 0; j < N; ++j)
            decimSum[j] = lanes[static_cast<size_t> (j)]->decimSum;

        auto s1a = states[0][0], s2a = states[0][1], s1b = states[1][0], s2b = states[1][1], s1c = states[2][0],
             s2c = states[2][1];

        std::array<ProbeRing::Writer, N> writers;
        for (int j = 0; j < numTaps; ++j)
            writers[static_cast<size_t> (j)].attach (taps[j]->ring);

        const auto factor = taps[0]->factor;
        const auto inverseFactor = 1.0 / factor; // for the chain's factors, powers of two, exactly the quotient
        auto decimCount = taps[0]->decimCount;
        for (int i = 0; i < count; ++i)
        {
            Floats samplesNow;
            for (int j = 0; j < N; ++j)
                samplesNow[j] = sources[static_cast<size_t> (j)][i];
            // A non-finite sample becomes 0: kept where its magnitude is at most the largest float.
            if constexpr (checkFinite)
            {
                const auto isFinite =
                    (samplesNow < 0.0f ? -samplesNow : samplesNow) <= std::numeric_limits<float>::max();
                samplesNow = (Floats) ((decltype (isFinite)) samplesNow & isFinite);
            }
            // Widened lane by lane, which GCC makes one conversion of the whole vector.
            Lanes x;
            for (int j = 0; j < N; ++j)
                x[j] = samplesNow[j];
            section (design[0], x, s1a, s2a);
            section (design[1], x, s1b, s2b);
            section (design[2], x, s1c, s2c);

            decimSum += x;
            if (++decimCount >= factor)
            {
                // Narrowed in one conversion and taken from the register lane by lane.
                const auto average = __builtin_convertvector(decimSum * inverseFactor, Floats);
                for (int j = 0; j < numTaps; ++j)
                    writers[static_cast<size_t> (j)].push (average[j]);
                decimSum = Lanes {};
                decimCount = 0;
            }
        }

        const std::array<Lanes, 6> finalStates { s1a, s2a, s1b, s2b, s1c, s2c };
        std::array<std::array<double, N>, 6> lanesOf;
        std::array<double, N> sums;
        std::memcpy (lanesOf.data(), finalStates.data(), sizeof finalStates);
        std::memcpy (sums.data(), &decimSum, sizeof decimSum);
        for (int j = 0; j < numTaps; ++j)
        {
            auto& tap = *taps[j];
            const auto lane = static_cast<size_t> (j);
            for (size_t k = 0; k < ProbeTap::numStages; ++k)
            {
                tap.stages[k].s1 = lanesOf[2 * k][lane];
                tap.stages[k].s2 = lanesOf[2 * k + 1][lane];
                flushTiny (tap.stages[k].s1);
                flushTiny (tap.stages[k].s2);
            }
            tap.decimSum = sums[lane];
            tap.decimCount = decimCount;
        }
    }

    /** pushPackedLanes, without the test for non-finite samples where a block has none. */
    template<int N>
    [[gnu::always_inline]] inline void pushPackedAsFits (ProbeTap* const* taps,
                                                         const float* const* samples,
                                                         int numTaps,
                                                         int count) noexcept
    {
        std::array<const float*, N> sources;
        for (int j = 0; j < N; ++j)
            sources[static_cast<size_t> (j)] = samples[j < numTaps ? j : 0];

        // A float is finite when its exponent field is not all ones: the largest field over the
        // block tells, in a loop the compiler turns into vectors.
        constexpr std::uint32_t exponentField = 0x7f800000u;
        std::uint32_t largestExponent = 0;
        for (const auto* source : sources)
            for (int i = 0; i < count; ++i)
                largestExponent = std::max (largestExponent, std::bit_cast<std::uint32_t> (source[i]) & exponentField);

        if (largestExponent < exponentField)
            pushPackedLanes<N, false> (taps, sources, numTaps, count);
        else
            pushPackedLanes<N, true> (taps, sources, numTaps, count);
    }

    void pushPackedPlain (ProbeTap* const* taps, const float* const* samples, int count) noexcept
    {
        pushPackedAsFits<2> (taps, samples, 2, count);
    }

    /** The same pair where the processor has AVX: the same vectors of two, in its three-operand
        instructions, which spare the copies that the two-operand ones need (no FMA: the same bits). */
    __attribute__ ((target ("avx"))) void pushPackedAvx (ProbeTap* const* taps,
                                                         const float* const* samples,
                                                         int count) noexcept
    {
        pushPackedAsFits<2> (taps, samples, 2, count);
    }

    void pushPacked (ProbeTap* const* taps, const float* const* samples, int count) noexcept
    {
        if (cpuHasAvx)
            pushPackedAvx (taps, samples, count);
        else
            pushPackedPlain (taps, samples, count);
    }

    /** Three or four taps in one vector of four doubles. Only AVX itself is enabled, not FMA, so
        each multiply and add rounds as in the two-lane version. */
    __attribute__ ((target ("avx"))) void pushPackedWide (ProbeTap* const* taps,
                                                          const float* const* samples,
                                                          int numTaps,
                                                          int count) noexcept
    {
        pushPackedAsFits<4> (taps, samples, numTaps, count);
    }

    bool sameDesignAndPhase (const ProbeTap& a, const ProbeTap& b)
    {
        const auto sameDesign = [] (const ProbeTap::Biquad& x, const ProbeTap::Biquad& y)
        { return x.b0 == y.b0 && x.a1 == y.a1 && x.a2 == y.a2 && x.c1 == y.c1 && x.c2 == y.c2; };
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
