/*
 * Tests hx::Module stations through a harness that prepares one module at 48 kHz, sets its
 * parameters, feeds mono material copied to both channels in 512-sample blocks and reads channel 0
 * back. Parameterised suites check the static gain curve at steady DC levels with an instant
 * detector, and the 10-to-90 percent attack and release times taken from a per-sample gain trace.
 * Other tests cover the auto stage's measuring and restarting, bypass latency, dry/wet mix, output
 * gain smoothing, and recovery after non-finite input. Each harness owns its module, so state
 * carries across successive run calls on the same harness.
 */
#include "engine/Module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Used both for prepare and for turning seconds into sample counts.
constexpr double sampleRate = 48000.0;

/** One prepared station, fed mono material copied to both channels. */
struct StationHarness
{
    hx::Module module;

    // The station is assigned before prepare, and setParams is called only after prepare.
    StationHarness (int station, const hx::ModuleParams& params)
    {
        module.station = station;
        module.prepare (sampleRate, 512, 2);
        module.setParams (params);
    }

    /** Runs a signal in blocks of 512 and returns channel 0. */
    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> output (input.size());
        std::vector<float> left (512), right (512);
        for (size_t start = 0; start < input.size(); start += 512)
        {
            // The last block may be short: 2400 samples (0.05 s) give four full blocks and one of
            // 352.
            const auto length = std::min<size_t> (512, input.size() - start);
            std::copy_n (input.begin() + static_cast<long> (start), length, left.begin());
            std::copy_n (input.begin() + static_cast<long> (start), length, right.begin());
            // Both buffers are processed in place; right is filled only so process sees two
            // channels, and just left is copied out.
            float* channels[] { left.data(), right.data() };
            module.process (channels, 2, static_cast<int> (length));
            std::copy_n (left.begin(), length, output.begin() + static_cast<long> (start));
        }
        return output;
    }

    /** Gain in dB the station applies to a steady DC level after settling. */
    double steadyGainDb (double levelDb, double seconds = 0.5)
    {
        // Converts dB to linear amplitude, for example -10 dB gives about 0.316.
        const auto x = static_cast<float> (std::pow (10.0, levelDb / 20.0));
        const auto output = run (std::vector<float> (static_cast<size_t> (seconds * sampleRate), x));
        // Reads only the last sample, so the station must have settled within the run; abs keeps
        // the log defined if the output sign flips.
        return 20.0 * std::log10 (std::abs (output.back()) / x);
    }
};

// A DC signal of the given length and level, for example 0.05 s at 48 kHz is 2400 samples.
std::vector<float> constant (double seconds, double levelDb)
{
    return std::vector<float> (static_cast<size_t> (seconds * sampleRate),
                               static_cast<float> (std::pow (10.0, levelDb / 20.0)));
}

// Takes a by value, so appending b and returning it leaves the caller's vector untouched.
std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Instant detector and smoothing, so a steady level shows the static curve. */
hx::ModuleParams staticCompressor (int model, float thresholdDb, float ratio, float kneeDb)
{
    hx::ModuleParams p;
    p.model = model;
    p.threshDb = thresholdDb;
    p.ratio = ratio;
    p.kneeDb = kneeDb;
    // Zero attack and release with peakRmsBlend 0 make the gain follow the current level, so the
    // last sample of a steady input shows only the curve.
    p.attackMs = 0.0f;
    p.releaseMs = 0.0f;
    p.peakRmsBlend = 0.0f;
    return p;
}

// One static-curve case: the module station, its parameters, a steady input level and the gain
// expected there.
struct CurveCase
{
    const char* name;
    int station;
    hx::ModuleParams params;
    double levelDb;
    double gainDb; // the station's gain at that steady level
};

class StaticCurve : public testing::TestWithParam<CurveCase>
{
};

