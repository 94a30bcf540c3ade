#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace hx::bench
{
/** Hands a key press the bench does not use to the host's window. On Linux a plug-in's view is an X
    window of its own inside the host's, and JUCE puts the X keyboard focus there on every click in
    it; from then on the host would never see Space for its transport, nor any other shortcut. The
    key is sent as a synthetic press and release to the host's top-level window, which both the
    JUCE and the GTK toolkits read like typed keys. It also takes the focus back for the view when a
    click's race for it left the focus with the host. Elsewhere it does nothing. Message thread only;
    opens its own connection to the display on first use. */
class HostKeys
{
public:
    HostKeys();
    ~HostKeys();

    /** Sends the key to the top-level window around `view`'s window; false when the view's window is
        a top-level window itself (nothing hosts it) or there is no display. */
    bool send (const juce::Component& view, const juce::KeyPress& key);

    /** Gives `view`'s window the X keyboard focus back when the host's top-level window around it
        holds it (the window manager and the host's toolkit each move it there on a click in the
        view, racing the view's own grab); leaves a focus elsewhere alone. */
    void reclaimFocus (const juce::Component& view);

private:
    struct Display;
    std::unique_ptr<Display> display;

    JUCE_DECLARE_NON_COPYABLE (HostKeys)
};
} // namespace hx::bench
