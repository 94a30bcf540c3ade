#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx
{
/** Gain computer of the lookahead limiter: the smallest gain needed within the lookahead window (a
    sliding minimum over a monotonic queue), smoothed by up to four moving averages (boxes) whose
    total length fits inside the window, so the gain has reached each peak's requirement by the time
    the audio, delayed by the lookahead, arrives. One box ramps linearly into a peak, more boxes give
    an S-shaped ramp of the same length. "Auto" adds a programme-dependent release.

    Costs amortised constant work per sample: the queue takes and drops each candidate once, and each
    box keeps a running sum. It also remembers the needs of the last two windows, so that a new
    lookahead or box count takes over from the recent signal instead of from unity gain: a restart
    at unity would let the peaks already waiting in the audio delay through unlimited.

    prepare allocates (message thread); setLookahead, setAutoRelease, reset and process never do. */
class LookaheadLimiter
{
public:
    struct Box
    {
        std::vector<float> ring;
        double sum = 0.0;
        int position = 0;
    };

    void prepare (int maxLookaheadSamples, int unused);
    /** New window and box count, rebuilt from the recent needs; the programme release's state stays. */
    void setLookahead (int lookaheadSamples, int boxes) noexcept;
    /** Switches the "Auto" release on or off; coming on, it starts from unity gain. */
    void setAutoRelease (bool isOn, double sampleRate) noexcept;
    /** Back to unity gain with an empty window; lookahead, box count and coefficients stay. */
    void reset() noexcept;
    /** One sample: leaves its gain in `gain`. */
    void process (float detector, float ceiling) noexcept;
    /** `count` samples: their gains, exactly those of process sample by sample, go to gains. A run
        that needs no reduction while the window and the boxes hold only unity skips the gain
        computer, whose output could only be unity. */
    void processRun (const float* detectors, float ceiling, float* gains, int count) noexcept;

    /** True when the window's minimum and every box hold unity, and the release is the plain one. */
    bool holdsUnity() const noexcept;
    /** What `count` needs of unity do to a limiter that holds unity: the same state, a step on. Any
        split of the count into runs ends in the same state. */
    void advanceAtUnity (int count) noexcept;

    int lookahead = 1;
    int maxLookahead = 1;
    int boxCount = 1;
    int boxLength = 2;
    std::vector<float> minValues;
    std::vector<std::int64_t> minTimes;
    std::size_t head = 0, tail = 0, capacity = 3;
    std::int64_t counter = 0;
    std::array<Box, 4> boxes;
    bool autoRelease = false;
    double autoFastCoef = 0.0, autoSlowCoef = 0.0, autoEnvCoef = 0.0;
    double autoGainState = 1.0;
    double autoEnvDb = 0.0;
    float gain = 1.0f;

private:
    /** Empty window and boxes full of unity gain. */
    void clearWindow() noexcept;
    /** One need through the sliding minimum and the boxes; returns the smoothed gain. */
    double advance (float need) noexcept;
    /** One need through the gain computer and the release: sets `gain`. */
    void processNeed (float need) noexcept;

    std::vector<float> needHistory; // the last 2 x maxLookahead + 2 needs, oldest overwritten
    std::size_t historyWrite = 0;
};
} // namespace hx
