#include "AutoGain.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
    constexpr double holdSeconds = 0.5;
    constexpr double peakFallDbPerSecond = 20.0;
    constexpr double riseLimitDbPerSecond = 12.0;
    constexpr double staticSmoothingSeconds = 0.5;
    constexpr double liveMeasureSeconds = 1.5;
    constexpr double smallestCorrectionDb = 0.4; // below this the static trim is good enough
    constexpr double trimLimitDb = 24.0;
    constexpr double signalPresent = 0.001; // -60 dBFS
    constexpr double smallestOutput = 1e-9;

    double toDb (double gain)
    {
        return 20.0 * std::log10 (std::max (gain, 1e-12));
    }
} // namespace

void AutoGain::prepare (double newSampleRate, int maxDelay)
{
    sampleRate = newSampleRate;
    holdSamples = static_cast<int> (holdSeconds * sampleRate);
    peakReleaseDb = peakFallDbPerSecond / sampleRate;
    peakReleaseFactor = std::pow (10.0, -peakReleaseDb / 20.0);
    riseLimitDb = riseLimitDbPerSecond / sampleRate;
    riseSeconds = 0.2;
    fallSeconds = 0.06;

    for (auto& line : inDelay)
    {
        line.setSize (maxDelay + 9);
        line.setDelay (maxDelay);
    }
    reset();
}

void AutoGain::restartMeasurement() noexcept
{
    measuring = false;
    inPeakMax = outPeakMax = 0.0;
    measuredSamples = 0;
}

void AutoGain::reset() noexcept
{
    restartMeasurement();
    inPeak = outPeak = {};
    inHold = outHold = {};
    for (auto& line : inDelay)
        line.clear();
}

void AutoGain::forgetProgramme() noexcept
{
    reset();
    correctionDb = 0.0;
    locked = false;
    currentGainDb = 0.0;
}

void AutoGain::settle() noexcept
{
    if (mode == off)
        currentGainDb = 0.0;
    else if (mode == autoStatic)
        currentGainDb = staticTrimDb + correctionDb;
}

void AutoGain::pushInputs (int channel, const float* x, int count) noexcept
{
    const auto c = static_cast<size_t> (channel);
    constexpr int run = 256;
    std::array<float, run> delayed;
    for (int start = 0; start < count; start += run)
    {
        const auto length = std::min (run, count - start);
        std::copy_n (x + start, length, delayed.begin());
        inDelay[c].process (delayed.data(), length);
        for (int i = 0; i < length; ++i)
            follow (inPeak[c], inHold[c], inPeakMax, std::abs (static_cast<double> (delayed[static_cast<size_t> (i)])));
    }
}

void AutoGain::setInputDelay (int samples) noexcept
{
    for (auto& line : inDelay)
        line.setDelay (samples);
}

void AutoGain::handOver (int newMode, float trimDb, int generation) noexcept
{
    if (newMode != mode)
    {
        mode = newMode;
        staticTrimDb = measuredTrimDb;
        correctionDb = 0.0;
        locked = false;
        restartMeasurement();
    }

    // A locked Auto (Static) keeps its trim until a new generation says the settings changed.
    measuredTrimDb = trimDb;
    if (! locked && std::abs (measuredTrimDb - staticTrimDb) > 1e-6)
    {
        staticTrimDb = measuredTrimDb;
        restartMeasurement();
    }

    if (generation != autoTrimSeen)
    {
        autoTrimSeen = generation;
        staticTrimDb = measuredTrimDb;
        correctionDb = 0.0;
        locked = false;
        restartMeasurement();
    }
}

double AutoGain::updateAndGetGain (int numSamples) noexcept
{
    if (mode == off)
    {
        currentGainDb = 0.0;
        return 1.0;
    }

    auto target = staticTrimDb + correctionDb;
    auto smoothingSeconds = staticSmoothingSeconds;

    if (mode == autoStatic)
    {
        auto signal = false;
        if (locked)
            measuring = false;
        else if (stagesSettled)
        {
            signal = std::max ({ inPeak[0], inPeak[1], 0.0 }) > signalPresent &&
                     std::max ({ outPeak[0], outPeak[1], 0.0 }) > smallestOutput;
            if (measuring)
                measuredSamples += numSamples;
        }
        else
            restartMeasurement(); // an auto stage is still finding its gain: wait for it

        // Corrected once, on the real programme, then locked until the settings change.
        if (signal && measuredSamples > static_cast<std::int64_t> (liveMeasureSeconds * sampleRate) &&
            inPeakMax > smallestOutput && outPeakMax > smallestOutput)
        {
            const auto residual = toDb (inPeakMax) - (toDb (outPeakMax) + target);
            if (std::abs (residual) > smallestCorrectionDb)
            {
                correctionDb = std::clamp (residual, -trimLimitDb, trimLimitDb);
                target = staticTrimDb + correctionDb;
            }
            locked = true;
        }
        measuring = signal && ! locked;
    }
    else
    {
        measuring = false;
        const auto in = std::max ({ inPeak[0], inPeak[1], 0.0 });
        const auto out = std::max ({ outPeak[0], outPeak[1], 0.0 });
        if (in < signalPresent || out < smallestOutput)
            return std::pow (10.0, currentGainDb / 20.0); // silence holds the gain

        target = std::clamp (toDb (in) - toDb (out), -trimLimitDb, trimLimitDb);
        smoothingSeconds = currentGainDb > target ? fallSeconds : riseSeconds;
    }

    if (std::abs (target - currentGainDb) > 0.05)
    {
        const auto k = std::exp (-numSamples / sampleRate / smoothingSeconds);
        const auto candidate = target * (1.0 - k) + currentGainDb * k;
        currentGainDb = std::min (candidate, currentGainDb + numSamples * riseLimitDb);
    }
    return std::pow (10.0, currentGainDb / 20.0);
}
} // namespace hx
