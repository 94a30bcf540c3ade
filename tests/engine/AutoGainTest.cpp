#include "engine/AutoGain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
constexpr double floatLevelDb = 1e-6; // the harness's levels are floats: their rounding, in dB

/** An automatic gain fed a steady input level and a rack that changes it by `rackGainDb`. */
struct AutoGainHarness
{
    hx::AutoGain autoGain;
    int generation = 0;

    explicit AutoGainHarness (int mode, float trimDb = 0.0f)
    {
        autoGain.prepare (sampleRate, 64);
        autoGain.setInputDelay (0);
        autoGain.handOver (mode, trimDb, generation);
    }

    /** Runs `seconds` of blocks; returns the gain in dB after each block. */
    std::vector<double> run (double seconds, double inputPeak, double rackGainDb)
    {
        std::vector<double> trace;
        const auto output = inputPeak * std::pow (10.0, rackGainDb / 20.0);
        for (int block = 0; block < static_cast<int> (seconds * sampleRate / blockSize); ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // A square wave: every sample is a peak, so the envelopes see the level at once.
                const auto sign = (i % 2 == 0) ? 1.0f : -1.0f;
                for (int channel = 0; channel < 2; ++channel)
                {
                    autoGain.pushInput (channel, sign * static_cast<float> (inputPeak));
                    autoGain.pushOutput (channel, sign * static_cast<float> (output));
                }
            }
            autoGain.updateAndGetGain (blockSize);
            trace.push_back (autoGain.currentGainDb);
        }
        return trace;
    }
};

TEST (AutoGain, OffIsUnityWhateverTheTrim)
{
    AutoGainHarness harness (hx::AutoGain::off, 9.0f);
    harness.run (1.0, 0.5, 6.0);
    EXPECT_EQ (harness.autoGain.currentGainDb, 0.0);
    EXPECT_EQ (harness.autoGain.updateAndGetGain (blockSize), 1.0);
}

TEST (AutoGain, LivePeakMatchUndoesTheRacksGainAndHoldsInSilence)
{
    AutoGainHarness harness (hx::AutoGain::livePeakMatch);
    const auto falling = harness.run (1.0, 0.5, 6.0);
    EXPECT_NEAR (falling.back(), -6.0, 0.06) << "within the 0.05 dB dead band";

    // The gain falls with a 60 ms smoothing: after 60 ms 1 - 1/e of the way.
    EXPECT_NEAR (falling[5], -6.0 * (1.0 - std::exp (-1.0)), 0.3);

    harness.run (2.0, 0.0, 0.0);
    EXPECT_NEAR (harness.autoGain.currentGainDb, -6.0, 0.06) << "silence holds the gain";
}

TEST (AutoGain, LivePeakMatchRisesNoFasterThanTwelveDbPerSecond)
{
    AutoGainHarness harness (hx::AutoGain::livePeakMatch);
    harness.run (1.0, 0.5, 12.0);                      // -12 dB
    const auto rising = harness.run (4.0, 0.5, -12.0); // now +12 dB are needed

    auto fastest = 0.0;
    for (size_t i = 1; i < rising.size(); ++i)
        fastest = std::max (fastest, (rising[i] - rising[i - 1]) * sampleRate / blockSize);
    EXPECT_LE (fastest, 12.0 + 1e-9);
    EXPECT_GT (fastest, 11.0) << "a 24 dB rise is long enough to meet the limit";
    EXPECT_NEAR (rising.back(), 12.0, 0.06);
}

TEST (AutoGain, PeakEnvelopesHoldHalfASecondThenFallTwentyDbPerSecond)
{
    AutoGainHarness harness (hx::AutoGain::off);
    harness.run (0.1, 0.5, 0.0);
    harness.run (0.49, 0.0, 0.0);
    EXPECT_EQ (harness.autoGain.inPeak[0], 0.5) << "still held";
    harness.run (0.51, 0.0, 0.0);
    // Held for 0.5 s of the silent second, then falling for the last 0.5 s: 10 dB.
    EXPECT_NEAR (20.0 * std::log10 (harness.autoGain.inPeak[0] / 0.5), -10.0, 0.25);
}

// The probe's trim is only the first guess: from the programme's first block the gain is the one that
// puts the rack's output peak where the input peaked, whatever the probe said.
TEST (AutoGain, StaticPutsTheOutputPeakWhereTheInputPeakedFromTheFirstBlock)
{
    for (const auto probeTrimDb : { -4.0f, 3.0f, -6.0f }) // the programme needs -6
    {
        AutoGainHarness harness (hx::AutoGain::autoStatic, probeTrimDb);
        harness.autoGain.settle(); // as a pass starts
        const auto trace = harness.run (0.5, 0.5, 6.0);
        // The output was silence before, so the gain stands at the programme's figure at once, in the
        // very block that brings the programme.
        EXPECT_NEAR (trace[0], -6.0, floatLevelDb) << "probe " << probeTrimDb << " dB";
        EXPECT_NEAR (trace.back(), -6.0, floatLevelDb) << "probe " << probeTrimDb << " dB";
    }
}

