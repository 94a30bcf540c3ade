/*
 * Formats MIDI note numbers as a pitch name with octave, or, for note parameters, as that name
 * plus its equal-tempered frequency.
 */
#include "MusicalNote.h"

#include <cmath>

namespace hx
{
juce::String midiNoteName (int midiNote)
{
    static constexpr const char* pitchNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The double modulo keeps negative notes in 0..11: -1 gives 11, which is "B".
    const auto pitchClass = ((midiNote % 12) + 12) % 12;
    const auto octave = midiNote / 12 - 1;
    return juce::String (pitchNames[pitchClass]) + juce::String (octave);
}

juce::String musicalNoteText (float value)
{
    if (! std::isfinite (value))
        return "-";

    const auto note = static_cast<int> (std::round (value));
    // A4 (69) is 440 Hz, so 45 gives 440 × 2^(-24/12) = 110.0.
    const auto frequencyHz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return midiNoteName (note) + " (" + juce::String (frequencyHz, 1) + " Hz)";
}
} // namespace hx
