#pragma once

#include "HostedParameters.h"
#include "PluginLoader.h"
#include "PluginState.h"

#include <gtest/gtest.h>

namespace hx::test
{
/** The built bundle, loaded by JUCE's hosting, with its parameters bound to the table. */
struct HostedPlugin
{
    render::LoadedPlugin plugin;
    std::optional<render::HostedParameters> parameters;

    juce::AudioPluginInstance& instance() const { return *plugin.instance; }

    /** Sets a plain value as the host tool does; fails the test on a bad assignment. */
    void set (const juce::String& assignment);

    /** Every station bypassed at 1x in the Live class with no automatic gain: a pure delay. */
    void setNeutral();

    /** Sets every switch to a raw value a host may set (below 0.5 is off, above on), as a normalised
        value through the host; the plug-in holds, and tells the host, the state each lands on. */
    void leaveSwitchesAtRawValues();

    /** The 323 normalised values in table order. */
    std::vector<float> values() const;
};

/** Loads a bundle (stereo in and out); fails the current test and returns nothing on error. */
std::optional<HostedPlugin> loadBundle (render::PluginFormat format, double sampleRate = 48000.0, int blockSize = 512);

/** A few seconds' worth of deterministic stereo programme: a tone under noise bursts. */
juce::AudioBuffer<float> programme (int numChannels, int numSamples);

/** Runs a buffer through the instance in blocks of the given size and returns the output. */
juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& instance,
                                          const juce::AudioBuffer<float>& input,
                                          int blockSize);

/** Expects the output to be the input delayed by `latency` samples (-120 dB), every channel and
    sample from `latency` on; the first mismatch fails the test with its place and both values. */
void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency);

/** A VST3 host's state blob with the plug-in's own state inside it edited; empty when the blob
    holds no state of the plug-in. */
juce::MemoryBlock withPluginStateEdited (const juce::MemoryBlock& vst3HostState,
                                         const std::function<void (juce::XmlElement&)>& edit);
} // namespace hx::test
