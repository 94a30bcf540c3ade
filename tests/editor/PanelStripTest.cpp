#include "PanelFixture.h"
#include "editor/look/Bench.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <array>
#include <vector>

namespace
{
using hx::test::PrintTo;
using Order = std::array<int, hx::numStations>;

const std::array<const char*, hx::numStations> positionIds { "fast_pos", "slow_pos", "up_pos",
                                                             "sat_pos",  "lim_pos",  "clip_pos" };

class Strip : public hx::test::PanelFixture
{
protected:
    hx::bench::StationStrip& strip() { return bench().getStrip(); }

    juce::Point<float> slotCentre (int slot) { return centreOnBench (strip(), strip().slotBounds (slot)); }

    Order published() const
    {
        Order order {};
        for (size_t slot = 0; slot < order.size(); ++slot)
            order[slot] = processor.displayOrder[slot].load();
        return order;
    }

    /** Runs the glide's 60 Hz frames until every tile rests in its slot; false if that takes over a second. */
    bool glideToRest()
    {
        for (int frame = 0; frame < 60; ++frame)
        {
            if (tilesInTheirSlots())
                return true;
            strip().timerCallback();
        }
        return tilesInTheirSlots();
    }

    bool tilesInTheirSlots()
    {
        for (int slot = 0; slot < hx::numStations; ++slot)
            if (strip().getTileX (strip().getOrder()[static_cast<size_t> (slot)]) !=
                static_cast<float> (strip().slotBounds (slot).getX()))
                return false;
        return true;
    }
};

TEST_F (Strip, SlotsShareTheContentWidthWithTheSparePixelFirstAndNineBetween)
{
    ASSERT_EQ (strip().getWidth(), 1132); // q = 181, r = 1
    const std::array<juce::Rectangle<int>, hx::numStations> slots { {
        { 0, 7, 182, 152 },
        { 191, 7, 181, 152 },
        { 381, 7, 181, 152 },
        { 571, 7, 181, 152 },
        { 761, 7, 181, 152 },
        { 951, 7, 181, 152 },
    } };
    for (int slot = 0; slot < hx::numStations; ++slot)
    {
        EXPECT_EQ (strip().slotBounds (slot), slots[static_cast<size_t> (slot)]) << "slot " << slot;
        EXPECT_FLOAT_EQ (strip().getTileX (slot), static_cast<float> (slots[static_cast<size_t> (slot)].getX()));
    }

    // Hits: the whole strip height over a slot's width; the gaps and below the strip hit nothing.
    EXPECT_EQ (strip().moduleAt ({ 181, 0 }), 0);
    EXPECT_EQ (strip().moduleAt ({ 182, 80 }), -1);
    EXPECT_EQ (strip().moduleAt ({ 190, 80 }), -1);
    EXPECT_EQ (strip().moduleAt ({ 191, 158 }), 1);
    EXPECT_EQ (strip().moduleAt ({ 1131, 80 }), 5);
    EXPECT_EQ (strip().moduleAt ({ 500, 159 }), -1);
}

struct PressCase
{
    const char* name;
    juce::Point<float> movement;
    bool opens;
};

class StripPress : public Strip, public testing::WithParamInterface<PressCase>
{
};

// A press that moves less than 5 pixels is a click: it opens the station and writes no position. One
// that moves 5 or more is a drag, even when it ends over the tile's own slot: all six positions are
// written again (unchanged) and onReorder is called, but nothing opens.
TEST_P (StripPress, OpensOnlyWhenItMovedUnderFivePixels)
{
    const auto& c = GetParam();
    int reorders = 0;
    strip().onReorder = [&reorders] { ++reorders; };

    const auto from = slotCentre (1);
    mouse.drag (bench(), from, from + c.movement, 4);

    if (c.opens)
    {
        EXPECT_EQ (bench().getStation(), 1);
        EXPECT_EQ (strip().getOpen(), 1);
        EXPECT_EQ (bench().getPlate().getStation(), 1);
        EXPECT_FALSE (touchedAny ("_pos"));
        EXPECT_EQ (reorders, 0);
    }
    else
    {
        EXPECT_EQ (bench().getStation(), 3) << "a drag opens nothing";
        EXPECT_EQ (strip().getOpen(), 3);
        for (size_t station = 0; station < positionIds.size(); ++station)
        {
            EXPECT_TRUE (recorder.isOneGesture (positionIds[station])) << positionIds[station];
            EXPECT_FLOAT_EQ (plain (positionIds[station]), 0.2f * static_cast<float> (station));
        }
        EXPECT_EQ (reorders, 1);
    }
    EXPECT_EQ (strip().getOrder(), (Order { 0, 1, 2, 3, 4, 5 }));
}

INSTANTIATE_TEST_SUITE_P (Panel,
                          StripPress,
                          testing::Values (PressCase { "StillClick", { 0.0f, 0.0f }, true },
                                           PressCase { "MovedUnderFivePixels", { 3.0f, 3.0f }, true },
                                           PressCase { "MovedFivePixels", { 3.0f, 4.0f }, false },
                                           PressCase { "DroppedHalfATileAwayOnItsOwnSlot", { 80.0f, 0.0f }, false }),
                          hx::test::caseName<PressCase>);

TEST_F (Strip, DraggingTheFirstTileToTheLastSlotWritesAllSixPositionsAndTheProcessorFollows)
{
    mouse.drag (bench(), slotCentre (0), slotCentre (5));

    const Order dragged { 1, 2, 3, 4, 5, 0 };
    EXPECT_EQ (strip().getOrder(), dragged);
    const std::array<float, hx::numStations> positions { 1.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f };
    for (size_t station = 0; station < positionIds.size(); ++station)
    {
        EXPECT_TRUE (recorder.isOneGesture (positionIds[station])) << positionIds[station];
        EXPECT_FLOAT_EQ (plain (positionIds[station]), positions[station]) << positionIds[station];
    }

    // The others glide: one 60 Hz frame takes each part of the way, and they come to rest in their slots.
    const auto slowFrom = strip().getTileX (1);
    strip().timerCallback();
    EXPECT_GT (strip().getTileX (1), 0.0f);
    EXPECT_LT (strip().getTileX (1), slowFrom);
    EXPECT_TRUE (glideToRest());

    // Until the engine has taken the positions, its old order must not pull the tiles back.
    tick();
    EXPECT_EQ (strip().getOrder(), dragged);
    processBlock();
    EXPECT_EQ (published(), dragged);
    tick();
    EXPECT_EQ (strip().getOrder(), dragged);
    EXPECT_TRUE (tilesInTheirSlots());
}

struct RaceCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> hostWrites;
};

