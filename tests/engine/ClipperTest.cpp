#include "engine/ClipShaped.h"
#include "engine/Module.h"

#include "support/NamedCases.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using hx::ClipMode;
using hx::test::caseName;

constexpr double pi = std::numbers::pi;
constexpr double sampleRate = 48000.0;
constexpr int clipperStation = 5;

// Values of the base curves at 1: the cubic x − x³/6.75 and the quintic x − (2/3)(x/1.875)²·x +
// (1/5)(x/1.875)⁴·x, written as numbers so that a changed coefficient shows.
constexpr double cubicAtOne = 0.8518518518518519;
constexpr double quinticAtOne = 0.8265520987654321;

constexpr ClipMode everyMode[] { ClipMode::Soft,
                                 ClipMode::Hard,
                                 ClipMode::Asymmetric,
                                 ClipMode::Foldback,
                                 ClipMode::Sine };
constexpr double hardnessSteps[] { 0.0, 0.2, 0.25, 0.5, 0.6, 0.75, 1.0 };

const char* modeName (ClipMode mode)
{
    switch (mode)
    {
        case ClipMode::Soft:
            return "Soft";
        case ClipMode::Hard:
            return "Hard";
        case ClipMode::Asymmetric:
            return "Asymmetric";
        case ClipMode::Foldback:
            return "Foldback";
        case ClipMode::Sine:
            return "Sine";
    }
    return "Unknown";
}

using hx::test::PrintTo;

/** x from −limit to limit in steps of `step`, both ends included. */
std::vector<double> grid (double limit, double step)
{
    std::vector<double> values;
    for (auto x = -limit; x <= limit + step / 2.0; x += step)
        values.push_back (x);
    return values;
}

//==============================================================================
// The transfer curve

struct CurveValue
{
    const char* name;
    ClipMode mode;
    double hardness;
    double asymmetry;
    double x;
    double expected;
};

class ClipShapedValue : public testing::TestWithParam<CurveValue>
{
};

TEST_P (ClipShapedValue, PassesThroughKnownPoints)
{
    const auto& c = GetParam();
    // A few multiplications' rounding.
    EXPECT_NEAR (hx::clipShaped (c.x, c.mode, c.hardness, c.asymmetry), c.expected, 1e-14) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    KnownPoints,
    ClipShapedValue,
    testing::Values (
        CurveValue { "QuinticAtHardnessZero", ClipMode::Soft, 0.0, 0.0, 1.0, quinticAtOne },
        CurveValue { "QuinticReachesOneAtItsKnee", ClipMode::Soft, 0.0, 0.0, 1.875, 1.0 },
        CurveValue { "CubicAtHardnessHalf", ClipMode::Soft, 0.5, 0.0, 1.0, cubicAtOne },
        CurveValue { "CubicReachesOneAtItsKnee", ClipMode::Soft, 0.5, 0.0, 1.5, 1.0 },
        CurveValue { "SoftBlendsQuinticAndCubic", ClipMode::Soft, 0.25, 0.0, 1.0, (quinticAtOne + cubicAtOne) / 2.0 },
        CurveValue { "HardBlendsCubicAndClip", ClipMode::Hard, 0.75, 0.0, 1.0, (cubicAtOne + 1.0) / 2.0 },
        CurveValue { "HardClipPassesBelowOne", ClipMode::Hard, 1.0, 0.0, 0.9, 0.9 },
        CurveValue { "HardClipHoldsAboveOne", ClipMode::Hard, 1.0, 0.0, 1.2, 1.0 },
        CurveValue { "AsymmetricNegativeHalfClipsAtOneOver1Point9", ClipMode::Asymmetric, 1.0, 0.9, -1.0, -1.0 / 1.9 },
        CurveValue { "AsymmetricPositiveHalfUntouched", ClipMode::Asymmetric, 1.0, 0.9, 1.0, 1.0 },
        CurveValue { "AsymmetryStopsAt0Point9", ClipMode::Asymmetric, 1.0, 1.0, -1.0, -1.0 / 1.9 },
        CurveValue { "NegativeAsymmetryIsNone", ClipMode::Asymmetric, 1.0, -0.5, -1.0, -1.0 },
        CurveValue { "AsymmetricBelowTheClip", ClipMode::Asymmetric, 1.0, 0.5, -0.5, -0.5 },
        CurveValue { "FoldbackHalfwayDown", ClipMode::Foldback, 1.0, 0.0, 1.5, 0.625 },
        CurveValue { "FoldbackTurnedOver", ClipMode::Foldback, 1.0, 0.0, 3.0, 0.75 * -1.0 + 0.25 * 1.0 },
        CurveValue { "FoldbackRepeatsEveryFour", ClipMode::Foldback, 1.0, 0.0, 5.5, 0.625 },
        CurveValue { "FoldbackAtHardnessZeroIsTheQuintic", ClipMode::Foldback, 0.0, 0.0, 1.0, quinticAtOne },
        CurveValue { "SineQuarterTurn", ClipMode::Sine, 0.0, 0.0, 0.5, std::sin (pi / 4.0) },
        CurveValue { "SineFoldedAtThree", ClipMode::Sine, 0.0, 0.0, 3.0, -1.0 },
        CurveValue { "SineHeldBeyondThree", ClipMode::Sine, 0.0, 0.0, 5.0, -1.0 },
        CurveValue { "SineHeldBelowMinusThree", ClipMode::Sine, 0.0, 0.0, -7.0, 1.0 },
        CurveValue { "SineMixedWithTheClipCurve", ClipMode::Sine, 1.0, 0.0, 3.0, 0.6 * -1.0 + 0.4 * 1.0 },
        CurveValue { "UnknownModeIsThePlainBlend", static_cast<ClipMode> (7), 0.5, 0.9, -1.0, -cubicAtOne }),
    caseName<CurveValue>);

