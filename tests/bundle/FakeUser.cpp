/*
 * Drives the X display's pointer and keyboard through the XTest extension on a connection of its
 * own, which Connection owns and closes when destroyed. open builds a FakeUser only once the
 * display is reached and has XTest, so every other method assumes a live display. Each action
 * flushes so its events leave at once. press holds the modifiers around the key and releases them
 * in the order they were pressed.
 */
#include "bundle/FakeUser.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace hx::test
{
struct FakeUser::Connection
{
    ::Display* display = nullptr;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

std::unique_ptr<FakeUser> FakeUser::open()
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // On this failure path the unique_ptr's Connection destructor still closes any display that
    // did open.
    if (connection->display == nullptr ||
        ! XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor))
        return nullptr;
    return std::unique_ptr<FakeUser> (new FakeUser (std::move (connection)));
}

FakeUser::FakeUser (std::unique_ptr<Connection> opened) : connection (std::move (opened)) {}

FakeUser::~FakeUser() = default;

void FakeUser::click (juce::Point<int> screenPoint)
{
    auto* display = connection->display;
    // Screen -1 means the pointer's current screen.
    XTestFakeMotionEvent (display, -1, screenPoint.x, screenPoint.y, CurrentTime);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XFlush (display);
}

void FakeUser::key (unsigned long keysym, bool down)
{
    auto* display = connection->display;
    // The keysym becomes the keycode of this display's own keyboard map.
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, keysym), down ? True : False, CurrentTime);
    XFlush (display);
}

void FakeUser::press (unsigned long keysym, std::initializer_list<unsigned long> modifiers)
{
    for (const auto modifier : modifiers)
        key (modifier, true);
    key (keysym, true);
    key (keysym, false);
    for (const auto modifier : modifiers)
        key (modifier, false);
}

void FakeUser::nudge()
{
    auto* display = connection->display;
    // One pixel out and back leaves the pointer where it was but puts new data on the connection.
    XTestFakeRelativeMotionEvent (display, 1, 0, CurrentTime);
    XTestFakeRelativeMotionEvent (display, -1, 0, CurrentTime);
    XFlush (display);
}

void FakeUser::focus (juce::uint64 window)
{
    auto* display = connection->display;
    XSetInputFocus (display, static_cast<Window> (window), RevertToParent, CurrentTime);
    XFlush (display);
}

void FakeUser::type (const juce::String& text)
{
    for (const auto character : text)
        press (character == ' ' ? static_cast<unsigned long> (XK_space) : static_cast<unsigned long> (character));
}
} // namespace hx::test
