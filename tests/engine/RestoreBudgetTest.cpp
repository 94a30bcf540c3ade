#include "engine/RestoreBudget.h"

#include "support/NamedCases.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// How far stacked emphasis pairs restore, measured against their impulse response, and the budget
// that leaves shallow stacks exactly as designed and brings deep ones down to 96 dB.

namespace
{
using hx::test::PrintTo;

constexpr double sampleRate = 48000.0;

hx::EqParams bells (std::initializer_list<float> freqsHz, float gainDb, float q, float mirror = 1.0f)
{
    hx::EqParams settings;
    auto band = settings.bands.begin();
    for (const auto freqHz : freqsHz)
        *band++ = { 1, freqHz, gainDb, q, true };
    settings.mirror = mirror;
    return settings;
}

hx::EqParams shelves (float lowHz, float highHz, float gainDb, float q, float mirror)
{
    hx::EqParams settings;
    settings.bands[0] = { 2, lowHz, gainDb, q, true };
    settings.bands[1] = { 3, highHz, gainDb, q, true };
    settings.mirror = mirror;
    return settings;
}

/** Four -30 dB bells over the spectrum and the musical bank at A2, mirror 1.2: the deepest pair of
    the runaway reports. */
hx::EqParams deepPair()
{
    auto settings = bells ({ 1000.0f, 120.0f, 3000.0f, 8000.0f }, -30.0f, 0.707f, 1.2f);
    settings.musicalOn = true;
    return settings;
}

struct Stack
{
    std::vector<hx::EmphasisEq> pairs;

    Stack (const hx::EqParams& settings, int count) : pairs (static_cast<size_t> (count))
    {
        for (auto& pair : pairs)
            pair.setParams (settings, sampleRate);
    }

    std::vector<const hx::EmphasisEq*> pointers() const
    {
        std::vector<const hx::EmphasisEq*> result;
        for (const auto& pair : pairs)
            result.push_back (&pair);
        return result;
    }

    double liftDb() const { return hx::restoreLiftDb (pointers().data(), static_cast<int> (pairs.size())); }
    double boundDb() const { return hx::restoreLiftBoundDb (pointers().data(), static_cast<int> (pairs.size())); }

