#include "BenchLookAndFeel.h"

#include "Palette.h"

namespace hx::bench
{
void BenchLookAndFeel::drawCornerResizer (juce::Graphics& g,
                                          int width,
                                          int height,
                                          bool isMouseOver,
                                          bool isMouseDragging)
{
    // Three short diagonals in the corner, darker while the user reaches for them.
    const auto size = static_cast<float> (juce::jmin (width, height));
    g.setColour (pal().ink.withAlpha (isMouseOver || isMouseDragging ? 0.7f : 0.35f));
    for (const auto inset : { 0.25f, 0.5f, 0.75f })
        g.drawLine (size * inset, size, size, size * inset, 1.0f);
}
} // namespace hx::bench
