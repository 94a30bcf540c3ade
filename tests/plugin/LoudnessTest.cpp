#include "plugin/HalvexAudioProcessor.h"
#include "plugin/LoudnessMeter.h"
#include "plugin/LoudnessTap.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct Segment
{
    double levelDbfs; // the sine's peak, in both channels
    double seconds;
};

/** A stereo 1 kHz sine at each segment's level in turn, phase continuous, as the EBU's test signals are. */
juce::AudioBuffer<float> sineSegments (const std::vector<Segment>& segments, double frequency = 1000.0, double phase = 0.0)
{
    auto total = 0;
    for (const auto& segment : segments)
        total += static_cast<int> (std::lround (segment.seconds * sampleRate));
    juce::AudioBuffer<float> signal (2, total);

    auto i = 0;
    for (const auto& segment : segments)
    {
        const auto amplitude = std::pow (10.0, segment.levelDbfs / 20.0);
        for (const auto end = i + static_cast<int> (std::lround (segment.seconds * sampleRate)); i < end; ++i)
            for (int channel = 0; channel < 2; ++channel)
                signal.setSample (
                    channel, i, static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate + phase)));
    }
    return signal;
}

hx::LoudnessMeter measured (const juce::AudioBuffer<float>& signal)
{
    hx::LoudnessMeter meter;
    EXPECT_TRUE (meter.prepare (sampleRate, signal.getNumChannels()));
    meter.add (signal.getArrayOfReadPointers(), signal.getNumSamples());
    return meter;
}

struct Tech3341Case
{
    const char* name;
    std::vector<Segment> segments;
    double integratedLufs;
    bool windowsToo; // a steady tone: the momentary and short-term windows read the same
};

class LoudnessReference : public testing::TestWithParam<Tech3341Case>
{
};

