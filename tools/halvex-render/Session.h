#pragma once

#include "HostedParameters.h"
#include "Options.h"
#include "PluginLoader.h"

#include <optional>

namespace hx::render
{
/** The rate the commands run the plug-in at when no input file sets one. */
inline constexpr double defaultSampleRate = 48000.0;

/** The plug-in, loaded, with its parameters checked against the table and the command line's
    state and settings applied. */
struct Session
{
    LoadedPlugin plugin;
    std::optional<HostedParameters> parameters;
};

/** Loads the bundle the options name in the given channel layout (1 or 2, in and out), then applies
    --state, --preset and --set in that order. Nothing, with an error, when any step fails. */
std::optional<Session> openSession (const Options& options, double sampleRate, int numChannels, juce::String& error);

/** Prepares the plug-in and lets it settle before audio counts: an LV2 plug-in receives its
    parameters with the first block, the plug-in applies oversampling and latency class on its
    4 Hz timer, and a VST3 host learns the new latency on its message loop. Returns the latency. */
int prepareAndSettle (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

/** Prepares the plug-in to process offline, as a DAW's export does: it applies every setting at the
    block that sees it, so nothing needs to settle. The host knows the latency on return, except
    that an LV2 plug-in, which receives its parameters with the first block, reports it after that. */
void prepareOffline (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
} // namespace hx::render
