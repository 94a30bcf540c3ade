/*
 * Checks that a knob cell, a fader, a chip and a rocker bound to a parameter id the state does not
 * have take drags, double-clicks, clicks and key presses without effect. The harness recorder
 * stays empty, text readouts stay empty and switches read off. Each widget is also snapshotted, so
 * painting with no parameter behind it runs too.
 */
#include "editor/WidgetHarness.h"
#include "editor/widgets/Chip.h"
#include "editor/widgets/Fader.h"
#include "editor/widgets/KnobCell.h"
#include "editor/widgets/Rocker.h"

#include <gtest/gtest.h>

namespace
{
using namespace hx::bench;
using hx::test::laidOut;
using hx::test::WidgetHarness;

// A panel may name a parameter this build does not have; its widget then edits nothing and shows no value.
constexpr const char* missing = "sat_missing";
// Up is the step key for the knob and the fader, space the flip key for the switches.
const juce::KeyPress space { juce::KeyPress::spaceKey }, up { juce::KeyPress::upKey };

TEST (WidgetOnAMissingParameter, KnobCellTurnsWithoutEffectAndShowsNoValue)
{
    WidgetHarness bench;
    KnobCell cell { bench.state, missing, "Drive", 80 };
    laidOut (cell, 100, KnobCell::heightFor (80));

    bench.mouse.drag (cell, { 50.0f, 40.0f }, { 50.0f, 10.0f });
    bench.mouse.doubleClick (cell, { 50.0f, 40.0f });
    cell.getKnob().keyPressed (up);
    hx::test::snapshot (cell);

    // An empty recorder means no parameter event of any kind reached the state.
    EXPECT_TRUE (bench.recorder.events.empty());
    EXPECT_EQ (cell.getValueText(), "");
    EXPECT_EQ (cell.getUnitText(), "");
}

TEST (WidgetOnAMissingParameter, FaderMovesWithoutEffect)
{
    WidgetHarness bench;
    Fader fader { bench.state, missing, "Mix" };
    laidOut (fader, 200, Fader::designHeight());

    bench.mouse.drag (fader, { 20.0f, 20.0f }, { 180.0f, 20.0f });
    bench.mouse.doubleClick (fader, { 20.0f, 20.0f });
    fader.keyPressed (up);
    hx::test::snapshot (fader);

    EXPECT_TRUE (bench.recorder.events.empty());
}

TEST (WidgetOnAMissingParameter, SwitchesStayOffWhateverTheUserDoes)
{
    WidgetHarness bench;
    Chip chip { bench.state, missing, "Auto Stage" };
    // The rocker is built inverted, which on a real bypass at 0 would show on, so reading off
    // below is not just the default.
    Rocker rocker { bench.state, missing, true };
    for (juce::Component* widget : { static_cast<juce::Component*> (&chip), static_cast<juce::Component*> (&rocker) })
    {
        // At 60 x 21 the click at (30, 10) lands in the middle.
        laidOut (*widget, 60, 21);
        bench.mouse.click (*widget, { 30.0f, 10.0f });
        widget->keyPressed (space);
        hx::test::snapshot (*widget);
    }

    EXPECT_TRUE (bench.recorder.events.empty());
    EXPECT_FALSE (chip.isOn());
    EXPECT_FALSE (rocker.isOn());
}
} // namespace
