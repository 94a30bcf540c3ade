#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <memory>

namespace hx::test
{
/** The X keysyms the tests press (X's own header names them with macros that clash with JUCE). */
namespace keysym
{
    constexpr unsigned long space = 0x0020, letterA = 0x0061, backSpace = 0xff08, tab = 0xff09, returnKey = 0xff0d,
                            escape = 0xff1b, down = 0xff54, controlLeft = 0xffe3, letterZ = 0x007a, shiftLeft = 0xffe1;
} // namespace keysym

/** A user at the X display: the pointer and keyboard driven through the XTest extension, so events
    reach whichever window the X server and the window manager choose, as a person's would (the
    keyboard focus included). Uses a connection of its own; message thread only. */
class FakeUser
{
public:
    /** Connects to the display DISPLAY names; nothing when there is none or it lacks XTest. */
    static std::unique_ptr<FakeUser> open();
    ~FakeUser();

    /** A left click at a point of the screen. */
    void click (juce::Point<int> screenPoint);
    /** Presses and releases a key (an X keysym), holding the modifier keysyms meanwhile. */
    void press (unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});
    /** Types plain lower-case text and spaces. */
    void type (const juce::String& text);
    /** Moves the pointer a pixel and back, as a hand resting on the mouse does now and then. */
    void nudge();
    /** Puts the X keyboard focus on a window, as a window manager or a host's toolkit does when
        the user clicks in it. */
    void focus (juce::uint64 window);

private:
    struct Connection;
    explicit FakeUser (std::unique_ptr<Connection>);
    void key (unsigned long keysym, bool down);

    std::unique_ptr<Connection> connection;
};
} // namespace hx::test
