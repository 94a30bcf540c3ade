#include "engine/LookaheadLimiter.h"
#include "engine/Module.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using hx::test::caseName;
constexpr int limiterStation = 4;
constexpr int clean = 0, punch = 1, autoRelease = 2, wall = 3; // the limiter's models
constexpr const char* modelNames[] { "Clean", "Punch", "Auto", "Wall" };
constexpr double ln9 = 2.1972245773362196; // one-pole 10 % to 90 % times

using hx::test::PrintTo;

using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

/** The ceiling as the station computes it, so comparisons against it can be exact. */
float ceilingGain (float ceilingDb)
{
    return static_cast<float> (std::pow (10.0, ceilingDb / 20.0));
}

Signal constant (int length, float value)
{
    return Signal (static_cast<std::size_t> (length), value);
}

Signal impulse (int length, int at, float height)
{
    auto signal = constant (length, 0.0f);
    signal[static_cast<std::size_t> (at)] = height;
    return signal;
}

/** Loud programme: noise whose level jumps at random moments to up to +12 dB and decays between,
    so it has lone peaks, dense passages and long decaying tails. */
Signal loudProgramme (int length, unsigned seed)
{
    std::mt19937 generator { seed };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
    std::uniform_real_distribution<float> level { 0.05f, 4.0f };
    std::uniform_int_distribution<int> segment { 20, 3000 };
    std::uniform_real_distribution<float> decayPerSample { 0.99f, 0.99995f };

    Signal signal (static_cast<std::size_t> (length));
    auto envelope = 1.0f, decay = 0.999f;
    auto untilJump = 0;
    for (auto& sample : signal)
    {
        if (untilJump-- <= 0)
        {
            envelope = level (generator);
            decay = decayPerSample (generator);
            untilJump = segment (generator);
        }
        sample = envelope * noise (generator);
        envelope *= decay;
    }
    return signal;
}

Signal sine (int length, double frequency, double sampleRate, float amplitude)
{
    Signal signal (static_cast<std::size_t> (length));
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] =
            amplitude *
            static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (i) / sampleRate));
    return signal;
}

/** The first sample above `limit`, with its index, or success. */
testing::AssertionResult staysAtOrUnder (const Signal& signal, float limit)
{
    for (std::size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > limit)
            return testing::AssertionFailure() << "sample " << i << " is " << signal[i] << ", over " << limit;
    return testing::AssertionSuccess();
}

float peakOf (const Signal& signal)
{
    float peak = 0.0f;
    for (const auto sample : signal)
        peak = std::max (peak, std::abs (sample));
    return peak;
}

/** A limiter station on its own: the module frame with output gain 0 dB and no auto stage. */
struct StationHarness
{
    hx::Module module;
    hx::ModuleParams params;

    StationHarness (double sampleRate, int maxBlock, int numChannels = 2)
    {
        module.station = limiterStation;
        module.prepare (sampleRate, maxBlock, numChannels);
    }

    void apply() { module.setParams (params); }

    /** Applies the settings before each block (after `beforeBlock`, when given, has changed
        them) and runs the channels through in place, in blocks of `blockSize`. */
    Channels run (Channels audio, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        const auto length = audio.front().size();
        auto block = 0;
        for (std::size_t start = 0; start < length; start += static_cast<std::size_t> (blockSize), ++block)
        {
            if (beforeBlock)
                beforeBlock (block);
            apply();
            const auto count = static_cast<int> (std::min (length - start, static_cast<std::size_t> (blockSize)));
            std::vector<float*> pointers;
            for (auto& channel : audio)
                pointers.push_back (channel.data() + start);
            module.process (pointers.data(), static_cast<int> (pointers.size()), count);
        }
        return audio;
    }

    Signal runMono (const Signal& signal, int blockSize) { return run ({ signal }, blockSize).front(); }
};

// Ceiling -------------------------------------------------------------------------------------

struct CeilingSetting
{
    const char* name;
    double sampleRate;
    int blockSize;
    float lookaheadMs;
    int attackShape;
    float ceilingDb;
};

struct CeilingCase
{
    std::string name;
    int model;
    CeilingSetting setting;
};

class LimiterCeiling : public testing::TestWithParam<CeilingCase>
{
};

