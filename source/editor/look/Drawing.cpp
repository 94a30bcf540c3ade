/*
 * Paint helpers the panels share: outlines, plates, text drawn through a readability floor,
 * glyph-width measurement and dB formatting. text() passes every font through readable() before it
 * draws, so only the drawn glyphs grow and the area the text is placed in stays as given.
 */
#include "Drawing.h"

#include <cmath>

namespace hx::bench
{
void hairline (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRect (area, 1);
}

void plate (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour edge)
{
    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillRect (area);
    }
    if (! edge.isTransparent())
        hairline (g, area, edge);
}

void text (juce::Graphics& g,
           const juce::String& string,
           juce::Rectangle<int> area,
           juce::Colour colour,
           const juce::Font& font,
           juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (readable (g, font));
    g.drawText (string, area, justification, false);
}

juce::Font readable (juce::Graphics& g, const juce::Font& font)
{
    // The scale covers the whole transform. A 7-unit font at an editor scale of 0.55 on a 1x
    // display is 3.85 pixels, so it is raised to 6 / 0.55 ≈ 10.9 units.
    const auto pixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A zero or negative scale gives no usable ratio, so the font comes back unchanged rather than
    // being divided by it.
    if (pixelsPerUnit <= 0.0f || font.getHeight() * pixelsPerUnit >= smallestTextPixels)
        return font;
    return font.withHeight (smallestTextPixels / pixelsPerUnit);
}

float textWidth (const juce::String& string, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, string, 0.0f, 0.0f);
    // The third argument includes whitespace, so trailing spaces count toward the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String signedDb (float value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    const auto rounded = std::round (static_cast<double> (value) * scale) / scale; // halves away from zero
    // With one decimal, -0.26 becomes -2.6, rounds to -3 and gives "−0.3". -0.04 rounds to -0.0,
    // which is not below zero, and so reads "0.0".
    if (rounded < 0.0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (-rounded, decimals);
    return juce::String (rounded + 0.0, decimals); // + 0.0 turns a negative zero into zero
}
} // namespace hx::bench
