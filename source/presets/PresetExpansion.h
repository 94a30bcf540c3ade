#pragma once

#include "PresetRecord.h"

#include <vector>

namespace hx::presets
{
/** Expands a record into the 240 settings it makes: the six rack positions, every station's block
    in station order (bypassed stations included, so a preset always defines the whole rack), then
    "global_mix", "autogain_mode" and "push" (every preset resets the push macro). */
std::vector<Setting> settingsFor (const Preset& preset);
} // namespace hx::presets
