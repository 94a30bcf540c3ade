/*
 * Counts the windows on the default X display whose _NET_WM_PID property equals this process's ID,
 * walking the whole window tree recursively from the root. countProcessWindows opens its own
 * connection and installs an error handler that ignores errors for the length of the walk. It
 * syncs before restoring the previous handler and closing the display.
 */
#include "bundle/ProcessWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace hx::test
{
namespace
{
    bool belongsToThisProcess (Display* display, Window window, Atom pidAtom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Asks for one 32-bit CARDINAL item; Xlib hands format-32 data back as unsigned long,
        // hence the cast.
        const auto read = XGetWindowProperty (display,
                                              window,
                                              pidAtom,
                                              0,
                                              1,
                                              False,
                                              XA_CARDINAL,
                                              &type,
                                              &format,
                                              &count,
                                              &remaining,
                                              &data);
        const auto matches = read == Success && data != nullptr && format == 32 && count == 1 &&
                             *reinterpret_cast<unsigned long*> (data) == static_cast<unsigned long> (getpid());
        // Whatever Xlib returned must be freed, whether it matched or not.
        if (data != nullptr)
            XFree (data);
        return matches;
    }

    // A window manager reparents a top-level window into a frame of its own: the whole tree is walked.
    int countUnder (Display* display, Window parent, Atom pidAtom)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        // A zero status, for instance a window that has already gone, counts as nothing beneath
        // it.
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren) == 0)
            return 0;

        int count = 0;
        for (unsigned int i = 0; i < numChildren; ++i)
            count += (belongsToThisProcess (display, children[i], pidAtom) ? 1 : 0) +
                     countUnder (display, children[i], pidAtom);
        if (children != nullptr)
            XFree (children);
        return count;
    }

    // A window may go while the tree is walked; the error is no failure of the count.
    int ignoreError (Display*, XErrorEvent*)
    {
        return 0;
    }
} // namespace

int countProcessWindows()
{
    auto* display = XOpenDisplay (nullptr);
    // -1 tells "no display" apart from a display with zero matching windows.
    if (display == nullptr)
        return -1;

    const auto previous = XSetErrorHandler (ignoreError);
    const auto count = countUnder (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WM_PID", False));
    // Flushing here makes any errors from the walk arrive while ignoreError is still installed.
    XSync (display, False);
    XSetErrorHandler (previous);
    XCloseDisplay (display);
    return count;
}
} // namespace hx::test
