#include "EditorScale.h"

#include <algorithm>

namespace hx::bench
{
double fitScale (int designWidth, int designHeight, std::optional<juce::Rectangle<int>> userArea)
{
    // Without a display (a headless host) the bench opens large enough for any screen it meets later.
    constexpr double headlessScale = 2.4;
    if (! userArea.has_value())
        return headlessScale;
    // A little room for the host's own frame and the window decorations.
    return std::min (0.97 * userArea->getWidth() / designWidth, 0.94 * userArea->getHeight() / designHeight);
}

double openingScale (double savedScale, double fit)
{
    const auto wanted = savedScale > 0.01 ? savedScale : fit;
    return std::clamp (wanted, minimumScale, std::max (fit, minimumScale));
}
} // namespace hx::bench
