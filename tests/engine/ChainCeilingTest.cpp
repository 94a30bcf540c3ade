#include "engine/RackHarness.h"

#include "support/NamedCases.h"
#include "support/SampleCompare.h"
#include "support/TruePeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The limiter's ceiling at the rack's output: held at every factor, class and rate where the limiter
// is the last engaged station, and nothing else changed.

namespace
{
using hx::LatencyClass;
using hx::test::Channels;
using hx::test::PrintTo;
using hx::test::Rack;
using hx::test::rackWithoutCeiling;
using hx::test::Records;
using Signal = std::vector<float>;

constexpr int blockSize = hx::test::rackBlockSize;
constexpr int saturation = 3, limiter = 4, clipper = 5;
constexpr float ceilingDb = -1.0f;

/** The ceiling as the limiter computes it, so that comparisons against it can be exact. */
float ceilingGain()
{
    return static_cast<float> (std::pow (10.0, ceilingDb / 20.0));
}

/** Saturation driven by 6 dB and raised by 12 dB into the limiter, so that the limiter works hard
    (its curve alone would bring the peaks back under the ceiling); the limiter is the last engaged
    station, the clipper after it is bypassed, as are the compressors before. */
Records limiterLast (int limiterModel)
{
    Records records;
    for (auto& record : records)
        record.bypass = true;
    records[saturation].bypass = false;
    records[saturation].driveDb = 6.0f;
    records[saturation].outGainDb = 12.0f;
    records[limiter].bypass = false;
    records[limiter].model = limiterModel;
    records[limiter].ceilingDb = ceilingDb;
    return records;
}

//==============================================================================
// Hostile programme, each kind 0.25 s at the host rate, the two channels different

Signal squareBursts (double sampleRate, double firstHz)
{
    // Naive squares, every edge a full-scale step, in 30 ms bursts 10 ms apart, the pitch rising.
    Signal signal (static_cast<size_t> (0.25 * sampleRate), 0.0f);
    const auto burst = static_cast<size_t> (0.03 * sampleRate), period = static_cast<size_t> (0.04 * sampleRate);
    auto frequency = firstHz;
    for (size_t start = 0; start + burst <= signal.size(); start += period, frequency *= 1.9)
        for (size_t i = 0; i < burst; ++i)
            signal[start + i] = std::fmod (static_cast<double> (i) * frequency / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f;
    return signal;
}

Signal clippedDrums (double sampleRate, unsigned seed)
{
    // A kick (a falling sine) and a snare (noise over a tone) by turns every 62.5 ms, driven 12 dB
    // into a hard clip at full scale.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    Signal signal (static_cast<size_t> (0.25 * sampleRate), 0.0f);
    const auto hit = static_cast<size_t> (0.0625 * sampleRate);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto t = static_cast<double> (i % hit) / sampleRate;
        const auto decay = std::exp (-t / 0.02);
        const auto drum = (i / hit) % 2 == 0
                              ? std::sin (2.0 * std::numbers::pi * (50.0 * t + 2.0 * (1.0 - std::exp (-t / 0.02))))
                              : 0.6 * noise (random) + 0.4 * std::sin (2.0 * std::numbers::pi * 190.0 * t);
        signal[i] = static_cast<float> (std::clamp (4.0 * decay * drum, -1.0, 1.0));
    }
    return signal;
}

Signal fullScaleNoise (double sampleRate, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    Signal signal (static_cast<size_t> (0.25 * sampleRate));
    for (auto& sample : signal)
        sample = uniform (random);
    return signal;
}

/** Squares, drums and noise at +12 dB, then all three again at +24 dB, 1.5 s in all. */
Channels hostileProgramme (double sampleRate)
{
    Channels programme;
    for (const auto gain : { 4.0f, 16.0f })
        for (size_t channel = 0; channel < programme.size(); ++channel)
        {
            const auto seed = static_cast<unsigned> (channel + 1);
            for (const auto& part : { squareBursts (sampleRate, channel == 0 ? 55.0 : 70.0),
                                      clippedDrums (sampleRate, seed),
                                      fullScaleNoise (sampleRate, seed) })
                for (const auto sample : part)
                    programme[channel].push_back (gain * sample);
        }
    return programme;
}

Channels scaled (Channels audio, float gain)
{
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample *= gain;
    return audio;
}

//==============================================================================

struct CeilingCase
{
    std::string name;
    double sampleRate;
    LatencyClass latencyClass;
    int osFactor;
    int limiterModel;
};

std::vector<CeilingCase> factorsClassesAndRates()
{
    struct Setting
    {
        LatencyClass latencyClass;
        int osFactor;
    };
    constexpr Setting settings[] { { LatencyClass::Live, 1 },      { LatencyClass::Normal, 1 },
                                   { LatencyClass::Normal, 2 },    { LatencyClass::Normal, 4 },
                                   { LatencyClass::Mastering, 2 }, { LatencyClass::Mastering, 4 },
                                   { LatencyClass::Mastering, 8 }, { LatencyClass::Mastering, 16 } };
    constexpr const char* classNames[] { "Live", "Normal", "Mastering" };
    constexpr const char* modelNames[] { "Clean", "Punch", "Auto", "Wall" };

    std::vector<CeilingCase> cases;
    for (const auto sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const auto& [latencyClass, osFactor] : settings)
        {
            if (sampleRate > 96000.0 && osFactor > 4)
                continue; // the chain never oversamples above 4x there
            // Each case another limiter model, so every model meets every factor over the rates.
            const auto model = static_cast<int> (cases.size() % 4);
            cases.push_back ({ std::string (classNames[static_cast<int> (latencyClass)]) + std::to_string (osFactor) +
                                   "xAt" + std::to_string (static_cast<int> (sampleRate)) + modelNames[model],
                               sampleRate,
                               latencyClass,
                               osFactor,
                               model });
        }
    return cases;
}

class ChainCeiling : public testing::TestWithParam<CeilingCase>
{
};

// Before the output ceiling the downsampling filter lifted such programme 7 to 8.6 dB over the
// ceiling. Now no sample exceeds it, and between the samples (from 2x, where the limiter works on a
// finer grid than the output's) a 4x true-peak meter reads at most 0.5 dB over it.
TEST_P (ChainCeiling, LimiterLastHoldsItsCeilingOnHostileProgramme)
{
    const auto& c = GetParam();
    Rack rack (c.sampleRate, c.latencyClass, c.osFactor, limiterLast (c.limiterModel));
    ASSERT_EQ (rack.chain.osFactor, c.osFactor);
    const auto output = rack.run (hostileProgramme (c.sampleRate));

    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        const auto& samples = output[channel];
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_LE (std::abs (samples[i]), ceilingGain()) << "channel " << channel << ", sample " << i;

        if (c.osFactor > 1)
        {
            const auto overDb = hx::test::truePeakDb (samples) - ceilingDb;
            RecordProperty ("truePeakOverCeilingDb" + std::to_string (channel), std::to_string (overDb));
            EXPECT_LE (overDb, 0.5) << "channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsClassesAndRates,
                          ChainCeiling,
                          testing::ValuesIn (factorsClassesAndRates()),
                          hx::test::caseName<CeilingCase>);

// Programme that stays well under the ceiling comes out as the rack made it without the output
// ceiling, bit for bit, at the same latency: the latency floors take the ceiling's delay in.
TEST_P (ChainCeiling, UnderTheCeilingTheOutputIsTheRackWithoutIt)
{
    const auto& c = GetParam();
    const auto records = limiterLast (c.limiterModel);
    Rack rack (c.sampleRate, c.latencyClass, c.osFactor, records);
    // -24 dBFS at the loudest, about -12 dBFS after the saturation's 12 dB
    const auto input = scaled (hostileProgramme (c.sampleRate), 1.0f / 256.0f);

    const auto output = rack.run (input);
    const auto expected = rackWithoutCeiling (c.sampleRate, c.osFactor, records, rack.chain.latencySamples, input);
    for (size_t channel = 0; channel < output.size(); ++channel)
        EXPECT_TRUE (hx::test::identical (output[channel], expected[channel])) << "channel " << channel;
}

// A new lookahead changes the limiter's delay, so the chain's alignment delay after the rack changes
// too and splices the output: a step between two samples under the ceiling can still rise over it
// in between. The output ceiling comes after that splice.
TEST (ChainCeilingSplice, ANewLookaheadMidStreamStaysUnderTheCeiling)
{
    constexpr double sampleRate = 48000.0;
    auto records = limiterLast (0);
    Rack rack (sampleRate, LatencyClass::Mastering, 4, records);
    const auto input = hostileProgramme (sampleRate);
    const auto length = static_cast<int> (input[0].size());

    Channels output = input;
    for (int start = 0, change = 0; start < length; start += blockSize, ++change)
    {
        if (change % 8 == 0)
        {
            records[limiter].lookaheadMs = change % 16 == 0 ? 0.1f : 5.0f; // the whole range, by turns
            rack.chain.setModuleParams (limiter, records[limiter]);
        }
        float* channels[] { output[0].data() + start, output[1].data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, std::min (blockSize, length - start));
        rack.chain.process (buffer);
    }

    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        for (size_t i = 0; i < output[channel].size(); ++i)
            ASSERT_LE (std::abs (output[channel][i]), ceilingGain()) << "channel " << channel << ", sample " << i;
        EXPECT_LE (hx::test::truePeakDb (output[channel]) - ceilingDb, 0.5) << "channel " << channel;
    }
}

struct NotLastCase
{
    std::string name;
    std::function<void (Records&)> change;
};

class LimiterNotLast : public testing::TestWithParam<NotLastCase>
{
};

// Where the limiter does not define the output, the rack sounds exactly as it did without the output
// ceiling, overshoot and all.
TEST_P (LimiterNotLast, TheRackSoundsAsItDidWithoutTheCeiling)
{
    constexpr double sampleRate = 48000.0;
    constexpr int osFactor = 4;
    auto records = limiterLast (0);
    GetParam().change (records);
    Rack rack (sampleRate, LatencyClass::Normal, osFactor, records);
    const auto input = hostileProgramme (sampleRate);

    const auto output = rack.run (input);
    const auto expected = rackWithoutCeiling (sampleRate, osFactor, records, rack.chain.latencySamples, input);
    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        EXPECT_TRUE (hx::test::identical (output[channel], expected[channel])) << "channel " << channel;
        const auto peak = std::abs (*std::max_element (output[channel].begin(),
                                                       output[channel].end(),
                                                       [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_GT (peak, ceilingGain()) << "channel " << channel << ": the ceiling's work would have shown";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Racks,
    LimiterNotLast,
    testing::Values (
        // A hard clipper at full scale after the limiter passes its output untouched, but is the last word.
        NotLastCase { "ClipperAfterIt",
                      [] (Records& r)
                      {
                          r[clipper].bypass = false;
                          r[clipper].model = static_cast<int> (hx::ClipMode::Hard);
                          r[clipper].ceilingDb = 0.0f;
                      } },
        NotLastCase { "LimiterHalfWet", [] (Records& r) { r[limiter].mix = 0.5f; } },
        NotLastCase { "LimiterOutputRaised", [] (Records& r) { r[limiter].outGainDb = 1.0f; } },
        NotLastCase { "LimiterAutoStage", [] (Records& r) { r[limiter].autoStage = true; } },
        NotLastCase { "LimiterBypassed", [] (Records& r) { r[limiter].bypass = true; } }),
    hx::test::caseName<NotLastCase>);

// The ceiling's delay, 1 ms and the detector's reach, is reported wherever the class's floor does
// not already cover it. At 1x there is no ceiling and no delay for it, unless a whole-rack pair
// restores after the stations: then 1 ms, the samples read without a detector's reach.
TEST (ChainCeilingLatency, IsReportedBeyondTheClassFloor)
{
    constexpr double sampleRate = 48000.0;
    constexpr int ceilingDelay = 48 + hx::TruePeakDetector::delaySamples;
    hx::PolyphaseOversampler fourTimes;
    fourTimes.prepare (2, blockSize);
    const auto filters = static_cast<int> (std::lround (fourTimes.getLatencyInSamples()));

    struct Case
    {
        LatencyClass latencyClass;
        int osFactor;
        float lookaheadMs;
        bool rackPair;
        int reported;
    };
    constexpr int samplesCeilingDelay = 48;
    const Case cases[] {
        { LatencyClass::Live, 1, 1.5f, false, 72 },                             // the lookahead alone
        { LatencyClass::Normal, 1, 5.0f, false, 240 },                          // no ceiling at 1x
        { LatencyClass::Normal, 4, 1.5f, false, 144 },                          // the 3 ms floor covers it
        { LatencyClass::Mastering, 4, 5.0f, false, 480 },                       // the 10 ms floor covers it
        { LatencyClass::Normal, 4, 5.0f, false, filters + 240 + ceilingDelay }, // over the floor
        { LatencyClass::Live, 1, 1.5f, true, 72 + samplesCeilingDelay },        // no floor in Live
        { LatencyClass::Normal, 1, 1.5f, true, 144 },                           // the 3 ms floor covers it
        { LatencyClass::Mastering, 1, 5.0f, true, 480 },                        // the 10 ms floor covers it
        { LatencyClass::Normal, 1, 5.0f, true, 240 + samplesCeilingDelay },     // over the floor
        { LatencyClass::Normal, 4, 5.0f, true, filters + 240 + ceilingDelay },  // as without the pair
    };
    for (const auto& c : cases)
    {
        auto records = limiterLast (0);
        records[limiter].lookaheadMs = c.lookaheadMs;
        records[0].emphOn = c.rackPair;
        const Rack rack (sampleRate, c.latencyClass, c.osFactor, records);
        EXPECT_EQ (rack.chain.latencySamples, c.reported)
            << "class " << static_cast<int> (c.latencyClass) << ", " << c.osFactor << "x, " << c.lookaheadMs << " ms, "
            << (c.rackPair ? "a rack pair" : "no rack pair");
    }
}
} // namespace
