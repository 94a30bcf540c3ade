#include "engine/Emphasis.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// The section runs a rearranged form of the trapezoidal state-variable filter (the band-pass and
// low-pass outputs written out over the states, the state updates collected term by term, the
// inverse multiplied by a reciprocal). These tests hold it to the textbook evaluation, run here
// plainly in double precision, over the whole design range: every filter type at the frequency,
// Q and gain extremes, at the lowest and highest rates the engine runs (48 kHz at 16x).

namespace
{
using hx::test::caseName;
using hx::test::PrintTo;
using Type = hx::Emphasis::Type;

/** The textbook trapezoidal state-variable filter on the section's own design coefficients. */
struct TextbookSection
{
    explicit TextbookSection (const hx::Emphasis& design) : d (design) {}

    double forward (double x)
    {
        const auto band = d.a1 * ic1 + d.a2 * (x - ic2);
        const auto low = ic2 + d.a2 * ic1 + d.a3 * (x - ic2);
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        return d.m0 * x + d.m1 * band + d.m2 * low;
    }

    /** Solves y = directGain · x + (what the states give) for x, then advances as forward. */
    double inverse (double y)
    {
        const auto fromStates = d.m1 * (d.a1 * ic1 - d.a2 * ic2) + d.m2 * (ic2 + d.a2 * ic1 - d.a3 * ic2);
        const auto x = (y - fromStates) / d.directGain;
        forward (x);
        return x;
    }

    hx::Emphasis d;
    double ic1 = 0.0;
    double ic2 = 0.0;
};

struct FormCase
{
    const char* name;
    Type type;
    double freqHz;
    double gainDb;
    double q;
};

class EmphasisForm : public testing::TestWithParam<FormCase>
{
};

// Noise at peak 1 through the section and the textbook one for four seconds at 44.1 kHz and one at
// 768 kHz, forward, and inverse for the types a pair restores. The forms part by rounding only: at
// most 3e-13 of the larger of 1 and the output across these cases (a deep shelf's inverse, which
// boosts by 30 dB, the most); 1e-12 is −240 dB.
TEST_P (EmphasisForm, FollowsTheTextbookFilter)
{
    const auto& c = GetParam();
    for (const auto& [sampleRate, seconds] : { std::pair { 44100.0, 4.0 }, std::pair { 768000.0, 1.0 } })
    {
        hx::Emphasis forward;
        forward.setParams (c.type, c.freqHz, c.gainDb, c.q, sampleRate);
        auto inverse = forward;
        TextbookSection textbookForward { forward }, textbookInverse { forward };

        std::mt19937 random (3);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        const auto isRestored = c.type == Type::Bell || c.type == Type::LowShelf || c.type == Type::HighShelf;
        const auto relativeError = [] (double actual, double expected)
        { return std::abs (actual - expected) / std::max (1.0, std::abs (expected)); };
        double worstForward = 0.0, worstInverse = 0.0;
        for (int i = 0; i < static_cast<int> (seconds * sampleRate); ++i)
        {
            const auto x = noise (random);
            worstForward =
                std::max (worstForward, relativeError (forward.processForward (x), textbookForward.forward (x)));
            if (isRestored)
                worstInverse =
                    std::max (worstInverse, relativeError (inverse.processInverse (x), textbookInverse.inverse (x)));
        }
        EXPECT_LE (worstForward, 1e-12) << c.name << " at " << sampleRate << " Hz, forward";
        EXPECT_LE (worstInverse, 1e-12) << c.name << " at " << sampleRate << " Hz, inverse";
    }
}

INSTANTIATE_TEST_SUITE_P (Designs,
                          EmphasisForm,
                          testing::Values (FormCase { "BellLowNarrowBoost", Type::Bell, 10.0, 30.0, 60.0 },
                                           FormCase { "BellLowNarrowCut", Type::Bell, 10.0, -30.0, 60.0 },
                                           FormCase { "BellMidWide", Type::Bell, 1000.0, -6.0, 0.1 },
                                           FormCase { "BellTopNarrow", Type::Bell, 1e6, 30.0, 60.0 },
                                           FormCase { "LowShelfLowBoost", Type::LowShelf, 10.0, 30.0, 0.7 },
                                           FormCase { "LowShelfMidCut", Type::LowShelf, 300.0, -30.0, 6.0 },
                                           FormCase { "HighShelfTopBoost", Type::HighShelf, 1e6, 30.0, 0.1 },
                                           FormCase { "HighShelfLowCut", Type::HighShelf, 10.0, -30.0, 60.0 },
                                           FormCase { "HighPassLowResonant", Type::HighPass, 10.0, 0.0, 60.0 },
                                           FormCase { "HighPassTop", Type::HighPass, 1e6, 0.0, 0.1 },
                                           FormCase { "LowPassLowResonant", Type::LowPass, 10.0, 0.0, 60.0 },
                                           FormCase { "LowPassTop", Type::LowPass, 1e6, 0.0, 0.7 }),
                          caseName<FormCase>);
} // namespace
