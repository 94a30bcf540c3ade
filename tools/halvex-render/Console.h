#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace hx::render
{
/** The text with every control character written as an escape ("\n"), so that a message quoting
    what the user typed or a file held stays on its one line. */
inline juce::String onOneLine (const juce::String& text)
{
    juce::String line;
    for (auto character : text)
    {
        if (character == '\n')
            line << "\\n";
        else if (character == '\r')
            line << "\\r";
        else if (character == '\t')
            line << "\\t";
        else if (character < 0x20 || character == 0x7f)
            line << "\\x" << juce::String::toHexString (static_cast<int> (character)).paddedLeft ('0', 2);
        else
            line << juce::String::charToString (character);
    }
    return line;
}

/** Prints the one-line error every failed command ends with; returns the exit code for it. */
inline int fail (const juce::String& message)
{
    std::cerr << "halvex-render: error: " << onOneLine (message) << std::endl;
    return 1;
}

/** A one-line warning on stderr about something that goes on but may not do what was meant. */
inline void warn (const juce::String& message)
{
    std::cerr << "halvex-render: warning: " << onOneLine (message) << std::endl;
}

/** A line of a command's report on stdout. */
inline void print (const juce::String& line)
{
    std::cout << line << std::endl;
}
} // namespace hx::render
