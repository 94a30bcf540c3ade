#include "engine/RackHarness.h"

#include "support/NamedCases.h"
#include "support/PinkNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Deep emphasis stacks, drive and lift, over ten seconds of programme peaking at 0 dBFS with every
// trim at or under 0 dB: the output stays at or under +24 dBFS, finite, with no DC and nothing
// climbing. Without the restore budget the deepest stacks gave +171 to +195 dBFS (+120 to +128 dBFS
// with every station bypassed), their restore sides lifting the path's rounding and the stations'
// products by some 310 dB; within it they still reach +25 to +53 dBFS, which the output guard holds.

namespace
{
using hx::LatencyClass;
using hx::test::Channels;
using hx::test::PrintTo;
using hx::test::Rack;
using hx::test::Records;

constexpr double sampleRate = 48000.0;
constexpr int saturation = 3;
constexpr float bound = hx::OutputGuard::bound;

/** Every station on, each with the deepest pair of the reports on the whole rack's audio path: four
    -30 dB bells over the spectrum and the musical bank at A2, mirror 1.2. */
Records deepRack()
{
    Records records;
    for (auto& record : records)
    {
        record.emphOn = true;
        record.emphScope = 1;
        record.emphRoute = 2;
        auto band = record.eq.bands.begin();
        for (const auto freqHz : { 1000.0f, 120.0f, 3000.0f, 8000.0f })
            *band++ = { 1, freqHz, -30.0f, 0.707f, true };
        record.eq.musicalOn = true;
        record.eq.mirror = 1.2f;
    }
    return records;
}

Channels programme (double seconds, float peakDb, float dc = 0.0f)
{
    const auto length = static_cast<size_t> (seconds * sampleRate);
    Channels audio { hx::test::pinkNoise (length, peakDb, 1), hx::test::pinkNoise (length, peakDb, 2) };
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample += dc;
    return audio;
}

struct RunawayCase
{
    std::string name;
    std::function<void (Records&)> change;
    LatencyClass latencyClass = LatencyClass::Normal;
    int osFactor = 4;
    float peakDb = 0.0f;
    float dc = 0.0f;
};

class Runaway : public testing::TestWithParam<RunawayCase>
{
};

TEST_P (Runaway, StaysBoundedWithNoDcAndNothingClimbing)
{
    const auto& c = GetParam();
    auto records = deepRack();
    c.change (records);
    Rack rack (sampleRate, c.latencyClass, c.osFactor, records);
    const auto output = rack.run (programme (10.0, c.peakDb, c.dc));

    const auto second = static_cast<size_t> (sampleRate);
    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        const auto& samples = output[channel];
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_TRUE (std::isfinite (samples[i]) && std::abs (samples[i]) <= bound)
                << "channel " << channel << ", sample " << i << ": " << samples[i];

        std::vector<double> rmsDb, mean;
        for (size_t start = 0; start + second <= samples.size(); start += second)
        {
            auto sum = 0.0, squares = 0.0;
            for (auto i = start; i < start + second; ++i)
            {
                sum += samples[i];
                squares += static_cast<double> (samples[i]) * samples[i];
            }
            rmsDb.push_back (10.0 * std::log10 (squares / static_cast<double> (second) + 1e-30));
            mean.push_back (sum / static_cast<double> (second));
        }

        // A hundredth of the bound: 40 dB under the swing.
        EXPECT_LT (std::abs (mean.back()), 0.01 * bound) << "channel " << channel << ": DC over the last second";
        // The first second holds the onset; the last may sit a decibel over the loudest between, as
        // noise does from second to second, but no more.
        const auto loudestBefore = *std::max_element (rmsDb.begin() + 1, rmsDb.end() - 1);
        EXPECT_LE (rmsDb.back(), loudestBefore + 1.0) << "channel " << channel << ": the level climbs";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Settings,
    Runaway,
    testing::Values (RunawayCase { "DeepCutsAndBank", [] (Records&) {} },
                     RunawayCase { "DeepCutsAndDrive36", [] (Records& r) { r[saturation].driveDb = 36.0f; } },
                     RunawayCase { "BankAtMinus30AndDrive36",
                                   [] (Records& r)
                                   {
                                       for (auto& record : r)
                                           record.eq.musicalGainDb = -30.0f;
                                       r[saturation].driveDb = 36.0f;
                                   } },
                     // Shelves restore DC; the asymmetric valve makes some, and the input brings its own.
                     RunawayCase { "ShelvesAndDcInTheInput",
                                   [] (Records& r)
                                   {
                                       for (auto& record : r)
                                       {
                                           record.eq.bands[1].type = 2;
                                           record.eq.bands[3].type = 3;
                                       }
                                       r[saturation].model = 3;
                                       r[saturation].asymmetry = 1.0f;
                                       r[saturation].driveDb = 36.0f;
                                   },
                                   LatencyClass::Normal,
                                   4,
                                   -6.0f,
                                   0.5f },
                     RunawayCase { "StationScopeAndDrive36",
                                   [] (Records& r)
                                   {
                                       for (auto& record : r)
                                           record.emphScope = 0;
                                       r[saturation].driveDb = 36.0f;
                                   } },
                     // Past the parameter's 1.2, which the engine accepts all the same.
                     RunawayCase { "MirrorOneAndAHalf",
                                   [] (Records& r)
                                   {
                                       for (auto& record : r)
                                           record.eq.mirror = 1.5f;
                                       r[saturation].driveDb = 36.0f;
                                   } },
                     RunawayCase { "AutoStagesAndFullUpwardLift",
                                   [] (Records& r)
                                   {
                                       for (auto& record : r)
                                       {
                                           record.autoStage = true;
                                           record.upMaxDb = 24.0f;
                                       }
                                       r[saturation].driveDb = 36.0f;
                                   } },
                     RunawayCase { "DeepCutsAndDrive36At1x",
                                   [] (Records& r) { r[saturation].driveDb = 36.0f; },
                                   LatencyClass::Live,
                                   1 }),
    hx::test::caseName<RunawayCase>);

// With every station bypassed, nothing stands between the pre sides and the restore sides but the
// single-precision path: six exactly mirrored deep pairs give the programme back, its rounding lifted
// by no more than the 96 dB budget, and the guard never comes in (it once came out at +125 dBFS).
TEST (RunawayCause, ADeepStackWithNothingBetweenGivesTheProgrammeBack)
{
    auto records = deepRack();
    for (auto& record : records)
    {
        record.bypass = true;
        record.eq.mirror = 1.0f;
    }
    Rack rack (sampleRate, LatencyClass::Live, 1, records);
    const auto input = programme (3.0, 0.0f);
    const auto output = rack.run (input);

    const auto latency = static_cast<size_t> (rack.chain.latencySamples);
    auto signal = 0.0, error = 0.0;
    auto peak = 0.0f;
    for (auto i = latency; i < input[0].size(); ++i)
    {
        signal += static_cast<double> (input[0][i - latency]) * input[0][i - latency];
        error += std::pow (static_cast<double> (output[0][i]) - input[0][i - latency], 2.0);
        peak = std::max (peak, std::abs (output[0][i]));
    }
    EXPECT_LT (peak, 1.1f) << "the programme's 0 dBFS within a decibel, far under the guard's bound";
    // Measured -85 dB: rounding 144 dB under the programme, lifted by the budget at most in one band.
    EXPECT_LT (10.0 * std::log10 (error / signal), -60.0);
}
} // namespace
