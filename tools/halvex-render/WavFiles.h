#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>

namespace hx::render
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
};

/** Reads a mono or stereo WAV file; anything else gives a one-line error. */
std::optional<Audio> readWav (const juce::File& file, juce::String& error);

/** Writes 32-bit float WAV, replacing the target only once the whole file is written. */
bool writeWavAtomically (const juce::File& file, const Audio& audio, juce::String& error);

/** Writes to a temporary file beside the target and renames it over the target only once complete,
    so a failed run never leaves a half-written or clobbered file. */
bool writeFileAtomically (const juce::File& file, const juce::MemoryBlock& data, juce::String& error);
} // namespace hx::render
