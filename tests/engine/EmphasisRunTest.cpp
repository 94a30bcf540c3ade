#include "engine/EmphasisEq.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// The pair's run processing staggers its sections over a run of samples; these tests hold it to the
// sample-by-sample processing it replaces, for odd and even section counts (a lone section, pairs of
// sections, groups of four), both restore kinds, runs of any length, and state carried across runs.

namespace
{
using hx::test::caseName;
using hx::test::PrintTo;
using Type = hx::Emphasis::Type;

struct RunCase
{
    const char* name;
    int bandsOn;         // bands 0 .. bandsOn - 1 are on: a bell, shelves and another bell
    int musicalPartials; // 0: musical bank off
    float mirror;        // 1: exact inverse on restore; otherwise forward sections
    bool withNonFinite;  // a NaN and an infinity in the input, which the states must shed alike
};

hx::EqParams settingsFor (const RunCase& c)
{
    hx::EqParams params;
    const Type types[] { Type::Bell, Type::LowShelf, Type::HighShelf, Type::Bell };
    const float gainsDb[] { -6.0f, 9.0f, -12.0f, 4.0f };
    const float freqsHz[] { 1000.0f, 120.0f, 6000.0f, 330.0f };
    for (int b = 0; b < 4; ++b)
    {
        auto& band = params.bands[static_cast<size_t> (b)];
        band.on = b < c.bandsOn;
        band.type = static_cast<int> (types[b]);
        band.gainDb = gainsDb[b];
        band.freqHz = freqsHz[b];
        band.q = 0.9f;
    }
    params.musicalOn = c.musicalPartials > 0;
    params.musicalPartials = std::max (c.musicalPartials, 1);
    params.musicalNote = 45;
    params.musicalGainDb = -9.0f;
    params.musicalQ = 6.0f;
    params.mirror = c.mirror;
    return params;
}

class EmphasisRun : public testing::TestWithParam<RunCase>
{
};

TEST_P (EmphasisRun, MatchesSampleBySampleProcessing)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 192000.0;
    hx::EmphasisEq bySample, byRun;
    bySample.setParams (settingsFor (c), sampleRate);
    byRun.setParams (settingsFor (c), sampleRate);

    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> input (3000);
    for (auto& x : input)
        x = noise (random);
    if (c.withNonFinite)
    {
        input[100] = std::numeric_limits<double>::quiet_NaN();
        input[1500] = std::numeric_limits<double>::infinity();
    }

    std::vector<double> expected (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        expected[i] = bySample.processPost (bySample.processPre (input[i]) * 0.5);

    // Runs of uneven lengths, so that runs shorter than the stagger and state carried from one run
    // into the next are both exercised.
    auto actual = input;
    const int runLengths[] { 1, 2, 3, 7, 256, 64, 5, 1000 };
    for (size_t start = 0, r = 0; start < actual.size(); ++r)
    {
        const auto length =
            std::min (static_cast<size_t> (runLengths[r % std::size (runLengths)]), actual.size() - start);
        auto* run = actual.data() + start;
        byRun.processPre (run, static_cast<int> (length));
        std::transform (run, run + length, run, [] (double x) { return x * 0.5; });
        byRun.processPost (run, static_cast<int> (length));
        start += length;
    }

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The same arithmetic in the same order: only a compiler that fuses multiply-adds differently
        // in the two could part them, by rounding.
        const auto tolerance = 1e-13 * std::max (1.0, std::abs (expected[i]));
        if (std::isnan (expected[i]))
        {
            ASSERT_TRUE (std::isnan (actual[i])) << c.name << ", sample " << i;
            continue;
        }
        if (std::isinf (expected[i]))
        {
            ASSERT_EQ (actual[i], expected[i]) << c.name << ", sample " << i;
            continue;
        }
        ASSERT_NEAR (actual[i], expected[i], tolerance) << c.name << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (SectionCounts,
                          EmphasisRun,
                          testing::Values (RunCase { "OneBand", 1, 0, 1.0f, false },
                                           RunCase { "ThreeBands", 3, 0, 1.0f, false },
                                           RunCase { "FourBandsAndSixteenNotches", 4, 16, 1.0f, false },
                                           RunCase { "FourBandsAndFiveNotchesHalfMirror", 4, 5, 0.5f, false },
                                           RunCase { "TwoBandsAndNonFiniteInput", 2, 3, 1.0f, true }),
                          caseName<RunCase>);
} // namespace
