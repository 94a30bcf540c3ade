/*
 * Checks eqtext::freqText and noteText on a table of frequencies, comparing each against the exact
 * expected string. For example, 445 Hz is 1200 * log2 (445 / 440) = 19.6 cents above A4, shown as
 * +20c. 1000 Hz is 21.3 cents above B5 at 987.77 Hz.
 */
#include "editor/eq/EqText.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{
using hx::test::PrintTo;

// One frequency with its expected frequency text and note text; note is UTF-8.
struct TextCase
{
    const char* name;
    double hz;
    const char* freq;
    const char* note;
};

class EqText : public testing::TestWithParam<TextCase>
{
};

// Frequencies in Hz below 1 kHz with no forced decimals, then kHz with two decimals and one from
// 10 kHz; notes with their deviation once it reaches two cents.
TEST_P (EqText, WritesFrequenciesAndNotes)
{
    const auto& c = GetParam();
    EXPECT_EQ (eqtext::freqText (c.hz), juce::String (c.freq));
    // The note is read as UTF-8 so that multi-byte characters, such as the minus in the downward
    // case, compare as characters.
    EXPECT_EQ (eqtext::noteText (c.hz), juce::String (juce::CharPointer_UTF8 (c.note)));
}

// 440.25 Hz is about 0.98 cent up and rounds to 1, so no deviation is shown. 440.5 Hz is about
// 1.97 cents and rounds to 2, which is shown.
INSTANTIATE_TEST_SUITE_P (Cases,
                          EqText,
                          testing::Values (TextCase { "A4", 440.0, "440 Hz", "A4" },
                                           TextCase { "OneCentIsNotShown", 440.25, "440.25 Hz", "A4" },
                                           TextCase { "TwoCentsAre", 440.5, "440.5 Hz", "A4 +2c" },
                                           TextCase { "TwentyUp", 445.0, "445 Hz", "A4 +20c" },
                                           TextCase { "TwentyDownWithATrueMinus",
                                                      435.0,
                                                      "435 Hz",
                                                      "A4 \xe2\x88\x92"
                                                      "20c" },
                                           TextCase { "JustBelowAKilohertz", 999.5, "999.5 Hz", "B5 +20c" },
                                           TextCase { "AKilohertz", 1000.0, "1.00 kHz", "B5 +21c" },
                                           TextCase { "TenKilohertz", 10000.0, "10.0 kHz", "D#9 +8c" },
                                           TextCase { "A2", 110.0, "110 Hz", "A2" }),
                          hx::test::caseName<TextCase>);
} // namespace
