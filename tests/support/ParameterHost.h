#pragma once

#include "parameters/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx::test
{
/** The smallest processor that owns the plug-in's parameter tree, for parameter tests that should
    not depend on the real processor. */
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost() : state (*this, nullptr, "Halvex", createParameterLayout()) {}

    /** Writes a raw value directly, as the framework stores it (bypasses range snapping). */
    void setRaw (const juce::String& id, float value) { state.getRawParameterValue (id)->store (value); }

    juce::AudioProcessorValueTreeState state;

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace hx::test
