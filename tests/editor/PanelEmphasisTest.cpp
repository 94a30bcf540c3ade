/*
 * Drives the band panel and the emphasis row through mouse clicks on the bench and through host
 * changes, then reads the results back as plain parameter values, as gestures seen by the recorder
 * and as the panels' visible state. The band panel's tests first select a band in the display,
 * because the panel only shows a selected band. The row's tests switch the open station, because
 * the row's strips and chips bind to the parameters of whichever station is open.
 */
#include "WellFixture.h"
#include "engine/Emphasis.h"

namespace
{
using hx::bench::EmphasisRow;
using Type = hx::Emphasis::Type;

class BandPanelEditing : public hx::test::WellFixture
{
protected:
    // Fails at once unless selecting the band in the display opened the panel on that same band;
    // every panel test below relies on this.
    void openBand (int band)
    {
        display().select (band);
        ASSERT_TRUE (bandPanel().isVisible());
        ASSERT_EQ (bandPanel().getBand(), band);
    }
};

// The default band 0 is the bell at 1000 Hz and −6 dB, so after the delete nothing should answer a
// hit at that spot.
TEST_F (BandPanelEditing, DeleteWritesOffAsOneGestureAndClearsTheSelection)
{
    openBand (0);
    mouse.click (bench(), centreOnBench (bandPanel().getBinButton()));
    EXPECT_EQ (plain ("sat_eq0_type"), 0.0f);
    EXPECT_TRUE (recorder.isOneGesture ("sat_eq0_type"));
    EXPECT_EQ (display().getSelectedBand(), -1);
    EXPECT_FALSE (bandPanel().isVisible());
    EXPECT_EQ (display().bandAt ({ display().freqToX (1000.0), display().dbToY (-6.0) }), -1)
        << "the deleted band's node is gone";
}

// Closing only hides the panel: the type keeps its Bell value and the recorder stays empty.
TEST_F (BandPanelEditing, CloseHidesThePanelAndKeepsTheBand)
{
    openBand (0);
    mouse.click (bench(), centreOnBench (bandPanel().getCloseButton()));
    EXPECT_FALSE (bandPanel().isVisible());
    EXPECT_EQ (plain ("sat_eq0_type"), static_cast<float> (Type::Bell));
    EXPECT_TRUE (recorder.events.empty());
}

// The type cells write the band's type; a type set anywhere else (here the host) shows in the cells
// and redraws the curve, and a Musical band's caption names its note and the notches placed for it.
TEST_F (BandPanelEditing, TypeCellsFollowAndWriteTheBandType)
{
    openBand (0);
    auto& rowA = *bandPanel().getTypeRowA();
    auto& rowB = *bandPanel().getTypeRowB();
    EXPECT_EQ (rowA.getSelected(), 0);
    EXPECT_EQ (rowB.getSelected(), -1);

    // A single click on a type cell has to reach the host as exactly one begin, change and end.
    mouse.click (bench(), onBench (rowA, rowA.cellBounds (1).getCentre())); // "MUSICAL"
    EXPECT_EQ (plain ("sat_eq0_type"), static_cast<float> (Type::Musical));
    EXPECT_TRUE (recorder.isOneGesture ("sat_eq0_type"));
    setFromHost ("sat_eq0_f", 110.0f);
    // The display picks up the host's frequency on its tick, so the caption is read only after
    // that.
    display().timerCallback();
    // At Q 0.707 a Musical band asks for six notches, and at 110 Hz all six fit.
    EXPECT_EQ (bandPanel().captionText(),
               juce::String (juce::CharPointer_UTF8 ("BAND 1   \xc2\xb7   A2   \xc2\xb7   6 PARTIALS")));

    // The count is taken before the host's type change so that exactly one rebuild can be checked,
    // with no tick called in between.
    const auto builds = display().getCurveBuilds();
    setFromHost ("sat_eq0_type", static_cast<float> (Type::HighPass));
    // The two rows act as one choice: HighPass is cell 1 of row B, so row A shows no selection.
    EXPECT_EQ (rowA.getSelected(), -1);
    EXPECT_EQ (rowB.getSelected(), 1);
    EXPECT_EQ (display().getCurveBuilds(), builds + 1) << "the curve follows at once";
    // A type other than Musical drops the note and partials from the caption.
    EXPECT_EQ (bandPanel().captionText(), "BAND 1");
}

// The display tells the selection again whenever the band's settings change; the panel must not
// rebuild then, or a knob being dragged would be deleted under the mouse.
TEST_F (BandPanelEditing, TheSameBandAgainKeepsItsControls)
{
    openBand (0);
    auto& knob = *bandPanel().getKnobs().front();
    // A marker in the knob's properties shows afterwards whether the knob is still the same
    // component.
    knob.getProperties().set ("marked", true);
    setFromHost ("sat_eq0_g", 3.0f);
    display().timerCallback();
    EXPECT_TRUE (bandPanel().getKnobs().front()->getProperties().contains ("marked"));

    bench().setStation (1);
    EXPECT_FALSE (bandPanel().isVisible()) << "another station closes the band";
}

TEST_F (BandPanelEditing, ANarrowWellShrinksThePanelAndKeepsItCentred)
{
    openBand (0);
    // The panel keeps a 10-pixel margin on each side of a narrow well, (400 − 380) / 2 = 10, and
    // at 1000 pixels it stays centred, (1000 − 466) / 2 = 267.
    well().setSize (400, well().getHeight());
    EXPECT_EQ (bandPanel().getWidth(), 380);
    EXPECT_EQ (bandPanel().getX(), 10);
    well().setSize (1000, well().getHeight());
    EXPECT_EQ (bandPanel().getWidth(), 466);
    EXPECT_EQ (bandPanel().getX(), 267);
}

class EmphasisRowBinding : public hx::test::WellFixture
{
protected:
    EmphasisRow& row() { return bench().getEmphasisRow(); }
};

TEST_F (EmphasisRowBinding, RouteAndScopeFollowTheOpenStation)
{
    // The fast station gets values off the defaults, so the switch to station 0 below can be seen
    // in the strips.
    setFromHost ("fast_emph_route", 1.0f);
    setFromHost ("fast_emph_scope", 0.0f);
    EXPECT_EQ (row().getRouteStrip().getSelected(), 2) << "Saturation's route is the default, AUDIO";
    EXPECT_EQ (row().getScopeStrip().getSelected(), 1) << "and its scope the default, WHOLE RACK";

    bench().setStation (0);
    EXPECT_EQ (row().getRouteStrip().getSelected(), 1);
    EXPECT_EQ (row().getScopeStrip().getSelected(), 0);
    EXPECT_EQ (row().getRouteStrip().getComponentID(), "fast_emph_route");
    EXPECT_TRUE (row().helpText().contains ("FAST COMP"));

    // After the recorder is cleared, only the scope click is recorded, and it must write the open
    // station's scope and leave saturation's alone.
    recorder.clear();
    auto& scope = row().getScopeStrip();
    mouse.click (bench(), onBench (scope, scope.cellBounds (1).getCentre()));
    EXPECT_EQ (plain ("fast_emph_scope"), 1.0f);
    EXPECT_TRUE (recorder.isOneGesture ("fast_emph_scope"));
    EXPECT_FALSE (touchedAny ("sat_emph_scope"));
}

TEST_F (EmphasisRowBinding, BandChipsEndAtTheRightEdgeFiveApart)
{
    // The layout is checked for two stations, so it cannot pass just because of one station's
    // chips.
    for (const auto station : { 3, 1 })
    {
        bench().setStation (station);
        EXPECT_EQ (row().getBandChip (3).getRight(), row().getWidth());
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (row().getBandChip (band).getRight() + 5, row().getBandChip (band + 1).getX()) << band;
    }
    // The loop leaves station 1 open, so chip 2 belongs to that station's band 2 and a click
    // switches it off.
    mouse.click (bench(), centreOnBench (row().getBandChip (2)));
    EXPECT_EQ (plain ("slow_eq2_on"), 0.0f);
    EXPECT_TRUE (recorder.isOneGesture ("slow_eq2_on"));
}

TEST_F (EmphasisRowBinding, TheRowShowsOnlyInTheEmphasisViewWhereTheWellHidesItsChips)
{
    // In the default view the row shows and the well is 520 pixels tall with its chips hidden; the
    // focus view swaps these round.
    EXPECT_TRUE (row().isVisible());
    EXPECT_EQ (well().getHeight(), 520);
    EXPECT_FALSE (well().isChromeVisible());
    EXPECT_FALSE (well().getEngageChip()->isVisible());

    bench().setView (hx::bench::View::focus);
    EXPECT_FALSE (row().isVisible());
    EXPECT_EQ (well().getHeight(), 330);
    EXPECT_TRUE (well().getEngageChip()->isVisible());
    EXPECT_TRUE (well().getMusicalChip()->isVisible());
    EXPECT_EQ (well().getMusicalChip()->getX(), well().getEngageChip()->getRight() + 6);
}
} // namespace