// Right after the first signal there is no settings change to wait out: a louder rack within the first
// tenth of a second is taken down in its own block too, so the learning phase never overshoots.
TEST (AutoGain, StaticFallsAtOnceInTheFirstTenthOfASecond)
{
    AutoGainHarness harness (hx::AutoGain::autoStatic, 0.0f);
    harness.run (0.03, 0.5, 6.0);
    const auto louder = harness.run (0.03, 0.5, 10.0);
    EXPECT_NEAR (louder.front(), -10.0, floatLevelDb);
}

TEST (AutoGain, StaticLocksOnceAutoStagesHaveSettledAndIgnoresQuietTrimsThen)
{
    AutoGainHarness harness (hx::AutoGain::autoStatic, -4.0f);
    harness.autoGain.stagesSettled = false;
    harness.run (3.0, 0.5, 6.0);
    EXPECT_FALSE (harness.autoGain.locked) << "waits while an auto stage settles";
    EXPECT_NEAR (harness.autoGain.currentGainDb, -6.0, floatLevelDb) << "but follows the programme meanwhile";

    harness.autoGain.stagesSettled = true;
    harness.run (0.01, 0.5, 6.0);
    EXPECT_TRUE (harness.autoGain.locked) << "1.5 s of programme were measured already";

    harness.autoGain.handOver (hx::AutoGain::autoStatic, -3.0f, harness.generation);
    EXPECT_EQ (harness.autoGain.staticTrimDb, -4.0) << "a locked trim ignores new trims without a new generation";
    harness.run (1.0, 0.5, 6.0);
    EXPECT_NEAR (harness.autoGain.currentGainDb, -6.0, floatLevelDb);
}

// Programme that the rack makes louder than anything before (a first snare after kicks, say) is
// taken down in the very block that shows it; programme whose input peaks higher than before while
// the rack holds its output lets the gain rise smoothly, no faster than 6 dB a second.
TEST (AutoGain, StaticFallsInTheBlockThatShowsALouderRackAndRisesSmoothly)
{
    AutoGainHarness harness (hx::AutoGain::autoStatic, 0.0f);
    harness.run (2.0, 0.25, 6.0);
    ASSERT_NEAR (harness.autoGain.currentGainDb, -6.0, floatLevelDb);

    const auto falling = harness.run (0.1, 0.25, 10.0);
    EXPECT_NEAR (falling.front(), -10.0, floatLevelDb) << "the first block of the louder part";

    // The input now peaks 12 dB higher (0.25 to 1.0) and the rack gives the same output peak as
    // before: 12 dB more gain is wanted.
    const auto rising = harness.run (4.0, 1.0, -2.0);
    auto fastest = 0.0;
    for (size_t i = 1; i < rising.size(); ++i)
        fastest = std::max (fastest, (rising[i] - rising[i - 1]) * sampleRate / blockSize);
    EXPECT_LE (fastest, 6.0 + 1e-9);
    EXPECT_NEAR (rising.back(), 2.0, 0.06);
}

// A rack still settling (an auto stage measuring) let its first hits through louder than the ones after:
// until the lock, its earlier peaks fade by 0.75 dB a second, so that the gain comes to match the rack
// as it now is.
TEST (AutoGain, StaticLetsTheRacksEarlierPeaksFadeUntilItLocks)
{
    AutoGainHarness harness (hx::AutoGain::autoStatic, 0.0f);
    harness.autoGain.stagesSettled = false;
    harness.run (0.2, 0.5, 6.0);
    ASSERT_NEAR (harness.autoGain.currentGainDb, -6.0, floatLevelDb);

    harness.run (6.0, 0.5, 4.0); // two decibels of fade take 2.7 s, the glide a little more
    EXPECT_NEAR (harness.autoGain.currentGainDb, -4.0, 0.06);
}