// No tolerance: the gain computer rounds each need down, so even the float product of sample and
// gain cannot land a rounding step over the ceiling.
TEST_P (LimiterCeiling, AFullScaleImpulseComesOutExactlyAtTheCeilingWhenItsDelayIsOver)
{
    const auto& [name, model, setting] = GetParam();
    StationHarness harness { setting.sampleRate, setting.blockSize };
    harness.params.model = model;
    harness.params.lookaheadMs = setting.lookaheadMs;
    harness.params.attackShape = setting.attackShape;
    harness.params.ceilingDb = setting.ceilingDb;
    harness.apply();
    const auto ceiling = ceilingGain (setting.ceilingDb);
    const auto at = 300;
    const auto length = at + harness.module.latency + 600;

    const auto out = harness.run ({ impulse (length, at, 1.0f), impulse (length, at, -1.0f) }, setting.blockSize);

    for (const auto& channel : out)
    {
        EXPECT_TRUE (staysAtOrUnder (channel, ceiling));
        EXPECT_EQ (std::abs (channel[static_cast<std::size_t> (at + harness.module.latency)]), ceiling)
            << "the peak comes out after the lookahead, at the ceiling, not under it";
    }
}

TEST_P (LimiterCeiling, LoudProgrammeNeverExceedsTheCeiling)
{
    const auto& [name, model, setting] = GetParam();
    StationHarness harness { setting.sampleRate, setting.blockSize };
    harness.params.model = model;
    harness.params.lookaheadMs = setting.lookaheadMs;
    harness.params.attackShape = setting.attackShape;
    harness.params.ceilingDb = setting.ceilingDb;
    const auto length = static_cast<int> (0.25 * setting.sampleRate);

    const auto out = harness.run ({ loudProgramme (length, 1), loudProgramme (length, 2) }, setting.blockSize);

    const auto ceiling = ceilingGain (setting.ceilingDb);
    for (std::size_t channel = 0; channel < out.size(); ++channel)
    {
        EXPECT_TRUE (staysAtOrUnder (out[channel], ceiling)) << "channel " << channel;
        EXPECT_GT (peakOf (out[channel]), 0.5f * ceiling) << "channel " << channel << ": limited, not muted";
    }
}

// Reductions beyond 96 dB (a +40 dBFS input after drive and trims, into a low ceiling) for long
// enough that any drift of the boxes' running sums would add up and let peaks through.
TEST (LimiterStation, ExtremeReductionsHoldTheCeilingForSeconds)
{
    for (int model = 0; model < 4; ++model)
    {
        StationHarness harness { 48000.0, 512 };
        harness.params.model = model;
        harness.params.ceilingDb = -12.0f;
        auto programme = loudProgramme (static_cast<int> (20.0 * 48000.0), 3);
        std::mt19937 generator { 4 };
        std::uniform_real_distribution<float> levelDb { 0.0f, 140.0f };
        for (std::size_t start = 0; start < programme.size(); start += 4096)
        {
            const auto gain = std::pow (10.0f, levelDb (generator) / 20.0f);
            for (auto i = start; i < std::min (start + 4096, programme.size()); ++i)
                programme[i] *= gain;
        }
        const auto out = harness.runMono (programme, 512);
        EXPECT_TRUE (staysAtOrUnder (out, ceilingGain (-12.0f))) << modelNames[model];
    }
}

