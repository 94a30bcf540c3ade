#include "Session.h"

#include "PluginState.h"
#include "PresetLookup.h"
#include "presets/RegularFile.h"

namespace hx::render
{
namespace
{
    /** An LV2 plug-in takes the host's parameter values, and tells the host its own, only with a
        block: one block of silence carries the state, preset and settings just applied across both
        ways, so that a saved state holds them and the values listed are the plug-in's. */
    void exchangeValuesWithLv2Plugin (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> silence (instance.getTotalNumOutputChannels(), blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silence, midi);
        instance.releaseResources();
    }
} // namespace

std::optional<Session> openSession (const Options& options, double sampleRate, int numChannels, juce::String& error)
{
    const auto bundle = options.pluginPath.isNotEmpty()
                            ? juce::File::getCurrentWorkingDirectory().getChildFile (options.pluginPath)
                            : defaultBundle (options.format);

    auto loaded = loadPlugin (options.format, bundle, sampleRate, options.blockSize, error);
    if (! loaded)
        return std::nullopt;

    Session session { std::move (*loaded), std::nullopt };
    auto& instance = *session.plugin.instance;

    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    if (! instance.setBusesLayout (layout))
    {
        error = "the plug-in refuses " + channels.getDescription() + " in and out" +
                (options.format == PluginFormat::lv2 && numChannels == 1
                     ? juce::String (" (the LV2 bundle is stereo only; the VST3 bundle, the default, takes mono)")
                     : juce::String());
        return std::nullopt;
    }

    session.parameters = HostedParameters::bind (instance, error);
    if (! session.parameters)
        return std::nullopt;

    if (options.stateFile.isNotEmpty())
    {
        // A state is tens of kilobytes; a file far larger is none.
        constexpr juce::int64 largestStateBytes = 16 << 20;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile);
        juce::String reason;
        const auto read = readRegularFile (file, largestStateBytes, reason);
        if (! read || read->isEmpty())
        {
            error = "cannot read the state file '" + file.getFullPathName() + "': " +
                    (read ? juce::String ("it is empty") : reason);
            return std::nullopt;
        }
        const auto& state = *read;
        // The plug-in ignores a blob that is not its state, which would pass for a load of defaults.
        if (! holdsPluginState (options.format, state))
        {
            error = "'" + file.getFullPathName() + "' holds no Halvex Saturation state";
            return std::nullopt;
        }
        instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    if (options.presetName.isNotEmpty())
    {
        const auto preset = findPreset (options.presetName, error);
        if (! preset)
            return std::nullopt;
        session.parameters->applyPreset (preset->settings);
    }

    for (const auto& assignment : options.settings)
        if (! session.parameters->set (assignment, error))
            return std::nullopt;

    if (options.format == PluginFormat::lv2)
        exchangeValuesWithLv2Plugin (instance, sampleRate, options.blockSize);
    return session;
}

int prepareAndSettle (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    constexpr int settleMilliseconds = 400; // more than one tick of the plug-in's 4 Hz timer
    instance.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> silence (instance.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    silence.clear();
    instance.processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMilliseconds);
    silence.clear();
    instance.processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Silence through the plug-in while it settled must not show in the output: start clean.
    instance.reset();
    return instance.getLatencySamples();
}

void prepareOffline (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, blockSize);
    // A VST3 host reads the latency just before it activates the plug-in, which sets the latency up
    // while being activated; the change would reach the host only through message loops. Activated
    // a second time, the plug-in hands over the latency of its settings at once (and starts its
    // pass afresh).
    instance.releaseResources();
    instance.prepareToPlay (sampleRate, blockSize);
}
} // namespace hx::render
