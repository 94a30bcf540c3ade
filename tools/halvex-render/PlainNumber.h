#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace hx::render
{
/** Reads a whole command-line word as a finite number ("12", "-3.5", "1e3"); anything else is refused
    rather than read as 0 the way String::getDoubleValue would. */
inline bool parsePlainNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}
} // namespace hx::render
