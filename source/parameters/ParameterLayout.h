#pragma once

#include "ParameterDefinitions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx
{
/** Version hint of every parameter ID; raise it only for parameters added in a later release. */
inline constexpr int parameterVersionHint = 1;

/** The 323 host parameters in host order, flat (no groups). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** A float parameter with the unit as its label; a range without a step gets the default step. */
std::unique_ptr<juce::AudioParameterFloat> fparam (const juce::String& id,
                                                   const juce::String& name,
                                                   juce::NormalisableRange<float> range,
                                                   float defaultValue,
                                                   const juce::String& unit);
} // namespace hx
