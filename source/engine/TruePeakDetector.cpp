#include "TruePeakDetector.h"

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

    using Lanes = float __attribute__ ((vector_size (16)));
    constexpr int lanes = 4;
} // namespace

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

void TruePeakDetector::process (const float* const* channels, int numChannels, int numSamples, float* levels) noexcept
{
    const auto count = std::min (numChannels, maxChannels);
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);
        const auto padded = (length + lanes - 1) / lanes * lanes;

        // The peak of each interval: from sample m (new sample i lies `centre` after it) up to the
        // three-quarter point before m + 1.
        std::array<float, runLength> intervalPeaks {};
        for (int channel = 0; channel < count; ++channel)
        {
            // The history, then the run, then zeros to a whole number of vectors.
            std::array<float, taps + runLength + lanes> signal;
            std::copy (history[static_cast<size_t> (channel)].begin(),
                       history[static_cast<size_t> (channel)].end(),
                       signal.begin());
            std::copy_n (channels[channel] + start, length, signal.begin() + taps);
            std::fill (signal.begin() + taps + length, signal.end(), 0.0f);

            // Point i of a phase sums the taps over signal[i + 1 .. i + taps]: four points to a vector,
            // the three phases side by side so that each load serves all three.
            for (int i = 0; i < padded; i += lanes)
            {
                Lanes quarter {}, half {}, threeQuarters {};
                for (int t = 0; t < taps; ++t)
                {
                    Lanes x;
                    std::memcpy (&x, signal.data() + i + 1 + t, sizeof (x));
                    quarter += phases[0][static_cast<size_t> (t)] * x;
                    half += phases[1][static_cast<size_t> (t)] * x;
                    threeQuarters += phases[2][static_cast<size_t> (t)] * x;
                }
                for (int lane = 0; lane < lanes && i + lane < length; ++lane)
                {
                    auto& peak = intervalPeaks[static_cast<size_t> (i + lane)];
                    const auto sample = signal[static_cast<size_t> (i + lane + centre)];
                    peak = std::max ({ peak,
                                       std::abs (sample),
                                       std::abs (quarter[lane]),
                                       std::abs (half[lane]),
                                       std::abs (threeQuarters[lane]) });
                }
            }
            remember (channel, channels[channel] + start, length);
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
