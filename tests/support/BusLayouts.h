/*
 * Holds one gtest helper that asks a processor's checkBusesLayoutSupported about five layouts:
 * matched mono and matched stereo must be accepted, while mono to stereo, stereo to mono and 5.1
 * must be refused.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace hx::test
{
/** Mono in and out and stereo in and out are the only layouts the plug-in takes. */
inline void expectMonoAndStereoOnly (juce::AudioProcessor& processor)
{
    // Every layout built here has exactly one input bus and one output bus, so only the channel
    // sets differ between the five checks.
    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    using Set = juce::AudioChannelSet;

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}
} // namespace hx::test
