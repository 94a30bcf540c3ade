#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace hx
{
/** Raised whenever one of a set of parameters changes, so that the audio thread can tell that none
    did without reading them all. The framework stores a parameter's raw value before it tells its
    listeners, so a reader that lowers the flag and then reads the values misses no change: one made
    after the reading raises the flag again for the next block.

    Built and destroyed on the message thread, before and after the state it watches; raised on
    whatever thread sets a parameter; lowered and read on the audio thread. Lock-free. */
class ParameterChangeFlag : private juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterChangeFlag (juce::AudioProcessorValueTreeState& state, const juce::StringArray& ids);
    ~ParameterChangeFlag() override;

    bool isRaised() const noexcept { return raised.load (std::memory_order_acquire); }
    void raise() noexcept { raised.store (true, std::memory_order_release); }
    /** Lowers the flag before the values are read. */
    void lower() noexcept { raised.exchange (false, std::memory_order_seq_cst); }

private:
    void parameterChanged (const juce::String&, float) override { raise(); }

    juce::AudioProcessorValueTreeState& state;
    const juce::StringArray ids;
    std::atomic<bool> raised { true };
};
} // namespace hx