TEST (ClipShaped, SoftIsNeverHarderThanTheCubicNorHardSofter)
{
    for (const auto x : grid (4.0, 0.01))
    {
        const auto cubic = hx::clipShaped (x, ClipMode::Soft, 0.5, 0.0);
        EXPECT_EQ (hx::clipShaped (x, ClipMode::Soft, 1.0, 0.0), cubic) << "x " << x;
        EXPECT_EQ (hx::clipShaped (x, ClipMode::Soft, 0.7, 0.0), cubic) << "x " << x;
        EXPECT_EQ (hx::clipShaped (x, ClipMode::Hard, 0.0, 0.0), cubic) << "x " << x;
        EXPECT_EQ (hx::clipShaped (x, ClipMode::Hard, 0.3, 0.0), cubic) << "x " << x;
        EXPECT_EQ (hx::clipShaped (x, ClipMode::Soft, -1.0, 0.0), hx::clipShaped (x, ClipMode::Soft, 0.0, 0.0))
            << "x " << x;
        EXPECT_EQ (hx::clipShaped (x, ClipMode::Hard, 2.0, 0.0), hx::clipShaped (x, ClipMode::Hard, 1.0, 0.0))
            << "x " << x;
    }
}

struct KneeCase
{
    const char* name;
    ClipMode mode;
    double hardness;
    double knee;
    int flatOrder; // the gap below the knee closes like ε to this power
};

class ClipShapedKnee : public testing::TestWithParam<KneeCase>
{
};

// The cubic reaches ±1 with zero slope (gap ≈ ε²/1.5), the quintic with zero slope and curvature
// (gap ≈ 0.38·ε³), the hard clip at full slope (gap ε): so a gap under ε^order from below, none
// above, and both sides of zero alike.
TEST_P (ClipShapedKnee, MeetsTheClipLevelAsSmoothlyAsItShould)
{
    const auto [name, mode, hardness, knee, flatOrder] = GetParam();
    for (const auto side : { 1.0, -1.0 })
    {
        for (const auto epsilon : { 1e-1, 1e-2, 1e-3 })
        {
            const auto below = side * hx::clipShaped (side * (knee - epsilon), mode, hardness, 0.0);
            EXPECT_LT (below, 1.0) << name << ", ε " << epsilon;
            EXPECT_LE (1.0 - below, std::pow (epsilon, flatOrder) * (1.0 + 1e-9)) << name << ", ε " << epsilon;
            EXPECT_EQ (side * hx::clipShaped (side * (knee + epsilon), mode, hardness, 0.0), 1.0) << name;
        }
        EXPECT_EQ (side * hx::clipShaped (side * knee, mode, hardness, 0.0), 1.0) << name;
    }
}

INSTANTIATE_TEST_SUITE_P (BaseCurves,
                          ClipShapedKnee,
                          testing::Values (KneeCase { "Cubic", ClipMode::Soft, 0.5, 1.5, 2 },
                                           KneeCase { "Quintic", ClipMode::Soft, 0.0, 1.875, 3 },
                                           KneeCase { "HardClip", ClipMode::Hard, 1.0, 1.0, 1 }),
                          caseName<KneeCase>);

