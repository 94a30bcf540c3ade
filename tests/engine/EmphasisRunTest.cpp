#include "engine/EmphasisEq.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// The pair's run processing staggers its sections over a run of samples; these tests hold it to the
// sample-by-sample processing it replaces, for odd and even section counts (a lone section, pairs of
// sections, groups of four), both restore kinds, runs of any length, and state carried across runs,
// one channel's pair alone and two channels' pairs side by side (restoring alike or not).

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
    int numChannels;     // the second channel's pair has one band fewer and its own mirror
    float secondMirror;
};

hx::EqParams settingsFor (const RunCase& c, int channel)
{
    hx::EqParams params;
    const Type types[] { Type::Bell, Type::LowShelf, Type::HighShelf, Type::Bell };
    const float gainsDb[] { -6.0f, 9.0f, -12.0f, 4.0f };
    const float freqsHz[] { 1000.0f, 120.0f, 6000.0f, 330.0f };
    for (int b = 0; b < 4; ++b)
    {
        auto& band = params.bands[static_cast<size_t> (b)];
        band.on = b < c.bandsOn - channel;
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
    params.mirror = channel == 0 ? c.mirror : c.secondMirror;
    return params;
}

class EmphasisRun : public testing::TestWithParam<RunCase>
{
};

TEST_P (EmphasisRun, MatchesSampleBySampleProcessing)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 192000.0;
    std::array<hx::EmphasisEq, 2> bySample, byRun;
    std::array<std::vector<double>, 2> inputs, expected, actual;
    for (int channel = 0; channel < c.numChannels; ++channel)
    {
        const auto k = static_cast<size_t> (channel);
        bySample[k].setParams (settingsFor (c, channel), sampleRate);
        byRun[k].setParams (settingsFor (c, channel), sampleRate);

        std::mt19937 random (7 + static_cast<unsigned> (channel));
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        inputs[k].resize (3000);
        for (auto& x : inputs[k])
            x = noise (random);
        if (c.withNonFinite)
        {
            inputs[k][100] = std::numeric_limits<double>::quiet_NaN();
            inputs[k][1500] = std::numeric_limits<double>::infinity();
        }

        expected[k].resize (inputs[k].size());
        for (size_t i = 0; i < inputs[k].size(); ++i)
            expected[k][i] = bySample[k].processPost (bySample[k].processPre (inputs[k][i]) * 0.5);
        actual[k] = inputs[k];
    }

    // Runs of uneven lengths, so that runs shorter than the stagger and state carried from one run
    // into the next are both exercised.
    const int runLengths[] { 1, 2, 3, 7, 256, 64, 5, 1000 };
    const std::array<hx::EmphasisEq*, 2> pairs { &byRun[0], &byRun[1] };
    for (size_t start = 0, r = 0; start < inputs[0].size(); ++r)
    {
        const auto length =
            std::min (static_cast<size_t> (runLengths[r % std::size (runLengths)]), inputs[0].size() - start);
        const std::array<double*, 2> runs { actual[0].data() + start, actual[1].data() + start };
        if (c.numChannels == 1)
            byRun[0].processPre (runs[0], static_cast<int> (length));
        else
            hx::EmphasisEq::processPre (pairs.data(), runs.data(), c.numChannels, static_cast<int> (length));
        for (int channel = 0; channel < c.numChannels; ++channel)
            std::transform (runs[static_cast<size_t> (channel)],
                            runs[static_cast<size_t> (channel)] + length,
                            runs[static_cast<size_t> (channel)],
                            [] (double x) { return x * 0.5; });
        if (c.numChannels == 1)
            byRun[0].processPost (runs[0], static_cast<int> (length));
        else
            hx::EmphasisEq::processPost (pairs.data(), runs.data(), c.numChannels, static_cast<int> (length));
        start += length;
    }

    for (size_t k = 0; k < static_cast<size_t> (c.numChannels); ++k)
        for (size_t i = 0; i < inputs[k].size(); ++i)
        {
            // The same arithmetic in the same order: only a compiler that fuses multiply-adds differently
            // in the two could part them, by rounding.
            const auto tolerance = 1e-13 * std::max (1.0, std::abs (expected[k][i]));
            if (std::isnan (expected[k][i]))
            {
                ASSERT_TRUE (std::isnan (actual[k][i])) << c.name << ", channel " << k << ", sample " << i;
                continue;
            }
            if (std::isinf (expected[k][i]))
            {
                ASSERT_EQ (actual[k][i], expected[k][i]) << c.name << ", channel " << k << ", sample " << i;
                continue;
            }
            ASSERT_NEAR (actual[k][i], expected[k][i], tolerance) << c.name << ", channel " << k << ", sample " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (SectionCounts,
                          EmphasisRun,
                          testing::Values (RunCase { "OneBand", 1, 0, 1.0f, false, 1, 1.0f },
                                           RunCase { "ThreeBands", 3, 0, 1.0f, false, 1, 1.0f },
                                           RunCase { "FourBandsAndSixteenNotches", 4, 16, 1.0f, false, 1, 1.0f },
                                           RunCase { "FourBandsAndFiveNotchesHalfMirror", 4, 5, 0.5f, false, 1, 1.0f },
                                           RunCase { "TwoBandsAndNonFiniteInput", 2, 3, 1.0f, true, 1, 1.0f },
                                           RunCase { "StereoFourBandsAndSixteenNotches", 4, 16, 1.0f, false, 2, 1.0f },
                                           RunCase { "StereoHalfMirrorBesideExact", 3, 5, 0.5f, false, 2, 1.0f },
                                           RunCase { "StereoNonFiniteInput", 2, 3, 0.7f, true, 2, 0.7f }),
                          caseName<RunCase>);
} // namespace
