#pragma once

#include "engine/DelayLine.h"
#include "engine/Remembered.h"
#include "engine/Silence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace hx
{
/** The chain's automatic gain, applied to the processed path only, so that switching the rack in and
    out or changing drive compares like with like. Modes: 0 "Off" (unity), 1 "Auto (Static)", 2 "Live
    Peak Match" (a gain that follows the held input peak over the held output peak).

    Auto (Static) puts the output peak where the input peaked. A trim measured on a probe signal for
    the current settings is only its first guess: from the programme's first block on, the gain is the
    largest input peak over the largest output peak of the rack measured since the settings last
    changed, which no probe can match on programme whose spectrum and crest differ from it. It learns
    in the first half second (quickly), never lets the output stay above the input's peak (it falls in
    the block that would), rises slowly, and counts as matched (locked) once it has heard 1.5 s of
    programme with every auto stage settled; until then the rack's older peaks fade, as a rack that is
    still settling changes its level. After that only programme that goes beyond anything before moves
    it.

    Audio thread only. The chain feeds it the input (delayed to line up with the output) and the
    processed output sample by sample and asks for one gain per block. */
class AutoGain
{
public:
    enum Mode
    {
        off = 0,
        autoStatic = 1,
        livePeakMatch = 2
    };

    void prepare (double newSampleRate, int maxDelay);
    /** Clears the measurement and the envelopes; gains, trims, lock and mode stay. */
    void reset() noexcept;
    /** The delay that lines the input up with the processed output, base-rate samples. */
    void setInputDelay (int samples) noexcept;

    /** Forgets what the programme taught: the live correction and its lock, and the gain reached,
        so that a new pass over the same audio (an export, say) runs exactly as the first did. */
    void forgetProgramme() noexcept;
    /** Puts the gain where the mode wants it now instead of gliding there: at the start of a pass,
        when nothing has been heard yet. Live Peak Match has no target before it hears a signal. */
    void settle() noexcept;

    /** Once per block: the mode, the processor's latest trim and its generation counter. */
    void handOver (int newMode, float trimDb, int generation) noexcept;

    /** One input sample of channel 0 or 1, taken before the input trim. */
    void pushInput (int channel, float x) noexcept
    {
        const auto c = static_cast<size_t> (channel);
        zerosIn[c] = 0;
        follow (inPeak[c], inHold[c], inPeakMax, std::abs (static_cast<double> (inDelay[c].step (x))));
    }

    /** pushInput over `count` samples of one channel, the delay taking a run at a time. */
    void pushInputs (int channel, const float* x, int count) noexcept;

    /** One processed sample of channel 0 or 1, after latency alignment and before this gain. */
    void pushOutput (int channel, float y) noexcept
    {
        const auto c = static_cast<size_t> (channel);
        follow (outPeak[c], outHold[c], outPeakMax, std::abs (static_cast<double> (y)));
    }

    /** pushOutput over `count` samples of one channel. */
    void pushOutputs (int channel, const float* y, int count) noexcept;

    /** The linear gain for the block just processed; advances the smoothing by numSamples. */
    double updateAndGetGain (int numSamples) noexcept;

    // read by the chain and the processor
    int mode = autoStatic;
    double sampleRate = 48000.0;
    double staticTrimDb = 0.0;
    double measuredTrimDb = 0.0;
    double currentGainDb = 0.0;
    double correctionDb = 0.0;
    double inPeakMax = 0.0, outPeakMax = 0.0;
    std::int64_t measuredSamples = 0;
    bool locked = false;
    bool stagesSettled = true;
    bool measuring = false;
    double riseSeconds = 0.2, fallSeconds = 0.06;
    double peakReleaseDb = 20.0 / 48000.0;
    double riseLimitDb = 12.0 / 48000.0;
    int holdSamples = 24000;
    std::array<double, 2> inPeak {}, outPeak {};
    std::array<int, 2> inHold {}, outHold {};
    int autoTrimSeen = 0;
    /** Auto (Static) has followed programme since the last forgetProgramme: until then the output was
        silence and the gain may jump. */
    bool heardSignal = false;
    /** New settings came since the gain last followed the programme: it waits for enough of it. */
    bool settingsJustChanged = false;

private:
    /** The gain of currentGainDb and the unlocked peaks' fade per block, asked the same block after
        block while they stand. */
    RememberedPowerOfTen gainOfCurrentDb, unlockedFade;

    /** Held peak: rises at once, holds for half a second, then falls 20 dB per second. */
    /** A held peak releases down to this and stays there. */
    static constexpr double releaseFloor = 1e-12;

    /** True when follow of zeros leaves the peak and its hold as they are: a zero peak that each zero
        holds afresh, or one released to the floor. */
    bool restsOnZeros (double peak, int hold) const noexcept
    {
        return (isSilent (peak) && hold == holdSamples) || (peak > 0.0 && peak <= releaseFloor && hold == 0);
    }

    void follow (double& peak, int& hold, double& measuredMaximum, double v) noexcept
    {
        if (v >= peak)
        {
            peak = v;
            hold = holdSamples;
        }
        else if (hold > 0)
            --hold;
        else if (peak > releaseFloor)
            peak *= peakReleaseFactor;

        // Before the first signal every block is measured, so that the gain matches from the block
        // that brings it: the probe's guess never reaches the output.
        if ((measuring || ! heardSignal) && v > measuredMaximum)
            measuredMaximum = v;
    }

    /** follow over the magnitudes of `count` samples. In groups of eight wherever none of the eight
        reaches the held peak and the hold outlasts them: then each would only count the hold down and
        offer its magnitude to the measured maximum, so the group does that at once. */
    void followAll (double& peak, int& hold, double& measuredMaximum, const float* x, int count) noexcept
    {
        constexpr int group = 8;
        const auto measures = measuring || ! heardSignal;
        auto i = 0;
        for (; i + group <= count; i += group)
        {
            if (hold >= group)
            {
                auto below = true; // false for a NaN, which then goes the way of every sample
                auto largest = 0.0f;
                for (int k = 0; k < group; ++k)
                {
                    const auto magnitude = std::abs (x[i + k]);
                    below = below & (static_cast<double> (magnitude) < peak);
                    largest = std::max (largest, magnitude);
                }
                if (below)
                {
                    hold -= group;
                    if (measures && largest > measuredMaximum)
                        measuredMaximum = largest;
                    continue;
                }
            }
            for (int k = 0; k < group; ++k)
                follow (peak, hold, measuredMaximum, std::abs (static_cast<double> (x[i + k])));
        }
        for (; i < count; ++i)
            follow (peak, hold, measuredMaximum, std::abs (static_cast<double> (x[i])));
    }

    void restartMeasurement() noexcept;

    double peakReleaseFactor = 1.0; // 10^(-peakReleaseDb / 20), the same fall without a log per sample
    /** How many of the newest inputs are known to be zeros: at least the delay's size once it holds
        nothing else, so that silence need not look through it again. */
    std::array<int, 2> zerosIn {};
    std::array<DelayLine, 2> inDelay;
};
} // namespace hx
