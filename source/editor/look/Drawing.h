#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The four drawing helpers every panel paints with. Message thread only. */
namespace hx::bench
{
/** A one-pixel outline of the rectangle. */
void hairline (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

/** Fills, then outlines; a fully transparent colour skips its step. */
void plate (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour edge);

/** The least height, in the device's pixels, of any text the bench draws: at the smallest window
    (55 %) the 7 and 8 point labels would otherwise shrink to 4 to 6 pixel smudges. */
inline constexpr float smallestTextPixels = 6.0f;

/** The font, made taller where needed so that it is at least smallestTextPixels high on the device
    the graphics context draws to (its whole transform, the editor's scale included). Layout keeps
    measuring the font as given: the floor only grows glyphs inside their boxes. */
juce::Font readable (juce::Graphics& g, const juce::Font& font);

/** Draws the text without an ellipsis, even when it does not fit, never below the readable size. */
void text (juce::Graphics& g,
           const juce::String& string,
           juce::Rectangle<int> area,
           juce::Colour colour,
           const juce::Font& font,
           juce::Justification justification);

/** A measured length rounded up to whole pixels, so that what was measured always fits. */
inline int ceilInt (float value)
{
    return static_cast<int> (std::ceil (value));
}

/** The width of the string's glyph bounds in that font. */
float textWidth (const juce::String& string, const juce::Font& font);

/** A level in dB with the given decimals and a true minus sign (U+2212); positive values carry no sign
    and a value that rounds to zero reads "0.0". */
juce::String signedDb (float value, int decimals);
} // namespace hx::bench