TEST_P (StaticCurve, SteadyLevelGetsTheCurvesGain)
{
    const auto& c = GetParam();
    StationHarness harness (c.station, c.params);
    // For example HardKneeAbove: -10 dB is 10 dB over -20, 4:1 keeps 2.5 of them, so the gain is
    // -7.5 dB; LiftBelowThreshold: -30 dB is 12 under -18, and ratio 2 lifts by 6 dB.
    EXPECT_NEAR (harness.steadyGainDb (c.levelDb, 1.0), c.gainDb, 0.02) << c.name; // float audio, dB rounding
}

// Like staticCompressor but also sets the upward maximum and floor; the curve cases pair it with
// station 2.
hx::ModuleParams upward (int model, float maxUpDb, float ratio, float thresholdDb, float floorDb)
{
    hx::ModuleParams p;
    p.model = model;
    p.upMaxDb = maxUpDb;
    p.ratio = ratio;
    p.threshDb = thresholdDb;
    p.upFloorDb = floorDb;
    p.attackMs = 0.0f;
    p.releaseMs = 0.0f;
    p.peakRmsBlend = 0.0f;
    return p;
}

// Threshold -20 dB, ratio 4: above the knee the output rises 1 dB per 4; inside a 6 dB knee the
// reduction follows the quadratic blend, 0.5625 dB at the threshold and 2.25 dB at its top.
INSTANTIATE_TEST_SUITE_P (
    Curves,
    StaticCurve,
    testing::Values (
        CurveCase { "HardKneeAbove", 0, staticCompressor (0, -20, 4, 0), -10.0, -7.5 },
        CurveCase { "HardKneeBelow", 0, staticCompressor (0, -20, 4, 0), -21.0, 0.0 },
        CurveCase { "KneeAtThreshold", 0, staticCompressor (0, -20, 4, 6), -20.0, -0.5625 },
        CurveCase { "KneeTop", 0, staticCompressor (0, -20, 4, 6), -17.0, -2.25 },
        CurveCase { "KneeBottom", 0, staticCompressor (0, -20, 4, 6), -22.0, -0.0625 },
        CurveCase { "BelowKnee", 0, staticCompressor (0, -20, 4, 6), -24.0, 0.0 },
        CurveCase { "SmoothBusDoublesTheKnee", 0, staticCompressor (1, -20, 4, 6), -24.0, -0.125 },
        CurveCase { "RatioBelowOneActsAsOne", 1, staticCompressor (0, -20, 0.5f, 0), -5.0, 0.0 },
        CurveCase { "OptoExpandsTwelveToSixteenPointTwo", 0, staticCompressor (3, -20, 4, 0), -4.0, -16.2 },
        CurveCase { "VariMuKneeAtLeast18", 0, staticCompressor (4, -20, 20, 0), -100.0, 0.0 },
        CurveCase { "FetCapsAtForty", 0, staticCompressor (2, -60, 20, 0), 0.0, -40.0 },
        CurveCase { "LiftBelowThreshold", 2, upward (0, 12, 2, -18, -55), -30.0, 6.0 },
        CurveCase { "LiftCapsAtMaxUp", 2, upward (0, 12, 2, -18, -90), -50.0, 12.0 },
        CurveCase { "LiftFadesUnderTheFloor", 2, upward (0, 12, 2, -18, -55), -60.0, 12.0 * (1.0 - 5.0 / 36.0) },
        CurveCase { "LiftNothingAboveThreshold", 2, upward (0, 12, 2, -18, -55), -10.0, 0.0 },
        CurveCase { "ParallelFullBelowThreshold", 2, upward (1, 12, 2, -18, -90), -30.0, 12.0 },
        CurveCase { "ParallelShrinksAbove",
                    2,
                    upward (1, 12, 2, -18, -90),
                    2.0,
                    20.0 * std::log10 (1.0 + (std::pow (10.0, 0.6) - 1.0) * 0.1) }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// "Inflate" is a sample-wise gain 1 + Q / (1 + |x| / T): 1 + Q for small samples, 1 + Q/2 at the
// threshold, towards 1 for loud ones; Q = 10^(max up / 20) - 1.
TEST (StationInflate, GainFallsWithSampleLevel)
{
    // q is about 2.98 for 12 dB, so the expected gain at the threshold (about 0.126) is roughly 1
    // + 2.98 / 2 = 2.49.
    const auto q = std::pow (10.0, 12.0 / 20.0) - 1.0;
    const auto threshold = std::pow (10.0, -18.0 / 20.0);
    for (const auto sample : { 1e-3, threshold, 1.0 })
    {
        // A fresh harness per level, so nothing carries over between levels; 64 samples suffice
        // because attack and release are zero.
        StationHarness harness (2, upward (2, 12, 2, -18, -90));
        const auto output = harness.run (std::vector<float> (64, static_cast<float> (sample)));
        EXPECT_NEAR (output.back() / sample, 1.0 + q / (1.0 + sample / threshold), 1e-4) << "sample " << sample;
    }

    StationHarness silent (2, upward (2, 12, 2, -18, -55));
    const auto quiet = silent.run (std::vector<float> (64, 1e-5f)); // -100 dB: under the floor's fade
    EXPECT_NEAR (quiet.back(), 1e-5f, 1e-9f);
}

/** Samples for a gain reading to go from 10 % to 90 % of its way. */
double tenToNinetySeconds (const std::vector<double>& gainDb, size_t from)
{
    // Progress is a share of the total change, so the same test works for a falling attack trace
    // and a rising release trace; the last value is taken as settled.
    const auto start = gainDb[from];
    const auto end = gainDb.back();
    // Zero marks "not yet found"; both callers start well past index 0.
    size_t ten = 0, ninety = 0;
    for (auto i = from; i < gainDb.size(); ++i)
    {
        const auto progress = (gainDb[i] - start) / (end - start);
        if (ten == 0 && progress >= 0.1)
            ten = i;
        if (ninety == 0 && progress >= 0.9)
            ninety = i;
    }
    // Divides the sample span by the rate, giving seconds.
    return static_cast<double> (ninety - ten) / sampleRate;
}

std::vector<double> gainTrace (const std::vector<float>& input, const std::vector<float>& output)
{
    std::vector<double> trace (input.size());
    // Input must be nonzero; the -40 and -10 dB levels used here are.
    for (size_t i = 0; i < input.size(); ++i)
        trace[i] = 20.0 * std::log10 (std::abs (output[i]) / input[i]);
    return trace;
}

struct TimingCase
{
    const char* name;
    int model;
    float attackMs, releaseMs;
    bool measureRelease;
    double expectedSeconds;
};

class StationTiming : public testing::TestWithParam<TimingCase>
{
};

TEST_P (StationTiming, TenToNinetyPercentInTheSetTime)
{
    const auto& c = GetParam();
    // Threshold -30 at 10:1 with a hard knee: -10 dB input is 20 dB over, keeps 2, so it loses 18
    // dB, while -40 dB is left alone.
    auto params = staticCompressor (c.model, -30, 10, 0);
    params.attackMs = c.attackMs;
    params.releaseMs = c.releaseMs;
    StationHarness harness (0, params);

    const auto loudSeconds = c.measureRelease ? 5.0 * c.expectedSeconds : 0.0; // charges the slow stage fully
    const auto tailSeconds = c.measureRelease ? 8.0 * c.expectedSeconds : 0.0; // long enough to settle
    // Quiet for 0.05 s, loud for loudSeconds plus 0.5 s, then a quiet tail; the attack cases have
    // neither extra loud time nor a tail.
    const auto input =
        concat (concat (constant (0.05, -40), constant (loudSeconds + 0.5, -10)), constant (tailSeconds, -40));
    const auto trace = gainTrace (input, harness.run (input));
    // Starts where the level changes: at sample 2400 for attack; for Release (loud 1.0 s) at 1.55
    // s, sample 74400, where the tail begins.
    const auto from = static_cast<size_t> ((c.measureRelease ? 0.55 + loudSeconds : 0.05) * sampleRate);
    // The slow stage is fed by the faster release stage, which lengthens it by a few percent.
    EXPECT_NEAR (tenToNinetySeconds (trace, from), c.expectedSeconds, c.expectedSeconds * 0.05) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Times,
                          StationTiming,
                          testing::Values (TimingCase { "Attack", 0, 10.0f, 0.0f, false, 0.010 },
                                           TimingCase { "Release", 0, 0.0f, 200.0f, true, 0.200 },
                                           // after long compression the slow stage holds: 6 x 500 ms
                                           TimingCase { "SmoothBusSlowStage", 1, 0.0f, 500.0f, true, 3.0 },
                                           // 14 x 2000 ms would be 28 s; the slow stage caps at 15 s
                                           TimingCase { "OptoSlowStageCap", 3, 0.0f, 2000.0f, true, 15.0 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

hx::ModuleParams autoStageCompressor()
{
    // Hard knee at -30 dB and 4:1, so a steady -10 dB input loses 15 dB for the auto stage to give
    // back.
    auto p = staticCompressor (0, -30, 4, 0);
    p.autoStage = true;
    return p;
}

TEST (StationAutoStage, GivesBackWhatTheStationTookAndSettlesAfterThreeSeconds)
{
    StationHarness harness (0, autoStageCompressor());
    // 2.9 s stops just short of the three seconds the stage needs to settle.
    harness.run (constant (2.9, -10));
    EXPECT_FALSE (harness.module.stageSettled);
    EXPECT_NEAR (harness.module.autoStageDb, 15.0, 0.01) << "-10 dB over a -30 dB threshold at 4:1 loses 15 dB";

    // Another 0.2 s takes the total past three seconds.
    harness.run (constant (0.2, -10));
    EXPECT_TRUE (harness.module.stageSettled);

    // Once the 250 ms output smoothing has caught up, the level is back where it came in.
    const auto output = harness.run (constant (2.0, -10));
    EXPECT_NEAR (20.0 * std::log10 (output.back()), -10.0, 0.05);
}

TEST (StationAutoStage, IgnoresSilence)
{
    StationHarness harness (0, autoStageCompressor());
    // Five seconds at -200 dB and five of exact zero leave the stage neither settled nor holding a
    // value.
    harness.run (constant (5.0, -200));
    harness.run (std::vector<float> (static_cast<size_t> (5 * sampleRate), 0.0f));
    EXPECT_FALSE (harness.module.stageSettled);
    EXPECT_FALSE (harness.module.stageHasValue);
}

TEST (StationAutoStage, RestartsOnAnyChangeKeepingItsLastValue)
{
    StationHarness harness (0, autoStageCompressor());
    harness.run (constant (3.5, -10));
    ASSERT_TRUE (harness.module.stageSettled);

    auto changed = autoStageCompressor();
    // At -20 dB the same -10 dB input is 10 dB over and loses 7.5 dB at 4:1, the value checked
    // after 0.2 s.
    changed.threshDb = -20.0f;
    harness.module.setParams (changed);
    EXPECT_FALSE (harness.module.stageSettled);
    EXPECT_NEAR (harness.module.autoStageDb, 15.0, 0.01) << "the old value stays in force while measuring";

    harness.run (constant (0.2, -10));
    EXPECT_NEAR (harness.module.autoStageDb, 7.5, 0.01) << "150 ms of new signal replace it";

    // Setting identical parameters again must not restart the measurement.
    harness.module.setParams (changed);
    EXPECT_FALSE (harness.module.stageSettled) << "an unchanged record does not restart it";
    // 3.1 s of signal passes the three-second settling time again.
    harness.run (constant (3.1, -10));
    EXPECT_TRUE (harness.module.stageSettled);
}

TEST (StationFrame, BypassedStationsKeepOnlyTheLimitersDelay)
{
    for (const auto station : { 0, 3, 4 })
    {
        hx::ModuleParams params;
        params.bypass = true;
        StationHarness harness (station, params);
        auto input = std::vector<float> (512, 0.0f);
        input[10] = 1.0f;
        const auto output = harness.run (input);
        // Only station 4 delays, by lround(48000 x 0.0015) = 72 samples; the others pass the
        // impulse at its own index.
        const auto delay = station == 4 ? static_cast<size_t> (std::lround (sampleRate * 0.0015)) : 0u;
        EXPECT_EQ (harness.module.latency, static_cast<int> (delay)) << "station " << station;
        EXPECT_EQ (output[10 + delay], 1.0f) << "station " << station;
    }
}

TEST (StationFrame, MixBlendsWithTheDryInput)
{
    auto params = staticCompressor (0, -30, 4, 0);
    params.mix = 0.5f;
    StationHarness harness (0, params);
    // -10 dB compressed by 15 dB, half and half with the dry signal.
    const auto expected = 0.5 * std::pow (10.0, -25.0 / 20.0) + 0.5 * std::pow (10.0, -10.0 / 20.0);
    // Turns the measured gain back into linear and multiplies by the input amplitude to get the
    // output level, about 0.028 + 0.158 = 0.186.
    EXPECT_NEAR (std::pow (10.0, harness.steadyGainDb (-10.0) / 20.0) * std::pow (10.0, -10.0 / 20.0), expected, 1e-4);
}

TEST (StationFrame, OutputGainApproachesItsTargetOver250ms)
{
    hx::ModuleParams params;
    params.model = 0;
    // With the threshold at 0 dB a -20 dB input is never compressed, so only the output gain moves
    // the level.
    params.threshDb = 0.0f; // nothing to compress
    params.outGainDb = 6.0f;
    StationHarness harness (0, params);
    const auto output = harness.run (constant (0.25, -20));
    const auto reached = 20.0 * std::log10 (output.back() / std::pow (10.0, -20.0 / 20.0));
    // The 6 dB target is about 1.995 linear; 0.25 s is one time constant, so 1 + 0.995 x 0.632 =
    // 1.629, about 4.24 dB.
    EXPECT_NEAR (reached, 20.0 * std::log10 (1.0 + (std::pow (10.0, 0.3) - 1.0) * (1.0 - std::exp (-1.0))), 0.05)
        << "one time constant: 63 % of the way in linear gain";
}

// Parameterised by station index.
class StationHostileInput : public testing::TestWithParam<int>
{
};

// A burst of NaN and infinities must not poison a station: its output stays finite and it behaves
// again as before once the input is finite.
TEST_P (StationHostileInput, RecoversAfterNonFiniteBurst)
{
    const auto station = GetParam();
    hx::ModuleParams params;
    params.driveDb = 12.0f;
    params.autoStage = true;
    StationHarness harness (station, params);
    // A second harness with the same parameters runs the clean signal for comparison.
    StationHarness reference (station, params);

    auto input = std::vector<float> (static_cast<size_t> (sampleRate), 0.0f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    auto hostile = input;
    // Samples 1000 to 1099 cycle through NaN, +infinity and -infinity by index modulo 3.
    for (size_t i = 1000; i < 1100; ++i)
        hostile[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                : (i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                              : -std::numeric_limits<float>::infinity());

    const auto output = harness.run (hostile);
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_TRUE (std::isfinite (output[i])) << "station " << station << ", sample " << i;

    const auto clean = reference.run (input);
    // Compares only the final sample, a second (48000 samples) after the start and well after the
    // burst, within 0.05.
    EXPECT_NEAR (output.back(), clean.back(), 0.05) << "station " << station << " behaves as before after a second";
    EXPECT_TRUE (std::isfinite (harness.module.autoStageDb));
}

// Range(0, 6) covers stations 0 through 5.
INSTANTIATE_TEST_SUITE_P (EveryStation, StationHostileInput, testing::Range (0, 6));
} // namespace
