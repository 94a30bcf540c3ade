/*
 * Test helpers around a plug-in bundle hosted as a HostedPlugin. loadBundle loads the bundle and
 * binds its parameter access, and the other members then set or read parameters through that
 * binding. The free functions make a fixed test signal, run audio through an instance block by
 * block, compare output with a delayed input, and rewrite the plug-in state inside a VST3 host
 * state.
 */
#include "bundle/BundleFixture.h"

namespace hx::test
{
void HostedPlugin::set (const juce::String& assignment)
{
    juce::String error;
    // A rejected assignment fails the test with the returned error but does not stop it.
    EXPECT_TRUE (parameters->set (assignment, error)) << error;
}

void HostedPlugin::setNeutral()
{
    for (const auto& desc : moduleDescs())
        set (juce::String (desc.prefix) + "_bypass=1");
    // Bypasses every module and zeroes the three global choices, leaving the rack as neutral as
    // these parameters allow.
    set ("autogain_mode=0");
    set ("latency_class=0");
    set ("os_factor=0");
}

void HostedPlugin::leaveSwitchesAtRawValues()
{
    const auto& definitions = parameterDefinitions();
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].kind == ParameterKind::boolean)
            parameters->parameter (static_cast<int> (i))->setValueNotifyingHost (i % 2 == 0 ? 0.152f : 0.848f);
}

std::vector<float> HostedPlugin::values() const
{
    std::vector<float> result;
    // Returns normalised values (getValue), one per definition, in definition order.
    for (size_t i = 0; i < parameterDefinitions().size(); ++i)
        result.push_back (parameters->parameter (static_cast<int> (i))->getValue());
    return result;
}

std::optional<HostedPlugin> loadBundle (render::PluginFormat format, double sampleRate, int blockSize)
{
    // Any format other than VST3 uses the LV2 bundle path.
    const juce::File bundle (format == render::PluginFormat::vst3 ? HX_VST3_BUNDLE_PATH : HX_LV2_BUNDLE_PATH);
    juce::String error;
    auto loaded = render::loadPlugin (format, bundle, sampleRate, blockSize, error);
    if (! loaded)
    {
        ADD_FAILURE() << error;
        return std::nullopt;
    }

    // The parameters are bound only after the plug-in has moved into `hosted`, so the binding
    // refers to the instance the caller keeps.
    HostedPlugin hosted { std::move (*loaded), std::nullopt };
    hosted.parameters = render::HostedParameters::bind (hosted.instance(), error);
    if (! hosted.parameters)
    {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    return hosted;
}

juce::AudioBuffer<float> programme (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random { 42 };
    for (int i = 0; i < numSamples; ++i)
    {
        // Every third stretch of 4800 samples is loud noise. For example, samples 0 to 4799 get
        // 0.4, samples 4800 to 14399 get 0.02, and loud noise returns at 14400.
        const auto burst = (i / 4800) % 3 == 0 ? 0.4f : 0.02f;
        const auto tone = 0.3f * std::sin (0.0523f * static_cast<float> (i));
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel,
                              i,
                              tone * (channel == 0 ? 1.0f : 0.7f) + burst * (random.nextFloat() * 2.0f - 1.0f));
    }
    return buffer;
}

juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& instance,
                                          const juce::AudioBuffer<float>& input,
                                          int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, output.getNumSamples() - start);
        // Each block aliases a slice of `output`, so processing happens in place. The last block
        // is shorter when the length is not a multiple of blockSize.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        instance.processBlock (block, midi);
    }
    return output;
}

void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    ASSERT_GE (latency, 0);
    // The first `latency` output samples are not compared. The first mismatch beyond a tolerance
    // of 1e-6 ends the check.
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), input.getSample (channel, i - latency), 1e-6f)
                << "channel " << channel << ", sample " << i << ", latency " << latency;
}

namespace
{
    juce::XmlElement* componentState (juce::XmlElement& hostState)
    {
        return hostState.getChildByName ("IComponent");
    }
} // namespace

juce::MemoryBlock withPluginStateEdited (const juce::MemoryBlock& vst3HostState,
                                         const std::function<void (juce::XmlElement&)>& edit)
{
    auto hostState =
        juce::AudioProcessor::getXmlFromBinary (vst3HostState.getData(), static_cast<int> (vst3HostState.getSize()));
    auto pluginState = render::pluginStateInside (render::PluginFormat::vst3, vst3HostState);
    // An unreadable host state or plugin state gives an empty block rather than a failure.
    if (hostState == nullptr || pluginState == nullptr)
        return {};

    edit (*pluginState);
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*pluginState, component);

    auto* element = componentState (*hostState);
    element->deleteAllTextElements();
    // The edited plugin state replaces the IComponent element's text as Base64, and the whole host
    // state is then encoded again.
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*hostState, result);
    return result;
}
} // namespace hx::test
