#pragma once

#include "PresetRecord.h"

#include <vector>

namespace hx::presets
{
/** Expands a record into the 240 settings it makes: the six rack positions, every station's block
    in station order (bypassed stations included, so a preset always defines the whole rack), then
    "global_mix", "autogain_mode" and "push" (every preset resets the push macro). */
std::vector<Setting> settingsFor (const Preset& preset);

/** True for the six parameters that belong to the session rather than to a sound: input trim,
    output volume, bypass, delta listening, latency class and oversampling. Presets never touch them. */
bool isExcludedFromPresets (const juce::String& parameterId);
} // namespace hx::presets
