#pragma once

#include "engine/DelayLine.h"
#include "engine/LookaheadLimiter.h"
#include "engine/TruePeakDetector.h"

#include <array>

namespace hx
{
/** Holds the limiter's ceiling at the plug-in's output when the rack oversamples. The limiter holds it
    at the oversampled rate, but the downsampling filter after it reshapes the peaks and can lift them
    well over the ceiling. This stage runs at the host rate after downsampling and removes only that
    overshoot: a true-peak detector, the limiter's own gain computer (sliding minimum and three boxes)
    over a 1 ms lookahead, and the audio delayed to match. Each overshoot gets a smooth dip of about
    2 ms, fully recovered after it with no release beyond it, so nothing pumps; where the level stays at
    or under the ceiling every gain is exactly 1 and the audio passes bit for bit, only delayed.

    The delay (latencySamples) stays whether the stage acts or not, so the latency a host sees does not
    depend on the rack order; the rack's latency floor mostly absorbs it. Taking over and letting go
    glide over 20 ms. CPU: the detector's 144 multiply-adds per stereo sample while it acts, a delay
    otherwise. prepare allocates (message thread); reset and process never do (audio thread). */
class OutputCeiling
{
public:
    void prepare (double sampleRate);
    void reset() noexcept;

    int latencySamples() const noexcept { return lookaheadSamples + TruePeakDetector::delaySamples; }

    /** In place, on up to two channels. engaged: the limiter defines the output, and its linear
        ceiling applies; otherwise the audio is only delayed. */
    void process (float* const* channels, int numChannels, int numSamples, bool engaged, float ceiling) noexcept;

private:
    static constexpr int maxChannels = 2;

    TruePeakDetector detector;
    LookaheadLimiter gainComputer;
    std::array<DelayLine, maxChannels> delays;
    int lookaheadSamples = 1;
    /** How far the stage acts, 0..1, moving by engagementStep per sample towards its target. */
    float engagement = 0.0f;
    float engagementStep = 1.0f;
    /** The first block after a reset takes its engagement at once: nothing was heard to glide from. */
    bool engagementKnown = false;
};
} // namespace hx
