#include "FocusAfterClick.h"

namespace hx::bench
{
namespace
{
    constexpr int tickMs = 40;
    // The window manager and a busy host's toolkit answer a click within a few milliseconds, rarely
    // a few hundred; half a second covers that without keeping a timer running.
    constexpr int watchedTicks = 500 / tickMs;
} // namespace

FocusAfterClick::FocusAfterClick (juce::Component& viewToWatch, HostKeys& hostKeys) :
    view (viewToWatch), host (hostKeys)
{
}

void FocusAfterClick::mouseDown (const juce::MouseEvent&)
{
    watch();
}

void FocusAfterClick::mouseUp (const juce::MouseEvent&)
{
    watch();
}

void FocusAfterClick::watch()
{
    ticksLeft = watchedTicks;
    startTimer (tickMs);
}

void FocusAfterClick::timerCallback()
{
    host.reclaimFocus (view);
    if (--ticksLeft <= 0)
        stopTimer();
}
} // namespace hx::bench
