#include "engine/ProbeTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int ringSize = hx::ProbeRing::size;

std::vector<float> sine (double frequencyHz, double sampleRate, int count, double amplitude = 0.5)
{
    std::vector<float> samples (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * pi * frequencyHz * i / sampleRate));
    return samples;
}

/** The ring's newest `count` samples, oldest first. */
std::vector<float> newest (const hx::ProbeRing& ring, int count)
{
    std::vector<float> samples (static_cast<size_t> (count));
    const auto end = ring.writeIndex();
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t> (i)] = ring.sampleAt (end - count + i);
    return samples;
}

void pushInBlocks (hx::ProbeTap& tap, const std::vector<float>& samples, int blockSize)
{
    for (size_t start = 0; start < samples.size(); start += static_cast<size_t> (blockSize))
        tap.push (samples.data() + start, static_cast<int> (std::min (samples.size() - start, size_t (blockSize))));
}

struct ToneFit
{
    double amplitude;
    double residualRms;
};

/** Least-squares fit of a cos + b sin at one frequency: the exact amplitude of a pure tone whatever
    the number of cycles, and what is left over when the samples hold anything else. */
ToneFit fitTone (const std::vector<float>& samples, double frequencyHz, double sampleRate)
{
    double cc = 0.0, cs = 0.0, ss = 0.0, yc = 0.0, ys = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto phase = 2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate;
        const auto c = std::cos (phase), s = std::sin (phase);
        cc += c * c;
        cs += c * s;
        ss += s * s;
        yc += samples[i] * c;
        ys += samples[i] * s;
    }
    const auto det = cc * ss - cs * cs;
    const auto a = (yc * ss - ys * cs) / det;
    const auto b = (ys * cc - yc * cs) / det;

    double residual = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto phase = 2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate;
        const auto error = samples[i] - (a * std::cos (phase) + b * std::sin (phase));
        residual += error * error;
    }
    return { std::hypot (a, b), std::sqrt (residual / static_cast<double> (samples.size())) };
}

//==============================================================================
class TapAtOneX : public testing::TestWithParam<int>
{
};

TEST_P (TapAtOneX, RecordsEverySampleUnchanged)
{
    hx::ProbeTap tap;
    tap.prepare (48000.0, GetParam());

    // More than a ring's worth, in uneven blocks, so the ring wraps mid-block.
    constexpr int count = ringSize + 3001;
    const auto input = sine (1234.5, 48000.0, count, 0.9);
    pushInBlocks (tap, input, 333);

    EXPECT_EQ (tap.ring.writeIndex(), count & hx::ProbeRing::mask);
    const auto recorded = newest (tap.ring, ringSize);
    for (int i = 0; i < ringSize; ++i)
        ASSERT_EQ (recorded[static_cast<size_t> (i)], input[static_cast<size_t> (count - ringSize + i)])
            << "ring sample " << i;
}

// A factor below 2 means no oversampling, never a division by zero or a ring that stays empty.
INSTANTIATE_TEST_SUITE_P (FactorsBelowTwo, TapAtOneX, testing::Values (1, 0, -4));

//==============================================================================
struct ToneCase
{
    const char* name;
    double baseRate;
    int factor;
    double toneHz;
};

void PrintTo (const ToneCase& c, std::ostream* os)
{
    *os << c.name;
}

/** The level a steady tone should reach the ring with: the bilinear sixth-order Butterworth at 0.42
    of the base rate, |H|^2 = 1 / (1 + (tan (pi f / fo) / tan (pi fc / fo))^12), times the response of
    an average over `factor` samples, |sin (pi f factor / fo) / (factor sin (pi f / fo))|. */
double expectedGainDb (const ToneCase& c)
{
    const auto oversampledRate = c.factor * c.baseRate;
    const auto ratio = std::tan (pi * c.toneHz / oversampledRate) / std::tan (pi * 0.42 * c.baseRate / oversampledRate);
    const auto butterworth = 1.0 / std::sqrt (1.0 + std::pow (ratio, 12.0));
    const auto average = std::abs (std::sin (pi * c.toneHz * c.factor / oversampledRate) /
                                   (c.factor * std::sin (pi * c.toneHz / oversampledRate)));
    return 20.0 * std::log10 (butterworth * average);
}

class TapDecimation : public testing::TestWithParam<ToneCase>
{
};

TEST_P (TapDecimation, ToneLandsAtTheBaseRateWithTheAntiAliasResponse)
{
    const auto& c = GetParam();
    hx::ProbeTap tap;
    tap.prepare (c.baseRate, c.factor);

    constexpr double amplitude = 0.5;
    constexpr int baseSamples = ringSize + 2048;
    pushInBlocks (tap, sine (c.toneHz, c.factor * c.baseRate, baseSamples * c.factor, amplitude), 512);

    EXPECT_EQ (tap.ring.writeIndex(), baseSamples & hx::ProbeRing::mask)
        << c.name << ": one ring sample per " << c.factor << " input samples";

    // At the base rate the tone sits at its alias: its distance from the nearest multiple of the rate.
    const auto aliasHz = std::abs (c.toneHz - c.baseRate * std::round (c.toneHz / c.baseRate));
    const auto fit = fitTone (newest (tap.ring, 8192), aliasHz, c.baseRate);
    const auto gainDb = 20.0 * std::log10 (fit.amplitude / amplitude);

    // The fit is exact for a steady tone; the filters settled within the first millisecond; what is
    // left is float rounding of the input and the ring, far below 0.01 dB even 70 dB down.
    EXPECT_NEAR (gainDb, expectedGainDb (c), 0.01) << c.name;
    EXPECT_LT (fit.residualRms, 1e-3 * fit.amplitude) << c.name << ": the ring holds one tone at " << aliasHz << " Hz";
    if (c.toneHz > c.baseRate / 2.0)
    {
        EXPECT_LT (gainDb, -30.0) << c.name << ": a tone above the base-rate Nyquist frequency";
    }
}

