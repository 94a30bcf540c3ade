/*
 * Builds each of three on/off widgets (chip, master switch, inverted rocker) and flips it in each
 * of three ways (click, space, return), nine cases in all. Each case checks that the plain value
 * goes from v to 1 - v as one recorded gesture, that the widget's shown state changes, and that an
 * unrelated key is refused and records nothing. Further tests check that chips and the master
 * switch follow host changes, that the master switch calls onStateChange only when its state
 * really flips, and that it is wider when bypassed by the difference of its label widths.
 */
#include "editor/WidgetHarness.h"
#include "editor/look/Bench.h"
#include "editor/widgets/Chip.h"
#include "editor/widgets/MasterSwitch.h"
#include "editor/widgets/Rocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using hx::bench::Chip;
using hx::bench::MasterSwitch;
using hx::bench::Rocker;
using hx::test::laidOut;
using hx::test::WidgetHarness;

/** An on/off widget as its panel builds it, and what it shows. */
struct Switch
{
    const char* name;
    const char* id;
    // Builds the widget on the harness state and hands it to the test as its owner.
    std::function<std::unique_ptr<juce::Component> (juce::AudioProcessorValueTreeState&)> make;
    // Reads the widget's own on state through its concrete type; a dynamic_cast to a reference
    // throws std::bad_cast if make built another type.
    std::function<bool (juce::Component&)> shownOn;
};

/** What the user does to flip it. */
struct Flip
{
    const char* name;
    std::function<void (WidgetHarness&, juce::Component&)> act;
};

class SwitchFlips : public testing::TestWithParam<std::tuple<Switch, Flip>>
{
};

TEST_P (SwitchFlips, ItsParameterAsOneGesture)
{
    const auto& [kind, flip] = GetParam();
    WidgetHarness bench;
    const auto widget = kind.make (bench.state);
    laidOut (*widget, 60, 21);
    const auto before = bench.plain (kind.id);
    const auto shownBefore = kind.shownOn (*widget);

    flip.act (bench, *widget);

    // This assumes a plain value of 0 or 1: 0 becomes 1 and 1 becomes 0.
    EXPECT_EQ (bench.plain (kind.id), 1.0f - before);
    EXPECT_TRUE (bench.recorder.isOneGesture (kind.id));
    // Compared against the state before rather than a fixed value, because the inverted rocker
    // shows on while its parameter is 0.
    EXPECT_NE (kind.shownOn (*widget), shownBefore);

    // Clearing first makes the next check see only what the 'x' key causes.
    bench.recorder.clear();
    // Returning false leaves the key unconsumed, so it can reach the host.
    EXPECT_FALSE (widget->keyPressed (juce::KeyPress ('x'))) << "other keys are the host's";
    EXPECT_TRUE (bench.recorder.events.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Widget,
    SwitchFlips,
    testing::Combine (
        testing::Values (Switch { "Chip",
                                  "sat_auto_stage",
                                  [] (auto& state)
                                  { return std::make_unique<Chip> (state, "sat_auto_stage", "Auto Stage"); },
                                  [] (auto& widget) { return dynamic_cast<Chip&> (widget).isOn(); } },
                         Switch { "MasterSwitch",
                                  "bypass",
                                  [] (auto& state) { return std::make_unique<MasterSwitch> (state); },
                                  [] (auto& widget) { return dynamic_cast<MasterSwitch&> (widget).isEngaged(); } },
                         Switch { "InvertedRocker",
                                  "sat_bypass",
                                  [] (auto& state) { return std::make_unique<Rocker> (state, "sat_bypass", true); },
                                  [] (auto& widget) { return dynamic_cast<Rocker&> (widget).isOn(); } }),
        testing::Values (Flip { "Click",
                                [] (auto& bench, auto& widget) {
                                    bench.mouse.click (widget, { 30.0f, 10.0f });
                                } },
                         Flip { "Space",
                                [] (auto&, auto& widget)
                                { EXPECT_TRUE (widget.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))); } },
                         Flip { "Return",
                                [] (auto&, auto& widget)
                                { EXPECT_TRUE (widget.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); } })),
    [] (const auto& row) { return std::string (std::get<0> (row.param).name) + "By" + std::get<1> (row.param).name; });

TEST (WidgetChip, ShowsAHostChange)
{
    WidgetHarness bench;
    Chip chip { bench.state, "sat_auto_stage", "Auto Stage" };
    ASSERT_FALSE (chip.isOn());
    bench.setFromHost ("sat_auto_stage", 1.0f);
    EXPECT_TRUE (chip.isOn());
    bench.setFromHost ("sat_auto_stage", 0.0f);
    EXPECT_FALSE (chip.isOn());
}

TEST (WidgetMasterSwitch, ShowsAHostChangeAndTellsItsOwnerOnlyOfFlips)
{
    WidgetHarness bench;
    MasterSwitch master { bench.state };
    int flips = 0;
    master.onStateChange = [&flips] { ++flips; };

    bench.setFromHost ("bypass", 1.0f);
    // A bypass value of 1 means not engaged.
    EXPECT_FALSE (master.isEngaged());
    EXPECT_EQ (flips, 1);

    bench.setFromHost ("bypass", 1.0f);
    // Setting the same value again raises no callback.
    EXPECT_EQ (flips, 1) << "the same value again is no flip";

    bench.setFromHost ("bypass", 0.0f);
    EXPECT_TRUE (master.isEngaged());
    EXPECT_EQ (flips, 2);
}

TEST (WidgetMasterSwitch, BypassedIsWiderByTheDifferenceOfItsLabels)
{
    WidgetHarness bench;
    MasterSwitch master { bench.state };
    const auto engagedWidth = master.designWidth();

    bench.setFromHost ("bypass", 1.0f);

    const auto font = hx::bench::fonts::mono (10.0f, 0.18f, true);
    // Each label width is rounded up to whole pixels before the two are subtracted, for example
    // 52.3 and 45.1 give 53 - 46 = 7.
    const auto labelWidth = [&font] (const char* label)
    { return static_cast<int> (std::ceil (hx::bench::textWidth (label, font))); };
    EXPECT_GT (master.designWidth(), engagedWidth);
    EXPECT_EQ (master.designWidth() - engagedWidth, labelWidth ("BYPASSED") - labelWidth ("ENGAGED"));
}
} // namespace
