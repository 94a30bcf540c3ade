/*
 * Tests the knob cell on real parameters. It checks how drags, the wheel, double-clicks and keys
 * move the value, how many edits or gestures reach the host, and how the value and unit texts are
 * written. It also checks that the height and knob bounds follow the size class, and when the
 * value arc is drawn and in which colour. Most cases use "sat_drive", whose even 48 dB travel
 * makes shares easy to check. A WrittenAs parameter on a framework graph supplies texts the
 * plug-in's parameters never write.
 */
#include "editor/WidgetHarness.h"
#include "editor/look/Bench.h"
#include "editor/widgets/KnobCell.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
using hx::bench::KnobCell;
using hx::test::laidOut;
using hx::test::PrintTo;
using hx::test::WidgetHarness;

// "sat_drive" runs from -12 to 36 dB in steps of 0.1 with its default at 0, so its travel is 48 dB
// and a share of it is easy to read. A cell 100 wide puts an 80 knob's centre at (50, 40).
constexpr int knobSize = 80;
// The knob sits centred at the top of the cell: (100 − 80) / 2 puts it at x 10, so its centre is
// at 10 + 40 = 50 and 40 down.
constexpr int cellWidth = 100;
constexpr float knobX = 50.0f, knobY = 40.0f;
// Values land on the parameter's 0.1 grid, so only float rounding separates them from the expected.
constexpr float onTheGrid = 1.0e-4f;

juce::String utf8 (const char* text)
{
    // The expected texts are UTF-8 bytes, such as the true minus sign, so they are read as UTF-8
    // rather than as plain char strings.
    return juce::String (juce::CharPointer_UTF8 (text));
}

struct MouseEditCase
{
    const char* name;
    float startDb;
    // The edit acts on the whole cell, so the mouse positions are in the cell's pixels, which here
    // match the knob's offset by its x 10.
    std::function<void (hx::test::Mouse&, juce::Component& cell)> edit;
    float expectedDb;
};

class KnobMouseEdits : public testing::TestWithParam<MouseEditCase>
{
};

TEST_P (KnobMouseEdits, ChangeTheParameterByTheirShareOfTheTravelAsOneEdit)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    bench.setFromHost ("sat_drive", c.startDb);
    KnobCell cell { bench.state, "sat_drive", "Drive", knobSize };
    laidOut (cell, cellWidth, KnobCell::heightFor (knobSize));
    // Cleared so that the host change above is not counted as the one edit the test expects.
    bench.recorder.clear();

    c.edit (bench.mouse, cell);

    EXPECT_NEAR (bench.plain ("sat_drive"), c.expectedDb, onTheGrid);
    EXPECT_EQ (bench.recorder.editCount ("sat_drive"), 1);
}

// A vertical drag of 170 pixels is the whole travel; a wheel step of 1 is 15 % of it.
INSTANTIATE_TEST_SUITE_P (
    WidgetKnob,
    KnobMouseEdits,
    testing::Values (MouseEditCase { "DragUpSeventeenPixelsIsATenth",
                                     0.0f,
                                     [] (auto& mouse, auto& cell) {
                                         // 17 pixels of the 170 is a tenth of the travel: 4.8 dB
                                         // up from 0.
                                         mouse.drag (cell, { knobX, knobY }, { knobX, knobY - 17.0f });
                                     },
                                     4.8f },
                     MouseEditCase { "DragDownTurnsItBack",
                                     0.0f,
                                     [] (auto& mouse, auto& cell) {
                                         // 34 pixels down is a fifth of the travel, which is 9.6
                                         // dB down from 0.
                                         mouse.drag (cell, { knobX, knobY }, { knobX, knobY + 34.0f });
                                     },
                                     -9.6f },
                     MouseEditCase { "DragPastTheEndStopsThere",
                                     30.0f,
                                     [] (auto& mouse, auto& cell) {
                                         // 100 pixels up is about 28 dB, far past the 6 dB left
                                         // above 30, so the value stops at the 36 dB top.
                                         mouse.drag (cell, { knobX, knobY }, { knobX, knobY - 100.0f });
                                     },
                                     36.0f },
                     MouseEditCase { "HalfAWheelStep",
                                     0.0f,
                                     [] (auto& mouse, auto& cell) {
                                         // Half of the 15 % a whole step moves is 7.5 % of 48 dB,
                                         // which is 3.6 dB.
                                         mouse.wheel (cell, { knobX, knobY }, 0.5f);
                                     },
                                     3.6f },
                     MouseEditCase { "DoubleClickReturnsToTheDefault",
                                     20.0f,
                                     [] (auto& mouse, auto& cell) {
                                         // The default of "sat_drive" is 0 dB, wherever the value
                                         // stood before.
                                         mouse.doubleClick (cell, { knobX, knobY });
                                     },
                                     0.0f }),
    hx::test::caseName<MouseEditCase>);

