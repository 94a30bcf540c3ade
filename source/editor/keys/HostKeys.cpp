#include "HostKeys.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
// X names its event types with macros that collide with juce::KeyPress.
constexpr int keyPressEvent = KeyPress;
constexpr int keyReleaseEvent = KeyRelease;
} // namespace
#undef KeyPress
#undef KeyRelease
#endif

namespace hx::bench
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The X keysym of a JUCE key. JUCE keeps the low byte of X's function keysyms (0xffXX) for Tab,
        Return, Escape and Backspace, adds a flag above every character code for the arrows, paging and
        F keys, and gives characters as themselves. */
    KeySym keysymOf (const juce::KeyPress& key)
    {
        constexpr int beyondUnicode = 0x110000;
        const auto code = key.getKeyCode();
        if (code == juce::KeyPress::spaceKey)
            return XK_space;
        if (code < 0x20 || code >= beyondUnicode)
            return static_cast<KeySym> (0xff00 | (code & 0xff));
        if (code < 0x100)
            return static_cast<KeySym> (code);
        return static_cast<KeySym> (0x01000000 | code); // X's keysyms for the rest of Unicode
    }

    unsigned int stateOf (const juce::ModifierKeys& modifiers)
    {
        return (modifiers.isShiftDown() ? ShiftMask : 0u) | (modifiers.isCtrlDown() ? ControlMask : 0u) |
               (modifiers.isAltDown() ? Mod1Mask : 0u);
    }

    bool hasProperty (::Display* display, Window window, Atom property)
    {
        int count = 0;
        auto* properties = XListProperties (display, window, &count);
        auto found = false;
        for (int i = 0; i < count && ! found; ++i)
            found = properties[i] == property;
        if (properties != nullptr)
            XFree (properties);
        return found;
    }

    /** The host's top-level window around `window`: the nearest ancestor a window manager manages
        (it carries WM_STATE), or the highest one below the root without a window manager. None when
        `window` is a managed top-level window itself. */
    Window hostWindowAround (::Display* display, Window window)
    {
        const auto managed = XInternAtom (display, "WM_STATE", False);
        if (hasProperty (display, window, managed))
            return None;

        auto highest = static_cast<Window> (None);
        for (auto current = window;;)
        {
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
                return None;
            if (children != nullptr)
                XFree (children);
            if (parent == None || parent == root)
                return highest;
            if (hasProperty (display, parent, managed))
                return parent;
            highest = current = parent;
        }
    }

    Window windowOf (juce::ComponentPeer& peer)
    {
        return static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    }

    /** Whether `window` is `ancestor` or lies inside it. */
    bool isWithin (::Display* display, Window window, Window ancestor)
    {
        for (auto current = window; current != None;)
        {
            if (current == ancestor)
                return true;
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree (children);
            current = parent == root ? None : parent;
        }
        return false;
    }
} // namespace

struct HostKeys::Display
{
    ::Display* connection = XOpenDisplay (nullptr);

    ~Display()
    {
        if (connection != nullptr)
            XCloseDisplay (connection);
    }
};

HostKeys::HostKeys() = default;
HostKeys::~HostKeys() = default;

bool HostKeys::send (const juce::Component& view, const juce::KeyPress& key)
{
    auto* peer = view.getPeer();
    if (peer == nullptr)
        return false;
    if (display == nullptr)
        display = std::make_unique<Display>();
    auto* connection = display->connection;
    if (connection == nullptr)
        return false;

    const auto ours = windowOf (*peer);
    const auto host = hostWindowAround (connection, ours);
    const auto keycode = XKeysymToKeycode (connection, keysymOf (key));
    if (host == None || keycode == 0)
        return false;

    XEvent event {};
    auto& press = event.xkey;
    press.type = keyPressEvent;
    press.display = connection;
    press.window = host;
    press.root = DefaultRootWindow (connection);
    press.time = CurrentTime;
    press.same_screen = True;
    press.keycode = keycode;
    press.state = stateOf (key.getModifiers());
    XSendEvent (connection, host, True, KeyPressMask, &event);
    press.type = keyReleaseEvent;
    XSendEvent (connection, host, True, KeyReleaseMask, &event);
    XFlush (connection);
    return true;
}

void HostKeys::reclaimFocus (const juce::Component& view)
{
    auto* peer = view.getPeer();
    if (peer == nullptr || peer->isFocused())
        return;
    if (display == nullptr)
        display = std::make_unique<Display>();
    auto* connection = display->connection;
    if (connection == nullptr)
        return;

    const auto ours = windowOf (*peer);
    const auto host = hostWindowAround (connection, ours);
    Window focused = None;
    int revertTo = 0;
    XGetInputFocus (connection, &focused, &revertTo);
    if (host == None || focused == None || focused == PointerRoot || ! isWithin (connection, focused, host))
        return;
    // Called once the racing requests were served (the focus already moved), so this one comes last.
    XSetInputFocus (connection, ours, RevertToParent, CurrentTime);
    XFlush (connection);
}
#else
struct HostKeys::Display
{
};

HostKeys::HostKeys() = default;
HostKeys::~HostKeys() = default;

bool HostKeys::send (const juce::Component&, const juce::KeyPress&)
{
    return false;
}

void HostKeys::reclaimFocus (const juce::Component&) {}
#endif
} // namespace hx::bench