TEST (ClipShaped, SymmetricModesAreOdd)
{
    for (const auto mode : everyMode)
        for (const auto hardness : hardnessSteps)
            for (auto x = 0.0; x < 10.0; x += 0.013)
                ASSERT_NEAR (hx::clipShaped (-x, mode, hardness, 0.0), -hx::clipShaped (x, mode, hardness, 0.0), 1e-15)
                    << modeName (mode) << ", hardness " << hardness << ", x " << x; // rounding only
}

TEST (ClipShaped, StaysWithinTheCeilingForAnyInput)
{
    auto inputs = grid (8.0, 0.001);
    for (auto x = 8.0; x < 1e12; x *= 1.37)
    {
        inputs.push_back (x);
        inputs.push_back (-x);
    }
    for (const auto mode : everyMode)
        for (const auto hardness : hardnessSteps)
            for (const auto asymmetry : { 0.0, 0.5, 0.9, 1.5 })
                for (const auto x : inputs)
                    ASSERT_LE (std::abs (hx::clipShaped (x, mode, hardness, asymmetry)), 1.0 + 1e-15)
                        << modeName (mode) << ", hardness " << hardness << ", asymmetry " << asymmetry << ", x " << x;
}

// A clipper that turned a louder input into a quieter output would be a folder; only Foldback and
// Sine are meant to fold. The polynomials may round a hair above 1 just below their knees.
TEST (ClipShaped, ClippingModesNeverTurnBack)
{
    for (const auto mode : { ClipMode::Soft, ClipMode::Hard, ClipMode::Asymmetric })
        for (const auto hardness : hardnessSteps)
            for (const auto asymmetry : { 0.0, 0.5, 0.9 })
            {
                auto previous = hx::clipShaped (-5.0, mode, hardness, asymmetry);
                for (const auto x : grid (5.0, 1e-3))
                {
                    const auto y = hx::clipShaped (x, mode, hardness, asymmetry);
                    ASSERT_GE (y, previous - 1e-15)
                        << modeName (mode) << ", hardness " << hardness << ", asymmetry " << asymmetry << ", x " << x;
                    previous = y;
                }
            }
}

// Every base curve and the triangle fold start with slope 1; the sine fold does not (π/2), so Sine
// is left out.
TEST (ClipShaped, QuietInputPassesAtUnitySlope)
{
    for (const auto mode : { ClipMode::Soft, ClipMode::Hard, ClipMode::Asymmetric, ClipMode::Foldback })
        for (const auto hardness : hardnessSteps)
            for (const auto x : { 1e-3, -1e-3 })
                // The quintic's cubic term is the largest departure: 0.19·(1.9x)² = 7e-7 on Asymmetric's
                // negative half, driven 1.9 times harder.
                EXPECT_NEAR (hx::clipShaped (x, mode, hardness, 0.9) / x, 1.0, 1e-6)
                    << modeName (mode) << ", hardness " << hardness << ", x " << x;
}

//==============================================================================
// The clipper station

/** One prepared clipper station. With the frame's output gain at 0 dB and the auto stage off, what
    comes out is the clipper's own processing. */
struct Clipper
{
    hx::Module module;
    hx::ModuleParams params;

    Clipper (ClipMode mode,
             double hardness,
             double ceilingDb,
             double driveDb = 0.0,
             double asymmetry = 0.0,
             int channels = 1)
    {
        module.station = clipperStation;
        module.prepare (sampleRate, 4096, channels);
        params.model = static_cast<int> (mode);
        params.hardness = static_cast<float> (hardness);
        params.ceilingDb = static_cast<float> (ceilingDb);
        params.driveDb = static_cast<float> (driveDb);
        params.asymmetry = static_cast<float> (asymmetry);
        apply();
    }

    void apply() { module.setParams (params); }

    /** Mono, in blocks of blockSize. */
    std::vector<float> run (std::vector<float> signal, int blockSize = 512)
    {
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
        {
            float* channels[] { signal.data() + start };
            const auto length = std::min (signal.size() - start, static_cast<size_t> (blockSize));
            module.process (channels, 1, static_cast<int> (length));
        }
        return signal;
    }
};

std::vector<float> sine (double frequencyHz, double seconds, double amplitude)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<float> (amplitude * std::sin (2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate));
    return samples;
}

using hx::test::identical;