struct KeyCase
{
    const char* name;
    const char* id;
    // start and expected are in the parameter's own units, as the host sets and reads them.
    float start;
    juce::KeyPress key;
    float expected;
};

class KnobKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P (KnobKeys, MoveTheirShareOfTheTravelAsOneGestureEach)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    bench.setFromHost (c.id, c.start);
    KnobCell cell { bench.state, c.id, "Knob", knobSize };
    laidOut (cell, cellWidth, KnobCell::heightFor (knobSize));
    bench.recorder.clear();

    // Every key case returns true, even the key at the top that moves nothing.
    EXPECT_TRUE (cell.getKnob().keyPressed (c.key));

    EXPECT_NEAR (bench.plain (c.id), c.expected, onTheGrid);
    // Exact comparison works here because an unmoved case gives start and expected from the same
    // literal.
    if (c.expected == c.start)
    {
        // Unmoved, the knob must send no gesture at all, not even an empty begin and end.
        EXPECT_TRUE (bench.recorder.events.empty()) << "a key that moves nothing tells the host nothing";
    }
    else
    {
        // A key press that moves the value is one complete gesture on that parameter.
        EXPECT_TRUE (bench.recorder.isOneGesture (c.id));
    }
}

// One shared up key for the cases that need no modifier.
const juce::KeyPress up { juce::KeyPress::upKey };

// From 0 dB a hundredth of the 48 dB travel is 0.48 dB, which the 0.1 grid takes to 0.5. "sat_attack"
// (0.02 to 200 ms) is skewed: a hundredth of its turn from 1.02 ms is 0.16 ms there, on the grid 1.22.
INSTANTIATE_TEST_SUITE_P (
    WidgetKnob,
    KnobKeys,
    testing::Values (
        KeyCase { "UpMovesAHundredth", "sat_drive", 0.0f, up, 0.5f },
        KeyCase { "DownMovesAHundredth", "sat_drive", 0.0f, juce::KeyPress (juce::KeyPress::downKey), -0.5f },
        KeyCase { "RightIsUp", "sat_drive", 0.0f, juce::KeyPress (juce::KeyPress::rightKey), 0.5f },
        KeyCase { "ShiftUpMovesAtLeastOneStep",
                  "sat_drive",
                  0.0f,
                  { juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0 },
                  0.1f },
        KeyCase { "PageUpMovesATenth", "sat_drive", 0.0f, juce::KeyPress (juce::KeyPress::pageUpKey), 4.8f },
        KeyCase { "PageDownMovesATenth", "sat_drive", 0.0f, juce::KeyPress (juce::KeyPress::pageDownKey), -4.8f },
        KeyCase { "HomeGoesToTheBottom", "sat_drive", 10.0f, juce::KeyPress (juce::KeyPress::homeKey), -12.0f },
        KeyCase { "EndGoesToTheTop", "sat_drive", 10.0f, juce::KeyPress (juce::KeyPress::endKey), 36.0f },
        KeyCase { "UpAtTheTopMovesNothing", "sat_drive", 36.0f, up, 36.0f },
        KeyCase { "UpOnASkewedKnobMovesAHundredthOfItsTurn", "sat_attack", 1.02f, up, 1.22f }),
    hx::test::caseName<KeyCase>);

