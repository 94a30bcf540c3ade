#pragma once

#include "presets/PresetRecord.h"

#include <optional>
#include <vector>

namespace hx::render
{
/** A preset this tool can apply: a factory preset or a user file, found by name. */
struct FoundPreset
{
    juce::String name;
    juce::String categoryName;
    float designPeakDb = -10.0f;
    juce::File file; // empty for a factory preset
    std::vector<presets::Setting> settings;
    juce::String unusableReason; // why a user file cannot be applied, in a few words; empty when it can
};

/** Every preset the plug-in would list: the factory table, then the user folder's files by name,
    those that cannot be read or name none of the plug-in's parameters included, with the reason. */
std::vector<FoundPreset> allPresets();

/** The preset of this name: an exact match first, then one that differs only in case. Nothing,
    with an error that lists the nearest names, when none matches, or that says why when the match
    is a user file that cannot be applied. */
std::optional<FoundPreset> findPreset (const juce::String& name, juce::String& error);
} // namespace hx::render
