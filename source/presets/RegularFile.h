#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace hx
{
/** Why a path cannot be read as a regular file, in a few words ("no such file", "it is a folder",
    "it is not a regular file"); empty when it can. Asks the file system only (links followed) and
    never opens the file, so a FIFO or a socket cannot block the caller. */
juce::String whyNotARegularFile (const juce::File& file);

/** Reads a whole regular file of at most maximumBytes. The file is opened without blocking and
    checked on the open descriptor, so a FIFO, a socket or a device swapped in gives an error instead
    of a hang; anything larger than the limit is refused before any of it is read. On failure:
    nothing, and `reason` says why in a few words. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file,
                                                  juce::int64 maximumBytes,
                                                  juce::String& reason);

/** Replaces the target with these bytes only once all of them are on disk: they go to a file beside
    it, are flushed to the device and their size checked (a full disk or a file-size limit can cut a
    write short without any error), and only then is that file renamed over the target. On failure
    the target is as it was, no temporary file is left, and `reason` says why in a few words. */
bool replaceFileWhole (const juce::File& target, const void* data, size_t numBytes, juce::String& reason);
} // namespace hx