class StripRace : public Strip, public testing::WithParamInterface<RaceCase>
{
};

// Host automation that rewrites positions right after a drop (a lane in read mode) decides the order
// the engine runs; the strip must show that order, and keep following the host afterwards, rather
// than wait for ever for its own order to come back.
TEST_P (StripRace, AutomationOverwritingADropIsFollowed)
{
    mouse.drag (bench(), slotCentre (0), slotCentre (5));
    for (const auto& [id, value] : GetParam().hostWrites)
        setFromHost (id, value);
    processBlock();
    ASSERT_NE (published(), (Order { 1, 2, 3, 4, 5, 0 }));
    tick();
    EXPECT_EQ (strip().getOrder(), published());

    const auto overwritten = published();
    setFromHost ("clip_pos", 0.0f);
    processBlock();
    ASSERT_NE (published(), overwritten);
    tick();
    EXPECT_EQ (strip().getOrder(), published()) << "the strip still follows the host";
}

INSTANTIATE_TEST_SUITE_P (Panel,
                          StripRace,
                          testing::Values (RaceCase { "OnePositionRewritten", { { "sat_pos", 0.0f } } },
                                           RaceCase { "AllSixRestored",
                                                      { { "fast_pos", 0.0f },
                                                        { "slow_pos", 0.2f },
                                                        { "up_pos", 0.4f },
                                                        { "sat_pos", 0.6f },
                                                        { "lim_pos", 0.8f },
                                                        { "clip_pos", 1.0f } } }),
                          hx::test::caseName<RaceCase>);

TEST_F (Strip, AnOrderPublishedWhileIdleMakesTheTilesJumpAtTheNextTick)
{
    setFromHost ("sat_pos", 0.0f); // ties keep the station order: Fast, then Saturation
    processBlock();
    const Order hosted { 0, 3, 1, 2, 4, 5 };
    ASSERT_EQ (published(), hosted);
    EXPECT_EQ (strip().getOrder(), (Order { 0, 1, 2, 3, 4, 5 })) << "not before the tick";

    tick();
    EXPECT_EQ (strip().getOrder(), hosted);
    EXPECT_TRUE (tilesInTheirSlots()) << "the tiles jump rather than glide";
    EXPECT_FALSE (touchedAny ("fast_pos")) << "the strip writes back nothing it only follows";
    EXPECT_EQ (strip().notchCentre(), strip().slotBounds (1).getCentreX());
}

TEST_F (Strip, AnOrderPublishedWhileATileIsHeldWaitsForTheRelease)
{
    mouse.press (strip(), strip().slotBounds (2).getCentre().toFloat());
    setFromHost ("sat_pos", 0.0f);
    processBlock();
    tick();
    EXPECT_EQ (strip().getOrder(), (Order { 0, 1, 2, 3, 4, 5 }));

    mouse.release();
    EXPECT_EQ (bench().getStation(), 2) << "the press was a click";
    tick();
    EXPECT_EQ (strip().getOrder(), (Order { 0, 3, 1, 2, 4, 5 }));
    EXPECT_TRUE (tilesInTheirSlots());
}

// The bar along a tile's top: the station's hue when it runs, a fifth of it over the tile when bypassed.
TEST_F (Strip, ABypassedTileShowsAFifthOfItsHueAndRepaintsWhenSwitched)
{
    ASSERT_EQ (plain ("fast_bypass"), 1.0f);
    ASSERT_EQ (plain ("lim_bypass"), 0.0f);
    const auto barPixel = [this] (int station)
    {
        const auto image = strip().createComponentSnapshot (strip().getLocalBounds(), true, 1.0f);
        return image.getPixelAt (strip().slotBounds (strip().slotOf (station)).getCentreX(), 7 + 4);
    };
    EXPECT_TRUE (hx::test::sameColour (barPixel (4), hx::bench::hueFor (4))) << barPixel (4).toString();
    const auto faint = hx::bench::pal().tile.overlaidWith (hx::bench::hueFor (0).withAlpha (0.2f));
    EXPECT_TRUE (hx::test::sameColour (barPixel (0), faint)) << barPixel (0).toString() << " for " << faint.toString();

    // Switching Fast on (its power switch, not the tile) repaints its tile and opens nothing.
    auto& repaints = hx::test::RepaintRecorder::attachTo (strip());
    mouse.click (bench(), centreOnBench (strip().getPowerSwitch (0)));
    EXPECT_EQ (plain ("fast_bypass"), 0.0f);
    EXPECT_TRUE (recorder.isOneGesture ("fast_bypass"));
    EXPECT_EQ (bench().getStation(), 3);
    EXPECT_TRUE (repaints.areas.containsRectangle (strip().slotBounds (0).withHeight (8)))
        << "the tile's bar was not repainted";
}
} // namespace
