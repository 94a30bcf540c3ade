#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hx::bench
{
/** The little that the framework still draws in the editor window, in the bench's inks: the resize
    corner. Everything else on the bench paints itself. */
class BenchLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDragging) override;
};
} // namespace hx::bench
