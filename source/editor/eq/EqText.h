#pragma once

#include <juce_core/juce_core.h>

/** How the EQ display and its band panel write frequencies and notes. */
namespace eqtext
{
/** "250 Hz", "999.5 Hz", "3.50 kHz", "12.0 kHz": up to six significant digits below 1 kHz, then
    kHz with two decimals below 10 kHz and one from there. */
juce::String freqText (double hz);

/** The nearest equal-tempered note ("A4"), with its deviation in cents once that is 2 or more
    ("A4 +20c", "A4 −20c"). */
juce::String noteText (double hz);

/** The nearest MIDI note of a frequency (halves away from zero); 69 for a frequency that is not positive. */
int nearestNote (double hz);
} // namespace eqtext
