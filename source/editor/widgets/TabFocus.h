#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hx::bench
{
/** Makes a bench control reachable with Tab, and only with Tab: a click leaves the keyboard focus
    where it was. The keys a host uses itself (Space for its transport) then still reach the host
    after the user clicks a control, and a focus ring shows only where the keyboard put the focus. */
inline void acceptTabFocus (juce::Component& control)
{
    control.setWantsKeyboardFocus (true);
    control.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace hx::bench
