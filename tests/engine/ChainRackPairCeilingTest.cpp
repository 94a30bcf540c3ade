#include "engine/RackHarness.h"

#include "support/NamedCases.h"
#include "support/PinkNoise.h"
#include "support/SampleCompare.h"
#include "support/TruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The limiter's ceiling at the rack's output while whole-rack emphasis pairs restore after the
// stations: whatever their restore sides boost, the output holds the ceiling at every factor, 1x
// included; where nothing reaches the ceiling, the output is the rack's without it, bit for bit.

namespace
{
using hx::LatencyClass;
using hx::test::Channels;
using hx::test::PrintTo;
using hx::test::Rack;
using hx::test::Records;

constexpr double sampleRate = 48000.0;
constexpr float ceilingDb = -1.0f;
constexpr int limiter = 4;
constexpr hx::test::Order limiterLast { 0, 1, 2, 3, 5, 4 };

float ceilingGain()
{
    return static_cast<float> (std::pow (10.0, ceilingDb / 20.0));
}

/** Half a second of pink noise on two channels, their sample peaks at peakDb. */
Channels programme (float peakDb)
{
    constexpr auto length = static_cast<size_t> (0.5 * sampleRate);
    return { hx::test::pinkNoise (length, peakDb, 1), hx::test::pinkNoise (length, peakDb, 2) };
}

float samplePeak (const std::vector<float>& signal)
{
    auto peak = 0.0f;
    for (const auto sample : signal)
        peak = std::max (peak, std::abs (sample));
    return peak;
}

/** All six stations on, the limiter last with its ceiling at -1 dB, each station's emphasis pair on
    the audio path of the whole rack with one bell at 1 kHz, Q 0.71: the six restore sides together
    boost 1 kHz by six times the cut after the limiter. */
Records sixRackBells (float gainDb)
{
    Records records;
    for (auto& record : records)
    {
        record.emphOn = true;
        record.emphScope = 1;
        record.emphRoute = 2;
        record.eq.bands[0] = { 1, 1000.0f, gainDb, 0.71f, true };
    }
    records[limiter].ceilingDb = ceilingDb;
    return records;
}

struct Factor
{
    const char* name;
    LatencyClass latencyClass;
    int osFactor;
};

constexpr Factor factors[] { { "Live1x", LatencyClass::Live, 1 },
                             { "Normal2x", LatencyClass::Normal, 2 },
                             { "Normal4x", LatencyClass::Normal, 4 },
                             { "Mastering16x", LatencyClass::Mastering, 16 } };

class ReportedRack : public testing::TestWithParam<Factor>
{
};

// Six -12 dB bells: pink noise peaking at -6 dBFS came out at +20.6 dBFS once the restore sides had
// lifted what the stations left at 1 kHz by 72 dB; now no sample exceeds the ceiling, and from 2x a
// 4x true-peak meter reads at most 0.5 dB over it.
TEST_P (ReportedRack, HoldsTheLimitersCeilingOverTheRestoredBoost)
{
    const auto& factor = GetParam();
    const auto records = sixRackBells (-12.0f);
    Rack rack (sampleRate, factor.latencyClass, factor.osFactor, records, limiterLast);
    ASSERT_EQ (rack.chain.osFactor, factor.osFactor);
    const auto input = programme (-6.0f);

    const auto unheld = hx::test::rackWithoutCeiling (sampleRate,
                                                      factor.osFactor,
                                                      records,
                                                      rack.chain.latencySamples,
                                                      input,
                                                      limiterLast);
    ASSERT_GT (samplePeak (unheld[0]), 4.0f * ceilingGain()) << "the restore lifts the peaks well over the ceiling";

    const auto output = rack.run (input);
    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        for (size_t i = 0; i < output[channel].size(); ++i)
            ASSERT_LE (std::abs (output[channel][i]), ceilingGain()) << "channel " << channel << ", sample " << i;
        if (factor.osFactor > 1)
        {
            EXPECT_LE (hx::test::truePeakDb (output[channel]) - ceilingDb, 0.5) << "channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Factors, ReportedRack, testing::ValuesIn (factors), hx::test::caseName<Factor>);

//==============================================================================

struct EmphasisCase
{
    std::string name;
    std::function<void (hx::ModuleParams&, int station)> change;
    LatencyClass latencyClass = LatencyClass::Normal;
    int osFactor = 1;
};

/** Each emphasis setting over six -10 dB rack bells, at every factor. */
std::vector<EmphasisCase> settingsAndFactors()
{
    const std::vector<EmphasisCase> settings {
        { "RackBells", [] (hx::ModuleParams&, int) {} },
        { "StationBells", [] (hx::ModuleParams& r, int) { r.emphScope = 0; } },
        { "MixedScopes", [] (hx::ModuleParams& r, int station) { r.emphScope = station % 2; } },
        { "DetectorRoute", [] (hx::ModuleParams& r, int) { r.emphRoute = 1; } },
        { "MirrorHalf", [] (hx::ModuleParams& r, int) { r.eq.mirror = 0.5f; } },
        // Past the parameter's 1.2, which the engine accepts all the same.
        { "MirrorOneAndAHalf", [] (hx::ModuleParams& r, int) { r.eq.mirror = 1.5f; } },
        { "MusicalBank",
          [] (hx::ModuleParams& r, int)
          {
              r.eq.bands[0].on = false;
              r.eq.musicalOn = true;
              r.eq.musicalGainDb = -10.0f;
              r.eq.mirror = 1.2f;
          } },
        { "Shelves",
          [] (hx::ModuleParams& r, int)
          {
              r.eq.bands[1] = { 2, 150.0f, -10.0f, 0.71f, true };
              r.eq.bands[2] = { 3, 6000.0f, -10.0f, 0.71f, true };
          } },
    };

    std::vector<EmphasisCase> cases;
    for (const auto& setting : settings)
        for (const auto& factor : factors)
            cases.push_back (
                { setting.name + "At" + factor.name, setting.change, factor.latencyClass, factor.osFactor });
    return cases;
}

Records recordsFor (const EmphasisCase& c)
{
    auto records = sixRackBells (-10.0f);
    for (int station = 0; station < hx::numStations; ++station)
        c.change (records[static_cast<size_t> (station)], station);
    return records;
}

class RackPairCeiling : public testing::TestWithParam<EmphasisCase>
{
};

// Whatever the pairs' scope, route, mirror or notches, no sample exceeds the ceiling, and from 2x a 4x
// true-peak meter reads at most 0.5 dB over it, as without the pairs.
TEST_P (RackPairCeiling, OutputHoldsTheLimitersCeiling)
{
    const auto& c = GetParam();
    Rack rack (sampleRate, c.latencyClass, c.osFactor, recordsFor (c), limiterLast);
    const auto output = rack.run (programme (-6.0f));

    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        for (size_t i = 0; i < output[channel].size(); ++i)
            ASSERT_LE (std::abs (output[channel][i]), ceilingGain()) << "channel " << channel << ", sample " << i;
        if (c.osFactor > 1)
        {
            EXPECT_LE (hx::test::truePeakDb (output[channel]) - ceilingDb, 0.5) << "channel " << channel;
        }
    }
}

// Quiet programme that nothing lifts to the ceiling comes out as the rack made it without the output
// ceiling, bit for bit, aligned at the reported latency.
TEST_P (RackPairCeiling, UnderTheCeilingTheOutputIsTheRackWithoutIt)
{
    const auto& c = GetParam();
    const auto records = recordsFor (c);
    Rack rack (sampleRate, c.latencyClass, c.osFactor, records, limiterLast);
    const auto input = programme (-60.0f); // where the stations hardly act, so the restore lifts little

    const auto output = rack.run (input);
    const auto expected =
        hx::test::rackWithoutCeiling (sampleRate, c.osFactor, records, rack.chain.latencySamples, input, limiterLast);
    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        ASSERT_LT (samplePeak (expected[channel]), 0.5f * ceilingGain()) << "the programme stays well under";
        EXPECT_TRUE (hx::test::identical (output[channel], expected[channel])) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          RackPairCeiling,
                          testing::ValuesIn (settingsAndFactors()),
                          hx::test::caseName<EmphasisCase>);
} // namespace
