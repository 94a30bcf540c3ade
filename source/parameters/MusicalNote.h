#pragma once

#include <juce_core/juce_core.h>

namespace hx
{
/** Note name of a MIDI note number with its octave, MIDI 60 being "C4" ("A2" for 45). */
juce::String midiNoteName (int midiNote);

/** Text of a musical-note parameter value: the nearest note (halves away from zero) and its
    equal-tempered frequency, e.g. "A2 (110.0 Hz)" for 45. */
juce::String musicalNoteText (float value);
} // namespace hx
