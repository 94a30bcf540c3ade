#pragma once

#include <juce_core/juce_core.h>

namespace hx::bench
{
/** What a screen reader calls a control: its station and caption ("Saturation Drive") for a station's
    parameter, the caption alone for a global one. */
juce::String accessibleTitle (const juce::String& parameterId, const juce::String& label);
} // namespace hx::bench
