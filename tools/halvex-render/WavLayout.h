#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace hx::render
{
/** Where a WAV file's samples are and what its header promises, read from the chunks themselves:
    the size the data chunk claims is checked against the file's real length before anything is
    allocated for it, and the 64-bit float samples JUCE's reader refuses are found here too. */
struct WavLayout
{
    int formatTag = 0; // 1 integer PCM, 3 IEEE float (an extensible header's sub-format)
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    int bytesPerFrame = 0;
    juce::int64 dataOffset = 0;
    juce::int64 declaredFrames = 0; // what the header says the data chunk holds
    juce::int64 framesOnDisk = 0;   // whole frames between the data's start and the file's end
};

/** The layout of a RIFF or RF64 WAVE stream; nothing when it is not one or has no format and data
    chunks. Reads only the chunk headers. */
std::optional<WavLayout> readWavLayout (juce::InputStream& stream);
} // namespace hx::render
