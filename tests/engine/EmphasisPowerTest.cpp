#include "engine/Emphasis.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

// A section's response for sweeps, against its exact complex response: the power at any frequency,
// and the least and most over all frequencies with where they lie.

namespace
{
using hx::test::PrintTo;
using Type = hx::Emphasis::Type;

constexpr double sampleRate = 192000.0;

struct SectionCase
{
    std::string name;
    Type type;
    double freqHz, gainDb, q;
};

class EmphasisPower : public testing::TestWithParam<SectionCase>
{
protected:
    hx::Emphasis section;
    void SetUp() override
    {
        const auto& c = GetParam();
        section.setParams (c.type, c.freqHz, c.gainDb, c.q, sampleRate);
    }

    static double warped (double freqHz) { return std::tan (std::numbers::pi * freqHz / sampleRate); }
    double powerDb (double w) const { return 10.0 * std::log10 (section.powerGain (w)); }
};

/** Calls visit (freqHz) at 1/96-octave steps from 1 Hz to just under Nyquist. */
template<typename Visit> void sweep (Visit&& visit)
{
    for (auto freqHz = 1.0; freqHz < 0.4999 * sampleRate; freqHz *= std::exp2 (1.0 / 96.0))
        visit (freqHz);
}

TEST_P (EmphasisPower, EqualsTheSquaredComplexResponse)
{
    sweep (
        [&] (double freqHz)
        {
            // Both in double precision from the same coefficients, by different arithmetic.
            ASSERT_NEAR (powerDb (warped (freqHz)), section.magnitudeDb (freqHz, sampleRate), 1e-7) << freqHz << " Hz";
        });
}

// No frequency lies beyond the range, and each end of it is met: at DC, at Nyquist or at a turn.
TEST_P (EmphasisPower, RangeHoldsEveryFrequencyAndIsMetAtAnEndOrATurn)
{
    const auto range = section.powerRange();
    const auto leastDb = 10.0 * std::log10 (range.least), mostDb = 10.0 * std::log10 (range.most);
    constexpr double roundingDb = 1e-7;
    sweep (
        [&] (double freqHz)
        {
            const auto db = section.magnitudeDb (freqHz, sampleRate);
            ASSERT_LE (db, mostDb + roundingDb) << freqHz << " Hz";
            ASSERT_GE (db, leastDb - roundingDb) << freqHz << " Hz";
        });

    const auto metAt = [&] (double db)
    {
        auto met = std::abs (powerDb (0.0) - db) < roundingDb || std::abs (powerDb (1e9) - db) < 1e-4;
        for (const auto w : range.turns)
            met = met || (w > 0.0 && std::abs (powerDb (w) - db) < roundingDb);
        return met;
    };
    EXPECT_TRUE (metAt (leastDb)) << leastDb << " dB";
    EXPECT_TRUE (metAt (mostDb)) << mostDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (Sections,
                          EmphasisPower,
                          testing::Values (SectionCase { "DeepBell", Type::Bell, 1000.0, -30.0, 0.707 },
                                           SectionCase { "BoostingBell", Type::Bell, 120.0, 18.0, 2.0 },
                                           SectionCase { "NarrowNotchAtTheFloor", Type::Bell, 10.0, -30.0, 60.0 },
                                           SectionCase { "BellNearTheTop", Type::Bell, 80000.0, 12.0, 0.3 },
                                           SectionCase { "LowShelfCut", Type::LowShelf, 150.0, -30.0, 0.707 },
                                           SectionCase { "HighShelfBoost", Type::HighShelf, 6000.0, 24.0, 0.5 },
                                           // High Q: the shelf bumps near its corner, past its plateau.
                                           SectionCase { "ResonantLowShelf", Type::LowShelf, 300.0, -12.0, 10.0 },
                                           SectionCase { "ResonantHighShelf", Type::HighShelf, 3000.0, 12.0, 8.0 },
                                           SectionCase { "FlatBell", Type::Bell, 1000.0, 0.0, 1.0 },
                                           SectionCase { "Off", Type::Off, 1000.0, 0.0, 1.0 }),
                          hx::test::caseName<SectionCase>);
} // namespace
