#include "OutputMeter.h"

#include "engine/FastMath.h"
#include "engine/FastMathLanes.h"
#include "engine/Silence.h"

#include <algorithm>
#include <array>
#include <cmath>

// Four-lane vectors pass only between functions forced inline into the AVX2 entry point below, so
// the calling convention GCC warns about (it differs with and without AVX) never comes into play.
// The warning is reported where templates are instantiated, at the end of the file: off for all of it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace hx
{
namespace
{
    constexpr double peakDecay = 0.99997;
    constexpr double leak = 0.99999;       // counts and maxima forget with a time constant of 100000 samples
    const double logLeak = std::log (leak);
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

    /** The loudness level, 10 log10 of the slow mean square, of the samples in a run: the logarithms
        are independent of each other, so they go several to a vector, each lane the very arithmetic of
        fastLog10. Levels at or under the floor are not wanted; those lanes take the logarithm of 1. */
    template<typename Lanes>
    [[gnu::always_inline]] inline void loudnessLevelsOf (const double* meanSquares, double* levels, int count) noexcept
    {
        constexpr auto width = fastmath::laneCount<Lanes>;
        auto k = 0;
        for (; k + width <= count; k += width)
        {
            Lanes x;
            for (int lane = 0; lane < width; ++lane)
                x[lane] = meanSquares[k + lane] > loudnessFloor ? meanSquares[k + lane] : 1.0;
            const auto level = 10.0 * fastLog10Lanes (x);
            for (int lane = 0; lane < width; ++lane)
                levels[k + lane] = level[lane];
        }
        for (; k < count; ++k)
            levels[k] = 10.0 * fastLog10 (meanSquares[k] > loudnessFloor ? meanSquares[k] : 1.0);
    }

    using LoudnessLevels = void (*) (const double*, double*, int) noexcept;

    void loudnessLevelsSse2 (const double* meanSquares, double* levels, int count) noexcept
    {
        loudnessLevelsOf<DoubleLanes2> (meanSquares, levels, count);
    }

#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target ("avx2")]] void loudnessLevelsAvx2 (const double* meanSquares, double* levels, int count) noexcept
    {
        loudnessLevelsOf<DoubleLanes4> (meanSquares, levels, count);
    }

    // The same levels either way. Chosen among the static initialisers, so the CPU is asked explicitly.
    const LoudnessLevels loudnessLevels = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") ? loudnessLevelsAvx2 : loudnessLevelsSse2;
    }();
#else
    const LoudnessLevels loudnessLevels = loudnessLevelsSse2;
#endif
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
    if (msSlow <= loudnessFloor && isSilent (samples, numSamples))
        passSilence (numSamples);
    else
        pushAlong<false> (samples, numSamples, ceiling, nullptr);
}

void OutputMeter::push (const float* samples, int numSamples, double ceiling, LevelFollower& follower) noexcept
{
    const auto silent = isSilent (samples, numSamples);
    if (silent && msSlow <= loudnessFloor)
    {
        passSilence (numSamples);
        follower.push (samples, numSamples);
    }
    // A follower at rest fed silence stays as it is (LevelFollower::push).
    else if (silent && isSilent (follower.peak) && isSilent (follower.meanSquare) && isSilent (follower.prevInput) &&
             isSilent (follower.dcOut))
        pushAlong<false> (samples, numSamples, ceiling, nullptr);
    else
        pushAlong<true> (samples, numSamples, ceiling, &follower);
}

void OutputMeter::passSilence (int numSamples) noexcept
{
    // Fed a positive zero, pushAlong's running peak takes the decayed peak (never below zero), each
    // mean square adds an exact zero to its decayed self, the loudness extremes stay (the mean square
    // is under the floor and only falls), nothing is hot or over: every step below is the same
    // operation on the same value, so the figures come out bit for bit as the full pass leaves them.
    samplesCounted += numSamples;
    run = 0;
    if (isSilent (peak) && isSilent (msFast) && isSilent (msSlow) && isSilent (hotCount) && isSilent (maxOverDb) &&
        isSilent (maxRun))
        return;

    auto runPeak = peak, fast = msFast, slow = msSlow, hot = hotCount, overDb = maxOverDb, longestRun = maxRun;
    const auto fastCoefficient = coefFast, slowCoefficient = coefSlow;
    for (int n = 0; n < numSamples; ++n)
    {
        runPeak *= peakDecay;
        fast *= fastCoefficient;
        slow *= slowCoefficient;
        hot *= leak;
        overDb *= leak;
        longestRun *= leak;
    }
    peak = runPeak;
    msFast = fast;
    msSlow = slow;
    hotCount = hot;
    maxOverDb = overDb;
    maxRun = longestRun;
}

