#include "plugin/LevelFollower.h"
#include "plugin/OutputMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

float sine (int i, double frequency = 997.0)
{
    return static_cast<float> (std::sin (twoPi * frequency * i / sampleRate));
}

/** Every running value of the two meters, compared bit for bit (a zero of either sign counts as zero). */
testing::AssertionResult sameRunningValues (const hx::OutputMeter& a, const hx::OutputMeter& b)
{
    for (const auto& [name, x, y] : { std::tuple { "peak", a.peak, b.peak },
                                      std::tuple { "msFast", a.msFast, b.msFast },
                                      std::tuple { "msSlow", a.msSlow, b.msSlow },
                                      std::tuple { "loudHigh", a.loudHigh, b.loudHigh },
                                      std::tuple { "loudLow", a.loudLow, b.loudLow },
                                      std::tuple { "hotCount", a.hotCount, b.hotCount },
                                      std::tuple { "totalCount", a.totalCount(), b.totalCount() },
                                      std::tuple { "maxOverDb", a.maxOverDb, b.maxOverDb },
                                      std::tuple { "maxRun", a.maxRun, b.maxRun } })
        if (x != y)
            return testing::AssertionFailure() << name << ": " << x << " against " << y;
    if (a.run != b.run || a.loudInit != b.loudInit)
        return testing::AssertionFailure() << "the run of overs or the loudness start differs";
    return testing::AssertionSuccess();
}

TEST (OutputMeter, CountsRunsAndOvershootAboveTheCeiling)
{
    hx::OutputMeter meter;
    meter.prepare (sampleRate);

    for (const float x : { 1.1f, -1.1f, 1.1f, 1.0f, 1.2f, 1.2f, 0.5f })
        meter.push (x, 1.0);

    EXPECT_EQ (std::lround (meter.maxRun), 3); // the sample at exactly 0 dBFS ended the first run
    EXPECT_NEAR (meter.maxOverDb, 20.0 * std::log10 (1.2), 1e-4);
    EXPECT_EQ (meter.run, 0);
}

// The processor pushes whole host blocks: every statistic must be what pushing sample by sample gives,
// bit for bit, through overs, silence, non-finite samples and block lengths that split the runs.
TEST (OutputMeter, BlockLengthsChangeNoFigure)
{
    std::vector<float> samples;
    for (int i = 0; i < 30000; ++i)
        samples.push_back (i < 5000 ? 1.3f * sine (i, 211.0) : i < 9000 ? 0.0f : 0.6f * sine (i, 3001.0));
    samples[7000] = std::numeric_limits<float>::quiet_NaN();
    samples[12000] = std::numeric_limits<float>::infinity();

    hx::OutputMeter each, blocks;
    each.prepare (sampleRate);
    blocks.prepare (sampleRate);
    for (const auto x : samples)
        each.push (x, 1.0);
    const int lengths[] { 1, 255, 256, 257, 4096, 3 };
    for (int start = 0, b = 0; start < static_cast<int> (samples.size()); ++b)
    {
        const auto length = std::min (lengths[b % 6], static_cast<int> (samples.size()) - start);
        blocks.push (samples.data() + start, length, 1.0);
        start += length;
    }

    EXPECT_TRUE (sameRunningValues (each, blocks));
}

// The processor feeds the output's crest follower in the meter's pass: both must come out as
// if each had been fed on its own, sample by sample, through silence from rest, sound, overs and
// non-finite samples.
TEST (OutputMeter, AFollowerFedAlongComesOutAsFedAlone)
{
    std::vector<float> samples (9000, 0.0f);
    for (int i = 3000; i < 9000; ++i)
        samples[static_cast<size_t> (i)] = (i < 6000 ? 1.2f : 0.4f) * sine (i, 173.0) + 0.1f;
    samples[4000] = std::numeric_limits<float>::quiet_NaN();
    samples.resize (12000, 0.0f);

    hx::OutputMeter alone, along;
    hx::LevelFollower followerAlone, followerAlong;
    for (auto* meter : { &alone, &along })
        meter->prepare (sampleRate);
    for (auto* follower : { &followerAlone, &followerAlong })
        follower->setSampleRate (sampleRate);

    for (int start = 0; start < static_cast<int> (samples.size()); start += 480)
    {
        const auto* block = samples.data() + start;
        alone.push (block, 480, 1.0);
        for (int i = 0; i < 480; ++i)
            followerAlone.push (block[i]);
        along.push (block, 480, 1.0, followerAlong);

        ASSERT_EQ (followerAlone.peak, followerAlong.peak) << start;
        ASSERT_EQ (followerAlone.meanSquare, followerAlong.meanSquare) << start;
        ASSERT_EQ (followerAlone.prevInput, followerAlong.prevInput) << start;
        ASSERT_EQ (followerAlone.dcOut, followerAlong.dcOut) << start;
        ASSERT_EQ (alone.msSlow, along.msSlow) << start;
        ASSERT_EQ (alone.loudHigh, along.loudHigh) << start;
        ASSERT_EQ (alone.loudLow, along.loudLow) << start;
        ASSERT_EQ (alone.maxRun, along.maxRun) << start;
    }
}

