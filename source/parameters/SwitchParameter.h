#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace hx
{
/** A two-state parameter (a station's bypass, a switch, an EQ band's on/off, the global bypass and
    delta) that holds exactly 0 or 1. Whatever a host, a preset or the editor sets, the parameter
    keeps the state it lands on: 0.5 and up is 1, anything below 0.5 is 0, the same rounding as its
    range (0..1 in steps of 1) and so as the value tree's raw value that the engine reads. A host
    therefore reads back, saves and restores one and the same number.

    JUCE's AudioParameterBool, which this replaces, keeps whatever raw value was set (0.37 reads 0.37
    while the switch is off), so a host that set 0.37 read 0.37, saved "off" and after a restore read
    0: a different value from the one it had. Everything else is as AudioParameterBool shows a host:
    a boolean, discrete parameter of two steps, "On"/"Off" texts, the same parsing of typed text, and
    the same ID, name, default and attributes. */
class SwitchParameter final : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const juce::ParameterID& parameterId,
                     const juce::String& parameterName,
                     bool defaultValue,
                     const juce::AudioParameterBoolAttributes& attributes = {});

    /** The state the parameter holds. */
    bool get() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }
    operator bool() const noexcept { return get(); }

    /** Sets the state, notifying the host, when it differs from the one held. */
    SwitchParameter& operator= (bool newValue);

    /** The state a normalised value lands on: 0.5 and up is on. */
    static float heldValue (float normalised) noexcept;

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
    const float valueDefault;
    std::function<juce::String (bool, int)> stringFromBool;
    std::function<bool (const juce::String&)> boolFromString;

    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads the switch without a lock");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
} // namespace hx