    /** The plain way: an impulse through every restore side, 5.5 s long (the narrowest restored notch
        here rings out within a second), and the peak of its spectrum. */
    double liftByImpulseDb()
    {
        constexpr int order = 18;
        std::vector<float> spectrum (2u << order, 0.0f);
        for (auto& pair : pairs)
            pair.reset();
        for (size_t i = 0; i < (1u << order); ++i)
        {
            auto x = i == 0 ? 1.0 : 0.0;
            for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
                x = pair->processPost (x);
            spectrum[i] = static_cast<float> (x);
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data());
        return 20.0 * std::log10 (*std::max_element (spectrum.begin(), spectrum.begin() + (1 << (order - 1)) + 1));
    }
};

struct StackCase
{
    std::string name;
    hx::EqParams settings;
    int pairs;
};

class RestoreLift : public testing::TestWithParam<StackCase>
{
};

// Within 0.1 dB of the spectrum's peak (its bins fall a little beside narrow peaks; the sweep
// evaluates exactly at each section's own peak and a sixth of an octave apart), and the bound
// never below it.
TEST_P (RestoreLift, MatchesTheStackedImpulseResponse)
{
    const auto& c = GetParam();
    Stack stack (c.settings, c.pairs);
    const auto expectedDb = stack.liftByImpulseDb();
    EXPECT_NEAR (stack.liftDb(), expectedDb, 0.1);
    EXPECT_GE (stack.boundDb(), expectedDb - 0.1);
}

INSTANTIATE_TEST_SUITE_P (
    Stacks,
    RestoreLift,
    testing::Values (
        StackCase { "SixBellsAt1k", bells ({ 1000.0f }, -12.0f, 0.71f), 6 },
        StackCase { "SixDeepPairs", deepPair(), 6 },
        StackCase { "OneDeepPair", deepPair(), 1 },
        StackCase { "NeighbouringBellsAddUpBetweenTheirCentres", bells ({ 400.0f, 800.0f }, -20.0f, 0.5f), 3 },
        StackCase { "HalfMirroredShelves", shelves (150.0f, 6000.0f, -30.0f, 0.707f, 0.5f), 4 },
        // Of high Q, shelves bump by their corners beyond their plateaus.
        StackCase { "ResonantShelves", shelves (300.0f, 3000.0f, -12.0f, 10.0f, 1.0f), 2 },
        // A boost is restored by a cut: nothing is lifted.
        StackCase { "BoostsOnly", bells ({ 1000.0f, 5000.0f }, 12.0f, 1.0f), 6 }),
    hx::test::caseName<StackCase>);

// Stacks within the budget keep their designs: the quick bound alone (six -12 dB bells, 72 dB), or
// the sweep where the bound would overstate (bells far apart: 216 dB summed, 72 dB at any frequency).
TEST (RestoreBudget, LeavesStacksWithinItAsDesigned)
{
    for (const auto& settings :
         { bells ({ 1000.0f }, -12.0f, 0.71f), bells ({ 50.0f, 1000.0f, 15000.0f }, -12.0f, 4.0f) })
    {
        Stack stack (settings, 6);
        auto designs = 0;
        const auto factor = hx::fitRestoreLift (stack.pointers().data(), 6, [&] (double) { ++designs; });
        EXPECT_EQ (factor, 1.0);
        EXPECT_EQ (designs, 0);
        EXPECT_LE (stack.liftDb(), hx::maxRestoreLiftDb);
    }
}

class RestoreBudgetDeep : public testing::TestWithParam<StackCase>
{
};

// Deeper stacks come down to the budget, every gain by one factor: the mirror and the shape stay, and
// the lift lands within half a decibel under or over 96 dB.
TEST_P (RestoreBudgetDeep, BringsTheStackDownToTheBudget)
{
    const auto& c = GetParam();
    Stack stack (c.settings, c.pairs);
    ASSERT_GT (stack.liftDb(), hx::maxRestoreLiftDb + 6.0);

    const auto factor =
        hx::fitRestoreLift (stack.pointers().data(),
                            c.pairs,
                            [&] (double scale)
                            {
                                for (auto& pair : stack.pairs)
                                    pair.setParams (hx::withGainsScaled (c.settings, scale), sampleRate);
                            });
    EXPECT_LT (factor, 1.0);
    EXPECT_NEAR (stack.liftDb(), hx::maxRestoreLiftDb, 0.5);
    for (const auto& pair : stack.pairs)
    {
        EXPECT_EQ (pair.params.mirror, c.settings.mirror);
        EXPECT_FLOAT_EQ (pair.params.bands[0].gainDb, static_cast<float> (c.settings.bands[0].gainDb * factor));
        EXPECT_FLOAT_EQ (pair.params.musicalGainDb, static_cast<float> (c.settings.musicalGainDb * factor));
    }
}

INSTANTIATE_TEST_SUITE_P (Stacks,
                          RestoreBudgetDeep,
                          testing::Values (
                              // Mirror 1.2 restores -30 dB cuts by the clamp's 30 dB at first, by 1.2 times
                              // the cut once they are shallower: the factor is found in passes.
                              StackCase { "SixDeepPairs", deepPair(), 6 },
                              StackCase { "SixExactlyMirrored", bells ({ 1000.0f, 2000.0f }, -24.0f, 0.707f), 6 },
                              StackCase { "OnePairOfFourBellsOnOneFrequency",
                                          bells ({ 1000.0f, 1000.0f, 1000.0f, 1000.0f }, -30.0f, 1.0f),
                                          1 }),
                          hx::test::caseName<StackCase>);
} // namespace