std::vector<CeilingCase> ceilingCases()
{
    const CeilingSetting settings[] {
        { "44k1Blocks1Shortest", 44100.0, 1, 0.1f, 1, -6.0f },   { "48kBlocks64Default", 48000.0, 64, 1.5f, 2, -6.0f },
        { "96kBlocks511Longest", 96000.0, 511, 5.0f, 4, -0.1f }, { "192kBlocks4096", 192000.0, 4096, 3.3f, 3, -24.0f },
        { "768kBlocks8192", 768000.0, 8192, 5.0f, 2, 0.0f },
    };
    std::vector<CeilingCase> cases;
    for (int model = 0; model < 4; ++model)
        for (const auto& setting : settings)
            cases.push_back ({ std::string (modelNames[model]) + setting.name, model, setting });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (ModelsRatesAndBlocks,
                          LimiterCeiling,
                          testing::ValuesIn (ceilingCases()),
                          caseName<CeilingCase>);

// Lookahead, latency and the dry paths ----------------------------------------------------------

struct LatencyCase
{
    const char* name;
    int model;
    double sampleRate;
    float lookaheadMs;
    int latency;
};

class LimiterLatency : public testing::TestWithParam<LatencyCase>
{
};

// A quiet impulse (no reduction) comes out unchanged exactly `latency` samples later: the reported
// latency is the delay the audio really has.
TEST_P (LimiterLatency, LatencyIsTheLookaheadAndTheAudioArrivesThen)
{
    const auto& [name, model, sampleRate, lookaheadMs, latency] = GetParam();
    StationHarness harness { sampleRate, 512 };
    harness.params.model = model;
    harness.params.lookaheadMs = lookaheadMs;
    harness.params.ceilingDb = 0.0f;
    harness.apply();
    ASSERT_EQ (harness.module.latency, latency);
    EXPECT_EQ (harness.module.limiter.lookahead, latency);

    const auto out = harness.runMono (impulse (latency + 100, 10, 0.25f), 512);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i == static_cast<std::size_t> (10 + latency) ? 0.25f : 0.0f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    ModelsAndRates,
    LimiterLatency,
    testing::Values (LatencyCase { "WallAt48kTimes4", wall, 192000.0, 1.5f, 72 }, // 0.25 x 192000 x 1.5 ms
                     LatencyCase { "PunchAt48kTimes16Stays3840", punch, 768000.0, 5.0f, 3840 }, // under the 7688 cap
                     LatencyCase { "CleanAt44k1RoundsDown", clean, 44100.0, 1.5f, 66 },         // 66.15
                     LatencyCase { "AutoAt88k2RoundsUp", autoRelease, 88200.0, 0.1f, 9 },       // 8.82
                     LatencyCase { "WallShortestIsOneSample", wall, 44100.0, 0.1f, 1 },         // 1.1025
                     LatencyCase { "NoLookaheadStillOneSample", clean, 48000.0, 0.0f, 1 },
                     LatencyCase { "BeyondTenMillisecondsClamped", punch, 48000.0, 20.0f, 488 }), // ceil (480) + 8
    caseName<LatencyCase>);

TEST (LimiterStation, TheLookaheadAt16TimesIsClampedOnlyAboveTenMilliseconds)
{
    StationHarness harness { 768000.0, 8192 };
    EXPECT_EQ (harness.module.limiter.maxLookahead, 7688); // ceil (0.01 x 768000) + 8
    harness.params.lookaheadMs = 12.0f;
    harness.apply();
    EXPECT_EQ (harness.module.latency, 7688);
}

TEST (LimiterStation, HalfDryMixAndBypassStayAlignedWithTheLookahead)
{
    StationHarness harness { 48000.0, 256 };
    harness.params.ceilingDb = 0.0f;
    harness.params.mix = 0.5f;
    harness.apply();
    const auto latency = static_cast<std::size_t> (harness.module.latency);
    ASSERT_EQ (latency, 72u);
    const auto input = sine (4096, 997.0, 48000.0, 0.5f);

    // Misaligned halves would comb; aligned ones add back to the input. Float mixing only.
    const auto mixed = harness.runMono (input, 256);
    for (auto i = latency; i < input.size(); ++i)
        ASSERT_NEAR (mixed[i], input[i - latency], 1e-6f) << "mix 0.5, sample " << i;

    harness.params.mix = 1.0f;
    harness.params.bypass = true;
    harness.module.reset();
    const auto bypassed = harness.runMono (input, 256);
    for (auto i = latency; i < input.size(); ++i)
        ASSERT_EQ (bypassed[i], input[i - latency]) << "bypassed, sample " << i;
}

// Shape of the gain --------------------------------------------------------------------------

class LimiterRamp : public testing::TestWithParam<int>
{
};

std::string modelName (const testing::TestParamInfo<int>& info)
{
    return modelNames[info.param];
}

// A quiet bed of 0.1 (under the ceiling of 0.5) with one peak of 1.0: wherever the delayed bed
// comes out, the output over 0.1 is the gain, sample by sample.
TEST_P (LimiterRamp, GainFallsOnlyWithinTheLookaheadAndMeetsThePeakExactly)
{
    const auto model = GetParam();
    StationHarness harness { 48000.0, 512 };
    harness.params.model = model;
    harness.params.lookaheadMs = 1.0f;
    harness.params.ceilingDb = -6.0f;
    harness.apply();
    const auto latency = harness.module.latency;
    const auto ceiling = ceilingGain (-6.0f);
    const auto bed = 0.1f;
    const auto peakAt = 400;

    auto input = constant (2000, bed);
    input[peakAt] = 1.0f;
    const auto out = harness.runMono (input, 512);
    const auto gainAt = [&] (int t) { return out[static_cast<std::size_t> (t)] / bed; };

    for (int t = latency; t < peakAt; ++t)
        ASSERT_EQ (gainAt (t), 1.0f) << "sample " << t << ": before the peak reaches the detector";
    for (int t = peakAt + 1; t < peakAt + latency; ++t)
        ASSERT_LE (gainAt (t), gainAt (t - 1) + 1e-6f) << "sample " << t << ": the gain only falls (float readout)";
    EXPECT_EQ (out[static_cast<std::size_t> (peakAt + latency)], ceiling) << "the peak itself";

    if (model == punch)
    {
        // One box: a straight line from unity to the need over lookahead + 1 samples.
        const auto step = (1.0 - ceiling) / (latency + 1);
        for (int t = peakAt; t < peakAt + latency; ++t)
            ASSERT_NEAR (gainAt (t), 1.0 - step * (t - peakAt + 1), 1e-6) << "sample " << t << " (float readout)";
    }

    if (model != autoRelease)
    {
        for (int t = peakAt + 2 * latency + 1; t < static_cast<int> (out.size()); ++t)
            ASSERT_EQ (gainAt (t), 1.0f) << "sample " << t << ": back to unity after the window and the ramp";
    }
}

INSTANTIATE_TEST_SUITE_P (Models, LimiterRamp, testing::Values (clean, punch, autoRelease, wall), modelName);

TEST (LookaheadLimiter, NothingAtOrUnderTheCeilingIsReduced)
{
    hx::LookaheadLimiter limiter;
    limiter.prepare (100, 0);
    limiter.setLookahead (32, 3);
    for (const auto ceiling : { 1e-6f, 0.5f, 1.0f })
        for (const auto detector : { 0.0f, 0.5f * ceiling, ceiling })
            for (int i = 0; i < 100; ++i)
            {
                limiter.process (detector, ceiling);
                ASSERT_EQ (limiter.gain, 1.0f) << "detector " << detector << ", ceiling " << ceiling;
            }
}

/** The 10 % to 90 % time implied by the gain's approach to unity between two output samples, the
    gain being the output over `level`, what the delayed input holds there. */
double releaseTimeMs (const Signal& out, float level, int from, int to, double sampleRate)
{
    // A one-pole approach to unity: (1 - g) shrinks by the coefficient each sample, and
    // coefficient = exp (-ln 9 / (T x rate)) for a 10 % to 90 % time T.
    const auto gapFrom = 1.0 - out[static_cast<std::size_t> (from)] / level;
    const auto gapTo = 1.0 - out[static_cast<std::size_t> (to)] / level;
    return 1000.0 * ln9 * (to - from) / (sampleRate * std::log (gapFrom / gapTo));
}

TEST (LimiterStation, AutoReleasesWithAbout900MsAfterSustainedReduction)
{
    const auto rate = 48000.0;
    StationHarness harness { rate, 512 };
    harness.params.model = autoRelease;
    harness.params.ceilingDb = -10.0f;
    harness.apply();
    const auto latency = harness.module.latency;

    const auto loud = static_cast<int> (2.0 * rate);
    auto input = constant (loud, 1.0f);
    const auto quiet = 0.01f;
    input.resize (static_cast<std::size_t> (loud + 0.2 * rate), quiet);

    harness.runMono (Signal (input.begin(), input.begin() + loud), 512);
    EXPECT_NEAR (harness.module.grDb, 10.0f, 1e-4f) << "10 dB of reduction, read back (float dB)";
    const auto out = harness.runMono (Signal (input.begin() + loud, input.end()), 512);

    // 20 ms and 100 ms after the loud part has left the delay: the average reduction is still over
    // 6 dB (it falls with 250 ms from 10 dB), so the release is the slow one throughout.
    const auto from = latency + static_cast<int> (0.02 * rate);
    const auto to = latency + static_cast<int> (0.1 * rate);
    EXPECT_NEAR (releaseTimeMs (out, quiet, from, to, rate), 900.0, 1.0) << "gain read back from float samples";
}

TEST (LimiterStation, AutoRecoversWithAbout40MsAfterALoneClick)
{
    const auto rate = 48000.0;
    StationHarness harness { rate, 512 };
    harness.params.model = autoRelease;
    harness.params.ceilingDb = -10.0f;
    harness.apply();
    const auto latency = harness.module.latency;
    const auto quiet = 0.01f;
    const auto clickAt = static_cast<int> (0.5 * rate);

    auto input = constant (static_cast<int> (0.7 * rate), quiet);
    input[static_cast<std::size_t> (clickAt)] = 1.0f;
    const auto out = harness.runMono (input, 512);

    // Measured once the window and the ramp have passed. The click's own brief reduction lifts the
    // 250 ms average by a fraction of a dB, slowing the release by a percent or so.
    const auto from = clickAt + 2 * latency + static_cast<int> (0.005 * rate);
    const auto to = from + static_cast<int> (0.03 * rate);
    const auto releaseMs = releaseTimeMs (out, quiet, from, to, rate);
    EXPECT_GE (releaseMs, 40.0);
    EXPECT_LT (releaseMs, 41.0);
}

// Attack shape and set-up ---------------------------------------------------------------------

struct BoxCase
{
    const char* name;
    int model;
    int attackShape;
    int boxes;
};

class LimiterAttackShape : public testing::TestWithParam<BoxCase>
{
};

// The default shape (2) keeps the model's own box count; each step moves it by one, within 1..4.
TEST_P (LimiterAttackShape, MovesTheBoxCountAroundTheModels)
{
    const auto& [name, model, attackShape, boxes] = GetParam();
    StationHarness harness { 48000.0, 512 };
    harness.params.model = model;
    harness.params.attackShape = attackShape;
    harness.apply();
    EXPECT_EQ (harness.module.limiter.boxCount, boxes);
    EXPECT_EQ (harness.module.latency, model == wall ? 18 : 72) << "the lookahead does not depend on the shape";
}

INSTANTIATE_TEST_SUITE_P (ModelsAndShapes,
                          LimiterAttackShape,
                          testing::Values (BoxCase { "CleanDefault", clean, 2, 3 },
                                           BoxCase { "CleanShape1", clean, 1, 2 },
                                           BoxCase { "CleanShape3", clean, 3, 4 },
                                           BoxCase { "CleanShape4Clamped", clean, 4, 4 },
                                           BoxCase { "PunchDefault", punch, 2, 1 },
                                           BoxCase { "PunchShape1Clamped", punch, 1, 1 },
                                           BoxCase { "PunchShape4", punch, 4, 3 },
                                           BoxCase { "AutoDefault", autoRelease, 2, 4 },
                                           BoxCase { "AutoShape1", autoRelease, 1, 3 },
                                           BoxCase { "WallDefault", wall, 2, 1 },
                                           BoxCase { "WallShape3", wall, 3, 2 },
                                           BoxCase { "ShapeOutOfRangeActsAsFour", clean, 9, 4 }),
                          caseName<BoxCase>);

struct Limiting
{
    int model;
    int attackShape;
    float lookaheadMs;
};

struct ChangeCase
{
    const char* name;
    Limiting from, to;
    bool restarts;
};

class LimiterSettingChange : public testing::TestWithParam<ChangeCase>
{
};

// The limiter counts samples since its last set-up: a change that keeps the window and the box
// count goes on counting; one that moves either sets up afresh.
TEST_P (LimiterSettingChange, RestartsOnlyWhenTheLookaheadOrTheBoxCountMoves)
{
    const auto& [name, from, to, restarts] = GetParam();
    StationHarness harness { 48000.0, 512 };
    const auto set = [&] (const Limiting& limiting)
    {
        harness.params.model = limiting.model;
        harness.params.attackShape = limiting.attackShape;
        harness.params.lookaheadMs = limiting.lookaheadMs;
    };
    set (from);
    harness.apply();
    harness.module.reset();
    harness.runMono (loudProgramme (4800, 3), 512);
    ASSERT_EQ (harness.module.limiter.counter, 4800);

    set (to);
    harness.runMono (loudProgramme (4800, 4), 512);
    if (restarts)
    {
        EXPECT_LT (harness.module.limiter.counter, 9600) << "counting afresh from the new set-up";
    }
    else
    {
        EXPECT_EQ (harness.module.limiter.counter, 9600);
    }
    EXPECT_EQ (harness.module.limiter.autoRelease, to.model == autoRelease) << "the release follows the model";
}

INSTANTIATE_TEST_SUITE_P (
    Changes,
    LimiterSettingChange,
    testing::Values (
        ChangeCase { "AutoShapeWithinItsFourBoxes", { autoRelease, 2, 1.5f }, { autoRelease, 3, 1.5f }, false },
        ChangeCase { "CleanToAutoWithFourBoxesBoth", { clean, 3, 1.5f }, { autoRelease, 2, 1.5f }, false },
        ChangeCase { "AutoToCleanWithFourBoxesBoth", { autoRelease, 2, 1.5f }, { clean, 3, 1.5f }, false },
        ChangeCase { "PunchToWallWithFourTimesTheLookahead", { punch, 2, 1.0f }, { wall, 2, 4.0f }, false },
        ChangeCase { "CleanShapeBetweenClampedValues", { clean, 4, 1.5f }, { clean, 3, 1.5f }, false },
        ChangeCase { "CleanShapeAddingABox", { clean, 2, 1.5f }, { clean, 3, 1.5f }, true },
        ChangeCase { "PunchLongerLookahead", { punch, 2, 1.5f }, { punch, 2, 3.0f }, true },
        ChangeCase { "PunchToClean", { punch, 2, 1.5f }, { clean, 2, 1.5f }, true }),
    caseName<ChangeCase>);

// Clean with shape 3 and Auto with shape 2 both run four boxes over the same window: no set-up, yet
// the programme release must come with the model.
TEST (LimiterStation, AModelChangeWithoutASetUpStillBringsItsRelease)
{
    const auto rate = 48000.0;
    StationHarness harness { rate, 480 };
    harness.params.ceilingDb = -10.0f;
    harness.params.model = clean;
    harness.params.attackShape = 3;
    harness.runMono (constant (4800, 1.0f), 480);

    harness.params.model = autoRelease;
    harness.params.attackShape = 2;
    harness.runMono (constant (static_cast<int> (rate), 1.0f), 480);
    const auto quiet = 0.01f;
    const auto out = harness.runMono (constant (static_cast<int> (0.2 * rate), quiet), 480);

    const auto from = harness.module.latency + static_cast<int> (0.02 * rate);
    const auto to = harness.module.latency + static_cast<int> (0.1 * rate);
    EXPECT_NEAR (releaseTimeMs (out, quiet, from, to, rate), 900.0, 1.0) << "gain read back from float samples";
}

// "Auto" off keeps its release state frozen; switched on again without a new set-up (same window and
// boxes), it must start from unity, not resume a reduction from long ago on a quiet signal.
TEST (LimiterStation, ComingBackToAutoDoesNotResumeAnOldReduction)
{
    const auto rate = 48000.0;
    StationHarness harness { rate, 480 };
    harness.params.ceilingDb = -10.0f;
    const auto useModel = [&] (int model, int attackShape) // four boxes either way
    {
        harness.params.model = model;
        harness.params.attackShape = attackShape;
    };
    useModel (autoRelease, 2);
    harness.runMono (constant (static_cast<int> (0.5 * rate), 1.0f), 480);
    useModel (clean, 3);
    harness.runMono (constant (static_cast<int> (0.1 * rate), 0.01f), 480);
    useModel (autoRelease, 2);
    const auto out = harness.runMono (constant (4800, 0.01f), 480);

    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.01f) << "sample " << i;
}

