#include "engine/DelayLine.h"
#include "engine/LookaheadLimiter.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The limiter station hands its gain computer and its delays a run of samples at a time, and the
// gain computer skips its work over a run that needs no reduction while it holds unity. Both must give
// exactly what sample-by-sample processing gives: across runs of every length, as a burst enters and
// leaves the window, after a new lookahead rebuilt from the recent needs, and with "Auto".

namespace
{
using hx::test::PrintTo;

struct RunCase
{
    std::string name;
    int lookahead;
    int boxes;
    bool autoRelease;
};

class LimiterRun : public testing::TestWithParam<RunCase>
{
};

/** Quiet noise with a loud burst every 700 samples, so the window is clear between them, and a NaN
    in a quiet stretch and in a burst (a NaN asks for no reduction). */
std::vector<float> burstyDetector (int length)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (0.0f, 0.5f);
    std::vector<float> detector (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        detector[static_cast<size_t> (i)] = uniform (random) * (i % 700 < 40 ? 4.0f : 1.0f);
    detector[1300] = detector[1410] = std::numeric_limits<float>::quiet_NaN();
    return detector;
}

TEST_P (LimiterRun, GivesTheGainsOfSampleBySample)
{
    const auto [name, lookahead, boxes, autoRelease] = GetParam();
    constexpr int length = 6000;
    constexpr float ceiling = 0.7f;
    const int runLengths[] { 256, 1, 7, 100, 256, 33 };
    const auto detector = burstyDetector (length);

    hx::LookaheadLimiter byRun, bySample;
    for (auto* limiter : { &byRun, &bySample })
    {
        limiter->prepare (400, 0);
        limiter->setLookahead (lookahead, boxes);
        limiter->setAutoRelease (autoRelease, 48000.0);
    }

    std::vector<float> gains (256);
    auto hasSwitched = false;
    for (int start = 0, r = 0; start < length; ++r)
    {
        const auto count = std::min (runLengths[r % 6], length - start);
        // Between two bursts, a new window, rebuilt from the needs both have recorded.
        if (start >= 3250 && ! hasSwitched)
        {
            for (auto* limiter : { &byRun, &bySample })
                limiter->setLookahead (lookahead / 2 + 1, boxes);
            hasSwitched = true;
        }

        byRun.processRun (detector.data() + start, ceiling, gains.data(), count);
        for (int i = 0; i < count; ++i)
        {
            bySample.process (detector[static_cast<size_t> (start + i)], ceiling);
            ASSERT_EQ (gains[static_cast<size_t> (i)], bySample.gain) << "sample " << start + i;
        }
        ASSERT_EQ (byRun.gain, bySample.gain) << "after sample " << start + count - 1;
        start += count;
    }
}

INSTANTIATE_TEST_SUITE_P (WindowsAndReleases,
                          LimiterRun,
                          testing::Values (RunCase { "ShortOneBox", 5, 1, false },
                                           RunCase { "CleanThreeBoxes", 96, 3, false },
                                           RunCase { "LongerThanARun", 300, 2, false },
                                           RunCase { "AutoFourBoxes", 96, 4, true }),
                          hx::test::caseName<RunCase>);

TEST (DelayLine, ARunInPlaceEqualsStepByStep)
{
    // Delays from none to the whole line, runs longer and shorter than the delay and the line; on a
    // longer line, stretches longer than the runs the line copies through when its read end leads.
    struct Line
    {
        int size, delay;
    };
    for (const auto [size, delay] : { Line { 100, 0 },
                                      Line { 100, 1 },
                                      Line { 100, 5 },
                                      Line { 100, 63 },
                                      Line { 100, 99 },
                                      Line { 1000, 3 },
                                      Line { 1000, 700 },
                                      Line { 1000, 999 } })
    {
        hx::DelayLine byRun, byStep;
        for (auto* line : { &byRun, &byStep })
        {
            line->setSize (size);
            line->setDelay (delay);
        }
        std::vector<float> samples (3000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float> (i) + 1.0f;

        auto expected = samples;
        for (auto& x : expected)
            x = byStep.step (x);
        const int runLengths[] { 1, 150, 7, 64, 100, 3, 900 };
        for (int start = 0, r = 0; start < 3000; ++r)
        {
            const auto count = std::min (runLengths[r % 7], 3000 - start);
            byRun.process (samples.data() + start, count);
            start += count;
        }
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], expected[i]) << "size " << size << ", delay " << delay << ", sample " << i;
    }
}
} // namespace
