#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace hx::render
{
/** Clicks into a window on the X display as a mouse would: a left-button press and release go to
    the deepest window under the point that listens for them (in a host's editor window, the
    plug-in's embedded view, which belongs to the plug-in's own copy of JUCE), the way the X server
    delivers a real click; then the pointer is reported to have left, so nothing stays drawn as
    hovered. The events are sent rather than faked as device input (XTest): the point may lie past
    the screen's edge, no other window in front of it takes the click, and the user's own pointer
    stays where it is. JUCE's windows handle such events as real ones. Uses a connection of its own;
    message thread only. */
class WindowClicker
{
public:
    /** Connects to the display DISPLAY names. Nothing, with a one-line reason, when there is none. */
    static std::unique_ptr<WindowClicker> open (juce::String& error);

    ~WindowClicker();

    /** Presses and releases the left button at a point given in the window's pixels. */
    bool click (juce::uint64 window, juce::Point<int> point, juce::String& error);

private:
    struct Connection;
    explicit WindowClicker (std::unique_ptr<Connection>);

    std::unique_ptr<Connection> connection;
};
} // namespace hx::render