// A set-up starts a new window while the audio delay still holds samples the new window has not
// seen; the limiter must not let their peaks through.
TEST (LimiterStation, SettingsChangingEveryBlockNeverLetAPeakThrough)
{
    StationHarness harness { 96000.0, 64 };
    harness.params.ceilingDb = -6.0f;
    const auto length = static_cast<int> (0.5 * 96000.0);
    const auto out = harness.run ({ loudProgramme (length, 5), loudProgramme (length, 6) },
                                  64,
                                  [&] (int block)
                                  {
                                      harness.params.lookaheadMs = 0.1f + 0.37f * static_cast<float> (block % 14);
                                      harness.params.attackShape = 1 + block % 4;
                                      harness.params.model = (block / 5) % 4;
                                  });

    for (std::size_t channel = 0; channel < out.size(); ++channel)
        EXPECT_TRUE (staysAtOrUnder (out[channel], ceilingGain (-6.0f))) << "channel " << channel;
}

TEST (LookaheadLimiter, ASetUpWithTheSameSettingsContinuesAsIfUninterrupted)
{
    const auto detector = loudProgramme (6000, 7);
    for (const auto boxes : { 1, 2, 3, 4 })
    {
        hx::LookaheadLimiter steady, interrupted;
        for (auto* limiter : { &steady, &interrupted })
        {
            limiter->prepare (300, 0);
            limiter->setLookahead (200, boxes);
        }

        for (std::size_t i = 0; i < detector.size(); ++i)
        {
            if (i % 1000 == 999)
                interrupted.setLookahead (200, boxes);
            steady.process (detector[i], 1.0f);
            interrupted.process (detector[i], 1.0f);
            ASSERT_EQ (interrupted.gain, steady.gain) << boxes << " boxes, sample " << i;
        }
    }
}

