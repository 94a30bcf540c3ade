#include "OutputMeter.h"

#include "engine/FastMath.h"
#include "engine/FastMathLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace hx
{
namespace
{
    constexpr double peakDecay = 0.99997;
    constexpr double leak = 0.99999;       // counts and maxima forget with a time constant of 100000 samples
    constexpr double loudRelax = 2e-6;     // how fast the loudness extremes drift back to the current level
    constexpr double hotThreshold = 0.891; // about -1 dB below the ceiling
    constexpr double loudnessFloor = 1e-12; // mean squares at or under it take no part in the loudness range

    // Per over and per block: the fast logarithm, within 2e-11 dB of the library's (FastMath.h).
    double amplitudeDb (double x)
    {
        return 20.0 * fastLog10 (std::max (x, 1e-12));
    }
    double powerDb (double p)
    {
        return 10.0 * fastLog10 (std::max (p, 1e-24));
    }
} // namespace

void OutputMeter::prepare (double sampleRate)
{
    *this = {};
    coefFast = std::exp (-1.0 / (0.02 * sampleRate));
    coefSlow = std::exp (-1.0 / (3.0 * sampleRate));
}

void OutputMeter::push (float sample, double ceiling) noexcept
{
    push (&sample, 1, ceiling);
}

void OutputMeter::push (const float* samples, int numSamples, double ceiling) noexcept
{
    constexpr int runLength = 256;
    std::array<double, runLength> magnitudes, slowMeanSquares, levels;
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);

        // The peak and the mean squares, each a recursion on itself only; the long one kept per sample.
        auto runPeak = peak, fast = msFast, slow = msSlow;
        for (int i = 0; i < length; ++i)
        {
            // A non-finite sample would stick in the running values for good; it counts as silence.
            const auto sample = samples[start + i];
            const double x = std::isfinite (sample) ? sample : 0.0;
            const auto magnitude = std::abs (x);
            runPeak = std::max (magnitude, peakDecay * runPeak);
            fast = (1.0 - coefFast) * x * x + coefFast * fast;
            slow = (1.0 - coefSlow) * x * x + coefSlow * slow;
            magnitudes[static_cast<size_t> (i)] = magnitude;
            slowMeanSquares[static_cast<size_t> (i)] = slow;
        }
        peak = runPeak;
        msFast = fast;
        msSlow = slow;

        // The loudness levels, two to a vector, each lane fastLog10's very result (within 2e-11 dB
        // of the library's, FastMath.h); used only where the mean square is above the floor, so a
        // run wholly under it (silence, whose zeros the logarithm takes its slow path for) needs none.
        const auto anyAboveFloor = std::any_of (slowMeanSquares.begin(),
                                                slowMeanSquares.begin() + length,
                                                [] (double meanSquare) { return meanSquare > loudnessFloor; });
        auto i = anyAboveFloor ? 0 : length;
        for (; i + 2 <= length; i += 2)
        {
            DoubleLanes2 pair;
            std::memcpy (&pair, slowMeanSquares.data() + i, sizeof pair);
            pair = 10.0 * fastLog10Lanes (pair);
            std::memcpy (levels.data() + i, &pair, sizeof pair);
        }
        for (; i < length; ++i)
            levels[static_cast<size_t> (i)] = 10.0 * fastLog10 (slowMeanSquares[static_cast<size_t> (i)]);

        // The loudness extremes, the hot share and the overs, sample by sample.
        auto high = loudHigh, low = loudLow;
        auto hot = hotCount, total = totalCount, overDb = maxOverDb, longestRun = maxRun;
        auto overs = run;
        for (int n = 0; n < length; ++n)
        {
            const auto k = static_cast<size_t> (n);
            if (slowMeanSquares[k] > loudnessFloor)
            {
                const auto level = levels[k];
                if (! loudInit)
                {
                    loudInit = true;
                    high = low = level;
                }
                else
                {
                    high = level > high ? level : high + loudRelax * (level - high);
                    low = level < low ? level : low + loudRelax * (level - low);
                }
            }

            const auto magnitude = magnitudes[k];
            hot = leak * hot + (magnitude > hotThreshold * ceiling ? 1.0 : 0.0);
            total = leak * total + 1.0;

            if (magnitude > ceiling)
            {
                overDb = std::max (overDb, amplitudeDb (magnitude) - amplitudeDb (ceiling));
                ++overs;
                longestRun = std::max (longestRun, static_cast<double> (overs));
            }
            else
            {
                overs = 0;
                overDb *= leak;
                longestRun *= leak;
            }
        }
        maxOverDb = overDb;
        maxRun = longestRun;
        run = overs;
        loudHigh = high;
        loudLow = low;
        hotCount = hot;
        totalCount = total;
    }
}

OutputMeter::Figures OutputMeter::figures() const noexcept
{
    if (! (peak > 1e-5 && msFast > 1e-14))
        return {};

    const auto peakDb = 20.0 * fastLog10 (std::max (peak, 1e-9));
    Figures f;
    f.shortCrestDb = static_cast<float> (peakDb - powerDb (msFast));
    f.longCrestDb = static_cast<float> (peakDb - powerDb (msSlow));
    f.rangeDb = loudInit ? static_cast<float> (std::max (loudHigh - loudLow, 0.0)) : 0.0f;
    f.hotPercent = totalCount > 0.0 ? static_cast<float> (100.0 * hotCount / totalCount) : 0.0f;
    return f;
}
} // namespace hx
