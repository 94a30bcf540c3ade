#include "PresetPanelFixture.h"
#include "support/NamedCases.h"

#include <functional>

// Undo and redo as a user reaches them: edits made with the bench's own widgets, taken back and
// made again with the preset bar's buttons and with the keys, in a window on the display (the keys
// travel the way the window's peer hands them out). What a step holds is the processor's history
// (tests/plugin/EditHistoryTest); here, that the bench's edits land in it whole and come back exact.

namespace
{
using hx::bench::PresetBar;
using hx::test::PrintTo;

class BenchHistory : public hx::test::PresetPanelFixture
{
public:
    // The table's edits act as the user from outside the fixture.
    using PanelFixture::centreOnBench;
    using PanelFixture::mouse;
    using PanelFixture::plain;
    using PresetPanelFixture::bench;
    using PresetPanelFixture::clickBar;

    void dragDriveKnob (float pixelsUp)
    {
        auto& knob = bench().getPlate().getKnobCells().front()->getKnob(); // Saturation's Drive
        const auto from = centreOnBench (knob);
        mouse.drag (bench(), from, from.translated (0.0f, -pixelsUp));
    }

protected:
    void SetUp() override
    {
        PresetPanelFixture::SetUp();
        // The editor in a window of its own, as a host holds it: its keys end at the window.
        window.setBounds (editor->getBounds());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        editor.reset();
    }

    std::vector<float> values() const
    {
        std::vector<float> all;
        for (const auto* parameter : processor.getParameters())
            all.push_back (parameter->getValue());
        return all;
    }

    /** A key pressed while the editor's window has the keyboard. */
    bool pressKey (int keyCode, juce::ModifierKeys mods)
    {
        return window.getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, 0));
    }

    void undoKey() { EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::commandModifier)); }

    /** Gives a control the keyboard as a click in a focused window would: the X server hands the
        window the focus once it is mapped, which takes a turn or more of the message loop. */
    bool giveKeysTo (juce::Component& control)
    {
        for (int attempt = 0; attempt < 150 && ! control.hasKeyboardFocus (false); ++attempt)
        {
            control.grabKeyboardFocus();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        return control.hasKeyboardFocus (false);
    }

    juce::Component window;
};

struct EditCase
{
    const char* name;
    std::function<void (BenchHistory&)> edit;
    std::function<void (BenchHistory&)> prepare = [] (auto&) {};
};

class BenchEdits : public BenchHistory, public testing::WithParamInterface<EditCase>
{
};

// Each edit is one step: the undo button and Ctrl+Z bring every parameter back exactly, the redo
// button, Ctrl+Shift+Z and Ctrl+Y exactly to what the edit made, and the preset bar's name with them.
TEST_P (BenchEdits, UndoAndRedoByButtonsAndKeysRestoreExactValues)
{
    GetParam().prepare (*this);
    processor.history.commitPendingStep();
    const auto before = values();
    const auto titleBefore = bar().title();

    GetParam().edit (*this);
    const auto after = values();
    const auto titleAfter = bar().title();
    ASSERT_NE (after, before);

    const auto expectBefore = [&] (const char* how)
    {
        EXPECT_EQ (values(), before) << how;
        EXPECT_EQ (bar().getShownTitle(), titleBefore) << how;
    };
    const auto expectAfter = [&] (const char* how)
    {
        EXPECT_EQ (values(), after) << how;
        EXPECT_EQ (bar().getShownTitle(), titleAfter) << how;
    };

    clickBar (PresetBar::undo);
    expectBefore ("undo button");
    clickBar (PresetBar::redo);
    expectAfter ("redo button");
    undoKey();
    expectBefore ("Ctrl+Z");
    EXPECT_TRUE (pressKey ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier));
    expectAfter ("Ctrl+Shift+Z");
    undoKey();
    EXPECT_TRUE (pressKey ('y', juce::ModifierKeys::commandModifier));
    expectAfter ("Ctrl+Y");
}

