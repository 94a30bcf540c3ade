/*
 * Opens a second Xlib connection and checks that the display has an EWMH window manager and
 * Composite 0.2 or later. It then redirects one window offscreen and copies that window's
 * composited pixmap into a JUCE RGB image. open must succeed first. redirect stores the window in
 * the shared Connection, and read works only on that stored window, so a read before a successful
 * redirect reports the window as not showing. Requests that may fail run under an XErrorTrap, so
 * an X error is recorded instead of ending the process.
 */
#include "WindowCapture.h"

// After JUCE: Xlib's macros (None, Bool, Status ...) would clash with names in JUCE's headers.
#include "XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdlib>

namespace hx::render
{
namespace
{
    // Counts the mask's trailing zero bits: for 0xff00 the loop shifts 8 times and returns 8, and
    // a zero mask returns 0 instead of looping forever.
    int lowestBit (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    /** One 8-bit channel of a pixel, from a channel mask of any width. */
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        // maximum is the mask shifted down to bit 0, which is the channel's full-scale value.
        // Scaling by 255/maximum turns a mask of any width into 8 bits: a 5-bit mask 0xf800 gives
        // maximum 31, so a raw 31 becomes 255 and a raw 16 becomes 131.
        const auto maximum = mask >> lowestBit (mask);
        // A zero mask would make the division below divide by zero.
        if (maximum == 0)
            return 0;
        return static_cast<juce::uint8> (((pixel & mask) >> lowestBit (mask)) * 255u / maximum);
    }

    /** An EWMH window manager marks the root window with a property naming its check window. */
    bool hasWindowManager (Display* display)
    {
        // True only looks the atom up and never creates it, so a display where no manager ever
        // made it yields None.
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Asks the root window for one item of type WINDOW; a manager counts as present only when
        // exactly one such item comes back.
        const auto read = XGetWindowProperty (display,
                                              DefaultRootWindow (display),
                                              check,
                                              0,
                                              1,
                                              False,
                                              XA_WINDOW,
                                              &type,
                                              &format,
                                              &count,
                                              &remaining,
                                              &data);
        // The buffer is freed whatever the outcome, because a failed read can still leave data
        // set.
        if (data != nullptr)
            XFree (data);
        return read == Success && type == XA_WINDOW && count == 1;
    }
} // namespace

struct WindowCapture::Connection
{
    // Closing the connection ends the redirection it made.
    ~Connection() { XCloseDisplay (display); }

    Display* display = nullptr;
    Window window = 0;
};

WindowCapture::WindowCapture (std::unique_ptr<Connection> opened) : connection (std::move (opened)) {}

WindowCapture::~WindowCapture() = default;

std::unique_ptr<WindowCapture> WindowCapture::open (juce::String& error)
{
    const juce::String name (std::getenv ("DISPLAY"));
    if (name.isEmpty())
    {
        error = "no X display: DISPLAY is not set (on a server, run under Xvfb, e.g. scripts/with-display.sh)";
        return nullptr;
    }

    auto* display = XOpenDisplay (name.toRawUTF8());
    if (display == nullptr)
    {
        error = "no X display: cannot open '" + name + "'";
        return nullptr;
    }

    // From here the Connection owns the display, so every early return below closes it through
    // Connection's destructor.
    auto connection = std::make_unique<Connection>();
    connection->display = display;

    // Without a window manager JUCE's windows die on an X error (an atom only a manager creates).
    if (! hasWindowManager (display))
    {
        error = "the X display '" + name + "' has no window manager (scripts/with-display.sh starts openbox)";
        return nullptr;
    }

    // minor starts at 2 because XCompositeQueryVersion takes the client's version in and hands the
    // server's back; XCompositeNameWindowPixmap needs 0.2.
    int eventBase = 0, errorBase = 0, major = 0, minor = 2;
    if (! XCompositeQueryExtension (display, &eventBase, &errorBase) ||
        ! XCompositeQueryVersion (display, &major, &minor) || (major == 0 && minor < 2))
    {
        error = "the X display '" + name + "' cannot redirect windows (no Composite extension 0.2)";
        return nullptr;
    }

    return std::unique_ptr<WindowCapture> (new WindowCapture (std::move (connection)));
}

bool WindowCapture::redirect (juce::uint64 window, juce::String& error)
{
    // The trap syncs on creation, so failed() reports only errors raised by the redirect request
    // itself.
    XErrorTrap trap { connection->display };
    XCompositeRedirectWindow (connection->display, static_cast<Window> (window), CompositeRedirectAutomatic);
    if (trap.failed())
    {
        error = "cannot redirect the editor's window offscreen";
        return false;
    }
    // The window is stored only on success, so read goes on refusing a window whose redirection
    // failed.
    connection->window = static_cast<Window> (window);
    return true;
}

juce::Image WindowCapture::read (juce::String& error)
{
    auto* display = connection->display;
    XErrorTrap trap { display };

    XWindowAttributes attributes {};
    // A stored id of 0 means no redirect succeeded, and a window that is not viewable has no
    // pixmap to name.
    if (connection->window == 0 || ! XGetWindowAttributes (display, connection->window, &attributes) ||
        attributes.map_state != IsViewable)
    {
        error = "the editor's window is not showing";
        return {};
    }

    // The pixmap is renewed whenever the window is resized: named afresh for every read.
    const auto pixmap = XCompositeNameWindowPixmap (display, connection->window);
    // failed() syncs, so an error from naming the pixmap surfaces before XGetImage uses it. The
    // border_width offsets skip the border, which the pixmap includes, so the copy starts at the
    // window's inside corner.
    auto* pixels = trap.failed() ? nullptr
                                 : XGetImage (display,
                                              pixmap,
                                              attributes.border_width,
                                              attributes.border_width,
                                              static_cast<unsigned> (attributes.width),
                                              static_cast<unsigned> (attributes.height),
                                              AllPlanes,
                                              ZPixmap);
    // XGetImage has already copied the pixels to the client, so the pixmap can go before the
    // result is checked.
    XFreePixmap (display, pixmap);
    if (pixels == nullptr || trap.failed())
    {
        // An image can come back while an error is still pending; it is destroyed before the
        // failure is returned.
        if (pixels != nullptr)
            XDestroyImage (pixels);
        error = "cannot read the editor's window";
        return {};
    }

    // A pixmap's image carries no colour masks: they are the window's visual's.
    const auto* visual = attributes.visual;
    // The image is not cleared, because the loop below writes every pixel.
    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                // Reading one pixel at a time through XGetPixel is slow, but it does not depend on
                // the image's depth or byte order.
                const auto pixel = XGetPixel (pixels, x, y);
                out.setPixelColour (x,
                                    y,
                                    juce::Colour (channel (pixel, visual->red_mask),
                                                  channel (pixel, visual->green_mask),
                                                  channel (pixel, visual->blue_mask)));
            }
    }
    XDestroyImage (pixels);
    return image;
}
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // An invalid image never matches, so two failed reads never count as the same picture.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                return false;
    return true;
}
} // namespace hx::render
