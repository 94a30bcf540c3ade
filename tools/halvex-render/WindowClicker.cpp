#include "WindowClicker.h"

// After JUCE: Xlib's macros (None, Bool, Status ...) would clash with names in JUCE's headers.
#include "XErrorTrap.h"

#include <X11/Xatom.h>

namespace hx::render
{
namespace
{
    struct Target
    {
        Window window = 0;
        int x = 0, y = 0;
    };

    bool listensForPresses (Display* display, Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 &&
               (attributes.all_event_masks & ButtonPressMask) != 0;
    }

    /** Where the server would deliver a press at a point of `top`: the deepest mapped window there
        that some client listens to for presses, with the point in its own pixels. */
    Target pressTarget (Display* display, Window top, juce::Point<int> point)
    {
        Target target;
        Window window = top;
        while (window != 0)
        {
            int x = 0, y = 0;
            Window child = 0;
            if (XTranslateCoordinates (display, top, window, point.x, point.y, &x, &y, &child) == 0)
                break;
            if (listensForPresses (display, window))
                target = { window, x, y };
            window = child;
        }
        return target;
    }
} // namespace

struct WindowClicker::Connection
{
    ~Connection()
    {
        if (stamp != 0)
            XDestroyWindow (display, stamp);
        XCloseDisplay (display);
    }

    /** The server's time now. A click's events carry it as a real one does; JUCE reads double
        clicks and event order from these times. */
    Time serverTime()
    {
        // The server stamps the notice of a property change with its time (the usual way to ask it).
        XChangeProperty (display, stamp, stampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent notice {};
        XWindowEvent (display, stamp, PropertyChangeMask, &notice);
        return notice.xproperty.time;
    }

    Display* display = nullptr;
    Window stamp = 0; // an invisible window of our own, whose property changes tell the time
    Atom stampProperty = 0;
};

WindowClicker::WindowClicker (std::unique_ptr<Connection> opened) : connection (std::move (opened)) {}

WindowClicker::~WindowClicker() = default;

std::unique_ptr<WindowClicker> WindowClicker::open (juce::String& error)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        error = "no X display to click on";
        return nullptr;
    }

    auto connection = std::make_unique<Connection>();
    connection->display = display;
    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    connection->stamp = XCreateWindow (display,
                                       DefaultRootWindow (display),
                                       -1,
                                       -1,
                                       1,
                                       1,
                                       0,
                                       0,
                                       InputOnly,
                                       CopyFromParent,
                                       CWEventMask,
                                       &attributes);
    connection->stampProperty = XInternAtom (display, "HALVEX_RENDER_TIME", False);
    return std::unique_ptr<WindowClicker> (new WindowClicker (std::move (connection)));
}

bool WindowClicker::click (juce::uint64 window, juce::Point<int> point, juce::String& error)
{
    auto* display = connection->display;
    XErrorTrap trap { display };

    const auto top = static_cast<Window> (window);
    const auto target = pressTarget (display, top, point);
    int rootX = 0, rootY = 0;
    Window unused = 0;
    XTranslateCoordinates (display, top, DefaultRootWindow (display), point.x, point.y, &rootX, &rootY, &unused);
    if (target.window == 0 || trap.failed())
    {
        error =
            "nothing in the editor's window takes a click at " + juce::String (point.x) + "," + juce::String (point.y);
        return false;
    }

    XEvent event {};
    auto& button = event.xbutton;
    button.display = display;
    button.window = target.window;
    button.root = DefaultRootWindow (display);
    button.time = connection->serverTime();
    button.x = target.x;
    button.y = target.y;
    button.x_root = rootX;
    button.y_root = rootY;
    button.button = Button1;
    button.same_screen = True;

    button.type = ButtonPress;
    button.state = 0; // the buttons held before this event
    XSendEvent (display, target.window, False, ButtonPressMask, &event);
    button.type = ButtonRelease;
    button.state = Button1Mask;
    XSendEvent (display, target.window, False, ButtonReleaseMask, &event);

    // Left towards the top-left, outside the window.
    XEvent leave {};
    auto& crossing = leave.xcrossing;
    crossing.type = LeaveNotify;
    crossing.display = display;
    crossing.window = target.window;
    crossing.root = button.root;
    crossing.time = button.time;
    crossing.x = -1;
    crossing.y = -1;
    crossing.x_root = rootX - target.x - 1;
    crossing.y_root = rootY - target.y - 1;
    crossing.mode = NotifyNormal;
    crossing.detail = NotifyAncestor;
    crossing.same_screen = True;
    XSendEvent (display, target.window, False, LeaveWindowMask, &leave);

    if (trap.failed())
    {
        error = "cannot send a click to the editor's window";
        return false;
    }
    return true;
}
} // namespace hx::render
