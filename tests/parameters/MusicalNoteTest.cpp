/*
 * Checks that hx::musicalNoteText rounds a note number to the nearest note and names it with its
 * octave and frequency, and that the fast_mus_note parameter shows its default in that same text
 * with no unit label. For example, 45 is 24 semitones below 69, so 440 Hz / 4 = 110 Hz reads "A2
 * (110.0 Hz)".
 */
#include "parameters/MusicalNote.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace
{
struct NoteCase
{
    float value;
    const char* text;
};

class MusicalNoteText : public testing::TestWithParam<NoteCase>
{
};

TEST_P (MusicalNoteText, NamesNearestNoteAndItsFrequency)
{
    const auto [value, text] = GetParam();
    // The value goes into the failure message because 45.5 and 45.49 differ only in their
    // fraction.
    EXPECT_EQ (hx::musicalNoteText (value), juce::String (text)) << "value " << value;
}

// 45.5 rounds up to 46 and reads as A#2, while 45.49 rounds down to 45 and stays A2.
INSTANTIATE_TEST_SUITE_P (Notes,
                          MusicalNoteText,
                          testing::Values (NoteCase { 45.0f, "A2 (110.0 Hz)" },
                                           NoteCase { 69.0f, "A4 (440.0 Hz)" },
                                           NoteCase { 12.0f, "C0 (16.4 Hz)" },
                                           NoteCase { 108.0f, "C8 (4186.0 Hz)" },
                                           NoteCase { 60.0f, "C4 (261.6 Hz)" },
                                           NoteCase { 45.5f, "A#2 (116.5 Hz)" }, // halves round away from zero
                                           NoteCase { 45.49f, "A2 (110.0 Hz)" }));

TEST (MusicalNoteParameter, ShowsNoteTextAndNoLabel)
{
    hx::test::ParameterHost host;
    auto* note = host.state.getParameter ("fast_mus_note");
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getText (note->getDefaultValue(), 0), "A2 (110.0 Hz)");
    // The text already ends in Hz, so an empty label leaves a host nothing to append after it.
    EXPECT_EQ (note->getLabel(), "");
}
} // namespace
