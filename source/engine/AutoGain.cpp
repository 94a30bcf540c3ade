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
    constexpr double lockAfterSeconds = 1.5; // of programme with every auto stage settled
    // After a settings change the first tenth of a second of programme is too little to go by; the
    // trim measured on the probe, with the correction the programme needed before, stands until then.
    constexpr double followAfterSeconds = 0.1;
    // Until it locks, Auto (Static) lets the largest output peak it measured fade by this much a
    // second, so that later hits count: a rack whose compressors and auto stages tighten over the
    // first seconds lets its first hits through louder than the ones after them. The input's largest
    // peak is the programme's own and does not fade.
    constexpr double unlockedFadeDbPerSecond = 0.75;
    // The first half second of programme after a change is the learning phase: the gain moves towards
    // what the programme shows quickly, so that it has found its level before the listener has.
    constexpr double learnSeconds = 0.5;
    constexpr double learnSmoothingSeconds = 0.05;
    constexpr double learnRiseLimitDbPerSecond = 120.0;
    // Past learning, a static gain rises only where the programme peaks higher than before while the
    // rack holds its output: slowly, so that no rise is heard as a step.
    constexpr double staticRiseLimitDbPerSecond = 6.0;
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
    heardSignal = false;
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
    // Silence into a resting follower through a delay of zeros moves only the delay on.
    if (! isSilent (x, count))
        zerosIn[c] = 0;
    else if (restsOnZeros (inPeak[c], inHold[c]) &&
             (zerosIn[c] >= inDelay[c].getSize() || inDelay[c].holdsSilence()))
    {
        zerosIn[c] = inDelay[c].getSize();
        inDelay[c].passSilence (count);
        return;
    }
    constexpr int run = 256;
    std::array<float, run> delayed;
    for (int start = 0; start < count; start += run)
    {
        const auto length = std::min (run, count - start);
        std::copy_n (x + start, length, delayed.begin());
        inDelay[c].process (delayed.data(), length);
        followAll (inPeak[c], inHold[c], inPeakMax, delayed.data(), length);
    }
}

void AutoGain::pushOutputs (int channel, const float* y, int count) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (restsOnZeros (outPeak[c], outHold[c]) && isSilent (y, count))
        return;
    followAll (outPeak[c], outHold[c], outPeakMax, y, count);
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
        staticTrimDb = measuredTrimDb;

    // New settings: measure the programme through them afresh. The correction the programme needed
    // over the probe's trim carries over until then, a far better guess for the same programme
    // than none.
    if (generation != autoTrimSeen)
    {
        autoTrimSeen = generation;
        staticTrimDb = measuredTrimDb;
        locked = false;
        settingsJustChanged = true;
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

    auto riseLimit = riseLimitDb;
    auto fallAtOnce = false;
    if (mode == autoStatic)
    {
        const auto signal = std::max ({ inPeak[0], inPeak[1], 0.0 }) > signalPresent &&
                            std::max ({ outPeak[0], outPeak[1], 0.0 }) > smallestOutput;
        if (measuring)
            measuredSamples += numSamples;

        // The rack's own output against its input, over the programme measured since the settings last
        // changed: the gain that puts the output peak where the input peaked. Until the first signal
        // the output was silence and the gain jumps there; after a change it waits for enough programme.
        const auto follows = ! heardSignal || ! settingsJustChanged ||
                             measuredSamples > static_cast<std::int64_t> (followAfterSeconds * sampleRate);
        if (signal && follows && inPeakMax > smallestOutput && outPeakMax > smallestOutput)
        {
            correctionDb = std::clamp (toDb (inPeakMax) - toDb (outPeakMax) - staticTrimDb, -trimLimitDb, trimLimitDb);
            target = staticTrimDb + correctionDb;
            // The block that brings the first signal is matched at once (the output was silence
            // before); its peaks then leave the reference, as a fresh rack lets its first transient
            // through louder than the ones after it.
            if (! heardSignal)
            {
                currentGainDb = target;
                inPeakMax = outPeakMax = 0.0;
            }
            heardSignal = true;
            settingsJustChanged = false;
            // Programme that the rack makes louder than anything before (a first snare after kicks)
            // is taken down in the very block that shows it, never left over the input's peak.
            fallAtOnce = true;
            if (stagesSettled && measuredSamples > static_cast<std::int64_t> (lockAfterSeconds * sampleRate))
                locked = true;
        }
        const auto learning = measuredSamples < static_cast<std::int64_t> (learnSeconds * sampleRate);
        if (learning)
            smoothingSeconds = learnSmoothingSeconds;
        riseLimit = (learning ? learnRiseLimitDbPerSecond : staticRiseLimitDbPerSecond) / sampleRate;
        measuring = signal;
        // Faded after use, so that the next block's peaks are weighed against it.
        if (! locked)
            outPeakMax *= unlockedFade (-unlockedFadeDbPerSecond / 20.0 * numSamples / sampleRate);
    }
    else
    {
        measuring = false;
        const auto in = std::max ({ inPeak[0], inPeak[1], 0.0 });
        const auto out = std::max ({ outPeak[0], outPeak[1], 0.0 });
        if (in < signalPresent || out < smallestOutput)
            return gainOfCurrentDb (currentGainDb / 20.0); // silence holds the gain

        target = std::clamp (toDb (in) - toDb (out), -trimLimitDb, trimLimitDb);
        smoothingSeconds = currentGainDb > target ? fallSeconds : riseSeconds;
    }

    if (fallAtOnce && target < currentGainDb)
        currentGainDb = target;
    else if (std::abs (target - currentGainDb) > 0.05)
    {
        const auto k = std::exp (-numSamples / sampleRate / smoothingSeconds);
        const auto candidate = target * (1.0 - k) + currentGainDb * k;
        currentGainDb = std::min (candidate, currentGainDb + numSamples * riseLimit);
    }
    return gainOfCurrentDb (currentGainDb / 20.0);
}
} // namespace hx
