#include "plugin/HalvexAudioProcessor.h"
#include "presets/PresetTable.h"

#include <gtest/gtest.h>

namespace
{
std::vector<float> parameterValues (HalvexAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A state blob in the framework's layout (magic number, text length, text) around any text. */
juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}

TEST (PresetState, EveryFactoryPresetComesBackFromTheHostsStateUnmodified)
{
    HalvexAudioProcessor saving, restoring;
    const auto& presets = hx::presets::factory();
    for (int index = 0; index < static_cast<int> (presets.size()); ++index)
    {
        const auto& preset = presets[static_cast<size_t> (index)];
        SCOPED_TRACE (preset.name);
        saving.presetManager.loadFactory (index);
        juce::MemoryBlock blob;
        saving.getStateInformation (blob);

        restoring.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (restoring.presetManager.currentName(), preset.name);
        EXPECT_EQ (restoring.presetManager.currentCategory(), preset.category);
        EXPECT_EQ (restoring.presetManager.currentNote(), preset.note);
        EXPECT_EQ (restoring.presetManager.designPeakDb(), preset.designPeakDb);
        EXPECT_FALSE (restoring.presetManager.modified());
        EXPECT_EQ (parameterValues (restoring), parameterValues (saving));
    }

    // An edit saved with the project is still an edit after the restore.
    saving.apvts.getParameter ("sat_drive")->setValueNotifyingHost (0.9f);
    juce::MemoryBlock blob;
    saving.getStateInformation (blob);
    restoring.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (restoring.presetManager.modified());
}

TEST (PresetState, HostileStateBlobsChangeNothing)
{
    HalvexAudioProcessor processor;
    processor.presetManager.loadFactory (12);
    const auto before = parameterValues (processor);

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<Halvex>";
    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs {
        { "deeply nested", stateBlob (deep) },
        { "document type", stateBlob ("<!DOCTYPE Halvex [<!ENTITY e \"&e;\">]><Halvex presetName=\"&e;\"/>") },
        { "not XML", stateBlob ("just words") },
        { "length beyond the data", stateBlob ("<Halvex") },
        { "no header", juce::MemoryBlock ("<Halvex presetName=\"x\"/>", 24) },
        { "empty", juce::MemoryBlock() },
    };
    for (const auto& [name, blob] : blobs)
    {
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (parameterValues (processor), before) << name;
        EXPECT_EQ (processor.presetManager.currentName(), "Crack & Snap") << name;
    }
    processor.setStateInformation (nullptr, 64);
    EXPECT_EQ (parameterValues (processor), before);
}
} // namespace
