#pragma once

// Include after JUCE's headers: Xlib's macros (None, Bool, Status ...) would clash with names in them.
#include <X11/Xlib.h>

namespace hx::render
{
/** Xlib reports a failed request to one handler per process, and its default handler ends the
    process. While a trap lives, failures are recorded instead; the previous handler (JUCE's) comes
    back after it. Message thread only. */
class XErrorTrap
{
public:
    explicit XErrorTrap (Display* connection) : display (connection)
    {
        XSync (display, False);
        lastErrorCode = 0;
        previous = XSetErrorHandler (record);
    }

    ~XErrorTrap() { XSetErrorHandler (previous); }

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;

    /** Whether a request since the trap was set failed; waits for the server's answers. */
    bool failed()
    {
        XSync (display, False);
        return lastErrorCode != 0;
    }

private:
    static int record (Display*, XErrorEvent* event)
    {
        lastErrorCode = event->error_code;
        return 0;
    }

    static inline int lastErrorCode = 0;
    Display* display;
    XErrorHandler previous = nullptr;
};
} // namespace hx::render
