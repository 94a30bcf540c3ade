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
};

/** Every preset the plug-in would list: the factory table, then the user folder's files by name. */
std::vector<FoundPreset> allPresets();

/** The preset of this name: an exact match first, then one that differs only in case. Nothing,
    with an error that lists the nearest names, when none matches. */
std::optional<FoundPreset> findPreset (const juce::String& name, juce::String& error);
} // namespace hx::render