TEST (AutoGain, NewGenerationOrModeRestartsTheStaticTrim)
{
    AutoGainHarness harness (hx::AutoGain::autoStatic, 0.0f);
    harness.run (2.0, 0.5, 6.0);
    ASSERT_TRUE (harness.autoGain.locked);
    ASSERT_NEAR (harness.autoGain.correctionDb, -6.0, 1e-6);

    // New settings: the programme is measured afresh; meanwhile the new trim stands with the
    // correction the programme needed, the best guess for the same programme.
    harness.autoGain.handOver (hx::AutoGain::autoStatic, -5.0f, ++harness.generation);
    EXPECT_FALSE (harness.autoGain.locked);
    EXPECT_EQ (harness.autoGain.staticTrimDb, -5.0);
    EXPECT_NEAR (harness.autoGain.correctionDb, -6.0, floatLevelDb);
    const auto waiting = harness.run (0.05, 0.5, 3.0);
    EXPECT_NEAR (waiting.back(), -6.0 - 5.0 * (1.0 - std::exp (-1.0)), 0.2)
        << "gliding to the guess, -11 dB, with the learning smoothing of 50 ms";
    harness.run (1.0, 0.5, 3.0);
    EXPECT_NEAR (harness.autoGain.currentGainDb, -3.0, 0.06) << "then to what the programme shows";

    harness.autoGain.handOver (hx::AutoGain::livePeakMatch, -5.0f, harness.generation);
    harness.run (3.0, 0.5, 0.0); // long enough for the held peaks to let go and the gain to reach 0 dB
    ASSERT_NEAR (harness.autoGain.currentGainDb, 0.0, 0.06);
    harness.autoGain.handOver (hx::AutoGain::autoStatic, -5.0f, harness.generation);
    EXPECT_EQ (harness.autoGain.correctionDb, 0.0);
    EXPECT_FALSE (harness.autoGain.locked);

    // With nothing to measure the gain glides to the static trim with the learning smoothing, 50 ms.
    const auto gliding = harness.run (0.05, 0.0, 0.0);
    EXPECT_NEAR (gliding.back(), -5.0 * (1.0 - std::exp (-1.0)), 0.2);
}
} // namespace

namespace
{
/** Silence, a burst, then silence long enough for the held peaks to release to their floor (20 dB a
    second after half a second's hold). */
std::vector<float> burstThenSilence()
{
    std::vector<float> samples (static_cast<size_t> (15.0 * sampleRate), 0.0f);
    const auto start = static_cast<size_t> (0.5 * sampleRate);
    for (size_t i = start; i < start + static_cast<size_t> (0.2 * sampleRate); ++i)
        samples[i] = static_cast<float> (0.5 * std::sin (0.05 * static_cast<double> (i)));
    return samples;
}
} // namespace

/** Noise whose level swells and falls, in and out of silence: new peaks, holds that run out and
    releases, each now and then in the middle of a group of samples. */
std::vector<float> swellingNoise()
{
    std::vector<float> samples (static_cast<size_t> (4.0 * sampleRate), 0.0f);
    auto seed = 7u;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = static_cast<double> (seed >> 8) / 16777216.0 - 0.5;
        const auto envelope = std::max (0.0, std::sin (2.3 * static_cast<double> (i) / sampleRate)) *
                              (1.0 + 0.5 * std::sin (41.0 * static_cast<double> (i) / sampleRate));
        samples[i] = static_cast<float> (envelope * noise);
    }
    return samples;
}

class AutoGainBlockFollowers : public testing::TestWithParam<int>
{
};

TEST_P (AutoGainBlockFollowers, MatchSampleBySample)
{
    // The block forms leave silence alone where it would leave the followers as they are, and skip
    // through groups of samples under a held peak; sample by sample is the plain form they must
    // match, bit for bit, held peak, hold count, measured maxima and delay included.
    const auto samples = GetParam() == 0 ? burstThenSilence() : swellingNoise();
    hx::AutoGain byBlock, bySample;
    for (auto* gain : { &byBlock, &bySample })
    {
        gain->prepare (sampleRate, 64);
        gain->setInputDelay (37);
    }

    for (size_t start = 0; start < samples.size(); start += blockSize)
    {
        const auto count = static_cast<int> (std::min<size_t> (blockSize, samples.size() - start));
        for (int channel = 0; channel < 2; ++channel)
        {
            byBlock.pushInputs (channel, samples.data() + start, count);
            byBlock.pushOutputs (channel, samples.data() + start, count);
            for (int i = 0; i < count; ++i)
            {
                bySample.pushInput (channel, samples[start + static_cast<size_t> (i)]);
                bySample.pushOutput (channel, samples[start + static_cast<size_t> (i)]);
            }
        }
        ASSERT_EQ (byBlock.inPeak, bySample.inPeak) << "block at " << start;
        ASSERT_EQ (byBlock.outPeak, bySample.outPeak) << "block at " << start;
        ASSERT_EQ (byBlock.inHold, bySample.inHold) << "block at " << start;
        ASSERT_EQ (byBlock.outHold, bySample.outHold) << "block at " << start;
        ASSERT_EQ (byBlock.inPeakMax, bySample.inPeakMax) << "block at " << start;
        ASSERT_EQ (byBlock.outPeakMax, bySample.outPeakMax) << "block at " << start;
    }

    // What is still in the input delays comes out alike.
    const std::vector<float> probe (64, 0.25f);
    for (auto* gain : { &byBlock, &bySample })
        gain->pushInputs (0, probe.data(), static_cast<int> (probe.size()));
    EXPECT_EQ (byBlock.inPeak, bySample.inPeak);
}

INSTANTIATE_TEST_SUITE_P (BurstThenSilenceAndSwellingNoise,
                          AutoGainBlockFollowers,
                          testing::Values (0, 1),
                          [] (const testing::TestParamInfo<int>& signal)
                          { return std::string (signal.param == 0 ? "BurstThenSilence" : "SwellingNoise"); });
