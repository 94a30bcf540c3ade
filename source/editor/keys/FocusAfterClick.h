#pragma once

#include "HostKeys.h"

namespace hx::bench
{
/** Keeps the keyboard with the plug-in's view after a click in it. A click in a hosted view starts
    a race for the X focus: the window manager focuses the host's top-level window, the host's
    toolkit moves the focus to a window of its own, and the view grabs it; whichever request the
    server serves last wins, so now and then the host ends up with the keys and the save dialog's
    name field, the browser and Tab go deaf. For half a second after each press and release in
    the view this takes the focus back whenever the host's window holds it (a focus the user gave
    another window is left alone). Costs one focus query per 40 ms tick during that time only.
    Message thread only. */
class FocusAfterClick : public juce::MouseListener, private juce::Timer
{
public:
    FocusAfterClick (juce::Component& view, HostKeys& host);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void watch();
    void timerCallback() override;

    juce::Component& view;
    HostKeys& host;
    int ticksLeft = 0;
};
} // namespace hx::bench
