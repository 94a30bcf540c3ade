/*
 * Provides two gtest assertions for exact sample equality, one for float vectors and one for JUCE
 * buffers. Each checks shape first and then stops at the first mismatch, so the message names a
 * single place.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace hx::test
{
/** Sample-exact equality, naming the first sample that differs. */
inline testing::AssertionResult identical (const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Lengths are compared first, so the loop can then index both vectors with the same i.
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return testing::AssertionFailure() << "sample " << i << ": " << actual[i] << " against " << expected[i];
    return testing::AssertionSuccess();
}

/** Sample-exact equality of two buffers, naming the first sample and channel that differ. */
inline testing::AssertionResult identical (const juce::AudioBuffer<float>& actual,
                                           const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return testing::AssertionFailure() << "shapes " << actual.getNumChannels() << " x " << actual.getNumSamples()
                                           << " and " << expected.getNumChannels() << " x " << expected.getNumSamples();
    // Samples form the outer loop, so the earliest differing instant is reported, with the lowest
    // channel first at that instant. Because != treats NaN as unequal even to itself, two buffers
    // holding NaN at the same place still fail.
    for (int i = 0; i < actual.getNumSamples(); ++i)
        for (int channel = 0; channel < actual.getNumChannels(); ++channel)
            if (actual.getSample (channel, i) != expected.getSample (channel, i))
                return testing::AssertionFailure()
                       << "sample " << i << " of channel " << channel << ": " << actual.getSample (channel, i)
                       << " against " << expected.getSample (channel, i);
    return testing::AssertionSuccess();
}
} // namespace hx::test
