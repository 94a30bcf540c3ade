#pragma once

#include "LevelFollower.h"

namespace hx
{
/** Statistics of the processor's final output: short and long crest, loudness range, the share of
    hot samples and the overshoot above a ceiling with the longest run of samples over it. Counts
    are leaky so that the figures follow the programme. Audio thread only. */
struct OutputMeter
{
    double msFast = 0.0, msSlow = 0.0;
    double coefFast = 0.0, coefSlow = 0.0;
    double peak = 0.0;
    double loudHigh = 0.0, loudLow = 0.0;
    bool loudInit = false;
    double hotCount = 0.0;
    /** Samples taken since prepare: the hot share's leaky total follows from it (totalCount). */
    long long samplesCounted = 0;
    double maxOverDb = 0.0;
    int run = 0;
    double maxRun = 0.0;

    /** Sets the coefficients for a sample rate and clears every statistic. */
    void prepare (double sampleRate);

    /** Takes numSamples samples in turn; the figures do not depend on how a stream is cut into
        blocks. The running values stay in registers over a block. */
    void push (const float* samples, int numSamples, double ceiling) noexcept;

    /** push, and follower.push of the same samples in the same pass: the very same results as the
        two one after the other, for less than their sum. */
    void push (const float* samples, int numSamples, double ceiling, LevelFollower& follower) noexcept;

    /** One sample: push of a block of one. */
    void push (float x, double ceiling) noexcept;

    struct Figures
    {
        float shortCrestDb = 0.0f, longCrestDb = 0.0f, rangeDb = 0.0f, hotPercent = 0.0f;
    };

    /** The crest, range and hot figures; all 0 while the output is near silent. */
    Figures figures() const noexcept;

    /** The leaky count of every sample taken (each forgotten as the hot count forgets), in closed
        form so that no block spends a recursion on it. */
    double totalCount() const noexcept;

private:
    /** Silence while the loudness range is below its floor: only decays are left, which this does
        with the very operations pushAlong would, and nothing at all once they have reached zero. */
    void passSilence (int numSamples) noexcept;

    template<bool withFollower>
    void pushAlong (const float* samples, int numSamples, double ceiling, LevelFollower* follower) noexcept;
};
} // namespace hx
