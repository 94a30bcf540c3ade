#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace hx::render
{
/** Prints the one-line error every failed command ends with; returns the exit code for it. */
inline int fail (const juce::String& message)
{
    std::cerr << "halvex-render: error: " << message << std::endl;
    return 1;
}

/** A line of a command's report on stdout. */
inline void print (const juce::String& line)
{
    std::cout << line << std::endl;
}
} // namespace hx::render
