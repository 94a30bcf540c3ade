#include "plugin/HalvexAudioProcessor.h"
#include "support/GestureRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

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

    const auto oldOwner = std::make_unique<HalvexAudioProcessor>();
    auto& old = *oldOwner;
    old.setStateInformation (oldState.getData(), static_cast<int> (oldState.getSize()));
    EXPECT_EQ (old.abSlots.liveSlot(), hx::SettingsSlots::slotA);
    EXPECT_EQ (values (old), slotB);
    old.selectSettingsSlot (hx::SettingsSlots::slotB);
    EXPECT_EQ (values (old), slotB);
}

/** A quarter-scale 110 Hz sine through the processor in 256-sample blocks, with `changes` made before
    the blocks that start at their sample positions. */
juce::AudioBuffer<float> sineThrough (HalvexAudioProcessor& processor,
                                      int numSamples,
                                      const std::vector<std::pair<int, std::function<void()>>>& changes)
{
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> output (2, numSamples);
    for (int i = 0; i < output.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            output.setSample (channel, i, 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * i / 48000.0f));

    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (const auto& [at, change] : changes)
            if (at == start)
                change();
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, numSamples - start));
        processor.processBlock (block, midi);
    }
    return output;
}

float largestStep (const juce::AudioBuffer<float>& output, int from, int to)
{
    auto largest = 0.0f;
    for (int i = from + 1; i < to; ++i)
        largest = std::max (largest, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));
    return largest;
}

constexpr int halfASecond = 96 * 256;
constexpr int settled = 9600; // 0.2 s

// A switch while a sine plays fades from one setting into the other: B drives the saturation 18 dB
// harder, lifts its output 6 dB and brings the fast compressor in, which alone would step the wave by
// a quarter of its size. No sample moves further than the sine's own largest step under either setting.
TEST (SettingsSlots, SwitchingIsClickFree)
{
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    set (processor, "autogain_mode", 0.0f);
    processor.selectSettingsSlot (hx::SettingsSlots::slotB);
    set (processor, "sat_drive", 18.0f);
    set (processor, "sat_out_gain", 6.0f);
    set (processor, "fast_bypass", 0.0f);
    processor.selectSettingsSlot (hx::SettingsSlots::slotA);

    const auto toB = halfASecond, backToA = 2 * halfASecond;
    const auto output = sineThrough (processor,
                                     3 * halfASecond,
                                     { { toB, [&] { processor.selectSettingsSlot (hx::SettingsSlots::slotB); } },
                                       { backToA, [&] { processor.selectSettingsSlot (hx::SettingsSlots::slotA); } } });

    const auto steadyA = largestStep (output, toB - settled, toB);
    const auto steadyB = largestStep (output, backToA - settled, backToA);
    const auto allowed = std::max (steadyA, steadyB) * 1.05f;
    EXPECT_LE (largestStep (output, toB, toB + settled), allowed) << "A's steps " << steadyA << ", B's " << steadyB;
    EXPECT_LE (largestStep (output, backToA, backToA + settled), allowed) << "A's steps " << steadyA << ", B's " << steadyB;
}

// Undo puts a step's values back as one change, faded in as a preset is: taking back an 18 dB drive
// and a 6 dB output lift made in one gesture never clicks either.
TEST (SettingsSlots, UndoingAnEditIsClickFree)
{
    const auto processorOwner = std::make_unique<HalvexAudioProcessor>();
    auto& processor = *processorOwner;
    set (processor, "autogain_mode", 0.0f);
    auto* drive = processor.apvts.getParameter ("sat_drive");
    auto* lift = processor.apvts.getParameter ("sat_out_gain");
    drive->beginChangeGesture();
    lift->beginChangeGesture();
    set (processor, "sat_drive", 18.0f);
    set (processor, "sat_out_gain", 6.0f);
    drive->endChangeGesture();
    lift->endChangeGesture();
    processor.history.commitPendingStep();
    ASSERT_TRUE (processor.history.canUndo());

    const auto undoAt = halfASecond;
    const auto output = sineThrough (processor, 2 * halfASecond, { { undoAt, [&] { processor.history.undo(); } } });
    EXPECT_FLOAT_EQ (plain (processor, "sat_drive"), 0.0f);

    const auto steadyEdited = largestStep (output, undoAt - settled, undoAt);
    const auto steadyUndone = largestStep (output, output.getNumSamples() - settled, output.getNumSamples());
    EXPECT_LE (largestStep (output, undoAt, undoAt + settled), std::max (steadyEdited, steadyUndone) * 1.05f)
        << "edited " << steadyEdited << ", undone " << steadyUndone;
}
} // namespace
