#pragma once

#include "engine/DelayLine.h"
#include "engine/LookaheadLimiter.h"
#include "engine/TruePeakDetector.h"

#include <array>

namespace hx
{
/** Holds the limiter's ceiling at the plug-in's output. The limiter holds it where it runs, but what
    follows it can lift the peaks well over the ceiling: the downsampling filter, which reshapes them,
    and the restore sides of the whole-rack emphasis pairs, which boost whatever the stations left in
    a cut band. This stage runs at the host rate after both and removes only that overshoot: a peak
    detector, the limiter's own gain computer (sliding minimum and three boxes) over a 1 ms lookahead,
    and the audio delayed to match. Each overshoot gets a smooth dip of about 2 ms, fully recovered
    after it with no release beyond it, so nothing pumps; where the level stays at or under the ceiling
    every gain is exactly 1 and the audio passes bit for bit, only delayed.

    When the rack oversamples, the detector reads true peaks (the output's samples lie on a coarser grid
    than the limiter's); at 1x they lie on the limiter's own grid, whose samples are all the limiter
    promises, so the detector reads the samples alone and adds no delay of its own.

    The delay (latencySamples) stays whether the stage acts or not, so the latency a host sees does not
    depend on the rack order; the rack's latency floor mostly absorbs it. Taking over and letting go
    glide over 20 ms. CPU: the true-peak detector's 144 multiply-adds per stereo sample while it acts, a
    delay otherwise. prepare allocates (message thread); reset and process never do (audio thread). */
class OutputCeiling
{
public:
    /** readsTruePeaks: measure between the samples too (the rack oversamples), else the samples alone. */
    void prepare (double sampleRate, bool readsTruePeaks = true);
    void reset() noexcept;

    int latencySamples() const noexcept { return lookaheadSamples + (truePeaks ? TruePeakDetector::delaySamples : 0); }

    /** In place, on up to two channels. engaged: the limiter defines the output, and its linear
        ceiling applies; otherwise the audio is only delayed. */
    void process (float* const* channels, int numChannels, int numSamples, bool engaged, float ceiling) noexcept;

    /** True when process over silence, engaged as given, gives silence and leaves the stage as it is
        but for its positions: no glide under way, the detector, the gain computer and the delays at
        rest. */
    bool restsInSilence (bool engaged) const noexcept;

    /** What process over `numSamples` of silence does to a stage that rests in it: the delays and
        the gain computer a step on. */
    void passSilence (int numChannels, int numSamples, bool engaged) noexcept;

private:
    static constexpr int maxChannels = 2;

    TruePeakDetector detector;
    LookaheadLimiter gainComputer;
    std::array<DelayLine, maxChannels> delays;
    int lookaheadSamples = 1;
    bool truePeaks = true;
    /** How far the stage acts, 0..1, moving by engagementStep per sample towards its target. */
    float engagement = 0.0f;
    float engagementStep = 1.0f;
    /** The first block after a reset takes its engagement at once: nothing was heard to glide from. */
    bool engagementKnown = false;
};
} // namespace hx
