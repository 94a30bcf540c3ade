/*
 * Checks what the bench widgets give a screen reader. It covers the title each widget builds from
 * its parameter and caption, and the toggle role and checked state of a chip and the master
 * switch. It checks that their toggle action reaches the host as one gesture, and that a cell
 * strip reads as the text of its selected cell. Each test builds its own WidgetHarness, so
 * parameters start at the processor's defaults and the recorder holds only what that test did.
 */
#include "editor/WidgetHarness.h"
#include "editor/widgets/CellStrip.h"
#include "editor/widgets/Chip.h"
#include "editor/widgets/Fader.h"
#include "editor/widgets/KnobCell.h"
#include "editor/widgets/MasterSwitch.h"
#include "editor/widgets/Rocker.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace hx::bench;
using hx::test::PrintTo;
using hx::test::WidgetHarness;

// titleOf builds the widget on the harness's tree and returns its title, so the widget lives only
// for that call; name labels the generated test through caseName.
struct TitleCase
{
    const char* name;
    std::function<juce::String (juce::AudioProcessorValueTreeState&)> titleOf;
    const char* title;
};

class WidgetTitles : public testing::TestWithParam<TitleCase>
{
};

// In the cases below, a station parameter such as "sat_drive", "clip_mix", "up_auto_stage",
// "lim_bypass" or "fast_bypass" gets its station's name before the caption. A global one such as
// "in_gain", "global_mix" or "delta" keeps the caption alone. A rocker's title ends in Power or
// Bypass according to its flag.
TEST_P (WidgetTitles, NameTheStationBeforeTheCaption)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    EXPECT_EQ (c.titleOf (bench.state), c.title);
}

// A knob cell's title is on its knob, the control that takes focus.
INSTANTIATE_TEST_SUITE_P (
    WidgetAccessibility,
    WidgetTitles,
    testing::Values (
        TitleCase { "StationKnob",
                    [] (auto& state) { return KnobCell (state, "sat_drive", "Drive", 80).getKnob().getTitle(); },
                    "Saturation Drive" },
        TitleCase { "GlobalKnob",
                    [] (auto& state) { return KnobCell (state, "in_gain", "Input", 46).getKnob().getTitle(); },
                    "Input" },
        TitleCase { "StationFader",
                    [] (auto& state) { return Fader (state, "clip_mix", "Mix").getTitle(); },
                    "Clipper Mix" },
        TitleCase { "GlobalFader",
                    [] (auto& state) { return Fader (state, "global_mix", "Global Mix").getTitle(); },
                    "Global Mix" },
        TitleCase { "StationChip",
                    [] (auto& state) { return Chip (state, "up_auto_stage", "Auto Stage").getTitle(); },
                    "Upward Comp Auto Stage" },
        TitleCase { "GlobalChip", [] (auto& state) { return Chip (state, "delta", "Delta").getTitle(); }, "Delta" },
        TitleCase { "PowerRocker",
                    [] (auto& state) { return Rocker (state, "lim_bypass", true).getTitle(); },
                    "Limiter Power" },
        TitleCase { "BypassRocker",
                    [] (auto& state) { return Rocker (state, "fast_bypass", false).getTitle(); },
                    "Fast Comp Bypass" }),
    hx::test::caseName<TitleCase>);

/** A widget with what a screen reader holds of it (released first, as the reader lets go before the
    widget goes). */
struct Announced
{
    std::unique_ptr<juce::Component> widget;
    // Declared after widget because members are destroyed in reverse order, so the handler goes
    // before the widget it was made from.
    std::unique_ptr<juce::AccessibilityHandler> handler;
};

template<typename Widget> Announced announced (std::unique_ptr<Widget> widget)
{
    // The handler is made while the unique_ptr still holds the widget; moving the pointer into the
    // result leaves the widget itself where it is.
    auto handler = widget->createAccessibilityHandler();
    return { std::move (widget), std::move (handler) };
}

struct ToggleCase
{
    const char* name;
    const char* id;
    // make returns the widget and its handler together, so the widget outlives every call made on
    // the handler in the test.
    std::function<Announced (juce::AudioProcessorValueTreeState&)> make;
    // The state reported before any action: false for the chip on "sat_auto_stage", true for the
    // master switch, which reads checked while "bypass" is at its off default.
    bool checkedAtDefault;
};

class ToggleAnnouncement : public testing::TestWithParam<ToggleCase>
{
};

TEST_P (ToggleAnnouncement, IsCheckedAsShownAndItsToggleActionIsOneGesture)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    // The const applies to the Announced only; the handler it points to can still run actions and
    // report state.
    const auto toggle = c.make (bench.state);
    auto& handler = *toggle.handler;
    // ASSERT rather than EXPECT, because the checked state and the toggle action mean nothing for
    // a widget of another role.
    ASSERT_EQ (handler.getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (handler.getCurrentState().isChecked(), c.checkedAtDefault);

    // invoke returns true only when a toggle action is registered on the handler and has been run.
    EXPECT_TRUE (handler.getActions().invoke (juce::AccessibilityActionType::toggle));

    // The toggle must reach the host as a single begin, change and end on that parameter, not as
    // several edits.
    EXPECT_TRUE (bench.recorder.isOneGesture (c.id));
    // Read back after the action, the checked state must have flipped from its default.
    EXPECT_NE (handler.getCurrentState().isChecked(), c.checkedAtDefault);
}

// The master switch is checked while engaged, that is while "bypass" is off.
INSTANTIATE_TEST_SUITE_P (
    WidgetAccessibility,
    ToggleAnnouncement,
    testing::Values (ToggleCase { "Chip",
                                  "sat_auto_stage",
                                  [] (auto& state) {
                                      return announced (std::make_unique<Chip> (state, "sat_auto_stage", "Auto Stage"));
                                  },
                                  false },
                     ToggleCase { "MasterSwitch",
                                  "bypass",
                                  [] (auto& state) { return announced (std::make_unique<MasterSwitch> (state)); },
                                  true }),
    hx::test::caseName<ToggleCase>);

TEST (WidgetAccessibility, ACellStripReadsAsItsSelectedCell)
{
    // The gap here is 0 and the strip is never laid out; only its cells and selection matter to
    // the handler.
    CellStrip strip { true, 0 };
    strip.setCells ({ { "FOCUS" }, { "ALL SIX" }, { "EMPHASIS" } });
    const auto handler = strip.createAccessibilityHandler();

    strip.setSelected (1);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "ALL SIX");

    // Below zero leaves no cell selected, and the value then reads as empty text rather than any
    // cell's.
    strip.setSelected (-1);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "");
}
} // namespace