INSTANTIATE_TEST_SUITE_P (
    PanelHistory,
    BenchEdits,
    testing::Values (EditCase { "KnobDrag", [] (auto& user) { user.dragDriveKnob (40.0f); } },
                     EditCase { "Chip",
                                [] (auto& user)
                                {
                                    auto& chip = user.bench().getPlate().getAutoStageChip();
                                    user.mouse.click (user.bench(), user.centreOnBench (chip));
                                } },
                     EditCase { "StripReorder",
                                [] (auto& user)
                                {
                                    auto& strip = user.bench().getStrip();
                                    user.mouse.drag (user.bench(),
                                                     user.centreOnBench (strip, strip.slotBounds (0)),
                                                     user.centreOnBench (strip, strip.slotBounds (5)));
                                } },
                     EditCase { "EqNodeDrag",
                                [] (auto& user)
                                {
                                    auto& display = user.bench().getWell().getDisplay();
                                    const auto node = [&] (double hz, double db) {
                                        return user.bench().getLocalPoint (
                                            &display,
                                            juce::Point<float> { display.freqToX (hz), display.dbToY (db) });
                                    };
                                    user.mouse.drag (user.bench(),
                                                     node (user.plain ("sat_eq0_f"), user.plain ("sat_eq0_g")),
                                                     node (300.0, 6.0));
                                },
                                [] (auto& user) { user.bench().setView (hx::bench::View::emphasis); } },
                     EditCase { "PresetLoad", [] (auto& user) { user.clickBar (PresetBar::next); } },
                     EditCase { "SwitchToB",
                                [] (auto& user) { user.clickBar (PresetBar::slotB); },
                                [] (auto& user)
                                {
                                    user.clickBar (PresetBar::slotB);
                                    user.dragDriveKnob (60.0f);
                                    user.clickBar (PresetBar::slotA);
                                } }),
    hx::test::caseName<EditCase>);

// The host's automation is the host's to undo: it leaves the buttons as they were. A copy of the live
// slot into the other is a step of its own, which the button's label names.
TEST_F (BenchHistory, AutomationIsNoStepAndTheButtonsShowWhatTheHistoryHolds)
{
    setFromHost ("sat_drive", 12.0f);
    tick();
    EXPECT_FALSE (bar().getShownCanUndo());
    EXPECT_FALSE (bar().getShownCanRedo());

    EXPECT_EQ (bar().copyText(),
               juce::String (juce::CharPointer_UTF8 ("A\xe2\x86\x92"
                                                     "B")));
    clickBar (PresetBar::copySlot);
    EXPECT_TRUE (bar().getShownCanUndo());
    clickBar (PresetBar::slotB);
    EXPECT_EQ (bar().getShownLiveSlot(), hx::SettingsSlots::slotB);
    EXPECT_EQ (bar().copyText(),
               juce::String (juce::CharPointer_UTF8 ("B\xe2\x86\x92"
                                                     "A")));

    clickBar (PresetBar::undo);
    EXPECT_EQ (bar().getShownLiveSlot(), hx::SettingsSlots::slotA);
    EXPECT_TRUE (bar().getShownCanRedo());
    EXPECT_EQ (plain ("sat_drive"), 12.0f) << "automation stays where the host put it";
}

// The keys are the history's only where the bench has them: a text field with the keyboard keeps its
// own undo, and a plain Z is no undo.
TEST_F (BenchHistory, CtrlZReachesTheHistoryOnlyWhenTheBenchHasTheKeys)
{
    dragDriveKnob (40.0f);
    const auto edited = values();

    clickBar (PresetBar::save);
    auto& field = dialog().getNameField();
    ASSERT_TRUE (giveKeysTo (field));
    field.setText ("first", false);
    field.insertTextAtCaret (" take");
    EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (field.getText(), "first") << "the field's own undo";
    EXPECT_EQ (values(), edited);
    EXPECT_TRUE (processor.history.canUndo());

    dialog().dismiss();
    pressKey ('z', {});
    EXPECT_EQ (values(), edited) << "Z alone";
    undoKey();
    EXPECT_NE (values(), edited);
    EXPECT_FALSE (processor.history.canUndo());
}
} // namespace
