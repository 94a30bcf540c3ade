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
    the audio, delayed by the lookahead, arrives. "Auto" adds a programme-dependent release.

    prepare allocates (message thread); setLookahead, reset and process never do. */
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
    void setLookahead (int lookaheadSamples, int boxes) noexcept;
    /** Back to unity gain with an empty window; lookahead, box count and coefficients stay. */
    void reset() noexcept;
    /** One sample: leaves its gain in `gain`. */
    void process (float detector, float ceiling) noexcept;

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
};
} // namespace hx