TEST (LimiterStation, ResetForgetsTheSignalButKeepsTheSettings)
{
    const auto configure = [] (StationHarness& harness)
    {
        harness.params.model = autoRelease;
        harness.params.attackShape = 3;
        harness.params.lookaheadMs = 2.0f;
        harness.params.ceilingDb = -3.0f;
        harness.apply();
    };
    StationHarness used { 48000.0, 256 }, fresh { 48000.0, 256 };
    configure (used);
    configure (fresh);
    used.run ({ loudProgramme (9000, 8), loudProgramme (9000, 9) }, 256);
    used.module.reset();

    const Channels after { loudProgramme (9000, 10), loudProgramme (9000, 11) };
    const auto fromUsed = used.run (after, 256);
    const auto fromFresh = fresh.run (after, 256);
    for (std::size_t channel = 0; channel < after.size(); ++channel)
        for (std::size_t i = 0; i < after[channel].size(); ++i)
            ASSERT_EQ (fromUsed[channel][i], fromFresh[channel][i]) << "channel " << channel << ", sample " << i;
    EXPECT_EQ (used.module.latency, fresh.module.latency);
}

TEST (LimiterStation, OutputDoesNotDependOnTheBlockSize)
{
    const int blockSizes[] { 1, 7, 64, 511, 4096 };
    const Channels input { loudProgramme (20000, 12), loudProgramme (20000, 13) };
    for (const auto model : { clean, autoRelease })
    {
        std::vector<Channels> outputs;
        for (const auto blockSize : blockSizes)
        {
            StationHarness harness { 48000.0, 4096 };
            harness.params.model = model;
            outputs.push_back (harness.run (input, blockSize));
        }
        for (std::size_t run = 1; run < outputs.size(); ++run)
            for (std::size_t channel = 0; channel < input.size(); ++channel)
                for (std::size_t i = 0; i < input[channel].size(); ++i)
                    ASSERT_EQ (outputs[run][channel][i], outputs[0][channel][i])
                        << modelNames[model] << ", blocks of " << blockSizes[run] << " against blocks of 1, channel "
                        << channel << ", sample " << i;
    }
}