TEST (WidgetKnob, LeavesOtherKeysToTheHost)
{
    WidgetHarness bench;
    KnobCell cell { bench.state, "sat_drive", "Drive", knobSize };
    // Command-Z and space are not the knob's keys: keyPressed returns false so they pass on, and
    // nothing is recorded.
    EXPECT_FALSE (cell.getKnob().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (cell.getKnob().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (bench.recorder.events.empty());
}

struct TextCase
{
    const char* name;
    const char* id;
    float plain;
    // value and unit are UTF-8 texts, compared after utf8 reads them.
    const char* value;
    const char* unit;
};

class KnobCellTexts : public testing::TestWithParam<TextCase>
{
};

TEST_P (KnobCellTexts, FollowAHostChangeWithTheUnitApart)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    KnobCell cell { bench.state, c.id, "Knob", knobSize };

    // Set after the cell is built, so the texts must follow a change and not just the value at
    // construction.
    bench.setFromHost (c.id, c.plain);

    EXPECT_NEAR (cell.getKnob().getValue(), c.plain, onTheGrid);
    // For example, −6 dB on "sat_drive" reads as a true minus and "6.0" with "dB" apart; 8 on
    // "sat_ratio" is "8.0" with ":1"; 0.25 on "sat_hard" has an empty unit.
    EXPECT_EQ (cell.getValueText(), utf8 (c.value));
    EXPECT_EQ (cell.getUnitText(), utf8 (c.unit));
}

INSTANTIATE_TEST_SUITE_P (WidgetKnobCell,
                          KnobCellTexts,
                          testing::Values (TextCase { "DecibelsWithATrueMinus",
                                                      "sat_drive",
                                                      -6.0f,
                                                      "\xe2\x88\x92"
                                                      "6.0",
                                                      "dB" },
                                           TextCase { "RatioBesideItsUnit", "sat_ratio", 8.0f, "8.0", ":1" },
                                           TextCase { "NoUnit", "sat_hard", 0.25f, "0.25", "" }),
                          hx::test::caseName<TextCase>);

/** One parameter that writes itself as a fixed text, for texts the plug-in's own parameters never
    write. Its tree sits on the framework's ready-made processor: any processor can own one. */
struct WrittenAs
{
    // graph is declared before state, so it is built first and already exists when the tree takes
    // it as its processor.
    WrittenAs (const char* text, const char* label) : state (graph, nullptr, "Fixture", layout (text, label)) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout (const char* text, const char* label)
    {
        // The text function ignores the value and returns the fixed text every time, with the
        // label given separately as the unit.
        const auto attributes = juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (
            [written = juce::String (text)] (float, int) { return written; });
        juce::AudioProcessorValueTreeState::ParameterLayout parameters;
        // The range and the 0.5 default do not matter, since the written text never changes with
        // the value.
        parameters.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "written", 1 },
                                                                     "Written",
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                     0.5f,
                                                                     attributes));
        return parameters;
    }

    juce::AudioProcessorGraph graph;
    juce::AudioProcessorValueTreeState state;
};

struct WrittenCase
{
    const char* name;
    const char* written;
    const char* label;
    const char* value;
    const char* unit;
};

class KnobCellWrittenTexts : public testing::TestWithParam<WrittenCase>
{
};

TEST_P (KnobCellWrittenTexts, AreShownWithATrueMinusAndTheUnitApart)
{
    const auto& c = GetParam();
    WrittenAs parameter { c.written, c.label };
    const KnobCell cell { parameter.state, "written", "Written", knobSize };
    // For example, "-0.0" keeps its sign as a true minus. " 12.5 ms ", whose unit is written into
    // the text, loses its spaces and its unit, and " ms" is shown as "ms".
    EXPECT_EQ (cell.getValueText(), utf8 (c.value));
    EXPECT_EQ (cell.getUnitText(), utf8 (c.unit));
}

INSTANTIATE_TEST_SUITE_P (WidgetKnobCell,
                          KnobCellWrittenTexts,
                          testing::Values (WrittenCase { "NegativeZero",
                                                         "-0.0",
                                                         "dB",
                                                         "\xe2\x88\x92"
                                                         "0.0",
                                                         "dB" },
                                           WrittenCase { "UnitWrittenIntoTheText", " 12.5 ms ", " ms", "12.5", "ms" }),
                          hx::test::caseName<WrittenCase>);

struct SizeCase
{
    const char* name;
    int size;
    float labelPoints, valuePoints;
    // The pixels heightFor adds beyond the knob and the two lines of text, which differ by size
    // class.
    int extra;
};

class KnobCellSizes : public testing::TestWithParam<SizeCase>
{
};

TEST_P (KnobCellSizes, TakeTheirTypeAndHeightFromTheSizeClass)
{
    const auto& c = GetParam();
    const auto labelHeight = std::ceil (hx::bench::fonts::mono (c.labelPoints, 0.1f, true).getHeight());
    const auto valueHeight = std::ceil (hx::bench::fonts::display (c.valuePoints, 78.0f).getHeight());
    // The cell's height is the knob size, plus the label and value font heights each rounded up,
    // plus extra. The cases put the change of class between 71 and 72: 72 takes 9 and 16 points,
    // 71 takes 8 and 13.
    EXPECT_EQ (KnobCell::heightFor (c.size), c.size + static_cast<int> (labelHeight + valueHeight) + c.extra);

    WidgetHarness bench;
    KnobCell cell { bench.state, "sat_drive", "Drive", c.size };
    // A width of size + 21 leaves 21 spare pixels, and the knob's expected x of 10 puts the odd
    // pixel on its right.
    laidOut (cell, c.size + 21, KnobCell::heightFor (c.size));
    EXPECT_EQ (cell.getKnob().getBounds(), juce::Rectangle<int> (10, 0, c.size, c.size)) << "centred at the top";
}

