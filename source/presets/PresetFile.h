#pragma once

#include "PresetRecord.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace hx::presets
{
inline constexpr const char* presetFileExtension = ".hxpreset";

/** The user's preset folder: Documents/Halvex Saturation/Presets (it may not exist yet). */
juce::File userPresetFolder();

/** The ".hxpreset" regular files directly inside the user folder (links followed), sorted by name
    ignoring case; their contents are not read, and nothing else there (a FIFO, a socket) is opened. */
juce::Array<juce::File> userPresetFiles();

/** What a user preset file gives: its identity and its parameter settings (plain values). */
struct PresetFileContents
{
    juce::String name;
    float designPeakDb = -10.0f;
    juce::String note;
    std::vector<Setting> settings;
};

/** Reads a ".hxpreset" file. The settings come from the last child of the root that has children
    of its own (the state copy), one per element with a non-empty "id" and a numeric "value";
    anything else is skipped. The name falls back to the file name, the design peak to -10 dBFS.
    Nothing when the file is missing, not a regular file, larger than any preset could be, not XML,
    or has no parameter list: such a file must change nothing; `reason` then says why in a few words. */
std::optional<PresetFileContents> readPresetFile (const juce::File& file, juce::String& reason);

/** The same for a file's text, without a file name to fall back on. */
std::optional<PresetFileContents> parsePresetText (const juce::String& text);

/** The file's document: root "HXPRESET" (name, category, designPeak, schemaVersion) holding a copy
    of the plug-in's state without the editor's window scale. */
std::unique_ptr<juce::XmlElement> presetDocument (const juce::String& name,
                                                  double designPeakDb,
                                                  const juce::ValueTree& state);
/** Writes the document to the target through a file beside it, renamed over the target only once
    every byte is on disk; false when anything failed, and the target is then as it was. */
bool writePresetFile (const juce::XmlElement& document, const juce::File& target);
} // namespace hx::presets
