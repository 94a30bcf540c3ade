/*
 * Holds the palette in force as a file-level global, together with its finish flag. setFinish()
 * replaces both, and pal() hands out a reference to the global, so a reference taken earlier sees
 * the new colours. hueFor() maps a station index to a fixed hue. foregroundOn() picks the dark or
 * light ink for a background by comparing the two contrast ratios.
 */
#include "Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hx::bench
{
namespace
{
    // Starts as bone, so pal() is usable before any setFinish() call.
    Palette gPalette = Palette::bone_();
    bool gGraphite = false;

    double linearised (float channel)
    {
        const double c = channel;
        // sRGB linearisation of a 0..1 channel: a straight segment up to 0.03928 and the 2.4 power
        // curve above it.
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    }

    double contrast (double a, double b)
    {
        // Orders its arguments itself, so it gives 1 for equal luminances and at most 1.05 / 0.05
        // = 21 for luminances in 0..1.
        return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
    }
} // namespace

Palette Palette::bone_()
{
    return { juce::Colour (0xffd5cdba), juce::Colour (0xffe2dbc9), juce::Colour (0xffcbc2ad), juce::Colour (0xff1a1813),
             juce::Colour (0xff17160f), juce::Colour (0xffefe9d8), juce::Colour (0xff4e4a41), juce::Colour (0x471a1813),
             juce::Colour (0x1a1a1813), juce::Colour (0xff26241f) };
}

Palette Palette::graphite()
{
    return { juce::Colour (0xff2f2b25), juce::Colour (0xff39342c), juce::Colour (0xff413b32), juce::Colour (0xffece5d3),
             juce::Colour (0xff100f0b), juce::Colour (0xffefe9d8), juce::Colour (0xff9a9182), juce::Colour (0x38ece5d3),
             juce::Colour (0x0fece5d3), juce::Colour (0xff151310) };
}

const Palette& pal()
{
    return gPalette;
}

bool finishIsGraphite()
{
    return gGraphite;
}

void setFinish (bool graphite)
{
    // Assignment overwrites the global in place, so references from pal() stay valid and read the
    // new finish.
    gPalette = graphite ? Palette::graphite() : Palette::bone_();
    gGraphite = graphite;
}

juce::Colour hueFor (int station)
{
    static const std::array<juce::Colour, 6> hues { juce::Colour (0xffb02a28), juce::Colour (0xffc76a1a),
                                                    juce::Colour (0xff217849), juce::Colour (0xff683e9c),
                                                    juce::Colour (0xff2054a8), juce::Colour (0xffbe9822) };
    // Out-of-range stations clamp: -1 reads as station 0 and 9 as station 5.
    return hues[static_cast<size_t> (std::clamp (station, 0, 5))];
}

Foreground foregroundOn (juce::Colour background)
{
    // WCAG relative luminance against the two fixed inks (ff1a1813 and ffefe9d8).
    constexpr double darkInkLuminance = 0.0138;
    constexpr double lightInkLuminance = 0.8054;
    const auto luminance = 0.2126 * linearised (background.getFloatRed()) +
                           0.7152 * linearised (background.getFloatGreen()) +
                           0.0722 * linearised (background.getFloatBlue());

    // For a background luminance of 0.2, dark contrast is 0.25 / 0.0638 ≈ 3.9 and light contrast
    // is 0.8554 / 0.25 ≈ 3.4, so dark ink wins. A tie goes to the light ink.
    if (contrast (luminance, darkInkLuminance) > contrast (luminance, lightInkLuminance))
        return { juce::Colour (0xff1a1813), juce::Colour (0xb31a1813), true };
    return { juce::Colour (0xffefe9d8), juce::Colour (0xb3efe9d8), false };
}
} // namespace hx::bench
