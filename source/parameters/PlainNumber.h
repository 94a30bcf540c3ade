#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>

namespace hx
{
/** Reads a whole word as a finite number ("12", "-3.5", "+1e3"); anything else ("", "12dB", "nan",
    "1-2") is refused rather than read as 0 or as its first digits, the way String::getDoubleValue
    would. Used for numbers typed by users and read from files. */
inline bool parsePlainNumber (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();
    const auto* begin = utf8.data();
    const auto* end = begin + utf8.size();
    if (begin != end && *begin == '+')
        ++begin;

    double parsed = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, parsed);
    if (begin == end || error != std::errc() || stop != end || ! std::isfinite (parsed))
        return false;
    value = parsed;
    return true;
}
} // namespace hx