template<bool withFollower>
void OutputMeter::pushAlong (const float* samples, int numSamples, double ceiling, LevelFollower* follower) noexcept
{
    // Every running value in a local: the recursions (the peak, the mean squares, the leaky counts and
    // the follower's) each wait only on themselves, so in one loop they overlap instead of running one
    // after another. The loudness level's logarithm is taken only for runs with a mean square above the
    // floor, so silence needs none.
    auto runPeak = peak, fast = msFast, slow = msSlow;
    auto high = loudHigh, low = loudLow;
    auto initialised = loudInit;
    auto hot = hotCount, overDb = maxOverDb, longestRun = maxRun;
    auto overs = run;
    const auto fastCoefficient = coefFast, slowCoefficient = coefSlow;

    double followerPeak = 0.0, followerMeanSquare = 0.0, followerPrevious = 0.0, followerDc = 0.0;
    double followerSmoothing = 0.0, followerDcCoefficient = 0.0;
    if constexpr (withFollower)
    {
        followerPeak = follower->peak;
        followerMeanSquare = follower->meanSquare;
        followerPrevious = follower->prevInput;
        followerDc = follower->dcOut;
        followerSmoothing = follower->smoothing;
        followerDcCoefficient = follower->dcCoeff;
    }

    // In runs: the recursions sample by sample, then the loudness levels of the whole run at once,
    // then the loudness extremes, which wait on those levels.
    constexpr int runLength = 64;
    std::array<double, runLength> slowRun, levels;
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);
        auto anyLoud = false;
        for (int k = 0; k < length; ++k)
        {
            // A non-finite sample would stick in the running values for good; it counts as silence.
            const auto sample = samples[start + k];
            const double x = std::isfinite (sample) ? sample : 0.0;
            const auto magnitude = std::abs (x);
            runPeak = std::max (magnitude, peakDecay * runPeak);
            fast = (1.0 - fastCoefficient) * x * x + fastCoefficient * fast;
            slow = (1.0 - slowCoefficient) * x * x + slowCoefficient * slow;
            slowRun[static_cast<size_t> (k)] = slow;
            anyLoud = anyLoud || slow > loudnessFloor;

            if constexpr (withFollower)
            {
                // LevelFollower::push, operation for operation.
                const auto dc = x - followerPrevious + followerDcCoefficient * followerDc;
                followerDc = dc;
                followerPrevious = x;
                followerPeak = std::max (std::abs (x), LevelFollower::peakDecay * followerPeak);
                followerMeanSquare = (1.0 - followerSmoothing) * dc * dc + followerSmoothing * followerMeanSquare;
            }

            hot = leak * hot + (magnitude > hotThreshold * ceiling ? 1.0 : 0.0);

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

        if (! anyLoud)
            continue;
        loudnessLevels (slowRun.data(), levels.data(), length);
        for (int k = 0; k < length; ++k)
        {
            if (! (slowRun[static_cast<size_t> (k)] > loudnessFloor))
                continue;
            const auto level = levels[static_cast<size_t> (k)];
            if (! initialised)
            {
                initialised = true;
                high = low = level;
            }
            else
            {
                high = level > high ? level : high + loudRelax * (level - high);
                low = level < low ? level : low + loudRelax * (level - low);
            }
        }
    }

    peak = runPeak;
    msFast = fast;
    msSlow = slow;
    loudInit = initialised;
    loudHigh = high;
    loudLow = low;
    hotCount = hot;
    samplesCounted += numSamples;
    maxOverDb = overDb;
    maxRun = longestRun;
    run = overs;

    if constexpr (withFollower)
    {
        follower->peak = followerPeak;
        follower->meanSquare = followerMeanSquare;
        follower->prevInput = followerPrevious;
        follower->dcOut = followerDc;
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
    const auto total = totalCount();
    f.hotPercent = total > 0.0 ? static_cast<float> (100.0 * hotCount / total) : 0.0f;
    return f;
}

double OutputMeter::totalCount() const noexcept
{
    // The sum of leak^k for k below the count.
    return -std::expm1 (static_cast<double> (samplesCounted) * logLeak) / (1.0 - leak);
}
} // namespace hx
