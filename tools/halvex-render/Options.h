#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace hx::render
{
enum class PluginFormat
{
    vst3,
    lv2
};

/** A command line, parsed. Options may stand anywhere; what remains are the command's words. */
struct Options
{
    juce::String command;        // "info", "params", "presets", "render", "snapshot", "state", "help"
    juce::StringArray arguments; // the positional words after the command
    PluginFormat format = PluginFormat::vst3;
    juce::String pluginPath;    // empty: the installed bundle, else the one this tool was built with
    juce::String presetName;    // --preset: applied after --state, before any --set
    juce::StringArray settings; // "ID=VALUE" of every --set
    std::optional<double> sampleRate;
    int blockSize = 512;
    juce::String stateFile;
    double scale = 1.0;    // snapshot: pixels per editor pixel
    bool realtime = false; // render: as a live host plays, instead of offline as a DAW exports
    // snapshot: points clicked in the editor before the picture, in order, in its pixels at scale 1
    std::vector<juce::Point<int>> clicks;
};

/** Parses argv[1..]; on failure returns nothing and sets a one-line error. */
std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error);

/** The usage text. */
juce::String usage();
} // namespace hx::render
