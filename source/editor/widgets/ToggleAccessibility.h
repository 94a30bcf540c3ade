#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hx::bench
{
/** An accessibility handler for a custom-painted on/off control: announced as a toggle button whose
    checked state is isOn(), pressed by toggle(). */
std::unique_ptr<juce::AccessibilityHandler> makeToggleAccessibility (juce::Component& control,
                                                                     std::function<bool()> isOn,
                                                                     std::function<void()> toggle);
} // namespace hx::bench
