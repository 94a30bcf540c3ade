#pragma once

#include "ModuleDescs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace hx
{
inline constexpr int numParameters = 323;
inline constexpr int parametersPerStation = 49;
inline constexpr int numEqBands = 4;

enum class ParameterKind
{
    floating,
    boolean,
    choice
};

/** Everything a host sees of one parameter. The table of definitions is the single source of the layout:
    the processor's parameters are made from it, and tools that drive the built plug-in use it to
    translate IDs and plain values. */
struct ParameterDefinition
{
    juce::String id;
    juce::String name;
    ParameterKind kind = ParameterKind::floating;
    /** Plain range with its final step and skew; booleans 0..1, choices 0..count-1 in steps of 1. */
    juce::NormalisableRange<float> range;
    /** Plain default: the value, 0 or 1, or the choice index. */
    float defaultValue = 0.0f;
    juce::String unit;
    juce::StringArray choices;
    /** Shows a note name and frequency instead of the number. */
    bool isMusicalNote = false;
};

/** The step a float range gets when it gives none: 0.1 for ranges at least 20 wide, 0.01 otherwise. */
juce::NormalisableRange<float> withDefaultStep (juce::NormalisableRange<float> range);

/** All 323 parameters in host order. */
const std::vector<ParameterDefinition>& parameterDefinitions();

/** Host index of a parameter ID, or -1. */
int parameterIndex (const juce::String& id);

/** Choice texts of each station's model parameter, by station index. */
const juce::StringArray& modelChoices (int station);
const juce::StringArray& eqBandTypeChoices();
const juce::StringArray& emphRouteChoices();
const juce::StringArray& emphScopeChoices();
const juce::StringArray& latencyClassChoices();
const juce::StringArray& osFactorChoices();
const juce::StringArray& autogainModeChoices();
} // namespace hx
