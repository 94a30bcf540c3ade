/*
 * Drives the EQ display with the mouse and with host changes, and checks that its coordinate
 * mapping, the edits written for each press, drag, wheel and modifier click, the hit radii, and
 * the drawn curve all agree with the parameters and with the engine. Each press or drag has to
 * reach the host as one gesture per parameter, and pointing or closing a selection must write
 * nothing. The curve is compared point by point with an EmphasisEq given the same stored settings.
 * Rebuild and repaint counters check that a tick changes nothing unless the settings, the size or
 * the sample rate have changed. The parameterised suites take their printed names from each case's
 * name field.
 */
#include "WellFixture.h"
#include "engine/EmphasisEq.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <cmath>

namespace
{
using hx::test::PrintTo;
using Type = hx::Emphasis::Type;

class EqDisplayEditing : public hx::test::WellFixture
{
protected:
    /** The y of the drawn curve at a pixel column. */
    float curveYAt (int column)
    {
        // The path is walked element by element, and the y of the first point whose x rounds to
        // the column is returned; closePath elements are skipped because they carry no point.
        juce::Path::Iterator it (display().getCurvePath());
        while (it.next())
            if (it.elementType != juce::Path::Iterator::closePath && juce::roundToInt (it.x1) == column)
                return it.y1;
        // A non-fatal failure is used, so the test goes on and its later checks still report.
        ADD_FAILURE() << "no point at column " << column;
        return 0.0f;
    }
};

TEST_F (EqDisplayEditing, CoordinatesRoundTripAndClampAtTheEdgesOfTheRange)
{
    auto& d = display();
    const auto w = static_cast<float> (d.getWidth()), h = static_cast<float> (d.getHeight());
    ASSERT_GT (w, 1000.0f);
    for (const auto hz : { 20.0, 20000.0, 1000.0 })
        EXPECT_NEAR (d.xToFreq (d.freqToX (hz)), hz, hz * 1e-5) << hz << " Hz";
    for (const auto db : { -30.0, 30.0, 0.0, -12.5 })
        EXPECT_NEAR (d.yToDb (d.dbToY (db)), db, 1e-4) << db << " dB";
    EXPECT_FLOAT_EQ (d.freqToX (20.0), 0.0f);
    EXPECT_FLOAT_EQ (d.freqToX (20000.0), w);
    EXPECT_DOUBLE_EQ (d.xToFreq (-40.0f), 20.0);
    EXPECT_NEAR (d.xToFreq (w + 40.0f), 20000.0, 1e-6);
    EXPECT_DOUBLE_EQ (d.yToDb (-3.0f), 30.0);     // above the top edge
    EXPECT_DOUBLE_EQ (d.yToDb (h + 3.0f), -30.0); // below the bottom edge
    EXPECT_FLOAT_EQ (d.dbToY (45.0), 0.0f);
    EXPECT_FLOAT_EQ (d.dbToY (-45.0), h);
}

// The press that adds a band keeps hold of it: the drag moves it, and each parameter it wrote reaches
// the host as one gesture.
TEST_F (EqDisplayEditing, AClickOnEmptySpaceAddsABandThatTheSamePressDrags)
{
    auto& d = display();
    // 10 % of the width maps to 20 · 1000^0.1, which is about 39.9 Hz.
    const auto x = 0.1f * d.getWidth();
    const auto y = d.dbToY (12.0);
    mouse.press (bench(), onDisplay (x, y));

    // Band 0 is the default bell, so the first free band is band 1; at 10 % of the width, a low shelf.
    EXPECT_EQ (plain ("sat_eq1_type"), static_cast<float> (Type::LowShelf));
    EXPECT_NEAR (plain ("sat_eq1_f"), 20.0 * std::pow (1000.0, 0.1), 0.05);
    EXPECT_NEAR (plain ("sat_eq1_g"), 12.0f, 0.01f);
    EXPECT_NEAR (plain ("sat_eq1_q"), 0.707f, 0.005f); // Q moves in steps of 0.01
    EXPECT_EQ (plain ("sat_eq1_on"), 1.0f);
    EXPECT_EQ (d.getSelectedBand(), 1);
    EXPECT_TRUE (bandPanel().isVisible());
    EXPECT_EQ (bandPanel().getBand(), 1);
    // Release ends the adding press, so the drag below starts a new gesture on the node that now
    // exists.
    mouse.release();

    recorder.clear();
    const auto from = onDisplay (x, y);
    const auto to = onDisplayAt (5000.0, -9.0);
    // Because the drag starts on band 1's node, it grabs that band and does not add another one.
    mouse.drag (bench(), from + juce::Point<float> (1.0f, 0.0f), to);
    EXPECT_NEAR (plain ("sat_eq1_f"), 5000.0f, 5.0f);
    EXPECT_NEAR (plain ("sat_eq1_g"), -9.0f, 0.01f);
    EXPECT_TRUE (recorder.isOneGesture ("sat_eq1_f"));
    EXPECT_TRUE (recorder.isOneGesture ("sat_eq1_g"));
    EXPECT_FALSE (touchedAny ("_type")) << "moving a node adds nothing";
}

TEST_F (EqDisplayEditing, AddingAndDraggingInOnePressIsOneGesturePerParameter)
{
    auto& d = display();
    // One press adds the band in the middle of the display and drags it to 200 Hz at +3 dB; type,
    // frequency and gain must each arrive as a single gesture.
    mouse.drag (bench(), onDisplay (0.5f * d.getWidth(), d.dbToY (6.0)), onDisplayAt (200.0, 3.0));
    for (const auto* id : { "sat_eq1_type", "sat_eq1_f", "sat_eq1_g" })
        EXPECT_TRUE (recorder.isOneGesture (id)) << id;
    EXPECT_EQ (plain ("sat_eq1_type"), static_cast<float> (Type::Bell));
    EXPECT_NEAR (plain ("sat_eq1_f"), 200.0f, 0.5f);
    EXPECT_FALSE (touchedAny ("_on")) << "the band was already on";
}

TEST_F (EqDisplayEditing, ClicksOnEmptySpaceCloseASelectionFirstAndAddNothingWhenAllBandsAreInUse)
{
    auto& d = display();
    // This point at 90 % of the width and +20 dB is clear of every node.
    const auto empty = onDisplay (0.9f * d.getWidth(), d.dbToY (20.0));
    mouse.click (bench(), onDisplayAt (1000.0, -6.0)); // the default bell
    ASSERT_EQ (d.getSelectedBand(), 0);
    recorder.clear();
    // While a band is selected, a click on empty space only closes the selection.
    mouse.click (bench(), empty);
    EXPECT_EQ (d.getSelectedBand(), -1);
    EXPECT_FALSE (bandPanel().isVisible());
    EXPECT_TRUE (recorder.events.empty()) << "closing the selection writes nothing";

    // With no selection, the same click now adds a band, and at 90 % of the width that band is a
    // high shelf.
    mouse.click (bench(), empty);
    EXPECT_EQ (plain ("sat_eq1_type"), static_cast<float> (Type::HighShelf));
    // Bands 2 and 3 become flat bells at 900 and 1200 Hz, so all four bands are in use.
    for (int band = 2; band < 4; ++band)
        setBand (band, Type::Bell, 300.0f * (band + 1), 0.0f);
    // The selection is cleared first, so the click below is not used up closing it.
    d.select (-1);
    recorder.clear();
    mouse.click (bench(), onDisplay (0.5f * d.getWidth(), d.dbToY (-20.0)));
    EXPECT_TRUE (recorder.events.empty());
}

struct HitCase
{
    const char* name;
    float distance;
    bool hits;
};

class EqDisplayHits : public EqDisplayEditing, public testing::WithParamInterface<HitCase>
{
};

// Nodes answer closer than 15 pixels; the musical handle at 12 pixels and nearer.
TEST_P (EqDisplayHits, NodesAndTheHandleAnswerWithinTheirRadius)
{
    const auto& c = GetParam();
    auto& d = display();
    // The default band 0 sits at 1000 Hz and −6 dB.
    const juce::Point<float> node { d.freqToX (1000.0), d.dbToY (-6.0) };
    EXPECT_EQ (d.bandAt (node + juce::Point<float> (0.0f, c.distance)), c.hits ? 0 : -1);

    // The handle only exists with the musical bank on; the 14.9-pixel case hits the node but
    // misses the handle.
    setFromHost ("sat_mus_on", 1.0f);
    const auto handle = d.musicalHandle();
    EXPECT_EQ (d.overMusicalHandle (handle + juce::Point<float> (c.distance, 0.0f)), c.distance <= 12.0f);
}

INSTANTIATE_TEST_SUITE_P (Edges,
                          EqDisplayHits,
                          testing::Values (HitCase { "Centre", 0.0f, true },
                                           HitCase { "HandleEdge", 12.0f, true },
                                           HitCase { "JustInside", 14.9f, true },
                                           HitCase { "AtFifteen", 15.0f, false }),
                          hx::test::caseName<HitCase>);

TEST_F (EqDisplayEditing, OverlappingNodesGoToTheLowerBand)
{
    // Band 2 is placed 30 Hz and 1 dB away from band 0, so the two nodes overlap.
    setBand (2, Type::Bell, 1030.0f, -5.0f);
    EXPECT_EQ (display().bandAt ({ display().freqToX (1030.0), display().dbToY (-5.0) }), 0);
}

struct WheelCase
{
    const char* name;
    float startQ, delta, expectedQ;
};

class EqDisplayWheel : public EqDisplayEditing, public testing::WithParamInterface<WheelCase>
{
};

// The cases fit a Q that is scaled by 1 + 2 · delta and clamped to 0.1–20. For example, 2 · (1 −
// 0.5) = 1.0, and 0.5 · (1 − 2) is below the floor, so it stays at 0.1.
TEST_P (EqDisplayWheel, TheWheelScalesQWithinItsRangeAsOneGesture)
{
    const auto& c = GetParam();
    setFromHost ("sat_eq0_q", c.startQ);
    recorder.clear();
    mouse.wheel (bench(), onDisplayAt (1000.0, -6.0), c.delta);
    EXPECT_NEAR (plain ("sat_eq0_q"), c.expectedQ, 0.01f);
    // An exact compare is fine here, because both values come from the same case literal.
    if (c.expectedQ == c.startQ)
        EXPECT_TRUE (recorder.events.empty()) << "a Q at its limit is not written again";
    else
        EXPECT_TRUE (recorder.isOneGesture ("sat_eq0_q"));
}

INSTANTIATE_TEST_SUITE_P (Steps,
                          EqDisplayWheel,
                          testing::Values (WheelCase { "Up", 1.0f, 0.25f, 1.5f },
                                           WheelCase { "Down", 2.0f, -0.25f, 1.0f },
                                           WheelCase { "CannotRaiseTwenty", 20.0f, 0.5f, 20.0f },
                                           WheelCase { "CannotLowerTheFloor", 0.1f, -0.25f, 0.1f },
                                           WheelCase { "HardDownStopsAtTheFloor", 0.5f, -1.0f, 0.1f }),
                          hx::test::caseName<WheelCase>);

TEST_F (EqDisplayEditing, TheWheelOnEmptySpaceDoesNothingAndOnTheHandleSetsTheBankQ)
{
    auto& d = display();
    // The wheel is turned over empty space at 90 % of the width and +25 dB, where there is no
    // node.
    mouse.wheel (bench(), onDisplay (0.9f * d.getWidth(), d.dbToY (25.0)), 0.5f);
    EXPECT_TRUE (recorder.events.empty());

    setFromHost ("sat_mus_on", 1.0f);
    setFromHost ("sat_mus_q", 10.0f);
    recorder.clear();
    // The handle is found in display coordinates and turned into bench coordinates, where the
    // mouse acts.
    mouse.wheel (bench(), bench().getLocalPoint (&d, d.musicalHandle()), 0.5f);
    EXPECT_NEAR (plain ("sat_mus_q"), 20.0f, 0.01f);
    EXPECT_TRUE (recorder.isOneGesture ("sat_mus_q"));
}

TEST_F (EqDisplayEditing, RightClickOrAltClickBypassesAndRestoresABand)
{
    const auto node = onDisplayAt (1000.0, -6.0);
    // A right-click toggles the band's on switch without selecting it; an alt-click toggles it
    // back.
    mouse.click (bench(), node, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (plain ("sat_eq0_on"), 0.0f);
    EXPECT_TRUE (recorder.isOneGesture ("sat_eq0_on"));
    EXPECT_EQ (display().getSelectedBand(), -1) << "a bypass does not select";

    mouse.click (bench(), node, juce::ModifierKeys::altModifier);
    EXPECT_EQ (plain ("sat_eq0_on"), 1.0f);

    recorder.clear();
    mouse.click (bench(), onDisplay (5.0f, 5.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (recorder.events.empty()) << "right-click on empty space";
}

TEST_F (EqDisplayEditing, ADoubleClickFlattensANodeButNotTheBandItsFirstClickAdded)
{
    auto& d = display();
    // The gain is written in a single edit, and only one, to flatten the node.
    mouse.doubleClick (bench(), onDisplayAt (1000.0, -6.0));
    EXPECT_EQ (plain ("sat_eq0_g"), 0.0f);
    EXPECT_EQ (recorder.editCount ("sat_eq0_g"), 1);

    const auto empty = onDisplay (0.5f * d.getWidth(), d.dbToY (15.0));
    d.select (-1);
    // The first click of this double click adds band 1 at +15 dB, and the second click must not
    // flatten that new band.
    mouse.doubleClick (bench(), empty);
    EXPECT_EQ (plain ("sat_eq1_type"), static_cast<float> (Type::Bell));
    EXPECT_NEAR (plain ("sat_eq1_g"), 15.0f, 0.01f) << "the new band stays where it was placed";
}

TEST_F (EqDisplayEditing, DraggingTheMusicalHandleTunesTheBankToNotesWithinRange)
{
    auto& d = display();
    setFromHost ("sat_mus_on", 1.0f);
    const auto handle = bench().getLocalPoint (&d, d.musicalHandle());
    // Dragging past the left edge clamps to 20 Hz, so the note lands at the low end of its range.
    mouse.drag (bench(), handle, onDisplay (-50.0f, d.dbToY (-12.0)));
    EXPECT_EQ (plain ("sat_mus_note"), 15.0f); // 12 · log2 (20 / 440) + 69 ≈ 15.49
    EXPECT_NEAR (plain ("sat_mus_g"), -12.0f, 0.01f);
    EXPECT_TRUE (recorder.isOneGesture ("sat_mus_note"));

    // Note 15 is 19.4 Hz, left of the display's edge: the handle is taken by its part inside.
    mouse.drag (bench(),
                bench().getLocalPoint (&d, d.musicalHandle() + juce::Point<float> (8.0f, 0.0f)),
                onDisplay (d.getWidth() + 50.0f, -10.0f));
    EXPECT_EQ (plain ("sat_mus_note"), 108.0f); // about 135 unclamped at 20 kHz
    EXPECT_EQ (plain ("sat_mus_g"), 30.0f);
}

// What is drawn is what the audio hears: the curve is the pair's response, as a pair of the engine
// given the same settings computes it, bands, Musical band and musical bank together.
TEST_F (EqDisplayEditing, TheCurveFollowsTheEnginesResponseOfTheSameSettings)
{
    setBand (0, Type::Bell, 1000.0f, 12.0f, 2.0f);
    setBand (1, Type::HighPass, 60.0f, 0.0f, 0.707f);
    setBand (2, Type::Musical, 220.0f, -9.0f, 6.0f);
    setFromHost ("sat_mus_on", 1.0f);
    auto& d = display();
    // The tick makes the display read the new parameters and build its curve before the curve is
    // sampled.
    d.timerCallback();

    hx::EqParams settings; // from the parameters as stored (they keep to their steps)
    for (int band = 0; band < 3; ++band)
    {
        const auto id = [band] (const char* suffix) { return "sat_eq" + juce::String (band) + suffix; };
        settings.bands[static_cast<size_t> (band)] = { static_cast<int> (plain (id ("_type"))),
                                                       plain (id ("_f")),
                                                       plain (id ("_g")),
                                                       plain (id ("_q")),
                                                       true };
    }
    // Band 3 is set to Off to match the display, which draws only the three bands set above.
    settings.bands[3].type = Type::Off;
    settings.musicalOn = true;
    settings.musicalNote = static_cast<int> (plain ("sat_mus_note"));
    settings.musicalGainDb = plain ("sat_mus_g");
    settings.musicalQ = plain ("sat_mus_q");
    settings.musicalPartials = static_cast<int> (plain ("sat_mus_h"));
    hx::EmphasisEq pair;
    // 48 kHz is the rate the display assumes, so both compute the same response.
    pair.setParams (settings, 48000.0);

    const auto w = d.getWidth();
    const auto h = static_cast<double> (d.getHeight());
    for (const auto hz : { 1000.0, 60.0, 220.0, 110.0, 5000.0 })
    {
        const auto column = juce::roundToInt (d.freqToX (hz));
        // The frequency at the exact column is used, because rounding moves the x away from the
        // requested frequency. The expected y follows the display's mapping: for example, +12 dB
        // gives h · (0.5 − 0.2) = 0.3 h.
        const auto atColumn = 20.0 * std::pow (1000.0, static_cast<double> (column) / w);
        const auto expectedY = h * std::clamp (0.5 - pair.magnitudeDb (atColumn) / 60.0, 0.0, 1.0);
        EXPECT_NEAR (curveYAt (column), expectedY, 0.01) << hz << " Hz";
    }
    EXPECT_EQ (d.partialCountOf (2), pair.bandPartials[2]);
    EXPECT_EQ (d.partialsOf (2).size(), 17u); // Q 6 asks for 17, and all lie below 20 kHz
}

TEST_F (EqDisplayEditing, ABellIsDrawnAtItsGainAtItsCentre)
{
    setBand (0, Type::Bell, 1000.0f, 12.0f, 2.0f);
    display().timerCallback();
    // Within a pixel column of the centre a Q 2 bell is within a few hundredths of a dB of its gain.
    EXPECT_NEAR (display().yToDb (curveYAt (juce::roundToInt (display().freqToX (1000.0)))), 12.0, 0.05);
}

TEST_F (EqDisplayEditing, PathsAreRebuiltOnlyWhenSettingsSizeOrRateChange)
{
    auto& d = display();
    // The first tick settles any pending build, so the counts below start from a quiet state.
    d.timerCallback();
    const auto builds = d.getCurveBuilds();
    auto& repaints = hx::test::RepaintRecorder::attachTo (d);
    d.timerCallback();
    d.timerCallback();
    EXPECT_EQ (d.getCurveBuilds(), builds);
    EXPECT_EQ (repaints.count, 0) << "nothing changed, nothing repainted";

    setFromHost ("sat_eq0_g", 3.0f);
    d.timerCallback();
    EXPECT_EQ (d.getCurveBuilds(), builds + 1);
    EXPECT_GT (repaints.count, 0);

    // A resize rebuilds at once, with no tick needed.
    d.setSize (d.getWidth() - 10, d.getHeight());
    EXPECT_EQ (d.getCurveBuilds(), builds + 2);
    bench().setView (hx::bench::View::focus); // a shorter well
    // Column 0 is 20 Hz, where the curve is near 0 dB, so it lies at mid-height of the new,
    // shorter well.
    EXPECT_NEAR (curveYAt (0), d.getHeight() / 2.0f, 1.0f) << "the curve is drawn for the new height";

    const auto resizedBuilds = d.getCurveBuilds();
    processBlock(); // prepared at 48 kHz: the rate the display assumed, so nothing to rebuild
    d.timerCallback();
    EXPECT_EQ (d.getCurveBuilds(), resizedBuilds);
    // Changing the rate requires a rebuild on the next tick, because the engine's response depends
    // on the rate.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    processor.prepareToPlay (96000.0, 512);
    d.timerCallback();
    EXPECT_EQ (d.getCurveBuilds(), resizedBuilds + 1);
}

TEST_F (EqDisplayEditing, APointerOverANodeOrTheHandleRedrawsItOnEnteringAndLeaving)
{
    setFromHost ("sat_mus_on", 1.0f);
    recorder.clear();
    auto& d = display();
    auto& repaints = hx::test::RepaintRecorder::attachTo (d);
    const auto node = onDisplayAt (1000.0, -6.0);
    // Only crossing into or out of a node or the handle repaints: once on entering the node, once
    // on moving to the handle and once on reaching empty space.
    mouse.move (bench(), node);
    EXPECT_EQ (repaints.count, 1);
    mouse.move (bench(), node + juce::Point<float> (2.0f, 1.0f));
    EXPECT_EQ (repaints.count, 1) << "still over the same node";
    mouse.move (bench(), bench().getLocalPoint (&d, d.musicalHandle()));
    EXPECT_EQ (repaints.count, 2);
    mouse.move (bench(), onDisplay (0.9f * d.getWidth(), d.dbToY (25.0)));
    EXPECT_EQ (repaints.count, 3);
    EXPECT_TRUE (recorder.events.empty()) << "pointing writes nothing";
}

TEST_F (EqDisplayEditing, ABandSwitchedOffElsewhereLosesItsSelection)
{
    // The starting value of −2 differs from −1, so it shows whether onSelect was called at all.
    int told = -2;
    display().select (0);
    display().onSelect = [&told] (int band) { told = band; };
    setFromHost ("sat_eq0_type", 0.0f);
    display().timerCallback();
    EXPECT_EQ (display().getSelectedBand(), -1);
    EXPECT_EQ (told, -1);
}
} // namespace
