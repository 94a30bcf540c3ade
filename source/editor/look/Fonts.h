#pragma once

#include <juce_graphics/juce_graphics.h>

/** The bench's four kinds of type. Sizes are in the bench's own units: mono and sans are drawn 1.34
    times taller than the number given, display and serif at it. Families are resolved once per
    process (listing installed typefaces is slow) and each font is made once, on its first use, so the
    helpers are cheap enough to call from paint routines. Message thread only. */
namespace hx::bench::fonts
{
juce::String sansFamily();
juce::String monoFamily();
juce::String serifFamily();

juce::Font mono (float size, float kerning, bool bold);
juce::Font sans (float size, bool bold);
/** Bold sans at its size, narrowed or widened by width (below 62 condensed to 0.82, 125 and up 1.05). */
juce::Font display (float size, float width);
juce::Font serif (float size);

/** The horizontal scale display() gives a width. */
float displayScale (float width);

/** The first of the preferred names found among the available ones (spelled as they are), or the
    fallback when none is. Case does not matter. */
juce::String pick (const juce::StringArray& preferred,
                   const juce::StringArray& available,
                   const juce::String& fallback);
} // namespace hx::bench::fonts
