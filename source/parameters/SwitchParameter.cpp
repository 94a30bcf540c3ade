#include "SwitchParameter.h"

namespace hx
{
namespace
{
    /** JUCE's switch texts: the plug-in's switches have shown these since their first release. */
    juce::String onOffText (bool isOn, int /*maximumLength*/)
    {
        return isOn ? TRANS ("On") : TRANS ("Off");
    }

    /** JUCE's parsing of a typed switch value, kept so that a host's text entry reads as before. */
    bool isOnText (const juce::String& text)
    {
        static const juce::StringArray onTexts { TRANS ("on"), TRANS ("yes"), TRANS ("true") };
        static const juce::StringArray offTexts { TRANS ("off"), TRANS ("no"), TRANS ("false") };

        const auto lowercase = text.toLowerCase();
        if (onTexts.contains (lowercase))
            return true;
        if (offTexts.contains (lowercase))
            return false;
        return text.getIntValue() != 0;
    }
} // namespace

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterId,
                                  const juce::String& parameterName,
                                  bool defaultValue,
                                  const juce::AudioParameterBoolAttributes& attributes) :
    juce::RangedAudioParameter (parameterId, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
    value (defaultValue ? 1.0f : 0.0f),
    valueDefault (defaultValue ? 1.0f : 0.0f),
    stringFromBool (attributes.getStringFromValueFunction() != nullptr ? attributes.getStringFromValueFunction()
                                                                       : onOffText),
    boolFromString (attributes.getValueFromStringFunction() != nullptr ? attributes.getValueFromStringFunction()
                                                                       : isOnText)
{
}

float SwitchParameter::heldValue (float normalised) noexcept
{
    // The range's own rounding (to the nearest step), as the value tree applies it to the raw value
    // the engine reads; a NaN, which has no nearest step, is off.
    static const juce::NormalisableRange<float> steps { 0.0f, 1.0f, 1.0f };
    return steps.snapToLegalValue (steps.convertFrom0to1 (normalised)) >= 0.5f ? 1.0f : 0.0f;
}

float SwitchParameter::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void SwitchParameter::setValue (float newValue)
{
    value.store (heldValue (newValue), std::memory_order_relaxed);
}

float SwitchParameter::getDefaultValue() const
{
    return valueDefault;
}

int SwitchParameter::getNumSteps() const
{
    return 2;
}

bool SwitchParameter::isDiscrete() const
{
    return true;
}

bool SwitchParameter::isBoolean() const
{
    return true;
}

juce::String SwitchParameter::getText (float normalisedValue, int maximumLength) const
{
    return stringFromBool (heldValue (normalisedValue) >= 0.5f, maximumLength);
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    return boolFromString (text) ? 1.0f : 0.0f;
}

SwitchParameter& SwitchParameter::operator= (bool newValue)
{
    if (get() != newValue)
        setValueNotifyingHost (newValue ? 1.0f : 0.0f);
    return *this;
}
} // namespace hx