// Silence takes a short way through the meter once the loudness range has nothing left to measure.
// A negative zero is silence to the arithmetic but not to that test, so fed in its place it takes the
// full pass: both meters must hold the same figures through the tail, the rest and the programme after.
TEST (OutputMeter, SilenceTakesAShortWayToTheSameFigures)
{
    constexpr double slowRate = 4000.0; // short time constants in samples keep the tail brief
    hx::OutputMeter shortWay, fullPass;
    hx::LevelFollower followerShort, followerFull;
    for (auto* meter : { &shortWay, &fullPass })
        meter->prepare (slowRate);
    for (auto* follower : { &followerShort, &followerFull })
        follower->setSampleRate (slowRate);

    std::vector<float> programme (512), zeros (512, 0.0f), negativeZeros (512, -0.0f);
    auto block = 0;
    const auto play = [&] (int blocks, bool sound)
    {
        for (int b = 0; b < blocks; ++b, ++block)
        {
            for (int i = 0; i < 512; ++i)
                programme[static_cast<size_t> (i)] = 1.3f * sine (512 * block + i, 97.0);
            shortWay.push (sound ? programme.data() : zeros.data(), 512, 1.0, followerShort);
            fullPass.push (sound ? programme.data() : negativeZeros.data(), 512, 1.0, followerFull);
            ASSERT_TRUE (sameRunningValues (shortWay, fullPass)) << "block " << block;
            ASSERT_EQ (followerShort.meanSquare, followerFull.meanSquare) << "block " << block;
        }
    };
    play (40, true);
    play (1500, false); // the slow mean square falls under the floor, then the peak and counts decay
    play (40, true);
    EXPECT_GT (shortWay.figures().hotPercent, 0.0f);
}

TEST (OutputMeter, FullScaleIsNotAnOver)
{
    hx::OutputMeter meter;
    meter.prepare (sampleRate);
    for (int i = 0; i < 1000; ++i)
        meter.push (i % 2 == 0 ? 1.0f : -1.0f, 1.0);

    EXPECT_EQ (meter.maxRun, 0.0);
    EXPECT_EQ (meter.maxOverDb, 0.0);
}

// A full-scale sine: crest 3.01 dB on both time scales, and |sin| spends
// 1 - (2 / pi) asin (0.891) = 30.0 % of its time above the hot threshold.
TEST (OutputMeter, SteadySineFigures)
{
    hx::OutputMeter meter;
    meter.prepare (sampleRate);
    for (int i = 0; i < static_cast<int> (20 * sampleRate); ++i)
        meter.push (sine (i), 1.0);

    const auto figures = meter.figures();
    EXPECT_NEAR (figures.shortCrestDb, 3.01f, 0.05f);
    EXPECT_NEAR (figures.longCrestDb, 3.01f, 0.05f);
    EXPECT_NEAR (figures.hotPercent, 30.0f, 0.3f);
}

TEST (OutputMeter, SilenceGivesZeroFigures)
{
    hx::OutputMeter meter;
    meter.prepare (sampleRate);
    for (int i = 0; i < 1000; ++i)
        meter.push (0.0f, 1.0);

    const auto figures = meter.figures();
    EXPECT_EQ (figures.shortCrestDb, 0.0f);
    EXPECT_EQ (figures.hotPercent, 0.0f);
}

TEST (OutputMeter, NonFiniteSamplesDoNotStick)
{
    hx::OutputMeter meter;
    meter.prepare (sampleRate);
    meter.push (std::numeric_limits<float>::quiet_NaN(), 1.0);
    meter.push (std::numeric_limits<float>::infinity(), 1.0);
    for (int i = 0; i < 48000; ++i)
        meter.push (0.5f * sine (i), 1.0);

    const auto figures = meter.figures();
    EXPECT_TRUE (std::isfinite (figures.shortCrestDb));
    EXPECT_TRUE (std::isfinite (meter.peak));
    EXPECT_NEAR (figures.shortCrestDb, 3.01f, 0.1f);
}

TEST (LevelFollower, CrestIgnoresDcButPeakSeesIt)
{
    hx::LevelFollower follower;
    follower.setSampleRate (sampleRate);
    for (int i = 0; i < static_cast<int> (5 * sampleRate); ++i)
        follower.push (0.5f + 0.5f * sine (i));

    // Peak 1.0 against the RMS of the 0.5 sine alone (the 20 Hz blocker removed the DC).
    EXPECT_NEAR (follower.crestDb(), -10.0 * std::log10 (0.125), 0.05);
}

TEST (LevelFollower, NonFiniteInputLeavesFiniteCrest)
{
    hx::LevelFollower follower;
    follower.setSampleRate (sampleRate);
    follower.push (std::numeric_limits<float>::infinity());
    for (int i = 0; i < 48000; ++i)
        follower.push (sine (i));
    EXPECT_TRUE (std::isfinite (follower.crestDb()));
}
} // namespace
