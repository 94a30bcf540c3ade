#include "plugin/HalvexAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
std::vector<float> values (const HalvexAudioProcessor& processor)
{
    std::vector<float> all;
    for (const auto* parameter : processor.getParameters())
        all.push_back (parameter->getValue());
    return all;
}

/** What the bench does to a parameter for one edit: a gesture around its values. */
void gesture (HalvexAudioProcessor& processor, const juce::String& id, std::initializer_list<float> plainValues)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->beginChangeGesture();
    for (const auto value : plainValues)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

struct Edit
{
    const char* name;
    std::function<void (HalvexAudioProcessor&)> make;
    std::function<void (HalvexAudioProcessor&)> prepare = [] (auto&) {};
};

class EditHistoryEdits : public testing::TestWithParam<Edit>
{
};

// Every kind of edit the bench makes is one step: undone, every parameter is back exactly; redone,
// exactly as the edit left it.
TEST_P (EditHistoryEdits, UndoAndRedoRestoreExactValues)
{
    // About a megabyte each: on the heap, not the test's stack.
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    gesture (processor, "sat_drive", { 3.0f }); // an earlier step stays where it is
    GetParam().prepare (processor);
    processor.history.commitPendingStep();
    const auto before = values (processor);

    GetParam().make (processor);
    processor.history.commitPendingStep();
    const auto after = values (processor);
    ASSERT_NE (after, before);

    processor.history.undo();
    EXPECT_EQ (values (processor), before);
    processor.history.redo();
    EXPECT_EQ (values (processor), after);
    processor.history.undo();
    EXPECT_EQ (values (processor), before);
    EXPECT_TRUE (processor.history.canUndo()) << "the earlier steps are still there";
}

INSTANTIATE_TEST_SUITE_P (
    BenchEdits,
    EditHistoryEdits,
    testing::Values (
        Edit { "KnobDrag", [] (auto& p) { gesture (p, "fast_thresh", { -12.0f, -18.0f, -24.5f }); } },
        Edit { "Chip", [] (auto& p) { gesture (p, "lim_model", { 2.0f }); } },
        Edit { "Reorder",
               [] (auto& p)
               {
                   gesture (p, "fast_pos", { 0.4f });
                   gesture (p, "up_pos", { 0.0f });
               } },
        Edit { "EqNodeDrag",
               [] (auto& p)
               {
                   auto* frequency = p.apvts.getParameter ("sat_eq1_f");
                   auto* gain = p.apvts.getParameter ("sat_eq1_g");
                   frequency->beginChangeGesture();
                   gain->beginChangeGesture();
                   for (int i = 1; i <= 8; ++i)
                   {
                       frequency->setValueNotifyingHost (frequency->convertTo0to1 (500.0f + 100.0f * i));
                       gain->setValueNotifyingHost (gain->convertTo0to1 (-1.5f * i));
                   }
                   gain->endChangeGesture();
                   frequency->endChangeGesture();
               } },
        Edit { "PresetLoad", [] (auto& p) { p.presetManager.loadFactory (7); } },
        Edit { "SwitchToB",
               [] (auto& p) { p.selectSettingsSlot (hx::SettingsSlots::slotB); },
               [] (auto& p)
               {
                   p.selectSettingsSlot (hx::SettingsSlots::slotB);
                   gesture (p, "clip_drive", { 6.0f });
                   p.selectSettingsSlot (hx::SettingsSlots::slotA);
               } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The host's automation arrives without gestures: it is the host's to undo, never a step here. An A/B
// switch undone makes the slot it left live again, and B still holds what it held.
TEST (EditHistory, HostAutomationIsNotRecordedAndSlotsUndoWhole)
{
    // About a megabyte each: on the heap, not the test's stack.
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    processor.apvts.getParameter ("sat_drive")->setValueNotifyingHost (0.8f);
    processor.history.commitPendingStep();
    EXPECT_FALSE (processor.history.canUndo());

    processor.selectSettingsSlot (hx::SettingsSlots::slotB);
    gesture (processor, "sat_drive", { -6.0f });
    processor.history.commitPendingStep();
    const auto slotB = values (processor);
    processor.selectSettingsSlot (hx::SettingsSlots::slotA);

    processor.history.undo(); // the switch to A
    EXPECT_EQ (processor.abSlots.liveSlot(), hx::SettingsSlots::slotB);
    EXPECT_EQ (values (processor), slotB);
    processor.history.undo(); // the drive
    processor.history.undo(); // the switch to B
    EXPECT_EQ (processor.abSlots.liveSlot(), hx::SettingsSlots::slotA);
    processor.history.redo();
    processor.history.redo();
    EXPECT_EQ (values (processor), slotB);
}

// Undoing a preset load brings back the preset shown before it, with its modified mark as it was;
// redoing it, the loaded one unmodified. A copy into the slot that is not live undoes whole.
TEST (EditHistory, UndoBringsBackThePresetShownAndTheSlotACopyReplaced)
{
    // About a megabyte each: on the heap, not the test's stack.
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    auto& manager = processor.presetManager;
    manager.loadFactory (3);
    gesture (processor, "sat_drive", { 5.0f });
    processor.history.commitPendingStep();
    const auto edited = manager.currentName();
    ASSERT_TRUE (manager.modified());

    manager.loadFactory (7);
    processor.history.commitPendingStep();
    const auto loaded = manager.currentName();
    ASSERT_NE (loaded, edited);
    processor.history.undo();
    EXPECT_EQ (manager.currentName(), edited);
    EXPECT_TRUE (manager.modified());
    processor.history.redo();
    EXPECT_EQ (manager.currentName(), loaded);
    EXPECT_FALSE (manager.modified());

    processor.selectSettingsSlot (hx::SettingsSlots::slotB);
    gesture (processor, "clip_drive", { 6.0f });
    processor.history.commitPendingStep();
    const auto slotB = values (processor);
    processor.selectSettingsSlot (hx::SettingsSlots::slotA);
    processor.copySettingsSlot (hx::SettingsSlots::slotA, hx::SettingsSlots::slotB);
    processor.history.undo();
    processor.selectSettingsSlot (hx::SettingsSlots::slotB);
    EXPECT_EQ (values (processor), slotB) << "B holds what it held before the copy";
}

TEST (EditHistory, KeepsAtLeastAHundredSteps)
{
    // About a megabyte each: on the heap, not the test's stack.
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    for (int i = 0; i < 150; ++i)
    {
        gesture (processor, "sat_drive", { static_cast<float> (i % 30) });
        processor.history.commitPendingStep();
    }
    int undone = 0;
    while (processor.history.canUndo())
    {
        processor.history.undo();
        ++undone;
    }
    EXPECT_GE (undone, 100);
}
} // namespace
