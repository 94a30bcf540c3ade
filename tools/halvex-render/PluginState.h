#pragma once

#include "Options.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace hx::render
{
/** The plug-in's own state XML inside a host's state blob: a VST3 host keeps it in base64 as the
    component's state of its XML, an LV2 host as the plug-in's state string in its Turtle. Nothing
    when the blob holds none (another format's blob, another product's, a text file, a WAV). */
std::unique_ptr<juce::XmlElement> pluginStateInside (PluginFormat format, const juce::MemoryBlock& hostState);

/** Whether the plug-in would restore anything from the blob: its own state holds at least one value
    of a parameter it knows. The plug-in ignores anything else, which a host cannot see. */
bool holdsPluginState (PluginFormat format, const juce::MemoryBlock& hostState);
} // namespace hx::render
