#pragma once

#include "Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx::render
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::File bundle;
};

/** The bundle a format loads when no path is given: the installed one when present, else the one
    this tool was built beside. */
juce::File defaultBundle (PluginFormat format);

/** Loads the plug-in from its bundle with JUCE's own hosting, as a DAW would. Message thread. */
std::optional<LoadedPlugin> loadPlugin (PluginFormat format,
                                        const juce::File& bundle,
                                        double sampleRate,
                                        int blockSize,
                                        juce::String& error);
} // namespace hx::render