// Against a slow reference ---------------------------------------------------------------------

enum class Shape
{
    noise,         // anything goes
    decayingTails, // needs rising for long stretches: the queue fills to its whole window
    risingRamps    // needs falling: every new sample is the minimum
};

struct ReferenceCase
{
    std::string name;
    int lookahead;
    int boxes;
    Shape shape;
};

class LimiterReference : public testing::TestWithParam<ReferenceCase>
{
};

Signal detectorOfShape (Shape shape, int length)
{
    std::mt19937 generator { 14 };
    std::uniform_real_distribution<float> uniform { 0.0f, 4.0f };
    Signal signal (static_cast<std::size_t> (length));
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const auto phase = static_cast<float> (i % 700) / 700.0f;
        switch (shape)
        {
            case Shape::noise:
                signal[i] = uniform (generator);
                break;
            case Shape::decayingTails:
                signal[i] = 4.0f * std::pow (0.2f, phase) + 0.01f * uniform (generator);
                break;
            case Shape::risingRamps:
                signal[i] = 4.0f * phase + 0.01f * uniform (generator);
                break;
        }
    }
    return signal;
}

/** The gain computer written plainly: for each sample, the smallest need over the window, then
    moving averages summed afresh each time; before the start everything is unity. */
std::vector<double> referenceGains (const Signal& detector, float ceiling, int lookahead, int boxes)
{
    const auto n = static_cast<int> (detector.size());
    const auto at = [] (const std::vector<double>& values, int i)
    { return i < 0 ? 1.0 : values[static_cast<std::size_t> (i)]; };

    std::vector<double> needs (detector.size()), stage (detector.size());
    for (int i = 0; i < n; ++i)
        needs[static_cast<std::size_t> (i)] =
            detector[static_cast<std::size_t> (i)] > ceiling
                ? ceiling / static_cast<double> (detector[static_cast<std::size_t> (i)])
                : 1.0;
    for (int i = 0; i < n; ++i)
    {
        auto smallest = 1.0;
        for (int j = i - lookahead; j <= i; ++j)
            smallest = std::min (smallest, at (needs, j));
        stage[static_cast<std::size_t> (i)] = smallest;
    }

    const auto length = lookahead / std::min (lookahead, boxes) + 1;
    for (int b = 0; b < std::min (lookahead, boxes); ++b)
    {
        std::vector<double> averaged (stage.size());
        for (int i = 0; i < n; ++i)
        {
            auto sum = 0.0;
            for (int j = i - length + 1; j <= i; ++j)
                sum += at (stage, j);
            averaged[static_cast<std::size_t> (i)] = sum / length;
        }
        stage = averaged;
    }
    return stage;
}