double dbToGain (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

struct CeilingCase
{
    const char* name;
    ClipMode mode;
    double hardness;
    double ceilingDb;
    double driveDb;
};

class ClipperCeiling : public testing::TestWithParam<CeilingCase>
{
};

// Each case drives the sine's peak past the curve's knee, so the peak comes out at the ceiling
// exactly, up to the float output's rounding.
TEST_P (ClipperCeiling, LoudSinePeaksAtTheCeiling)
{
    const auto [name, mode, hardness, ceilingDb, driveDb] = GetParam();
    Clipper clipper (mode, hardness, ceilingDb, driveDb);
    const auto output = clipper.run (sine (250.0, 0.1, 1.0));
    const auto ceiling = dbToGain (ceilingDb);
    const auto [low, high] = std::minmax_element (output.begin(), output.end());
    EXPECT_NEAR (*high, ceiling, 1e-6 * ceiling) << name;
    EXPECT_NEAR (*low, -ceiling, 1e-6 * ceiling) << name;
    EXPECT_EQ (clipper.module.grDb, 0.0f) << name << ": a clipper reports no gain change";
}

INSTANTIATE_TEST_SUITE_P (
    ModesAndCeilings,
    ClipperCeiling,
    testing::Values (CeilingCase { "DefaultHardAtMinus6dBGives0Point501", ClipMode::Hard, 0.5, -6.0, 0.0 },
                     CeilingCase { "SoftQuinticDrivenAtMinus1dB", ClipMode::Soft, 0.0, -1.0, 12.0 },
                     CeilingCase { "HardClipAt0dB", ClipMode::Hard, 1.0, 0.0, 6.0 },
                     CeilingCase { "AsymmetricWithoutAsymmetry", ClipMode::Asymmetric, 0.5, -6.0, 0.0 },
                     CeilingCase { "DeepCeiling", ClipMode::Hard, 0.5, -24.0, 0.0 }),
    caseName<CeilingCase>);

struct QuietCase
{
    const char* name;
    ClipMode mode;
    double hardness;
    double driveDb;
};

class ClipperQuietSignal : public testing::TestWithParam<QuietCase>
{
};

// At −40 dBFS the curves are straight lines of slope 1, so a quiet signal only takes the drive:
// pushing a clipper makes it louder, with no compensation.
TEST_P (ClipperQuietSignal, TakesOnlyTheDrive)
{
    const auto [name, mode, hardness, driveDb] = GetParam();
    Clipper clipper (mode, hardness, -1.0, driveDb);
    const auto input = sine (1000.0, 0.05, 0.01);
    const auto output = clipper.run (input);
    const auto drive = dbToGain (driveDb);
    for (size_t i = 0; i < input.size(); ++i)
        // The quintic's cubic term at 0.0225 of the ceiling departs by 1e-4 of the signal.
        ASSERT_NEAR (output[i], input[i] * drive, 2e-4 * 0.01 * drive) << name << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Modes,
                          ClipperQuietSignal,
                          testing::Values (QuietCase { "SoftestQuintic", ClipMode::Soft, 0.0, 0.0 },
                                           QuietCase { "HardDriven6dB", ClipMode::Hard, 0.5, 6.0 },
                                           QuietCase { "AsymmetricWithoutAsymmetry", ClipMode::Asymmetric, 1.0, 6.0 },
                                           QuietCase { "FoldbackFull", ClipMode::Foldback, 1.0, 0.0 }),
                          caseName<QuietCase>);

// An asymmetric curve makes an offset; the DC blocker, engaged only then, takes it out.
TEST (Clipper, AsymmetricClippingHasItsOffsetRemoved)
{
    constexpr double frequencyHz = 100.0, amplitude = 0.9, driveDb = 12.0, asymmetry = 0.9;
    Clipper clipper (ClipMode::Asymmetric, 1.0, 0.0, driveDb, asymmetry);
    const auto input = sine (frequencyHz, 2.0, amplitude);
    const auto output = clipper.run (input);

    const auto period = static_cast<size_t> (sampleRate / frequencyHz);
    double curveOffset = 0.0, outputOffset = 0.0;
    for (size_t i = 0; i < period; ++i)
        curveOffset += hx::clipShaped (input[i] * dbToGain (driveDb), ClipMode::Asymmetric, 1.0, asymmetry) /
                       static_cast<double> (period);
    for (auto i = output.size() - period; i < output.size(); ++i)
        outputOffset += output[i] / static_cast<double> (period);

    EXPECT_GT (curveOffset, 0.1) << "the negative half clips lower";
    // Two seconds are 125 time constants of the 10 Hz blocker; what is left is float rounding.
    EXPECT_LT (std::abs (outputOffset), 1e-5) << "the blocker has taken the offset out";
}

// A symmetric clipper keeps the signal's own low end, DC included: the blocker is engaged only by an
// asymmetric curve, which makes DC of its own.
TEST (Clipper, PassesTheLowEndUnlessItsCurveIsAsymmetric)
{
    const auto held = [] (ClipMode mode, double asymmetry)
    {
        Clipper clipper (mode, 0.5, -6.0, 0.0, asymmetry);
        return clipper.run (std::vector<float> (static_cast<size_t> (sampleRate), 0.25f)).back();
    };
    const auto expected = hx::clipShaped (0.25 / dbToGain (-6.0), ClipMode::Hard, 0.5, 0.0) * dbToGain (-6.0);
    EXPECT_NEAR (held (ClipMode::Hard, 0.9), expected, 1e-7) << "Hard ignores the asymmetry";
    EXPECT_NEAR (held (ClipMode::Asymmetric, 0.0), expected, 1e-7) << "no asymmetry, no blocker";
    EXPECT_LT (std::abs (held (ClipMode::Asymmetric, 0.5)), 1e-9) << "one second is 63 time constants of the blocker";
}

TEST (Clipper, AsymmetricBlockerKeepsItsStatePerChannelAndAcrossBlocks)
{
    const auto left = sine (110.0, 0.5, 0.9), right = sine (173.0, 0.5, 0.7);
    Clipper monoLeft (ClipMode::Asymmetric, 0.6, -3.0, 6.0, 0.5), monoRight (ClipMode::Asymmetric, 0.6, -3.0, 6.0, 0.5);
    const auto expectedLeft = monoLeft.run (left, 4096), expectedRight = monoRight.run (right, 4096);

    for (const int blockSize : { 1, 7, 64, 511, 4096 })
    {
        Clipper stereo (ClipMode::Asymmetric, 0.6, -3.0, 6.0, 0.5, 2);
        auto l = left, r = right;
        for (size_t start = 0; start < l.size(); start += static_cast<size_t> (blockSize))
        {
            float* channels[] { l.data() + start, r.data() + start };
            stereo.module.process (channels, 2, static_cast<int> (std::min (l.size() - start, size_t (blockSize))));
        }
        EXPECT_TRUE (identical (l, expectedLeft)) << "left, blocks of " << blockSize;
        EXPECT_TRUE (identical (r, expectedRight)) << "right, blocks of " << blockSize;
    }
}

TEST (Clipper, ModelOutsideTheRangeTakesTheNearestMode)
{
    const auto input = sine (440.0, 0.05, 1.0);
    const auto withModel = [&input] (int model)
    {
        Clipper clipper (ClipMode::Soft, 0.8, -6.0, 6.0, 0.5);
        clipper.params.model = model;
        clipper.apply();
        return clipper.run (input);
    };
    EXPECT_TRUE (identical (withModel (-3), withModel (static_cast<int> (ClipMode::Soft))));
    EXPECT_TRUE (identical (withModel (9), withModel (static_cast<int> (ClipMode::Sine))));
}

// The pair colours what the curve hears and restores the tone afterwards; below the ceiling a hard
// clip is a straight line, so there the pair cancels to rounding.
TEST (ClipperEmphasis, ColoursTheClippingAndRestoresAQuietSignal)
{
    const auto withEmphasis = [] (bool on, int route, float amplitude)
    {
        Clipper clipper (ClipMode::Hard, 1.0, 0.0, 6.0);
        clipper.params.emphOn = on;
        clipper.params.emphRoute = route;
        clipper.params.emphScope = 0;
        clipper.params.eq.bands[0] = { 1, 3000.0f, 12.0f, 0.7f, true }; // a +12 dB bell at 3 kHz
        clipper.apply();
        auto input = sine (3000.0, 0.1, amplitude);
        const auto low = sine (200.0, 0.1, amplitude);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += low[i];
        return clipper.run (input);
    };

    const auto loudPlain = withEmphasis (false, 2, 0.4f);
    const auto loudAudio = withEmphasis (true, 2, 0.4f);
    EXPECT_FALSE (identical (loudAudio, loudPlain)) << "the boosted band clips first";
    EXPECT_TRUE (identical (withEmphasis (true, 1, 0.4f), loudAudio)) << "detector-only acts on the audio";

    const auto quietPlain = withEmphasis (false, 2, 0.05f);
    const auto quietAudio = withEmphasis (true, 2, 0.05f);
    for (size_t i = 0; i < quietPlain.size(); ++i)
        ASSERT_NEAR (quietAudio[i], quietPlain[i], 1e-6) << "sample " << i; // float rounding of ~0.2
}
} // namespace
