#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace hx::render
{
/** Reads what a window on the X display shows, the windows inside it (a plug-in's embedded view)
    included. The window is redirected offscreen through X's Composite extension, so its pixels are
    its own even where another window covers it or it reaches past the screen's edge. Uses a
    connection of its own beside JUCE's; message thread only. */
class WindowCapture
{
public:
    /** Connects to the display DISPLAY names. Nothing, with a one-line reason, when there is none or
        it cannot redirect windows. */
    static std::unique_ptr<WindowCapture> open (juce::String& error);

    ~WindowCapture();

    /** Keeps the window's contents offscreen from now on; best called before it is mapped. */
    bool redirect (juce::uint64 window, juce::String& error);

    /** The window's pixels now, opaque RGB; an invalid image, with an error, when it cannot be read
        (not mapped yet, or gone). */
    juce::Image read (juce::String& error);

private:
    struct Connection;
    explicit WindowCapture (std::unique_ptr<Connection>);

    std::unique_ptr<Connection> connection;
};
/** Whether two pictures are valid, of one size and equal pixel for pixel. */
bool samePixels (const juce::Image& a, const juce::Image& b);
} // namespace hx::render