TEST_P (LimiterReference, GainMatchesAPlainSlidingMinimumAndMovingAverages)
{
    const auto& [name, lookahead, boxes, shape] = GetParam();
    const auto detector = detectorOfShape (shape, 4000);
    const auto reference = referenceGains (detector, 1.0f, lookahead, boxes);

    hx::LookaheadLimiter limiter;
    limiter.prepare (400, 0);
    limiter.setLookahead (lookahead, boxes);
    for (std::size_t i = 0; i < detector.size(); ++i)
    {
        limiter.process (detector[i], 1.0f);
        // Each stage keeps its values as floats (6e-8 relative) and the need is rounded down by up
        // to a float step: a few parts in 10^7 at most.
        ASSERT_NEAR (limiter.gain, reference[i], 1e-6) << "sample " << i << ", detector " << detector[i];
    }
}

std::vector<ReferenceCase> referenceCases()
{
    const std::pair<Shape, const char*> shapes[] {
        { Shape::noise, "Noise" },
        { Shape::decayingTails, "DecayingTails" },
        { Shape::risingRamps, "RisingRamps" },
    };
    std::vector<ReferenceCase> cases;
    for (const auto& [shape, shapeName] : shapes)
        for (const auto lookahead : { 1, 2, 5, 64, 300 })
            for (const auto boxes : { 1, 2, 3, 4 })
                cases.push_back ({ std::string (shapeName) + "Lookahead" + std::to_string (lookahead) + "Boxes" +
                                       std::to_string (boxes),
                                   lookahead,
                                   boxes,
                                   shape });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (WindowsAndBoxes,
                          LimiterReference,
                          testing::ValuesIn (referenceCases()),
                          caseName<ReferenceCase>);

// Emphasis -------------------------------------------------------------------------------------

struct EmphasisCase
{
    const char* name;
    int route;
    double reductionDb;
};

class LimiterEmphasis : public testing::TestWithParam<EmphasisCase>
{
};

// A sine of 0.4 under a ceiling of 0.5, with a +12 dB bell on its frequency: the detector hears
// 0.4 x 3.98 = 1.59 and the limiter takes 10.0618 dB, but the audio keeps its shape, since it is only
// ever delayed and scaled.
TEST_P (LimiterEmphasis, ColoursOnlyWhatTheDetectorHears)
{
    const auto& [name, route, reductionDb] = GetParam();
    const auto rate = 48000.0;
    StationHarness harness { rate, 480 };
    harness.params.ceilingDb = -6.0206f; // 0.5
    harness.params.emphOn = true;
    harness.params.emphScope = 0;
    harness.params.emphRoute = route;
    harness.params.eq.bands[0] = { 1, 1000.0f, 12.0f, 0.707f, true };
    const auto input = sine (static_cast<int> (0.3 * rate), 1000.0, rate, 0.4f);

    const auto out = harness.runMono (input, 480);

    // The bell is +12 dB with no phase shift at its centre and 48 samples a period include the
    // crest, so the reading is exact to float rounding and the third decimal of the expectation.
    EXPECT_NEAR (harness.module.grDb, reductionDb, 0.001);
    const auto latency = static_cast<std::size_t> (harness.module.latency);
    const auto gain = std::pow (10.0, -reductionDb / 20.0);
    for (auto i = input.size() - 4800; i < input.size(); ++i)
        ASSERT_NEAR (out[i], input[i - latency] * gain, 0.4 * gain * 2e-4) // 0.001 dB of the reading
            << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Routes,
                          LimiterEmphasis,
                          testing::Values (EmphasisCase { "Off", 0, 0.0 },
                                           EmphasisCase { "DetectorOnly", 1, 10.0618 },
                                           EmphasisCase { "AudioPathActsOnTheDetectorToo", 2, 10.0618 }),
                          caseName<EmphasisCase>);
} // namespace