INSTANTIATE_TEST_SUITE_P (
    RatesFactorsAndTones,
    TapDecimation,
    testing::Values (ToneCase { "LowToneAt48kX4", 48000.0, 4, 1000.0 },       // average costs 0.006 dB
                     ToneCase { "CutoffAt48kX4", 48000.0, 4, 20160.0 },       // -3.01 dB filter, -2.53 dB average
                     ToneCase { "AboveNyquistAt48kX4", 48000.0, 4, 36000.0 }, // -44.8 dB, alias at 12 kHz
                     ToneCase { "LowToneAt44k1X2", 44100.0, 2, 1000.0 },
                     ToneCase { "AboveNyquistAt44k1X2", 44100.0, 2, 33075.0 }, // -67.5 dB
                     ToneCase { "MidToneAt96kX8", 96000.0, 8, 5000.0 },
                     ToneCase { "AboveNyquistAt96kX8", 96000.0, 8, 70000.0 },     // -39.3 dB
                     ToneCase { "AboveNyquistAt48kX16", 48000.0, 16, 36000.0 },   // -40.9 dB
                     ToneCase { "AboveNyquistAt192kX2", 192000.0, 2, 150000.0 }), // -76.3 dB
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
class TapBlocks : public testing::TestWithParam<int>
{
};

TEST_P (TapBlocks, RecordingDoesNotDependOnBlockSize)
{
    // Factor 4 against block sizes that are not multiples of it: a partial group carries over.
    const auto input = sine (3000.0, 192000.0, 40000);
    hx::ProbeTap whole, sliced;
    whole.prepare (48000.0, 4);
    sliced.prepare (48000.0, 4);
    whole.push (input.data(), static_cast<int> (input.size()));
    pushInBlocks (sliced, input, GetParam());

    ASSERT_EQ (sliced.ring.writeIndex(), whole.ring.writeIndex());
    for (int i = 0; i < ringSize; ++i)
        ASSERT_EQ (sliced.ring.sampleAt (i), whole.ring.sampleAt (i)) << "ring slot " << i;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, TapBlocks, testing::Values (1, 7, 64, 511, 4096));

//==============================================================================
TEST (ProbeTap, ResetRecordsLikeAFreshTapAndKeepsTheFactor)
{
    const auto before = sine (17000.0, 192000.0, 9999, 0.9);
    const auto after = sine (500.0, 192000.0, 20000);

    hx::ProbeTap used, fresh;
    used.prepare (48000.0, 4);
    fresh.prepare (48000.0, 4);
    used.push (before.data(), static_cast<int> (before.size())); // leaves filter and decimator state
    used.reset();

    EXPECT_EQ (used.ring.writeIndex(), 0);
    used.push (after.data(), static_cast<int> (after.size()));
    fresh.push (after.data(), static_cast<int> (after.size()));

    ASSERT_EQ (used.ring.writeIndex(), 20000 / 4);
    for (int i = 0; i < ringSize; ++i)
        ASSERT_EQ (used.ring.sampleAt (i), fresh.ring.sampleAt (i)) << "ring slot " << i;
}

TEST (ProbeTap, NonFiniteSamplesRecordAsSilenceAndLeaveNoTrace)
{
    for (const int factor : { 1, 4, 16 })
    {
        SCOPED_TRACE ("factor " + std::to_string (factor));
        const auto input = sine (1000.0, factor * 48000.0, (ringSize + 4096) * factor);
        const auto badStart = 100 * factor;
        const auto badEnd = badStart + 3 * factor; // three ring samples' worth, kinds interleaved
        auto hostile = input;
        for (int i = badStart; i < badEnd; ++i)
            hostile[static_cast<size_t> (i)] = i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                                               : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                                            : -std::numeric_limits<float>::infinity();

        hx::ProbeTap tap;
        tap.prepare (48000.0, factor);
        tap.push (hostile.data(), 1000 * factor);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (tap.ring.sampleAt (i))) << "ring slot " << i;
        if (factor == 1)
        {
            EXPECT_EQ (tap.ring.sampleAt (badStart), 0.0f);
        }

        // Long after the bad samples the tone is back at its level, nothing stuck in the filters.
        tap.push (hostile.data() + 1000 * factor, static_cast<int> (hostile.size()) - 1000 * factor);
        const auto fit = fitTone (newest (tap.ring, 4096), 1000.0, 48000.0);
        EXPECT_NEAR (20.0 * std::log10 (fit.amplitude / 0.5), 0.0, 0.01); // the average costs < 0.007 dB
        EXPECT_LT (fit.residualRms, 1e-4 * fit.amplitude);
    }
}

class TapRates : public testing::TestWithParam<double>
{
};

TEST_P (TapRates, NonsenseBaseRateStillDesignsTheFilter)
{
    // The design is a fixed fraction of the rate, so a bad rate must give the same filter, not NaN.
    const auto input = sine (30000.0, 192000.0, 20000);
    hx::ProbeTap reference, tap;
    reference.prepare (48000.0, 4);
    tap.prepare (GetParam(), 4);
    reference.push (input.data(), static_cast<int> (input.size()));
    tap.push (input.data(), static_cast<int> (input.size()));

    for (int i = 0; i < ringSize; ++i)
        ASSERT_EQ (tap.ring.sampleAt (i), reference.ring.sampleAt (i)) << "ring slot " << i;
}

INSTANTIATE_TEST_SUITE_P (
    BadRates,
    TapRates,
    testing::Values (0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()));
} // namespace
