#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>

namespace hx::test
{
/** A small LV2 host that loads the bundle's binary and calls its descriptor directly, as a DAW's
    LV2 support does underneath. It learns parameter values only the way an LV2 host can: from what
    it sets itself and from the patch:Set messages the plug-in writes on its notify output, so it
    starts knowing none (like a host that reads no defaults, or one reloading a session).

    Stereo, on the calling thread (which acts as the audio thread), blocks up to the size given to
    `load`. Audio thread and message thread are the same here, as LV2 allows for state calls made
    between runs. */
class Lv2TestHost
{
public:
    /** Loads and activates the bundle's plug-in; fails the current test and returns nothing on error. */
    static std::unique_ptr<Lv2TestHost> load (const juce::File& bundle, double sampleRate, int maxBlockSize);
    ~Lv2TestHost();

    /** Runs one block (two channels, at most the largest block) in place, sending what was queued
        on the control input and reading the notify output. */
    void process (juce::AudioBuffer<float>& block);

    /** Runs a whole buffer in blocks of the largest size and returns the output. */
    juce::AudioBuffer<float> processInBlocks (const juce::AudioBuffer<float>& input);

    /** Queues a patch:Set of a plain value for the next block; the host knows the value from then. */
    void setParameter (const juce::String& id, float plain);

    /** Queues a patch:Get for every value (no property) for the next block. */
    void askForAllValues();

    /** The host's enabled port (its own bypass), read by the plug-in at the next block. */
    void setEnabled (bool isEnabled);

    /** Forgets every value, as a host does that reloads a session. */
    void forgetValues();

    /** What the host knows, by parameter ID: plain values reported by the plug-in or set here. */
    const std::map<juce::String, float>& knownValues() const;

    /** The latency the plug-in wrote on its latency port in the last block. */
    int reportedLatency() const;

    /** The plug-in's state through its state interface: the one string property it stores. */
    juce::String saveState();
    void restoreState (const juce::String& stateString);

    struct Implementation;

private:
    explicit Lv2TestHost (std::unique_ptr<Implementation>);
    std::unique_ptr<Implementation> implementation;
};
} // namespace hx::test
