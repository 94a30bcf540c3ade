#include "parameters/ParameterDefinitions.h"
#include "plugin/HalvexAudioProcessor.h"
#include "presets/PresetExpansion.h"
#include "presets/PresetTable.h"

#include <gtest/gtest.h>

#include <utility>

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

/** Sets every switch to a raw value a host may set (below 0.5 is off, above is on); each holds the
    state it lands on. Returns the values read back, in host order. */
std::vector<float> leaveSwitchesAtRawValues (HalvexAudioProcessor& processor)
{
    int index = 0;
    for (auto* parameter : processor.getParameters())
        if (parameter->isBoolean())
        {
            const auto raw = ++index % 2 == 0 ? 0.152f : 0.848f;
            parameter->setValueNotifyingHost (raw);
            EXPECT_EQ (parameter->getValue(), raw > 0.5f ? 1.0f : 0.0f) << parameter->getName (100);
        }
    return parameterValues (processor);
}

// A host shows and automates the raw value it reads back, so after a restore every parameter must
// read exactly its restored value, whatever raw value a host left a switch at.
TEST (PresetState, SwitchesReadBackExactlyAfterARestore)
{
    HalvexAudioProcessor processor;
    processor.apvts.getParameter ("clip_bypass")->setValueNotifyingHost (0.0f);
    processor.apvts.getParameter ("delta")->setValueNotifyingHost (1.0f);
    const auto saved = parameterValues (processor);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    ASSERT_NE (leaveSwitchesAtRawValues (processor), saved);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (parameterValues (processor), saved);
    EXPECT_FALSE (processor.presetManager.modified());
}

// A preset load sets every parameter a preset touches exactly; the session's own switches (bypass,
// delta) keep whatever value they had, as every session parameter does.
TEST (PresetState, SwitchesReadBackExactlyAfterAPresetLoad)
{
    HalvexAudioProcessor reference, processor;
    reference.presetManager.loadFactory (112);
    const auto expected = parameterValues (reference);

    const auto raw = leaveSwitchesAtRawValues (processor);
    processor.presetManager.loadFactory (112);
    const auto loaded = parameterValues (processor);
    const auto& definitions = hx::parameterDefinitions();
    for (size_t i = 0; i < definitions.size(); ++i)
        EXPECT_EQ (loaded[i], hx::presets::isExcludedFromPresets (definitions[i].id) ? raw[i] : expected[i])
            << definitions[i].id;
}

// A state or a preset that holds a raw value for a switch (written by hand or by another tool) sets the
// state the value lands on, exactly: 0.5 and up is on.
TEST (PresetState, RawSwitchValuesInAStateOrPresetLoadAsExactStates)
{
    HalvexAudioProcessor processor;
    const auto blob = stateBlob (R"(<Halvex><PARAM id="delta" value="0.63"/><PARAM id="sat_bypass" value="0.5"/>)"
                                 R"(<PARAM id="fast_bypass" value="0.37"/><PARAM id="up_eq1_on" value="0.084"/></Halvex>)");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    const auto value = [&] (const char* id) { return processor.apvts.getParameter (id)->getValue(); };
    EXPECT_EQ (value ("delta"), 1.0f);
    EXPECT_EQ (value ("sat_bypass"), 1.0f);
    EXPECT_EQ (value ("fast_bypass"), 0.0f);
    EXPECT_EQ (value ("up_eq1_on"), 0.0f);

    processor.presetManager.apply ({ { "clip_bypass", 0.59f }, { "sat_emph_on", 0.084f }, { "lim_mus_on", 0.93f } });
    EXPECT_EQ (value ("clip_bypass"), 1.0f);
    EXPECT_EQ (value ("sat_emph_on"), 0.0f);
    EXPECT_EQ (value ("lim_mus_on"), 1.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("clip_bypass")->load(), 1.0f);
}

// A state's numbers are read as plain numbers. The framework's own reader overflows an integer on
// an exponent of ten digits (undefined behaviour the state fuzzer found; the sanitizer builds run
// this test); such a value, one beyond a float and one with a unit fall back to their defaults.
TEST (PresetState, StateNumbersAreReadPlainly)
{
    HalvexAudioProcessor processor;
    const auto blob = stateBlob (R"(<Halvex designPeakDb="-6e99999999999" editorScale="1e10000000000">)"
                                 R"(<PARAM id="sat_drive" value="1e10000000000"/>)"
                                 R"(<PARAM id="clip_drive" value="1e300"/>)"
                                 R"(<PARAM id="lim_ceiling" value="-3dB"/>)"
                                 R"(<PARAM id="up_mix" value=" 42.5 "/></Halvex>)");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    const auto plain = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    EXPECT_EQ (plain ("sat_drive"), 0.0f);
    EXPECT_EQ (plain ("clip_drive"), 0.0f);
    EXPECT_EQ (plain ("lim_ceiling"), -1.0f);
    EXPECT_EQ (plain ("up_mix"), 42.5f);
    EXPECT_EQ (processor.presetManager.designPeakDb(), -10.0f);
    EXPECT_FALSE (processor.apvts.state.hasProperty ("editorScale"));
}

/** Runs one audio block from inside a parameter change, as an audio thread may at any moment. */
struct BlockInsideAChange : juce::AudioProcessorParameter::Listener
{
    explicit BlockInsideAChange (HalvexAudioProcessor& processorToRun) : processor (processorToRun) {}

    void parameterValueChanged (int, float) override
    {
        if (std::exchange (armed, false))
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            configDuringTheChange = processor.lastConfig;
        }
    }
    void parameterGestureChanged (int, bool) override {}

    HalvexAudioProcessor& processor;
    bool armed = false;
    hx::ChainConfig configDuringTheChange;
};

TEST (PresetLoad, AudioNeverHearsAHalfAppliedPreset)
{
    HalvexAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.presetManager.loadFactory (0); // "Tight Punch": clip, fast, sat first
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    const auto tightPunch = processor.lastConfig;

    // A block that runs while "Bass Note E1" is half applied (every parameter reset, some set)
    // keeps Tight Punch's rack rather than the defaults' or a mixture.
    BlockInsideAChange listener (processor);
    auto* lateParameter = processor.apvts.getParameter ("clip_mus_h");
    lateParameter->addListener (&listener);
    listener.armed = true;
    processor.presetManager.loadFactory (112);
    lateParameter->removeListener (&listener);
    ASSERT_FALSE (listener.armed) << "the block ran inside the change";
    EXPECT_EQ (listener.configDuringTheChange, tightPunch);

    processor.processBlock (buffer, midi);
    EXPECT_NE (processor.lastConfig, tightPunch) << "the next block takes the whole new preset";
    EXPECT_EQ (processor.lastConfig.order[0], 5) << "Bass Note E1 starts with the clipper";
}
} // namespace
