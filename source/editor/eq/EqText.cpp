#include "EqText.h"

#include "parameters/MusicalNote.h"

#include <cmath>
#include <cstdio>

namespace eqtext
{
namespace
{
    double semitonesFromA0 (double hz)
    {
        return 12.0 * std::log2 (hz / 440.0) + 69.0;
    }

    const juce::String minusSign { juce::CharPointer_UTF8 ("\xe2\x88\x92") };
} // namespace

juce::String freqText (double hz)
{
    if (hz < 1000.0)
    {
        // General format with six significant digits and no forced decimals, as printf's %g.
        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%g", hz);
        return juce::String (buffer) + " Hz";
    }
    return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";
}

int nearestNote (double hz)
{
    return hz > 0.0 ? static_cast<int> (std::round (semitonesFromA0 (hz))) : 69;
}

juce::String noteText (double hz)
{
    const auto note = nearestNote (hz);
    auto textOut = hx::midiNoteName (note);
    if (hz <= 0.0)
        return textOut;
    const auto cents = static_cast<int> (std::round (100.0 * (semitonesFromA0 (hz) - note)));
    // A deviation of a cent is within what anyone tunes to; only 2 and more are worth the words.
    if (cents >= 2)
        textOut << " +" << cents << "c";
    else if (cents <= -2)
        textOut << " " << minusSign << -cents << "c";
    return textOut;
}
} // namespace eqtext
