/*
 * Tests the all-six view, which shows one card per station. The checks cover card and knob layout,
 * the model arrows, clicks that open a station, and how bypass and crest status are drawn and
 * repainted. The AllSix fixture switches the bench to all six and wraps the view's onOpen so every
 * open is counted while the bench's own handler still runs. Positions are worked out in the view's
 * coordinates and mapped onto the bench before the fixture's mouse clicks them. Parameter writes
 * made by a click are checked through the fixture's recorder.
 */
#include "PanelFixture.h"
#include "editor/look/Bench.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <array>
#include <map>

namespace
{
using hx::bench::AllSixView;
using hx::test::PrintTo;

juce::String prefixOf (int station)
{
    // The station's module prefix, from which parameter ids such as "fast_model" are formed.
    return hx::moduleDescs()[static_cast<size_t> (station)].prefix;
}

class AllSix : public hx::test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        bench().setView (hx::bench::View::allSix);
        // The bench's handler is copied before onOpen is replaced, so opening still reaches the
        // bench and the count is added on top.
        auto benchOpens = allSix().onOpen;
        allSix().onOpen = [this, benchOpens] (int station)
        {
            ++opens;
            benchOpens (station);
        };
    }

    AllSixView& allSix() { return bench().getAllSix(); }

    /** The top of the model selector: under the card's number. */
    static int selectorTop()
    {
        // The selector starts 29 pixels below the rounded-up height of the card number's 31 point
        // display font.
        return static_cast<int> (std::ceil (hx::bench::fonts::display (31.0f, 66.0f).getHeight())) + 29;
    }

    juce::Point<float> arrow (int station, int direction)
    {
        const auto card = allSix().cardBounds (station);
        // Each arrow sits 28 pixels inside its card's left or right edge, 17 pixels below the
        // selector's top.
        const auto x = direction < 0 ? card.getX() + 28 : card.getRight() - 28;
        return onBench (allSix(), { x, selectorTop() + 17 });
    }

    // Snapshot at scale 1.0, so pixel coordinates equal the view's coordinates.
    juce::Image snapshot() { return allSix().createComponentSnapshot (allSix().getLocalBounds(), true, 1.0f); }

    int opens = 0;
};

TEST_F (AllSix, TheWidestCardLaysTenKnobsFourToARowSevenPixelsApart)
{
    EXPECT_EQ (bench().designWidth(), 2147);
    // The view is 48 narrower than the 2147 design. Card 5 starts at 5 * 352 = 1760 and ends at
    // 2099, exactly the view's width.
    ASSERT_EQ (allSix().getWidth(), 2147 - 48);
    for (int station = 0; station < hx::numStations; ++station)
        EXPECT_EQ (allSix().cardBounds (station),
                   juce::Rectangle<int> (station * (339 + 13), 0, 339, AllSixView::cardHeight()));

    // Knobs per row and rows, as a user counts them on each card.
    struct Rows
    {
        int perRow, rows;
    };
    const std::array<Rows, hx::numStations> expected { { { 3, 3 }, { 3, 3 }, { 4, 3 }, { 2, 2 }, { 2, 2 }, { 2, 3 } } };
    for (int station = 0; station < hx::numStations; ++station)
    {
        const auto& card = allSix().getCard (station);
        const auto area = allSix().cardBounds (station);
        std::map<int, int> cellsPerRow;
        for (const auto& cell : card.knobCells)
        {
            // Cells are grouped into rows by their top y. The map keeps rows ordered, so its first
            // entry is the top row.
            ++cellsPerRow[cell->getY()];
            EXPECT_TRUE (area.contains (cell->getBounds())) << cell->getComponentID() << " leaves its card";
            EXPECT_LE (cell->getBottom(), card.mix->getY()) << cell->getComponentID();
        }
        EXPECT_EQ (static_cast<int> (cellsPerRow.size()), expected[static_cast<size_t> (station)].rows) << station;
        EXPECT_EQ (cellsPerRow.begin()->second, expected[static_cast<size_t> (station)].perRow) << station;
    }

    const auto& upward = allSix().getCard (2).knobCells;
    ASSERT_EQ (upward.size(), 10u);
    // The top row of the upward card holds knobs 0 to 3: 4 * 72 + 3 * 7 = 309 pixels in a 339 wide
    // card.
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ (upward[i]->getWidth(), 72);
        EXPECT_EQ (upward[i]->getX() - upward[i - 1]->getRight(), 7) << "gap before knob " << i;
    }
}

struct StepCase
{
    const char* name;
    int station, from, direction, to;
};

class AllSixStepper : public AllSix, public testing::WithParamInterface<StepCase>
{
};

// The arrows step the model as one gesture and wrap at both ends; they never open the station.
TEST_P (AllSixStepper, WrapsAtBothEndsAndOpensNothing)
{
    const auto& c = GetParam();
    const auto id = prefixOf (c.station) + "_model";
    // The model is set as if by the host and shown after a tick. The recorder is then cleared so
    // only the click's writes count.
    setFromHost (id, static_cast<float> (c.from));
    tick();
    recorder.clear();

    mouse.click (bench(), arrow (c.station, c.direction));

    EXPECT_EQ (plain (id), static_cast<float> (c.to));
    EXPECT_TRUE (recorder.isOneGesture (id));
    EXPECT_EQ (allSix().shownModel (c.station), c.to);
    EXPECT_EQ (opens, 0);
    // The bench's station stays at 3, so the arrow click switched no station.
    EXPECT_EQ (bench().getStation(), 3);
}

