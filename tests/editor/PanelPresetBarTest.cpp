/*
 * Tests the preset bar through PresetPanelFixture. It covers the match button's text and accent
 * colour, which follow the gap between the wanted trim (design peak minus source peak) and the
 * in_gain trim, and the click that writes that trim. It also covers the design readout's stepping,
 * how the name box and the other targets share the bar's width, which changes cause repaints,
 * preset stepping with its modified mark, and the buttons that open the browser and the save
 * dialog. Each test sets the source peak, host parameters or design peak and then calls tick(),
 * because the bar reads what it shows on its tick.
 */
#include "PresetPanelFixture.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

namespace
{
using hx::bench::PresetBar;
using hx::test::PrintTo;

class Bar : public hx::test::PresetPanelFixture
{
protected:
    /** A source peaking at the level, as the processor's input follower holds it. */
    void setSourceDb (float db) { processor.sourcePeak = juce::Decibels::decibelsToGain (db, -200.0f); }

    // Reads the colour actually painted 3 pixels inside the match box's top-left corner, so a test
    // can check that the drawing agrees with matchIsAccent() and not only with the flag.
    bool matchLooksAccent()
    {
        const auto inside = bar().box (PresetBar::match).getTopLeft() + juce::Point<int> (3, 3);
        return hx::test::sameColour (pixel (bar(), inside), hx::bench::col::mark);
    }
};

// One row of the match table: the source peak and trim fed in, the text the button must read and
// whether it must be accented. The name field becomes the test's name.
struct MatchCase
{
    const char* name;
    float sourceDb;
    float trimDb;
    const char* text;
    bool accent;
};

class BarMatch : public Bar, public testing::WithParamInterface<MatchCase>
{
};

// Design peak -6: a source at -20 wants +14 dB of trim. signedDb prints no plus sign.
TEST_P (BarMatch, ReadsAndColoursByTheDistanceToTheWantedTrim)
{
    const auto& c = GetParam();
    manager().setDesignPeakDb (-6.0f);
    setSourceDb (c.sourceDb);
    setFromHost ("in_gain", c.trimDb);
    // Without this tick the bar would still show its state from before the source and trim were
    // set.
    tick();
    EXPECT_EQ (bar().matchText(), c.text);
    EXPECT_EQ (bar().matchIsAccent(), c.accent);
    EXPECT_EQ (matchLooksAccent(), c.accent) << "as painted";
}

// At trim 0 the gap to the wanted 14 dB is 14, and the button is accented while the gap is 6 dB or
// more: 8 leaves 6 and is accented, 8.5 leaves 5.5 and is not. The figure stays at 14.0 until the
// gap is under 1 dB: 13 leaves exactly 1 and still shows it, while 13.5 shows MATCHED. A source at
// -100 or -81 dB gives plain MATCH with no figure.
INSTANTIATE_TEST_SUITE_P (Panel,
                          BarMatch,
                          testing::Values (MatchCase { "FarOff", -20.0f, 0.0f, "MATCH 14.0", true },
                                           MatchCase { "SixOff", -20.0f, 8.0f, "MATCH 14.0", true },
                                           MatchCase { "JustUnderSixOff", -20.0f, 8.5f, "MATCH 14.0", false },
                                           MatchCase { "ThreeOff", -20.0f, 11.0f, "MATCH 14.0", false },
                                           MatchCase { "OneOff", -20.0f, 13.0f, "MATCH 14.0", false },
                                           MatchCase { "WithinOne", -20.0f, 13.5f, "MATCHED", false },
                                           MatchCase { "Silent", -100.0f, 0.0f, "MATCH", false },
                                           MatchCase { "BelowEighty", -81.0f, 0.0f, "MATCH", false }),
                          hx::test::caseName<MatchCase>);

TEST_F (Bar, AClickOnMatchSetsTheTrimInOneGesture)
{
    manager().setDesignPeakDb (-6.0f);
    setSourceDb (-20.0f);
    tick();
    // At a -20 dB source the click writes the wanted 14 dB, and the recorder sees it on in_gain as
    // a single gesture.
    clickBar (PresetBar::match);
    EXPECT_NEAR (plain ("in_gain"), 14.0f, 0.01f);
    EXPECT_TRUE (recorder.isOneGesture ("in_gain"));
    EXPECT_EQ (bar().matchText(), "MATCHED");

    // The source moved on: a click on "MATCHED" matches again.
    setSourceDb (-19.5f);
    // At -19.5 the wanted trim is 13.5, which is 0.5 dB from the 14 already set and so inside the
    // gap that still reads MATCHED.
    tick();
    EXPECT_EQ (bar().matchText(), "MATCHED");
    clickBar (PresetBar::match);
    EXPECT_NEAR (plain ("in_gain"), 13.5f, 0.01f);

    // Silence: nothing to match, the click changes nothing.
    recorder.clear();
    setSourceDb (-120.0f);
    tick();
    clickBar (PresetBar::match);
    EXPECT_TRUE (recorder.events.empty());
}

// One design-stepping case: the starting design peak, whether the click steps backwards with shift
// held, and the level expected after it.
struct DesignCase
{
    const char* name;
    float fromDb;
    bool backwards;
    float toDb;
};

class BarDesign : public Bar, public testing::WithParamInterface<DesignCase>
{
};

TEST_P (BarDesign, AClickStepsThroughTheLevelsAndWraps)
{
    const auto& c = GetParam();
    manager().setDesignPeakDb (c.fromDb);
    clickBar (PresetBar::designReadout, c.backwards ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
    EXPECT_FLOAT_EQ (manager().designPeakDb(), c.toDb);
    // The bar's readout already shows the new level without a tick.
    EXPECT_FLOAT_EQ (bar().getShownDesignDb(), c.toDb);
}

// From these cases, -3 is the first level and -18 the last, and -7, -8 and -10 follow each other
// in that order. A peak of -9, which is not a level, steps as if it were the first: forward to -6,
// and backwards with wrap to -18.
INSTANTIATE_TEST_SUITE_P (Panel,
                          BarDesign,
                          testing::Values (DesignCase { "NextFromTheLast", -18.0f, false, -3.0f },
                                           DesignCase { "PreviousFromTheFirst", -3.0f, true, -18.0f },
                                           DesignCase { "NextInTheMiddle", -8.0f, false, -10.0f },
                                           DesignCase { "PreviousInTheMiddle", -8.0f, true, -7.0f },
                                           DesignCase { "NoLevelCountsAsTheFirst", -9.0f, false, -6.0f },
                                           DesignCase { "NoLevelBackwards", -9.0f, true, -18.0f }),
                          hx::test::caseName<DesignCase>);

TEST_F (Bar, ARightClickOnTheDesignStepsBack)
{
    manager().setDesignPeakDb (-6.0f);
    // A right-click steps backwards like shift, so from -6 it reaches -3.
    clickBar (PresetBar::designReadout, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FLOAT_EQ (manager().designPeakDb(), -3.0f);
}

// The name box gives the compare group and the history buttons their room: 782 pixels of the bar are
// the other targets', and the group never reaches the design readout while the box is wider than 260.
TEST_F (Bar, TheNameBoxWidensWithTheBar)
{
    // At the fixture's 1132 pixels the box is 1132 - 782 = 350.
    EXPECT_EQ (bar().getWidth(), 1132);
    EXPECT_EQ (bar().getNameBoxWidth(), 350);
    // The box is the bar width less 782, held between 260 and 560: 1100 gives 318 and 1341 gives
    // 559, while 700 stays at 260 and 1400 stops at 560.
    for (const auto& [barWidth, nameWidth] : { std::pair { 700, 260 },
                                               std::pair { 1042, 260 },
                                               std::pair { 1100, 318 },
                                               std::pair { 1341, 559 },
                                               std::pair { 1400, 560 } })
    {
        bar().setSize (barWidth, 68);
        EXPECT_EQ (bar().getNameBoxWidth(), nameWidth) << barWidth;
        // At every width the next button sits 48 pixels past the box's width, and the match button
        // keeps a 16-pixel margin from the right edge.
        EXPECT_EQ (bar().box (PresetBar::next).getX(), nameWidth + 48);
        EXPECT_EQ (bar().box (PresetBar::match).getRight(), barWidth - 16);
        // Compare slot A starts right of the save button at all five widths, even at 700, where
        // the box is held at 260.
        EXPECT_GT (bar().box (PresetBar::slotA).getX(), bar().box (PresetBar::save).getRight()) << barWidth;
        // Below 1042 the box cannot shrink past 260, so the history buttons and the design readout
        // are not checked for overlap there.
        if (barWidth >= 1042)
        {
            EXPECT_LT (bar().box (PresetBar::redo).getRight(), bar().box (PresetBar::designReadout).getX()) << barWidth;
        }
    }
}

TEST_F (Bar, RepaintsOnlyWhenWhatItShowsChanged)
{
    setSourceDb (-20.0f);
    tick();
    // The recorder is attached after the first tick, so it counts only the changes below.
    auto& repaints = hx::test::RepaintRecorder::attachTo (bar());

    setSourceDb (-20.04f); // still -20.0
    tick();
    EXPECT_EQ (repaints.count, 0);
    // -20.06 shows as -20.1 and moves the wanted-trim figure, so the bar repaints once.
    setSourceDb (-20.06f);
    tick();
    EXPECT_EQ (repaints.count, 1);
    EXPECT_LT (repaints.areas.getBounds().getWidth(), bar().getWidth() / 2) << "the figure and the match button, not the bar";

    // The count is reset once here and then accumulates, so each expectation below is the running
    // total.
    repaints.reset();
    setFromHost ("in_gain", 0.5f);
    tick();
    EXPECT_EQ (repaints.count, 1) << "any change of the trim";
    manager().setDesignPeakDb (-10.01f);
    tick();
    EXPECT_EQ (repaints.count, 2) << "any change of the design peak";
    setFromHost ("sat_drive", 20.0f);
    tick();
    EXPECT_EQ (repaints.count, 2) << "no preset: nothing to be modified from";
    // A tick with nothing changed must not repaint.
    tick();
    EXPECT_EQ (repaints.count, 2);
}

TEST_F (Bar, StepsShowsThePresetAndMarksAChange)
{
    // Before any preset is loaded the bar shows "No preset", and next from there loads the first
    // factory preset.
    EXPECT_EQ (bar().getShownTitle(), "No preset");
    clickBar (PresetBar::next);
    EXPECT_EQ (manager().currentName(), hx::presets::factory().front().name);
    EXPECT_EQ (bar().getShownTitle(), manager().currentName());
    clickBar (PresetBar::previous);
    EXPECT_EQ (bar().getShownTitle(), hx::presets::factory().back().name) << "wraps to the last preset";

    const auto w = bar().getNameBoxWidth();
    // The modified mark is drawn 21 pixels past the name box's width. It must not be in the mark
    // colour while the loaded preset is unchanged.
    const auto markAt = juce::Point<int> (w + 21, 37);
    EXPECT_FALSE (hx::test::sameColour (pixel (bar(), markAt), hx::bench::col::mark));
    setFromHost ("sat_drive", 23.0f);
    // The change of sat_drive reaches the painted mark only on this tick.
    tick();
    EXPECT_TRUE (hx::test::sameColour (pixel (bar(), markAt), hx::bench::col::mark)) << "the modified mark";
}

TEST_F (Bar, TheNameBoxBrowsesAndSaveOpensTheDialog)
{
    clickBar (PresetBar::nameBox);
    EXPECT_TRUE (browser().isVisible());
    browser().dismiss();
    clickBar (PresetBar::save);
    EXPECT_TRUE (dialog().isVisible());
}
} // namespace
