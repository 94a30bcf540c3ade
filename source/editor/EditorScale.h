#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** How big the editor window opens: the largest scale of the bench's design size that fits the
    display, or the scale the user chose last time, within the window's resize limits. */
namespace hx::bench
{
/** Smallest scale the window can be shrunk to, of the design size. */
inline constexpr double minimumScale = 0.55;

/** The scale that fits a design size into the display's user area; 2.4 when there is no display. */
double fitScale (int designWidth, int designHeight, std::optional<juce::Rectangle<int>> userArea);

/** The saved scale when one was chosen (above 0.01), else the fit, kept within 0.55 and the larger of
    the fit and 0.55. */
double openingScale (double savedScale, double fit);
} // namespace hx::bench
