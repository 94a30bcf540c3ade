#pragma once

#include "StationTables.h"

#include <juce_graphics/juce_graphics.h>

namespace hx::bench
{
/** A circuit glyph in a box about 120 by 56: shapes to fill and lines to stroke (either may be empty). */
struct GutsPaths
{
    juce::Path fill, stroke;
};

GutsPaths gutsGlyph (Guts guts);
} // namespace hx::bench