INSTANTIATE_TEST_SUITE_P (WidgetKnobCell,
                          KnobCellSizes,
                          testing::Values (SizeCase { "DetailPlate", 80, 9.0f, 16.0f, 18 },
                                           SizeCase { "SmallestLarge", 72, 9.0f, 16.0f, 18 },
                                           SizeCase { "LargestSmall", 71, 8.0f, 13.0f, 16 },
                                           SizeCase { "Footer", 46, 8.0f, 13.0f, 16 }),
                          hx::test::caseName<SizeCase>);

struct ArcCase
{
    const char* name;
    float driveDb;
    bool lit;
    // nullopt means no arc is drawn in either colour; otherwise this is the colour the arc ring
    // must hold.
    std::optional<juce::Colour> arc;
};

class KnobArc : public testing::TestWithParam<ArcCase>
{
};

const juce::Colour vividStation { 0xff00ff00 };

/** Pixels of exactly this colour where the arc runs: radius 32 to 36 of the 80 design square, which
    neither the cap (radius 26) nor a tick's solid ink reaches. */
int countInArcRing (const juce::Image& image, juce::Colour colour)
{
    // The image is the knob's own square, so its centre is half its width and scale maps the
    // 80-pixel design onto it.
    const auto centre = static_cast<float> (image.getWidth()) / 2.0f;
    const auto scale = static_cast<float> (image.getWidth()) / 80.0f;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // The distance is measured from each pixel's middle, hence the 0.5.
            const auto radius =
                std::hypot (static_cast<float> (x) + 0.5f - centre, static_cast<float> (y) + 0.5f - centre);
            // At size 400 the scale is 5, so the ring runs from 160 to 180 pixels out.
            if (radius >= 32.0f * scale && radius <= 36.0f * scale && image.getPixelAt (x, y) == colour)
                ++count;
        }
    return count;
}

int countEverywhere (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    // Counts exact matches over the whole image, cap and ticks included.
    return count;
}

TEST_P (KnobArc, IsDrawnOnlyAboveFiveThousandthsOfTheTravel)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    bench.setFromHost ("sat_drive", c.driveDb);
    // Drawn large, so that even a short arc covers whole pixels.
    constexpr int size = 400;
    KnobCell cell { bench.state, "sat_drive", "Drive", size };
    laidOut (cell, size, KnobCell::heightFor (size));
    // Set after layout; the lit flag chooses between the station's colour and the muted ink for
    // the arc.
    cell.setStation (vividStation, c.lit);

    const auto image = hx::test::snapshot (cell.getKnob());

    // Comparing the optional with a colour is false when it holds nothing, so a case with no arc
    // needs zero pixels of both colours.
    EXPECT_EQ (countInArcRing (image, vividStation) > 0, c.arc == vividStation);
    EXPECT_EQ (countInArcRing (image, hx::bench::pal().muted) > 0, c.arc == hx::bench::pal().muted);
    // The 12 dB case is halfway up the travel, so it has an arc, but unlit it must be drawn in
    // muted ink only.
    if (! c.lit)
    {
        EXPECT_EQ (countEverywhere (image, vividStation), 0) << "an unlit knob is drawn in inks only";
    }
}

// The drive's 0.1 dB grid puts -11.8 dB at 0.0042 of the travel and -11.7 dB at 0.0063.
INSTANTIATE_TEST_SUITE_P (WidgetKnob,
                          KnobArc,
                          testing::Values (ArcCase { "NoneAtTheMinimum", -12.0f, true, std::nullopt },
                                           ArcCase { "NoneAtFourThousandths", -11.8f, true, std::nullopt },
                                           ArcCase { "StationColouredAtSixThousandths", -11.7f, true, vividStation },
                                           ArcCase { "MutedWhenUnlit", 12.0f, false, hx::bench::pal().muted }),
                          hx::test::caseName<ArcCase>);
} // namespace
