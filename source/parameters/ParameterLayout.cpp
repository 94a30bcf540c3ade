/*
 * Turns the definition table into a JUCE parameter layout, one parameter per definition in table
 * order, so host indices follow the table. makeParameter picks the parameter class by kind:
 * SwitchParameter for booleans, AudioParameterChoice for choices, a float with note text for
 * musical notes, and fparam for the remaining floats. Every parameter carries the same
 * parameterVersionHint in its ParameterID.
 */
#include "ParameterLayout.h"

#include "MusicalNote.h"
#include "SwitchParameter.h"

namespace hx
{
namespace
{
    std::unique_ptr<juce::AudioParameterFloat> musicalNoteParameter (const ParameterDefinition& definition)
    {
        // The range already holds its step and is passed unchanged. The text shows the note and
        // its frequency, such as "A2 (110.0 Hz)", and no unit label is set.
        const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float value, int /*maximumLength*/) { return musicalNoteText (value); });
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { definition.id, parameterVersionHint },
                                                            definition.name,
                                                            definition.range,
                                                            definition.defaultValue,
                                                            attributes);
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterDefinition& definition)
    {
        const juce::ParameterID parameterId { definition.id, parameterVersionHint };

        switch (definition.kind)
        {
            case ParameterKind::boolean:
                // The plain default of 0 or 1 becomes a bool through the 0.5 threshold.
                return std::make_unique<SwitchParameter> (parameterId, definition.name, definition.defaultValue > 0.5f);
            case ParameterKind::choice:
                // The plain default is the choice index, cast back to int.
                return std::make_unique<juce::AudioParameterChoice> (parameterId,
                                                                     definition.name,
                                                                     definition.choices,
                                                                     static_cast<int> (definition.defaultValue));
            case ParameterKind::floating:
                // Floats leave the switch for the checks below.
                break;
        }

        if (definition.isMusicalNote)
            return musicalNoteParameter (definition);

        return fparam (definition.id, definition.name, definition.range, definition.defaultValue, definition.unit);
    }
} // namespace

// Also usable outside the table. withDefaultStep gives a step to ranges built with interval 0 and
// leaves table ranges, which already have one, unchanged; the unit becomes the parameter's label.
std::unique_ptr<juce::AudioParameterFloat> fparam (const juce::String& id,
                                                   const juce::String& name,
                                                   juce::NormalisableRange<float> range,
                                                   float defaultValue,
                                                   const juce::String& unit)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                        name,
                                                        withDefaultStep (range),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& definition : parameterDefinitions())
        layout.add (makeParameter (definition));

    return layout;
}
} // namespace hx
