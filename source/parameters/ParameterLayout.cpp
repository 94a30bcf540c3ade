#include "ParameterLayout.h"

#include "MusicalNote.h"

namespace hx
{
namespace
{
    std::unique_ptr<juce::AudioParameterFloat> musicalNoteParameter (const ParameterSpec& spec)
    {
        const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float value, int /*maximumLength*/) { return musicalNoteText (value); });
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, parameterVersionHint },
                                                            spec.name,
                                                            spec.range,
                                                            spec.defaultValue,
                                                            attributes);
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID parameterId { spec.id, parameterVersionHint };

        switch (spec.kind)
        {
            case ParameterKind::boolean:
                return std::make_unique<juce::AudioParameterBool> (parameterId, spec.name, spec.defaultValue > 0.5f);
            case ParameterKind::choice:
                return std::make_unique<juce::AudioParameterChoice> (parameterId,
                                                                     spec.name,
                                                                     spec.choices,
                                                                     static_cast<int> (spec.defaultValue));
            case ParameterKind::floating:
                break;
        }

        if (spec.isMusicalNote)
            return musicalNoteParameter (spec);

        return fparam (spec.id, spec.name, spec.range, spec.defaultValue, spec.unit);
    }
} // namespace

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

    for (const auto& spec : parameterSpecs())
        layout.add (makeParameter (spec));

    return layout;
}
} // namespace hx
