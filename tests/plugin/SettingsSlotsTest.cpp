#include "plugin/HalvexAudioProcessor.h"
#include "support/GestureRecorder.h"

#include <gtest/gtest.h>

namespace
{
void set (HalvexAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float plain (const HalvexAudioProcessor& processor, const juce::String& id)
{
    const auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

std::vector<float> values (const HalvexAudioProcessor& processor)
{
    std::vector<float> all;
    for (const auto* parameter : processor.getParameters())
        all.push_back (parameter->getValue());
    return all;
}

// A and B hold whole settings: switching brings back exactly what each held, sets only what differs
// (one host gesture each) and leaves the session's own parameters alone.
TEST (SettingsSlots, SwitchingLoadsExactlyTheOtherSlot)
{
    // About a megabyte each: on the heap, not the test's stack.
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    set (processor, "sat_drive", 7.3f);
    set (processor, "lim_ceiling", -3.0f);
    set (processor, "in_gain", 4.0f);
    const auto slotA = values (processor);

    processor.selectSettingsSlot (hx::SettingsSlots::slotB);
    EXPECT_EQ (values (processor), slotA) << "a slot never filled starts as a copy of the other";
    set (processor, "sat_drive", 12.0f);
    set (processor, "fast_bypass", 0.0f); // the fast compressor in, which the default rack leaves out
    const auto slotB = values (processor);

    hx::test::GestureRecorder recorder { processor };
    processor.selectSettingsSlot (hx::SettingsSlots::slotA);
    EXPECT_EQ (values (processor), slotA);
    EXPECT_TRUE (recorder.isOneGesture ("sat_drive"));
    EXPECT_TRUE (recorder.isOneGesture ("fast_bypass"));
    EXPECT_EQ (recorder.count (hx::test::GestureRecorder::Event::begin, "lim_ceiling"), 0) << "unchanged, untouched";

    set (processor, "in_gain", -2.0f); // the session's trim is no part of a slot
    processor.selectSettingsSlot (hx::SettingsSlots::slotB);
    EXPECT_FLOAT_EQ (plain (processor, "sat_drive"), 12.0f);
    EXPECT_EQ (plain (processor, "fast_bypass"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "in_gain"), -2.0f);

    // Copied into the live slot, a slot loads; into the other, it waits there.
    processor.abSlots.copy (hx::SettingsSlots::slotA, hx::SettingsSlots::slotB);
    EXPECT_FLOAT_EQ (plain (processor, "sat_drive"), 7.3f);
    set (processor, "sat_drive", 1.0f);
    processor.abSlots.copy (hx::SettingsSlots::slotB, hx::SettingsSlots::slotA);
    processor.selectSettingsSlot (hx::SettingsSlots::slotA);
    EXPECT_FLOAT_EQ (plain (processor, "sat_drive"), 1.0f);
}

// Both slots travel with the state; a state saved before there were slots loads into A, B equal to it.
TEST (SettingsSlots, SlotsTravelWithTheStateAndOldStatesLoadIntoA)
{
    // About a megabyte each: on the heap, not the test's stack.
    const auto savedOwner = std::make_unique<HalvexAudioProcessor>();
    auto& saved = *savedOwner;
    set (saved, "sat_drive", 7.3f);
    saved.selectSettingsSlot (hx::SettingsSlots::slotB);
    set (saved, "sat_drive", -4.1f);
    set (saved, "clip_ceiling", -2.7f);
    const auto slotB = values (saved);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    // About a megabyte each: on the heap, not the test's stack.

    const auto restoredOwner = std::make_unique<HalvexAudioProcessor>();

    auto& restored = *restoredOwner;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored.abSlots.liveSlot(), hx::SettingsSlots::slotB);
    EXPECT_EQ (values (restored), slotB);
    restored.selectSettingsSlot (hx::SettingsSlots::slotA);
    EXPECT_FLOAT_EQ (plain (restored, "sat_drive"), 7.3f);
    EXPECT_EQ (plain (restored, "clip_ceiling"), plain (*std::make_unique<HalvexAudioProcessor>(), "clip_ceiling"));

    // The same state without its slots, as this plug-in saved it before.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    xml->deleteAllChildElementsWithTagName (hx::SettingsSlots::stateType.toString());
    juce::MemoryBlock oldState;
    juce::AudioProcessor::copyXmlToBinary (*xml, oldState);

    // About a megabyte each: on the heap, not the test's stack.

    const auto oldOwner = std::make_unique<HalvexAudioProcessor>();

    auto& old = *oldOwner;
    old.setStateInformation (oldState.getData(), static_cast<int> (oldState.getSize()));
    EXPECT_EQ (old.abSlots.liveSlot(), hx::SettingsSlots::slotA);
    EXPECT_EQ (values (old), slotB);
    old.selectSettingsSlot (hx::SettingsSlots::slotB);
    EXPECT_EQ (values (old), slotB);
}

} // namespace
