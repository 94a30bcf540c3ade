/*
 * Tests the fader on "sat_mix": a click or drag puts the value under the mouse, and a double-click
 * returns it to the default. It also checks that host changes move both the value and the painted
 * fill, and that a fader too short for its caption paints no track. The fill is measured on a
 * snapshot by scanning one row for green pixels. The fader is lit in pure green so that its fill
 * stands apart from every ink of the palette.
 */
#include "editor/WidgetHarness.h"
#include "editor/widgets/Fader.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
using hx::bench::Fader;
using hx::test::laidOut;
using hx::test::PrintTo;
using hx::test::WidgetHarness;

// Two pixels per percent of "sat_mix" (0 to 100 %, default 100).
constexpr int faderWidth = 200;
// Pure green, so that isStationColoured can tell the lit fill from any other ink.
const juce::Colour vividStation { 0xff00ff00 };
// Values land on the parameter's 0.1 grid, so only float rounding separates them from the expected.
constexpr float onTheGrid = 1.0e-4f;

// The thresholds allow for the outline blended over the fill, while grey or dark inks, whose
// channels are close, fail the red and blue limits.
bool isStationColoured (juce::Colour pixel)
{
    // The track's faint outline over the fill still leaves it clearly green.
    return pixel.getGreen() > 128 && pixel.getRed() < 64 && pixel.getBlue() < 64;
}

/** How far the fill reaches along the middle row of the track, which takes the bottom seven rows. */
int fillWidth (Fader& fader)
{
    const auto image = hx::test::snapshot (fader);
    int width = 0;
    // width ends as one past the rightmost green pixel. The row height minus 4 is the middle of
    // the bottom seven, which run from height minus 7 to height minus 1.
    for (int x = 0; x < image.getWidth(); ++x)
        if (isStationColoured (image.getPixelAt (x, image.getHeight() - 4)))
            width = x + 1;
    return width;
}

void layOutLit (Fader& fader, int height = Fader::designHeight())
{
    fader.setStation (vividStation, true);
    // Lit before layout, so the first snapshot already paints the fill in the station's green.
    laidOut (fader, faderWidth, height);
}

struct MouseEditCase
{
    const char* name;
    float startPercent;
    std::function<void (hx::test::Mouse&, Fader&)> edit;
    float expectedPercent;
    // The number of edits the recorder must count on "sat_mix" for the whole mouse action.
    int edits;
};

class FaderMouseEdits : public testing::TestWithParam<MouseEditCase>
{
};

TEST_P (FaderMouseEdits, PutTheValueAndTheFillUnderTheMouse)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    bench.setFromHost ("sat_mix", c.startPercent);
    Fader fader { bench.state, "sat_mix", "Mix" };
    layOutLit (fader);
    // Cleared so that the host change above and the fader's construction are not counted as edits.
    bench.recorder.clear();

    c.edit (bench.mouse, fader);

    EXPECT_NEAR (bench.plain ("sat_mix"), c.expectedPercent, onTheGrid);
    EXPECT_EQ (bench.recorder.editCount ("sat_mix"), c.edits);
    // At two pixels per percent, 10 % fills 20 pixels and 75 % fills 150.
    EXPECT_EQ (fillWidth (fader), juce::roundToInt (c.expectedPercent * faderWidth / 100.0f));
}

// The first click of a double-click already moves the fader to where it landed: two edits.
INSTANTIATE_TEST_SUITE_P (WidgetFader,
                          FaderMouseEdits,
                          testing::Values (MouseEditCase { "ClickNearTheLeftEnd",
                                                           100.0f,
                                                           [] (auto& mouse, auto& fader) {
                                                               // x 20 of the 200-pixel track is 10 %.
                                                               mouse.click (fader, { 20.0f, 20.0f });
                                                           },
                                                           10.0f,
                                                           1 },
                                           MouseEditCase { "DragAcrossTheTrack",
                                                           100.0f,
                                                           [] (auto& mouse, auto& fader) {
                                                               // Only where the drag ends counts: x 150 is 75 %,
                                                               // and the whole drag is a single edit.
                                                               mouse.drag (fader, { 50.0f, 20.0f }, { 150.0f, 20.0f });
                                                           },
                                                           75.0f,
                                                           1 },
                                           MouseEditCase { "DoubleClickReturnsToTheDefault",
                                                           30.0f,
                                                           [] (auto& mouse, auto& fader) {
                                                               // x 120 would be 60 %, which the first click sets
                                                               // before the double-click returns the value to 100.
                                                               mouse.doubleClick (fader, { 120.0f, 20.0f });
                                                           },
                                                           100.0f,
                                                           2 }),
                          hx::test::caseName<MouseEditCase>);

struct HostCase
{
    const char* name;
    // nullopt leaves "sat_mix" at its default of 100 %.
    std::optional<float> hostPercent;
    int fill;
};

class FaderFill : public testing::TestWithParam<HostCase>
{
};

TEST_P (FaderFill, FollowsTheHost)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    Fader fader { bench.state, "sat_mix", "Mix" };
    layOutLit (fader);

    if (c.hostPercent)
        bench.setFromHost ("sat_mix", *c.hostPercent);

    // The fader's own value is in percent, the same units as the host's plain value.
    EXPECT_NEAR (fader.getValue(), c.hostPercent.value_or (100.0f), onTheGrid);
    EXPECT_EQ (fillWidth (fader), c.fill);
}

INSTANTIATE_TEST_SUITE_P (WidgetFader,
                          FaderFill,
                          testing::Values (HostCase { "MixAtItsDefaultFillsTheTrack", std::nullopt, faderWidth },
                                           HostCase { "Forty", 40.0f, 80 },
                                           HostCase { "Zero", 0.0f, 0 }),
                          hx::test::caseName<HostCase>);

TEST (WidgetFader, ShorterThanItsCaptionDrawsNoTrack)
{
    WidgetHarness bench;
    Fader fader { bench.state, "sat_mix", "Mix" };
    // Five pixels is less than the caption needs, so no track row is left to paint.
    layOutLit (fader, 5);

    const auto image = hx::test::snapshot (fader);

    // Every pixel is checked, and ASSERT stops at the first green one and reports its position.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_FALSE (isStationColoured (image.getPixelAt (x, y))) << x << ", " << y;
}
} // namespace
