#pragma once

#include "PresetRecord.h"

#include <vector>

namespace hx::presets
{
/** The 136 factory presets in table order; the index is the factory index used everywhere
    (browser order, stepping, loading by index). Built on first use, never changed. */
const std::vector<Preset>& factory();

/** All 13 categories in enumeration order, "Kick" first and "User" last. */
const std::vector<Category>& categories();

/** The category's display name; a value outside the enumeration reads as "Tone". */
juce::String categoryName (Category category);
} // namespace hx::presets