// Wrap cases: fast comp runs 0 to 4, upward comp 0 to 2, saturation 0 to 8.
INSTANTIATE_TEST_SUITE_P (Panel,
                          AllSixStepper,
                          testing::Values (StepCase { "FastCompLeftFromTheFirst", 0, 0, -1, 4 },
                                           StepCase { "FastCompRightFromTheLast", 0, 4, +1, 0 },
                                           StepCase { "UpwardCompRightFromTheLast", 2, 2, +1, 0 },
                                           StepCase { "SaturationLeftFromTheFirst", 3, 0, -1, 8 },
                                           StepCase { "ClipperRightInTheMiddle", 5, 1, +1, 2 },
                                           StepCase { "LimiterLeftInTheMiddle", 4, 2, -1, 1 }),
                          hx::test::caseName<StepCase>);

TEST_F (AllSix, AClickOnACardOpensItsStationEverywhereEvenWhenItIsOpen)
{
    const auto card = allSix().cardBounds (0);
    // Six pixels above the selector lands on the card face under the title, away from the arrows
    // and the selector.
    const auto face = onBench (allSix(), { card.getX() + 60, selectorTop() - 6 }); // under the title

    mouse.click (bench(), face);
    EXPECT_EQ (opens, 1);
    EXPECT_EQ (allSix().getOpen(), 0);
    EXPECT_EQ (bench().getStation(), 0);
    // Opening from the card also sets the strip and plate hidden behind the all-six view, while
    // the view itself stays on all six.
    EXPECT_EQ (bench().getStrip().getOpen(), 0) << "the hidden strip";
    EXPECT_EQ (bench().getPlate().getStation(), 0) << "the hidden plate";
    EXPECT_EQ (bench().getPlate().getModelChips().getComponentID(), "fast_model");
    EXPECT_EQ (bench().getView(), hx::bench::View::allSix);
    EXPECT_TRUE (recorder.events.empty()) << "opening writes no parameter";

    mouse.click (bench(), face);
    // A click on the card that is already open still reaches onOpen.
    EXPECT_EQ (opens, 2) << "the open card's click is passed on too";
}

// A bypassed card reads "BYPASSED" under a rule-coloured bar with an unfilled model box and dark
// knobs; a running card shows the crest it gives back. Either changes on the next tick after a
// switch or a new crest tenth, and only then.
TEST_F (AllSix, ABypassedCardSaysSoAndRedrawsWhenSwitched)
{
    // Station 3 runs with a crest of 2.4 dB; station 0 starts bypassed.
    processor.stationCrestBackDb[3] = 2.4f;
    tick();
    EXPECT_EQ (allSix().statusText (0), juce::String ("BYPASSED"));
    EXPECT_EQ (allSix().statusText (3), juce::String ("+2.4 dB CREST"));

    const auto image = snapshot();
    // The bar along the top, and the model box just inside its left rule.
    const auto bar = [&] (int station) { return image.getPixelAt (allSix().cardBounds (station).getCentreX(), 3); };
    const auto box = [&] (int station)
    { return image.getPixelAt (allSix().cardBounds (station).getX() + 44, selectorTop() + 2); };
    const auto& p = hx::bench::pal();
    EXPECT_TRUE (hx::test::sameColour (bar (0), p.plate.overlaidWith (p.rule))) << bar (0).toString();
    EXPECT_TRUE (hx::test::sameColour (box (0), p.plate)) << box (0).toString();
    EXPECT_EQ (bar (3), hx::bench::hueFor (3));
    EXPECT_EQ (box (3), hx::bench::hueFor (3));
    for (const auto& cell : allSix().getCard (0).knobCells)
        EXPECT_FALSE (cell->getKnob().isLit());
    EXPECT_FALSE (allSix().getCard (0).power->isOn());

    // Attached only now, so just the repaints caused by the switch and the ticks below are
    // recorded.
    auto& repaints = hx::test::RepaintRecorder::attachTo (allSix());

    // Clicking the power switch un-bypasses station 0 without opening the card.
    mouse.click (bench(), centreOnBench (*allSix().getCard (0).power));
    ASSERT_EQ (plain ("fast_bypass"), 0.0f);
    EXPECT_EQ (opens, 0) << "the switch is not the card";
    processor.stationCrestBackDb[0] = 1.3f;
    tick();
    EXPECT_EQ (allSix().statusText (0), juce::String ("+1.3 dB CREST"));
    // The redrawn area must cover the card's top 7 pixels, where the bar is.
    EXPECT_TRUE (repaints.areas.containsRectangle (allSix().cardBounds (0).withHeight (7)))
        << "the switched card was not redrawn";
    for (const auto& cell : allSix().getCard (0).knobCells)
        EXPECT_TRUE (cell->getKnob().isLit());

    repaints.reset();
    // 2.44 still rounds to the shown 2.4, so the tick must repaint nothing. 2.46 rounds to 2.5,
    // which redraws the card from its top down to the selector.
    processor.stationCrestBackDb[3] = 2.44f; // still 2.4
    tick();
    EXPECT_EQ (repaints.count, 0);
    processor.stationCrestBackDb[3] = 2.46f;
    tick();
    EXPECT_EQ (allSix().statusText (3), juce::String ("+2.5 dB CREST"));
    EXPECT_TRUE (repaints.areas.containsRectangle (allSix().cardBounds (3).withHeight (selectorTop())));
}
} // namespace