// The EBU's minimum requirements for a loudness meter (Tech 3341, cases 1 to 5): within 0.1 LU.
TEST_P (LoudnessReference, ReadsTheExpectedLoudnessWithinATenthOfALu)
{
    const auto meter = measured (sineSegments (GetParam().segments));
    EXPECT_NEAR (meter.integratedLufs(), GetParam().integratedLufs, 0.1);
    if (GetParam().windowsToo)
    {
        EXPECT_NEAR (meter.momentaryLufs(), GetParam().integratedLufs, 0.1);
        EXPECT_NEAR (meter.shortTermLufs(), GetParam().integratedLufs, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Tech3341,
    LoudnessReference,
    testing::Values (Tech3341Case { "SteadyToneAtMinus23", { { -23.0, 20.0 } }, -23.0, true },
                     Tech3341Case { "SteadyToneAtMinus33", { { -33.0, 20.0 } }, -33.0, true },
                     Tech3341Case { "QuietEdgesGatedRelatively", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0, false },
                     Tech3341Case { "SilentEdgesGatedAbsolutely",
                                    { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } },
                                    -23.0,
                                    false },
                     Tech3341Case { "LouderMiddle", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A sine at a quarter of the rate, sampled 45 degrees off its crests: the samples peak 3 dB under the
// wave, which the true peak finds (Tech 3341 allows +0.2 / -0.4 dB).
TEST (LoudnessMeter, TruePeakFindsThePeakBetweenSamples)
{
    const auto signal = sineSegments ({ { -6.0, 2.0 } }, sampleRate / 4.0, juce::MathConstants<double>::pi / 4.0);
    ASSERT_NEAR (juce::Decibels::gainToDecibels (signal.getMagnitude (0, signal.getNumSamples())), -9.01, 0.01);
    EXPECT_NEAR (measured (signal).truePeakDb(), -6.0, 0.2);
}

TEST (LoudnessMeter, SilenceHasNoLoudness)
{
    juce::AudioBuffer<float> silence (2, static_cast<int> (5 * sampleRate));
    silence.clear();
    const auto meter = measured (silence);
    EXPECT_EQ (meter.momentaryLufs(), hx::LoudnessMeter::noLoudness);
    EXPECT_EQ (meter.shortTermLufs(), hx::LoudnessMeter::noLoudness);
    EXPECT_EQ (meter.integratedLufs(), hx::LoudnessMeter::noLoudness);
    EXPECT_EQ (meter.truePeakDb(), hx::LoudnessMeter::noLoudness);
}

// Through the processor, as the editor reads it: the taps filled by the audio thread, the figures
// made on the message thread's ticks. Bypassed, the output measures as the input does; a reset
// starts the integrated figure again from what comes after it.
TEST (LoudnessReadout, MeasuresInputAndOutputOffTheAudioThread)
{
    HalvexAudioProcessor processor;
    auto* bypass = processor.apvts.getParameter ("bypass");
    bypass->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (sampleRate, 480);

    const auto play = [&processor] (double levelDbfs, double seconds)
    {
        auto signal = sineSegments ({ { levelDbfs, seconds } });
        juce::MidiBuffer midi;
        for (int start = 0; start < signal.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, 480);
            processor.processBlock (block, midi);
            if ((start / 480) % 10 == 9)
                processor.loudness->poll(); // every 100 ms, as the timer ticks
        }
    };

    play (-23.0, 5.0);
    for (const auto* figures : { &processor.loudness->input, &processor.loudness->output })
    {
        EXPECT_NEAR (figures->momentaryLufs.load(), -23.0, 0.1);
        EXPECT_NEAR (figures->shortTermLufs.load(), -23.0, 0.1);
        EXPECT_NEAR (figures->integratedLufs.load(), -23.0, 0.1);
        EXPECT_NEAR (figures->truePeakDb.load(), -23.0, 0.2);
    }

    processor.loudness->requestReset();
    play (-33.0, 5.0);
    EXPECT_NEAR (processor.loudness->output.integratedLufs.load(), -33.0, 0.1) << "the louder part went with the reset";
    // The output still brought the louder tone's last few milliseconds (the latency) after the reset.
    EXPECT_NEAR (processor.loudness->input.truePeakDb.load(), -33.0, 0.2);
}
} // namespace

// A tap holds exactly the frames written into it, whatever the mix of sound, long silence that it
// passes without writing, mono blocks that leave the right channel alone, and stereo again.
TEST (LoudnessTap, HoldsEveryFrameThroughSilenceAndMonoBlocks)
{
    auto tap = std::make_unique<hx::LoudnessTap>();
    std::array<std::vector<float>, 2> expected; // the newest `size` frames of each ring, as written
    for (auto& ring : expected)
        ring.assign (static_cast<size_t> (hx::LoudnessTap::size), 0.0f);
    std::uint64_t frames = 0;
    auto seed = 1u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    };

    struct Stretch
    {
        int blocks, blockSize, channels;
        bool sound;
    };
    const Stretch stretches[] { { 40, 512, 2, true },   { 300, 512, 2, false }, { 3, 480, 2, true },
                                { 10, 512, 1, true },    { 200, 512, 1, false }, { 150, 511, 2, false },
                                { 20, 64, 2, true },     { 140, 512, 2, false }, { 5, 256, 1, false } };
    for (const auto& stretch : stretches)
        for (int b = 0; b < stretch.blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, stretch.blockSize);
            block.clear();
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < stretch.blockSize; ++i)
                {
                    const auto x = stretch.sound ? noise() : 0.0f;
                    block.setSample (channel, i, x);
                    if (channel < stretch.channels)
                        expected[static_cast<size_t> (channel)]
                                [static_cast<size_t> ((frames + static_cast<std::uint64_t> (i)) & hx::LoudnessTap::mask)] = x;
                }
            tap->push (block, stretch.channels);
            frames += static_cast<std::uint64_t> (stretch.blockSize);

            ASSERT_EQ (tap->framesWritten(), frames);
            if (b % 7 != 0 && b + 1 != stretch.blocks)
                continue;
            const auto from = frames - static_cast<std::uint64_t> (std::min<std::uint64_t> (frames, hx::LoudnessTap::size));
            const auto count = static_cast<int> (frames - from);
            std::vector<float> held (static_cast<size_t> (count));
            for (int channel = 0; channel < 2; ++channel)
            {
                tap->copy (channel, from, count, held.data());
                for (int i = 0; i < count; ++i)
                {
                    const auto want = expected[static_cast<size_t> (channel)]
                                              [static_cast<size_t> ((from + static_cast<std::uint64_t> (i)) & hx::LoudnessTap::mask)];
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (held[static_cast<size_t> (i)]), std::bit_cast<std::uint32_t> (want))
                        << "channel " << channel << ", frame " << from + static_cast<std::uint64_t> (i);
                }
            }
        }
}
