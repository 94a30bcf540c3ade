#include "TruePeakDetector.h"

#include "CpuFeatures.h"
#include "Silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace hx
{
namespace
{
    constexpr int taps = TruePeakDetector::tapsPerPhase;
    constexpr int centre = TruePeakDetector::delaySamples;
    constexpr int numPhases = 3; // a quarter, a half and three quarters of the way to the next sample

    // A Kaiser window this narrow keeps the interpolator flat far towards the Nyquist frequency, at the
    // price of a little ripple there; it agreed best with a long meter among the widths tried.
    constexpr double kaiserBeta = 2.0;

    double besselI0 (double x)
    {
        auto sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    using Phases = std::array<std::array<float, taps>, numPhases>;

    /** Tap t of a phase multiplies the sample t - (centre - 1) places from the interval's start. Each
        phase sums to one, so a constant passes at its level. */
    Phases designPhases()
    {
        Phases phases {};
        for (int p = 0; p < numPhases; ++p)
        {
            const auto fraction = (p + 1) / 4.0;
            std::array<double, taps> h {};
            auto sum = 0.0;
            for (int t = 0; t < taps; ++t)
            {
                const auto x = t - (centre - 1) - fraction; // distance from the point, in samples
                const auto sinc = std::sin (std::numbers::pi * x) / (std::numbers::pi * x);
                const auto r = x / centre;
                const auto window =
                    besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (kaiserBeta);
                h[static_cast<size_t> (t)] = sinc * window;
                sum += h[static_cast<size_t> (t)];
            }
            for (int t = 0; t < taps; ++t)
                phases[static_cast<size_t> (p)][static_cast<size_t> (t)] =
                    static_cast<float> (h[static_cast<size_t> (t)] / sum);
        }
        return phases;
    }

    const Phases phases = designPhases();

    /** The most any point can reach, as a multiple of the loudest sample it is made of: the largest sum
        of a phase's tap magnitudes, or the sample itself; a little more for the float rounding of a
        24-term sum. */
    const float interpolationBound = []
    {
        auto largest = 1.0;
        for (const auto& phase : phases)
        {
            auto sum = 0.0;
            for (const auto tap : phase)
                sum += std::abs (static_cast<double> (tap));
            largest = std::max (largest, sum);
        }
        return static_cast<float> (largest * (1.0 + 1e-5));
    }();

    template<int width> struct FloatLanes;
    template<> struct FloatLanes<4>
    {
        using Type = float __attribute__ ((vector_size (16)));
    };
    template<> struct FloatLanes<8>
    {
        using Type = float __attribute__ ((vector_size (32)));
    };

    // Vectors of points in flight at once: each phase's sum waits on itself alone, so three of them
    // overlap the adds' latency.
    constexpr int groups = 3;
    constexpr int widestStep = 8 * groups;

    /** Raises peaks[i], for i from begin below end (rounded up to whole steps of `inFlight` vectors),
        to the peak of the interval whose sample is signal[i + centre]: the sample and the three points
        after it, each summing the taps over signal[i + 1 .. i + taps]. Lane by lane the same
        arithmetic at any width and any number in flight. */
    template<int width, int inFlight>
    [[gnu::always_inline]] inline void raiseIntervalPeaksIn (const float* signal, int begin, int end, float* peaks) noexcept
    {
        using Lanes = typename FloatLanes<width>::Type;
        for (int i = begin; i < end; i += width * inFlight)
        {
            std::array<std::array<Lanes, numPhases>, inFlight> sums {};
            for (int t = 0; t < taps; ++t)
            {
                const auto tap = static_cast<size_t> (t);
                for (int g = 0; g < inFlight; ++g)
                {
                    Lanes x;
                    std::memcpy (&x, signal + i + g * width + 1 + t, sizeof (x));
                    auto& sum = sums[static_cast<size_t> (g)];
                    sum[0] += phases[0][tap] * x;
                    sum[1] += phases[1][tap] * x;
                    sum[2] += phases[2][tap] * x;
                }
            }
            for (int g = 0; g < inFlight; ++g)
            {
                const auto& sum = sums[static_cast<size_t> (g)];
                Lanes sample, peak;
                std::memcpy (&sample, signal + i + g * width + centre, sizeof (sample));
                std::memcpy (&peak, peaks + i + g * width, sizeof (peak));
                for (const auto value : { sample, sum[0], sum[1], sum[2] })
                {
                    const auto size = value < 0.0f ? -value : value;
                    peak = peak < size ? size : peak; // std::max, lane by lane
                }
                std::memcpy (peaks + i + g * width, &peak, sizeof (peak));
            }
        }
    }

    /** Whole steps of `groups` vectors, then what is left one vector at a time: a short block (a
        host's 16 samples) would otherwise pay for a whole step of 24 points. */
    template<int width>
    [[gnu::always_inline]] inline void raiseIntervalPeaks (const float* signal, int length, float* peaks) noexcept
    {
        const auto whole = length / (width * groups) * (width * groups);
        raiseIntervalPeaksIn<width, groups> (signal, 0, whole, peaks);
        raiseIntervalPeaksIn<width, 1> (signal, whole, length, peaks);
    }

    void raiseIntervalPeaksNarrow (const float* signal, int length, float* peaks) noexcept
    {
        raiseIntervalPeaks<4> (signal, length, peaks);
    }

    __attribute__ ((target ("avx"))) void raiseIntervalPeaksWide (const float* signal,
                                                                  int length,
                                                                  float* peaks) noexcept
    {
        raiseIntervalPeaks<8> (signal, length, peaks);
    }
} // namespace

bool TruePeakDetector::holdsSilence() const noexcept
{
    for (const auto& channel : history)
        if (! isSilent (channel.data(), tapsPerPhase))
            return false;
    return isSilent (previousIntervalPeak);
}

void TruePeakDetector::reset() noexcept
{
    for (auto& channel : history)
        channel.fill (0.0f);
    previousIntervalPeak = 0.0f;
}

void TruePeakDetector::remember (int channel, const float* samples, int numSamples) noexcept
{
    auto& kept = history[static_cast<size_t> (channel)];
    const auto fresh = std::min (numSamples, taps);
    std::memmove (kept.data(), kept.data() + fresh, sizeof (float) * static_cast<size_t> (taps - fresh));
    std::memcpy (kept.data() + taps - fresh,
                 samples + numSamples - fresh,
                 sizeof (float) * static_cast<size_t> (fresh));
}

void TruePeakDetector::follow (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int channel = 0; channel < std::min (numChannels, maxChannels); ++channel)
        remember (channel, channels[channel], numSamples);
    previousIntervalPeak = 0.0f;
}

void TruePeakDetector::process (const float* const* channels,
                                int numChannels,
                                int numSamples,
                                float* levels,
                                float quietBelow) noexcept
{
    const auto count = std::min (numChannels, maxChannels);
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);

        // Per channel the history, then the run, then zeros to a whole number of steps.
        std::array<std::array<float, taps + runLength + widestStep>, maxChannels> signals;
        auto loudest = 0.0f;
        for (int channel = 0; channel < count; ++channel)
        {
            auto& signal = signals[static_cast<size_t> (channel)];
            const auto& kept = history[static_cast<size_t> (channel)];
            std::copy (kept.begin(), kept.end(), signal.begin());
            std::copy_n (channels[channel] + start, length, signal.begin() + taps);
            std::fill_n (signal.begin() + taps + length, widestStep, 0.0f); // as far as the last step reads
            for (int i = 0; i < taps + length; ++i)
                loudest = std::max (loudest, std::abs (signal[static_cast<size_t> (i)]));
            remember (channel, channels[channel] + start, length);
        }

        // The peak of each interval: from sample m (new sample i lies `centre` after it) up to the
        // three-quarter point before m + 1, the largest over the channels. A quiet run stays under
        // quietBelow at every point, which is all its levels must tell: its samples' own stand in.
        std::array<float, runLength + widestStep> intervalPeaks;
        std::fill_n (intervalPeaks.begin(), length + widestStep, 0.0f);
        const auto quiet = loudest * interpolationBound < quietBelow;
        for (int channel = 0; channel < count; ++channel)
        {
            const auto* signal = signals[static_cast<size_t> (channel)].data();
            if (quiet)
                for (int i = 0; i < length; ++i)
                    intervalPeaks[static_cast<size_t> (i)] =
                        std::max (intervalPeaks[static_cast<size_t> (i)], std::abs (signal[i + centre]));
            else if (cpuHasAvx)
                raiseIntervalPeaksWide (signal, length, intervalPeaks.data());
            else
                raiseIntervalPeaksNarrow (signal, length, intervalPeaks.data());
        }

        for (int i = 0; i < length; ++i)
        {
            const auto peak = intervalPeaks[static_cast<size_t> (i)];
            levels[start + i] = std::max (previousIntervalPeak, peak);
            previousIntervalPeak = peak;
        }
    }
}
} // namespace hx
