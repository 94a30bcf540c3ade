#pragma once

#include "parameters/ParameterDefinitions.h"
#include "presets/PresetRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace hx::render
{
/** The loaded plug-in's parameters, addressed by the IDs of the parameter table. A VST3 host sees
    the parameters in the plug-in's order under hashed IDs; an LV2 host sees them sorted by URI, each
    URI ending in the ID, beside host-side ports such as "enabled". Either way the table translates,
    and every parameter's name is checked before anything is set. */
class HostedParameters
{
public:
    /** Nothing, with an error, when the plug-in's parameters are not the table's (another version). */
    static std::optional<HostedParameters> bind (juce::AudioPluginInstance& instance, juce::String& error);

    /** Applies "ID=VALUE" with a plain value: a number in the parameter's unit, a choice index or
        choice text, or 0/1/on/off for switches. */
    bool set (const juce::String& assignment, juce::String& error);

    /** Applies a preset as the plug-in's own preset manager does: every parameter a preset may
        touch goes back to its default, then takes the preset's value (clamped to its range); the
        session's own parameters (input trim, volume, bypass, delta, latency, oversampling) stay. */
    void applyPreset (const std::vector<presets::Setting>& settings);

    /** The hosted parameter of table index 0..322. */
    juce::AudioProcessorParameter* parameter (int index) const;

private:
    void setPlain (int index, float plain);

    std::vector<juce::AudioProcessorParameter*> byTableIndex;
    bool isLv2 = false;
};
} // namespace hx::render
